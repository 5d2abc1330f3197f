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
  std::string peer;  // this PC's peer name, sent with every request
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
  return LanSession{std::move(run), std::move(*key), *ip, port, "http://" + *ip + ":" + std::to_string(port), {}, {}};
}

Result<net::Response> lan_post(LanSession& s, const char* path, const InJson& body) {
  // Only an IPv4 literal is ever asked: a name could lead anywhere.
  if (!platform::parse_ipv4(s.ip)) return lan_unreachable_error(s.ip, s.port, "not an IPv4 address");
  if (!s.client) s.client = LG_TRY(sync_http_client());
  if (s.peer.empty()) s.peer = LG_TRY(sync_peer_id());
  auto sent = s.client->send(net::Request::post(s.base + path).bearer(s.key).header(kLanPeerHeader, s.peer).json(body));
  if (!sent.ok()) return lan_unreachable_error(s.ip, s.port, sent.error().message);
  return std::move(*sent);
}

Result<PushOutcome> push_to_server(LanSession& s, const RunBounds& bounds) {
  return push_pending(s.run, bounds, [&s](const InJson& changes) -> Result<void> {
    net::Response r =
        LG_TRY(lan_post(s, "/lan/v1/sync/push", InJson{{"organization_id", s.run.company_id}, {"changes", changes}}));
    if (!r.is_success()) return AppError::network("LAN sync push failed (" + r.status_text() + "): " + reply_text(r));
    return ok_result();
  });
}

}  // namespace

Result<SyncResult> lan_sync_push(DbState& state) {
  LanSession s = LG_TRY(open_lan_session(state));
  PushOutcome pushed = LG_TRY(push_to_server(s, RunBounds()));
  if (total_sync_counts(pushed.counts) == 0) {
    LG_TRY(stamp_sync_last_at(s.run));
    return SyncResult{true, "Nothing to push", s.run.company_id, pushed.counts, SyncCounts{}, pushed.since};
  }
  std::string message = "LAN pushed " + std::to_string(total_sync_counts(pushed.counts)) + " entities";
  if (pushed.more) message += kMorePending;
  return SyncResult{true, message, s.run.company_id, pushed.counts, SyncCounts{}, pushed.last_stamp};
}

namespace {

Result<PulledPage> pull_from_server(LanSession& s, const std::string& since) {
  net::Response r = LG_TRY(lan_post(
      s, "/lan/v1/sync/pull", InJson{{"organization_id", s.run.company_id}, {"since", since}, {"limit", 500}}));
  if (!r.is_success()) return AppError::network("LAN sync pull failed (" + r.status_text() + "): " + reply_text(r));
  return read_pull_reply(LG_TRY(r.json()), since);
}

}  // namespace

Result<SyncResult> lan_sync_now(DbState& state, const SyncProgress& progress) {
  const RunBounds bounds;
  LanSession s = LG_TRY(open_lan_session(state));
  std::string cursor = LG_TRY(read_pull_cursor(s.run));
  // A PC joining the shop goes on until it holds everything.
  bool joining = cursor == kSyncStartCursor;
  // The first page tells whether the shop was cleared elsewhere: then this
  // PC's copy goes, nothing of it is pushed, and it all comes again.
  PulledPage page = LG_TRY(pull_from_server(s, cursor));
  const bool cleared = page.epoch && LG_TRY(check_run_epoch(s.run, *page.epoch));
  if (cleared) {
    cursor = kSyncStartCursor;
    joining = true;
    page = LG_TRY(pull_from_server(s, cursor));
  }
  SyncCounts pulled;
  SeenRows seen;
  int64_t taken = 0;
  bool more_pending = false;
  bool done = false;
  auto take = [&](PulledPage p) -> Result<void> {
    const int64_t received = seen.drop_seen(p.changes);
    const SyncCounts counts = LG_TRY(apply_pulled_page(s.run, p.changes, p.next, std::nullopt));
    add_sync_counts(pulled, counts);
    taken += rows_in(p.changes);
    done = received == 0 || p.next == cursor;
    cursor = p.next;
    if (joining && progress) progress(taken, done ? std::optional<int64_t>(taken) : std::nullopt);
    return ok_result();
  };
  LG_TRY(take(std::move(page)));
  PushOutcome pushed;
  if (!cleared) pushed = LG_TRY(push_to_server(s, bounds));
  more_pending = pushed.more;
  // Page after page until the server PC has nothing more after the cursor.
  for (int n = 1; !done; ++n) {
    if (!joining && !bounds.go_on(n)) {
      more_pending = true;
      break;
    }
    LG_TRY(take(LG_TRY(pull_from_server(s, cursor))));
  }
  std::string message = "LAN synced \xE2\x80\x94 " + std::to_string(total_sync_counts(pushed.counts)) +
                        " entities pushed, " + std::to_string(total_sync_counts(pulled)) + " pulled";
  if (more_pending) {
    message += kMorePending;
  } else if (cleared) {
    message += " (cleared local data to match the Server PC)";
  }
  return SyncResult{true, message, s.run.company_id, pushed.counts, pulled,
                    pushed.last_stamp.empty() ? cursor : pushed.last_stamp};
}

}  // namespace ledgora::commands
