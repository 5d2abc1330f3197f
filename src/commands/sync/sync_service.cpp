// The private-connection steps of a sync run and this PC's LAN settings.
#include "commands/sync/sync_service.h"

#include <charconv>

#include "app/connections.h"
#include "base/clock.h"
#include "platform/network.h"
#include "records/queries_settings.h"
#include "records/queries_sync.h"
#include "records/queries_sync_tables.h"
#include "records/sync_changes.h"

namespace ledgora::commands {
namespace {

// A private connection to the run's company, while it is still the open one.
template <class F>
WorkResult<F> with_run_conn(const SyncRun& run, F&& work) {
  return with_fresh_company_conn(run.state, [&](db::Connection& conn) -> WorkResult<F> {
    auto open = require_open_company_id(run.state);
    if (!open.ok() || *open != run.company_id) return AppError::not_found(kNoCompanyOpen);
    return work(conn);
  });
}

Result<std::optional<std::string>> read_setting(db::Connection& conn, const char* key) {
  return db::query_optional_row(conn, sql::query_setting_value, {std::string(key)}, db::text0);
}

Result<void> write_setting(db::Connection& conn, const char* key, const std::string& value) {
  LG_TRY(db::execute(conn, sql::query_upsert_setting, {std::string(key), value}));
  return ok_result();
}

  struct RelayRow {
  const sql::SyncTable* table;
  std::string key, incoming, stored;
};
using RelayRows = std::vector<RelayRow>;

// The stamps of the change set's rows as this PC holds them now.
Result<RelayRows> stored_stamps(db::Connection& conn, const InJson& changes) {
  RelayRows rows;
  if (!changes.is_object()) return rows;
  for (const auto& table : sql::sync_tables) {
    if (!table.marked_after_push) continue;
    auto list = changes.find(std::string(table.key));
    if (list == changes.end() || !list->is_array() || list->empty()) continue;
    const std::string read = LG_TRY(sync_stored_updated_at_sql(table));
    for (const InJson& row : *list) {
      if (!row.is_object()) continue;
      auto key = row.find(std::string(table.key_column));
      auto stamp = row.find("updated_at");
      if (key == row.end() || !key->is_string() || stamp == row.end() || !stamp->is_string()) continue;
      auto stored = LG_TRY(db::query_optional_row(conn, read, {key->get<std::string>()}, db::optional_text0));
      rows.push_back({&table, key->get<std::string>(), stamp->get<std::string>(),
                      stored && *stored ? **stored : std::string()});
    }
  }
  return rows;
}

// A row this push wrote was made on another PC, perhaps long before: it
// takes the time it arrived here, so that pulls whose cursor has passed its
// old stamp still get it, and this PC's next push passes it on to the
// portal whatever its push cursor.
Result<void> stamp_arrivals(db::Connection& conn, const RelayRows& rows) {
  const std::string now = now_rfc3339();
  for (const RelayRow& r : rows) {
    if (r.stored == r.incoming) continue;  // already held: not written now
    auto after = LG_TRY(db::query_optional_row(conn, LG_TRY(sync_stored_updated_at_sql(*r.table)), {r.key},
                                               db::optional_text0));
    if (!after || !*after || **after != r.incoming) continue;  // the stored row won
    LG_TRY(db::execute(conn, LG_TRY(sync_restamp_relayed_sql(*r.table)), {r.key, now}));
  }
  return ok_result();
}

}  // namespace

Result<SyncCounts> apply_as_relay(db::Connection& conn, const InJson& changes) {
  return db::in_transaction(conn, [&]() -> Result<SyncCounts> {
    RelayRows before = LG_TRY(stored_stamps(conn, changes));
    ApplyReport report = LG_TRY(apply_change_set(conn, changes));
    LG_TRY(stamp_arrivals(conn, before));
    return report.counts;
  });
}

Result<SyncRun> begin_sync_run(DbState& state) {
  std::string id = LG_TRY(require_open_company_id(state));
  return SyncRun{state, std::move(id)};
}

Result<PushBatch> load_push_changes(const SyncRun& run) {
  return with_run_conn(run, [](db::Connection& conn) -> Result<PushBatch> {
    std::string since = LG_TRY(read_setting(conn, "sync.push_since")).value_or(kSyncStartCursor);
    CollectedChanges collected = LG_TRY(collect_change_set(conn, since, kSyncBatchRows));
    return PushBatch{std::move(collected.changes), collected.counts, std::move(since)};
  });
}

Result<void> record_push(const SyncRun& run, const PushBatch& batch) {
  return with_run_conn(run, [&](db::Connection& conn) -> Result<void> {
    return mark_changes_pushed(conn, batch.changes, batch.since, run.company_id, kSyncBatchRows);
  });
}

Result<std::string> read_pull_cursor(const SyncRun& run) {
  return with_run_conn(run, [](db::Connection& conn) { return read_sync_cursor(conn, "sync.cursor"); });
}

Result<void> stamp_sync_last_at(const SyncRun& run) {
  return with_run_conn(run, [](db::Connection& conn) { return write_setting(conn, "sync.last_at", now_rfc3339()); });
}

Result<SyncCounts> apply_pulled_page(const SyncRun& run, const InJson& changes, const std::string& cursor,
                                     std::optional<int64_t> epoch) {
  return with_run_conn(run, [&](db::Connection& conn) -> Result<SyncCounts> {
    // A server PC passes on what it pulls to its client PCs: the rows it
    // writes take their arrival time, like those a client PC pushes.
    auto role = app_pref_get("install_role");
    const bool server = role.ok() && *role && **role == "server";
    return db::in_transaction(conn, [&]() -> Result<SyncCounts> {
      SyncCounts counts;
      if (server) {
        counts = LG_TRY(apply_as_relay(conn, changes));
        LG_TRY(write_setting(conn, "sync.cursor", cursor));
      } else {
        counts = LG_TRY(apply_pull_page(conn, changes, cursor)).counts;
      }
      if (epoch && *epoch >= 1) LG_TRY(write_setting(conn, "sync.live_epoch", std::to_string(*epoch)));
      return counts;
    });
  });
}

Result<bool> live_sync_enabled(DbState& state) {
  return with_fresh_company_conn(state, [](db::Connection& conn) -> Result<bool> {
    auto value = LG_TRY(read_setting(conn, "sync.live_enabled"));
    return !(value && *value == "0");
  });
}

bool is_full_batch(const SyncCounts& c) {
  const int64_t compared[] = {c.parties,        c.items,          c.invoices,           c.payments,
                              c.stock_movements, c.item_batches,  c.schemes,            c.stock_transfers,
                              c.van_dispatches, c.bom_lines,      c.bom_costing,        c.bom_operations,
                              c.production_orders, c.work_centers, c.job_work_orders,   c.schedule_entries,
                              c.work_center_capacities};
  for (int64_t n : compared) {
    if (n >= kSyncBatchRows) return true;
  }
  return false;
}

std::string reply_text(const net::Response& r) { return r.body_error ? std::string() : r.text(); }

int lan_sync_port() {
  auto stored = app_pref_get(kLanPortPref);
  if (!stored.ok() || !*stored) return kLanSyncDefaultPort;
  const std::string& text = **stored;
  int port = 0;
  auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), port);
  if (ec != std::errc() || end != text.data() + text.size() || port < 0 || port > 65535) return kLanSyncDefaultPort;
  return port;
}

bool is_lan_caller(const std::string& address) {
  if (address == "::1") return true;
  std::string_view v4 = address;
  if (v4.starts_with("::ffff:")) v4.remove_prefix(7);
  auto parsed = platform::parse_ipv4(v4);
  if (!parsed) return false;
  const uint32_t a = *parsed;
  return (a >> 24) == 127 || (a >> 24) == 10 || (a >> 20) == ((172u << 4) | 1u) || (a >> 16) == ((192u << 8) | 168u) ||
         (a >> 16) == ((169u << 8) | 254u);
}

}  // namespace ledgora::commands
