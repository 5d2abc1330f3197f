// The LAN sync client of a client PC: pushes to and pulls from the shop's
// server PC. It presents the open shop's LAN key (never the owner's portal
// token) and talks only to an IPv4 literal.
#include "app/connections.h"
#include "commands/company/company_registration.h"
#include "commands/settings/shop_users.h"
#include "commands/sync/lan_keys.h"
#include "commands/sync/sync_service.h"
#include "platform/network.h"
#include "records/sync_changes.h"

namespace ledgora::commands {
namespace {

constexpr const char* kServerIpMissing = "Server IP missing \xE2\x80\x94 log in again with the Server PC LAN IP";

struct LanSession {
  SyncRun run;
  std::string key;
  std::string ip;
  int port;
  std::string base;
  std::optional<net::HttpClient> client;
};

AppError lan_unreachable_error(const std::string& ip, int port, const std::string& error) {
  return AppError::network("Server PC unreachable at " + ip + ":" + std::to_string(port) +
                           " \xE2\x80\x94 changes stay on this PC until it is back (" + error + ")");
}

Result<LanSession> open_lan_session(DbState& state) {
  SyncRun run = LG_TRY(begin_sync_run(state));
  auto key = LG_TRY(client_lan_key(run.company_id));
  if (!key) {
    return AppError::account("LAN sync key missing \xE2\x80\x94 log in again on this PC with a shop user or the "
                             "owner's account");
  }
  auto ip = LG_TRY(app_pref_get(kServerIpPref));
  if (!ip || ip->empty()) return AppError::network(kServerIpMissing);
  const int port = lan_sync_port();
  return LanSession{std::move(run), std::move(*key), *ip, port, "http://" + *ip + ":" + std::to_string(port), {}};
}

Result<net::Response> lan_post(LanSession& s, const char* path, const InJson& body) {
  // Only an IPv4 literal is ever asked: a name could lead anywhere.
  if (!platform::parse_ipv4(s.ip)) return lan_unreachable_error(s.ip, s.port, "not an IPv4 address");
  if (!s.client) s.client = LG_TRY(sync_http_client());
  auto sent = s.client->send(net::Request::post(s.base + path).bearer(s.key).json(body));
  if (!sent.ok()) return lan_unreachable_error(s.ip, s.port, sent.error().message);
  return std::move(*sent);
}

Result<std::string> lan_push_batch(LanSession& s, const PushBatch& batch) {
  net::Response r =
      LG_TRY(lan_post(s, "/lan/v1/sync/push", InJson{{"organization_id", s.run.company_id}, {"changes", batch.changes}}));
  if (!r.is_success()) return AppError::network("LAN sync push failed (" + r.status_text() + "): " + reply_text(r));
  std::string stamp = max_change_stamp(batch.changes, batch.since, kSyncBatchRows);
  LG_TRY(record_push(s.run, batch));
  return stamp;
}

}  // namespace

Result<SyncResult> lan_sync_push(DbState& state) {
  LanSession s = LG_TRY(open_lan_session(state));
  PushBatch batch = LG_TRY(load_push_changes(s.run));
  if (total_sync_counts(batch.counts) == 0) {
    LG_TRY(stamp_sync_last_at(s.run));
    return SyncResult{true, "Nothing to push", s.run.company_id, batch.counts, SyncCounts{}, batch.since};
  }
  std::string stamp = LG_TRY(lan_push_batch(s, batch));
  return SyncResult{true, "LAN pushed " + std::to_string(total_sync_counts(batch.counts)) + " entities",
                    s.run.company_id, batch.counts, SyncCounts{}, stamp};
}

Result<SyncResult> lan_sync_now(DbState& state) {
  LanSession s = LG_TRY(open_lan_session(state));
  const std::string cursor = LG_TRY(read_pull_cursor(s.run));
  SyncCounts pushed;
  std::string last_stamp;
  int batch_no = 0;
  for (;; ++batch_no) {
    PushBatch batch = LG_TRY(load_push_changes(s.run));
    if (total_sync_counts(batch.counts) == 0) break;
    last_stamp = LG_TRY(lan_push_batch(s, batch));
    add_sync_counts(pushed, batch.counts);
    if (batch_no >= kMaxPushBatches - 1 || !is_full_batch(batch.counts)) break;
  }
  net::Response r = LG_TRY(lan_post(
      s, "/lan/v1/sync/pull", InJson{{"organization_id", s.run.company_id}, {"since", cursor}, {"limit", 500}}));
  if (!r.is_success()) return AppError::network("LAN sync pull failed (" + r.status_text() + "): " + reply_text(r));
  InJson reply = LG_TRY(r.json());
  InJson changes = InJson::object();
  std::string next = cursor;
  if (reply.is_object()) {
    if (auto c = reply.find("changes"); c != reply.end()) changes = *c;
    if (auto c = reply.find("cursor"); c != reply.end() && c->is_string()) next = c->get<std::string>();
  }
  SyncCounts pulled = LG_TRY(apply_pulled_page(s.run, changes, next, std::nullopt));
  std::string message = "LAN synced \xE2\x80\x94 " + std::to_string(total_sync_counts(pushed)) + " entities pushed, " +
                        std::to_string(total_sync_counts(pulled)) + " pulled";
  if (batch_no >= kMaxPushBatches - 1) message += kMorePending;
  return SyncResult{true, message, s.run.company_id, pushed, pulled, last_stamp.empty() ? next : last_stamp};
}

}  // namespace ledgora::commands
