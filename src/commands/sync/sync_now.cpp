// sync_now, sync_push and get_sync_status: the commands answer at once; the
// work runs on a worker thread that holds the sync lock with a try and ends
// with the one event "sync://push-finished".
#include <pthread.h>

#include <condition_variable>
#include <mutex>
#include <system_error>
#include <thread>

#include "app/connections.h"
#include "app/events.h"
#include "app/process_locks.h"
#include "commands/sync/lan_server_testing.h"
#include "commands/sync/sync_commands.h"
#include "commands/sync/pc_identity.h"
#include "commands/sync/releases.h"
#include "commands/sync/sync_service.h"
#include "records/codec.h"
#include "records/queries_settings.h"
#include "records/sync_changes.h"

namespace ledgora::commands {
namespace {

// Worker threads in flight, so that the host can wait for them.
struct Workers {
  std::mutex mu;
  std::condition_variable idle;
  int running = 0;  // guarded by mu
};
Workers& workers() {
  static Workers w;
  return w;
}

void emit_payload(AppHandle& app, const InJson& payload) {
  try {
    app.emit(events::kSyncPushFinished, OutJson::parse(payload.dump()));
  } catch (...) {
    // A failure to emit is ignored.
  }
}

InJson result_payload(const SyncResult& r) {
  // Keys in ascending order, as every JSON value object of an event.
  return InJson::parse(to_json_text(encode_record(r)));
}

enum class Kind { Now, Push };

// The run's event, made while the run holds the sync lock; empty when the
// lock was busy.
std::optional<InJson> run_under_lock(Kind kind, DbState* state, AppHandle* app, const std::string& api_base_url) {
  auto guard = try_lock_sync();
  if (!guard) return std::nullopt;
  if (!state) return InJson{{"ok", false}, {"message", "shop database is not available"}};
  Result<SyncResult> outcome = [&]() -> Result<SyncResult> {
    auto role = LG_TRY(app_pref_get("install_role"));
    const bool client = role && *role == "client";
    const SyncProgress progress = [app](int64_t rows, std::optional<int64_t> of) {
      if (!app) return;
      try {
        OutJson payload = OutJson::object();
        payload["of"] = of ? OutJson(*of) : OutJson(nullptr);
        payload["rows"] = rows;
        app->emit(events::kSyncProgress, payload);
      } catch (...) {
        // A failure to emit is ignored.
      }
    };
    if (kind == Kind::Now) {
      return client ? lan_sync_now(*state, api_base_url, progress) : cloud_sync_now(*state, api_base_url, progress);
    }
    return client ? lan_sync_push(*state, api_base_url) : cloud_sync_push(*state, api_base_url);
  }();
  if (!outcome.ok()) return InJson{{"ok", false}, {"message", outcome.error().display()}};
  // Received changes that wait on this PC are named in the result, so the
  // user learns which bill or payment and what it needs.
  auto waiting = with_fresh_company_conn(*state, [](db::Connection& conn) { return list_blocked_rows(conn); });
  if (waiting.ok() && !waiting->empty()) outcome->message += " \u00b7 " + blocked_rows_message(*waiting);
  // What the apply decided for the shopkeeper to hear, once, in the result
  // of a "Sync now" (the one the user reads).
  if (kind == Kind::Now) {
    auto notices = with_fresh_company_conn(*state, [](db::Connection& conn) { return take_sync_notices(conn); });
    if (notices.ok()) {
      for (const std::string& words : *notices) outcome->message += " \u00b7 " + words;
    }
  }
  // So are documents that share a number with another, until one is renumbered.
  auto clashes = with_fresh_company_conn(*state, [](db::Connection& conn) { return list_number_clashes(conn); });
  if (clashes.ok() && !clashes->empty()) outcome->message += " \u00b7 " + number_clashes_message(*clashes);
  // So are the rows deleted here that came back since the last "Sync now"
  // (whose result the user reads; a live push's is not shown).
  if (kind == Kind::Now) {
    auto kept = with_fresh_company_conn(*state, [](db::Connection& conn) { return take_unnamed_kept_rows(conn); });
    if (kept.ok() && !kept->empty()) outcome->message += " \u00b7 " + kept_rows_message(*kept);
  }
  return result_payload(*outcome);
}

// The event goes out once the lock is free again, so that a sync started
// on it is not skipped.
void run_worker(Kind kind, DbState* state, AppHandle* app, const std::string& api_base_url) {
  std::optional<InJson> payload = run_under_lock(kind, state, app, api_base_url);
  if (!payload) {
    emit_payload(*app, InJson{{"ok", true}, {"message", "sync skipped"}, {"organization_id", ""}, {"cursor", ""}});
    return;
  }
  emit_payload(*app, *payload);
}

Result<void> start_worker(Kind kind, DbState& state, AppHandle& app, const std::string& api_base_url) {
  {
    std::lock_guard<std::mutex> lock(workers().mu);
    ++workers().running;
  }
  try {
    std::thread worker([kind, s = &state, a = &app, url = api_base_url] {
      pthread_setname_np(pthread_self(), kind == Kind::Now ? "ledgora-sync-now" : "ledgora-sync-push");
      try {
        run_worker(kind, s, a, url);
      } catch (...) {
        emit_payload(*a, InJson{{"ok", false}, {"message", "sync failed unexpectedly"}});
      }
      std::lock_guard<std::mutex> lock(workers().mu);
      if (--workers().running == 0) workers().idle.notify_all();
    });
    worker.detach();
  } catch (const std::system_error& e) {
    std::lock_guard<std::mutex> lock(workers().mu);
    if (--workers().running == 0) workers().idle.notify_all();
    return AppError::io(std::string("could not start background sync: ") + e.what());
  }
  return ok_result();
}

SyncResult started(std::string organization_id, const char* message = "sync started") {
  return SyncResult{true, message, std::move(organization_id), SyncCounts{}, SyncCounts{}, ""};
}

}  // namespace

Result<SyncResult> sync_now(DbState& state, AppHandle& app, std::string api_base_url) {
  auto id = require_open_company_id(state);
  LG_TRY(start_worker(Kind::Now, state, app, api_base_url));
  return started(id.ok() ? *id : std::string());
}

Result<SyncResult> sync_push(DbState& state, AppHandle& app, std::string api_base_url) {
  const bool live = LG_TRY(live_sync_enabled(state));
  auto id = require_open_company_id(state);
  if (!live) return started(id.ok() ? *id : std::string(), "live sync off");
  LG_TRY(start_worker(Kind::Push, state, app, api_base_url));
  return started(id.ok() ? *id : std::string());
}

Result<SyncStatus> get_sync_status(DbState& state) {
  return with_company_conn(state, [](db::Connection& conn) -> Result<SyncStatus> {
    SyncStatus status;
    for (auto [key, into] : {std::pair{"sync.organization_id", &status.organization_id},
                             std::pair{"sync.cursor", &status.cursor}, std::pair{"sync.last_at", &status.last_at}}) {
      *into = LG_TRY(db::query_optional_row(conn, sql::query_setting_value, {std::string(key)}, db::text0));
    }
    status.waiting = LG_TRY(list_blocked_rows(conn));
    status.waiting_on_server = LG_TRY(rows_waiting_on_server(conn));
    status.number_clashes = LG_TRY(list_number_clashes(conn));
    status.pcs_behind = LG_TRY(pcs_behind(conn));
    status.came_back = LG_TRY(rows_came_back(conn));
    if (auto peer = sync_peer_id(); peer.ok()) status.this_pc = short_pc_name(*peer);
    status.kept = LG_TRY(list_kept_rows(conn));
    return status;
  });
}

void stop_sync_services() {
  stop_lan_server();
  std::unique_lock<std::mutex> lock(workers().mu);
  workers().idle.wait(lock, [] { return workers().running == 0; });
}

}  // namespace ledgora::commands
