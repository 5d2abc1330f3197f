// The LAN sync client of a client PC: pushes to and pulls from the shop's
// server PC. It presents the open shop's LAN key (never the owner's portal
// token) and talks only to an IPv4 literal.
#include "app/connections.h"
#include "commands/company/company_portal.h"
#include "commands/company/company_registration.h"
#include "commands/settings/shop_users.h"
#include "commands/sync/lan_keys.h"
#include "commands/sync/lan_push_answer.h"
#include "commands/sync/pc_identity.h"
#include "commands/sync/peer_seal.h"
#include "commands/sync/releases.h"
#include "commands/sync/sync_service.h"
#include "domain/numbering.h"
#include "platform/network.h"
#include "records/queries_pc_identity.h"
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
  std::string api_base_url;  // the portal, for the shop's key when the server PC refuses this one
  bool key_refetched = false;
  // What the server PC's answers told: the rows of this PC waiting there
  // (none when no answer said), the rows it set aside, a series code of
  // this PC's that another PC holds.
  std::optional<std::vector<BlockedRow>> waiting;
  int64_t waiting_total = 0;  // at least waiting->size()
  int64_t rejected = 0;
  std::optional<std::string> series_taken;
  bool own_rows = false;  // pulls bring this PC's own rows too (after an upgrade)
};

constexpr const char* kKeyChanged =
    "the shop's LAN key has changed (its Server PC was set up again): sign in again on this PC with a shop user "
    "or the owner's account to get the new key";

// The server PC's words about this PC's rows, told from this PC's side.
std::string as_told_here(std::string reason) {
  auto swap = [&reason](std::string_view from, std::string_view to) {
    for (size_t at = reason.find(from); at != std::string::npos; at = reason.find(from, at + to.size())) {
      reason.replace(at, from.size(), to);
    }
  };
  swap("from another PC", "from this PC\x01");
  swap("this PC already has", "the Server PC already has");
  swap("not on this PC", "not on the Server PC");
  swap("this PC does not keep", "the Server PC does not keep");
  swap("saved on this PC", "saved on the Server PC");
  swap("this PC\x01", "this PC");
  return reason;
}

// A count a peer sends: a JSON integer from 0 to kMaxPeerCount, else none.
constexpr int64_t kMaxPeerCount = 1'000'000'000'000;
std::optional<int64_t> peer_count(const InJson& answer, const char* key) {
  auto it = answer.find(key);
  if (it == answer.end() || !it->is_number_integer()) return std::nullopt;
  if (it->is_number_unsigned()) {
    const uint64_t v = it->get<uint64_t>();
    return v <= static_cast<uint64_t>(kMaxPeerCount) ? std::optional<int64_t>(static_cast<int64_t>(v)) : std::nullopt;
  }
  const int64_t v = it->get<int64_t>();
  return v >= 0 && v <= kMaxPeerCount ? std::optional<int64_t>(v) : std::nullopt;
}

// A text of a waiting row as kept: at most this many bytes, cut at a
// character's start.
constexpr size_t kMaxWaitingText = 1000;
std::string bounded_text(const InJson& row, const char* key) {
  auto it = row.find(key);
  if (it == row.end() || !it->is_string()) return std::string();
  const std::string& text = it->get_ref<const std::string&>();
  if (text.size() <= kMaxWaitingText) return text;
  size_t end = kMaxWaitingText;
  while (end > 0 && (static_cast<unsigned char>(text[end]) & 0xC0) == 0x80) --end;
  return text.substr(0, end) + "\u2026";
}

Result<void> read_answer(LanSession& s, const InJson& answer) {
  if (!answer.is_object()) return ok_result();
  if (auto r = peer_count(answer, "rejected")) s.rejected = std::min(kMaxPeerCount, s.rejected + *r);
  if (auto t = answer.find("series_taken"); t != answer.end() && t->is_string()) s.series_taken = t->get<std::string>();
  auto w = answer.find("waiting");
  if (w == answer.end() || !w->is_array()) return ok_result();
  if (w->size() > kMaxWaitingListed) {
    return AppError::network("the Server PC's answer lists " + std::to_string(w->size()) +
                             " changes of this PC waiting there, more than the " + std::to_string(kMaxWaitingListed) +
                             " an answer may list: the answer was not taken");
  }
  std::vector<BlockedRow> rows;
  for (const InJson& row : *w) {
    if (!row.is_object()) continue;
    rows.push_back({bounded_text(row, "table"), bounded_text(row, "key"), as_told_here(bounded_text(row, "reason")),
                    bounded_text(row, "blocked_at")});
  }
  s.waiting_total = std::max(static_cast<int64_t>(rows.size()), peer_count(answer, "waiting_total").value_or(0));
  s.waiting = std::move(rows);
  return ok_result();
}

AppError lan_unreachable_error(const std::string& ip, int port, const std::string& error) {
  return AppError::network("Server PC unreachable at " + ip + ":" + std::to_string(port) +
                           " \xE2\x80\x94 changes stay on this PC until it is back (" + error + ")");
}

Result<LanSession> open_lan_session(DbState& state, const std::string& api_base_url) {
  SyncRun run = LG_TRY(begin_sync_run(state));
  auto key = LG_TRY(client_lan_key(run.company_id));
  if (!key) {
    return AppError::account("LAN sync key missing \xE2\x80\x94 log in again on this PC with a shop user or the "
                             "owner's account");
  }
  auto ip = LG_TRY(app_pref_get(kServerIpPref));
  if (!ip || ip->empty()) return AppError::network(kServerIpMissing);
  const int port = lan_sync_port();
  LanSession s{std::move(run), std::move(*key), *ip, port, "http://" + *ip + ":" + std::to_string(port), {}, {},
               api_base_url, false, std::nullopt, 0, 0, std::nullopt};
  return s;
}

// A refused key: the shop's key as the portal lists it now, when the owner's
// account is signed in here and the list has another one.
Result<bool> refetch_shop_key(LanSession& s) {
  if (s.key_refetched || s.api_base_url.empty()) return false;
  s.key_refetched = true;
  auto fetched = fetch_account_orgs(s.api_base_url);
  if (!fetched.ok() || !fetched->from_portal) return false;
  for (const CloudOrg& org : fetched->list.organizations) {
    if (org.id != s.run.company_id || !org.lan_key || *org.lan_key == s.key) continue;
    db::Connection app = LG_TRY(open_app_db());
    LG_TRY(store_client_lan_key(app, s.run.company_id, *org.lan_key));
    auto stored = LG_TRY(client_lan_key(s.run.company_id));
    if (!stored || *stored == s.key) return false;
    s.key = *stored;
    return true;
  }
  return false;
}

Result<net::Response> lan_post(LanSession& s, const char* path, const InJson& body) {
  // Only an IPv4 literal is ever asked: a name could lead anywhere.
  if (!platform::parse_ipv4(s.ip)) return lan_unreachable_error(s.ip, s.port, "not an IPv4 address");
  if (!s.client) s.client = LG_TRY(sync_http_client());
  if (s.peer.empty()) s.peer = LG_TRY(sync_peer_id());
  for (;;) {
    net::Request request = net::Request::post(s.base + path);
    request.bearer(s.key).header(kLanPeerHeader, s.peer);
    if (auto release = sync_release()) request.header(kReleaseHeader, *release);
    request.json(with_release(body));
    auto sent = s.client->send(request);
    if (!sent.ok()) return lan_unreachable_error(s.ip, s.port, sent.error().message);
    if (sent->status != 401 || reply_text(*sent).find("invalid token") == std::string::npos) return std::move(*sent);
    // The server PC no longer knows this key: the shop has a new one.
    if (LG_TRY(refetch_shop_key(s))) continue;
    return AppError::account(kKeyChanged);
  }
}

Result<PushOutcome> push_to_server(LanSession& s, const RunBounds& bounds) {
  return push_pending(s.run, bounds, kLanServerMaxBody, [&s](const InJson& changes) -> Result<PushSent> {
    net::Response r =
        LG_TRY(lan_post(s, "/lan/v1/sync/push", InJson{{"organization_id", s.run.company_id}, {"changes", changes}}));
    if (r.status == 413) return PushSent::TooLarge;
    if (!r.is_success()) return AppError::network("LAN sync push failed (" + r.status_text() + "): " + reply_text(r));
    if (auto answer = r.json(); answer.ok()) LG_TRY(read_answer(s, *answer));
    return PushSent::Taken;
  });
}

// This PC's claim on its name at the server PC for the run (peer_seal.h).
Result<std::string> claim_lan_name(LanSession& s) {
  return claim_run_name(s.run.state, {SealUpstream::ServerPc,
                                      [&s](const PeerSeal& seal, const std::string& peer) {
                                        s.peer = peer;  // the name lan_post sends
                                        return lan_post(s, "/lan/v1/sync/claim",
                                                        InJson{{"organization_id", s.run.company_id},
                                                               {"seal", seal.held},
                                                               {"next_seal", seal.next}});
                                      },
                                      "LAN sync failed", "the Server PC"});
}

// What the answers told, kept and put into words: the rows waiting on the
// server PC, and a new series when this PC's code is another PC's too.
Result<std::string> settle_answers(LanSession& s) {
  std::string words;
  auto on_company = [&s](auto&& work) {
    return with_fresh_company_conn(s.run.state, [&](db::Connection& conn) -> decltype(work(conn)) {
      auto open = require_open_company_id(s.run.state);
      if (!open.ok() || *open != s.run.company_id) return AppError::not_found(kNoCompanyOpen);
      return work(conn);
    });
  };
  if (s.series_taken) {
    auto renewed = LG_TRY(on_company([&](db::Connection& conn) -> Result<std::optional<std::string>> {
      auto mine = LG_TRY(own_series_code(conn));
      if (!mine || *mine != *s.series_taken) return std::optional<std::string>();
      return become_new_writer(conn);
    }));
    if (renewed) {
      words += " \u00b7 another PC numbers in this PC's series /" + *s.series_taken +
               " too: this PC's next documents are numbered in a series of its own, /" + *renewed;
    }
  }
  if (s.waiting) {
    LG_TRY(on_company([&](db::Connection& conn) { return keep_rows_waiting_on_server(conn, *s.waiting); }));
    if (!s.waiting->empty()) words += " \u00b7 " + waiting_on_server_message(*s.waiting, s.waiting_total);
  } else if (s.rejected > 0) {
    words += " \u00b7 " + std::to_string(s.rejected) + " changes of this PC were set aside by the Server PC";
  }
  return words;
}

}  // namespace

Result<SyncResult> lan_sync_push(DbState& state, const std::string& api_base_url) {
  LanSession s = LG_TRY(open_lan_session(state, api_base_url));
  // A copy takes its new name at a full sync, which pulls everything again.
  if (std::string words = LG_TRY(claim_lan_name(s)); !words.empty()) {
    SyncResult r = LG_TRY(lan_sync_now(state, api_base_url, {}));
    r.message += words;
    return r;
  }
  PushOutcome pushed = LG_TRY(push_to_server(s, RunBounds()));
  if (total_sync_counts(pushed.counts) == 0) {
    LG_TRY(stamp_sync_last_at(s.run));
    return SyncResult{true, "Nothing to push", s.run.company_id, pushed.counts, SyncCounts{}, pushed.since};
  }
  std::string message = "LAN pushed " + std::to_string(total_sync_counts(pushed.counts)) + " entities";
  if (pushed.more) message += more_pending_words(pushed);
  message += LG_TRY(settle_answers(s));
  return SyncResult{true, message, s.run.company_id, pushed.counts, SyncCounts{}, pushed.last_stamp};
}

namespace {

Result<PulledPage> pull_from_server(LanSession& s, const std::string& since) {
  InJson body{{"organization_id", s.run.company_id}, {"since", since}, {"limit", kSyncPullPageRows}};
  if (s.own_rows) body["own_rows"] = true;
  net::Response r = LG_TRY(lan_post(s, "/lan/v1/sync/pull", body));
  if (!r.is_success()) return AppError::network("LAN sync pull failed (" + r.status_text() + "): " + reply_text(r));
  InJson answer = LG_TRY(r.json());
  LG_TRY(read_answer(s, answer));
  LG_TRY(keep_told_pcs_behind(s.run, answer));
  PulledPage page = read_pull_reply(answer, since);
  page.clock_words = clock_lead_words(r, "Server PC");
  return page;
}

}  // namespace

Result<SyncResult> lan_sync_now(DbState& state, const std::string& api_base_url, const SyncProgress& progress) {
  const RunBounds bounds;
  LanSession s = LG_TRY(open_lan_session(state, api_base_url));
  const std::string copied_words = LG_TRY(claim_lan_name(s));
  std::string cursor = LG_TRY(read_pull_cursor(s.run));
  s.own_rows = LG_TRY(pulls_own_rows(s.run));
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
  } else if (const std::string before = cursor_journal(cursor);
             !before.empty() && before != cursor_journal(page.next) && !cursor_journal(page.next).empty()) {
    // The server PC's journal is another (its file came back from a backup,
    // or another PC serves the shop now): it may lack what this PC holds, so
    // everything goes to it again.
    LG_TRY(with_fresh_company_conn(s.run.state, [&](db::Connection& conn) { return resend_everything(conn); }));
  }
  SyncCounts pulled;
  SeenRows seen;
  int64_t taken = 0;
  bool more_pending = false;
  bool done = false;
  std::string clock_words = page.clock_words;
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
    message += more_pending_words(pushed);
  } else if (cleared) {
    message += " (cleared local data to match the Server PC)";
  }
  if (!more_pending) message += LG_TRY(settle_rows_came_back(s.run));
  message += LG_TRY(settle_answers(s));
  message += clock_words + copied_words;
  return SyncResult{true, message, s.run.company_id, pushed.counts, pulled,
                    pushed.last_stamp.empty() ? cursor : pushed.last_stamp};
}

}  // namespace ledgora::commands
