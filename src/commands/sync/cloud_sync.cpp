// Cloud sync against the maker's portal: registration, the live-epoch
// probe, push batches and one pull page.
#include <cctype>

#include "base/clock.h"
#include "base/text.h"
#include "commands/company/account.h"
#include "commands/company/company_registration.h"
#include "commands/company/wipe.h"
#include "commands/settings/shop_users.h"
#include "commands/sync/peer_seal.h"
#include "commands/sync/releases.h"
#include "commands/sync/sync_service.h"
#include "net/url.h"
#include "records/queries_settings.h"
#include "records/sync_changes.h"

namespace ledgora::commands {
namespace {

// A stored epoch: blanks trimmed, an optional sign, decimal digits; 0 or less
// counts as none.
std::optional<int64_t> stored_epoch(const std::string& text) {
  std::string t = trim_unicode(text);
  size_t i = (!t.empty() && (t[0] == '+' || t[0] == '-')) ? 1 : 0;
  // Rejects an empty text or a lone sign, and anything over 18 digits: every 18-digit number fits
  // in int64_t, so the stoll below cannot overflow. " +12 " gives 12, while "-3" parses and is
  // then dropped as less than 1.
  if (i == t.size() || t.size() - i > 18) return std::nullopt;
  for (size_t k = i; k < t.size(); ++k) {
    if (!std::isdigit(static_cast<unsigned char>(t[k]))) return std::nullopt;
  }
  int64_t v = std::stoll(t);
  if (v < 1) return std::nullopt;
  return v;
}

// What one run needs for its requests, built by open_cloud_session. All of it stays fixed during
// the run except `peer`, which claim_name may replace.
struct CloudSession {
  SyncRun run;
  std::string token;
  std::string base;
  net::HttpClient client;
  std::string peer;  // named in pushes and pulls: the portal sends this PC none of its own rows
};

// The run comes first because it fixes the company id that the registration and all later requests
// name. The shop is registered on the portal before the session is handed out, so no probe, push
// or pull precedes it.
Result<CloudSession> open_cloud_session(DbState& state, const std::string& api_base_url) {
  SyncRun run = LG_TRY(begin_sync_run(state));
  std::string token = LG_TRY(sync_account_token());
  std::string base = api_base_url;
  while (!base.empty() && base.back() == '/') base.pop_back();
  LG_TRY(register_shop_on_portal(run.company_id, api_base_url));
  net::HttpClient client = LG_TRY(sync_http_client());
  std::string peer = LG_TRY(sync_peer_id());
  return CloudSession{std::move(run), std::move(token), std::move(base), std::move(client), std::move(peer)};
}

// Only a failed send is an error here. A reply with an error status is returned as it is, so each
// caller must check the status itself; push_to_portal relies on this to see a 413.
Result<net::Response> post(const CloudSession& s, const char* path, const InJson& body) {
  auto sent = s.client.send(net::Request::post(s.base + path).bearer(s.token).json(with_release(body)));
  if (!sent.ok()) return http_error_to_text(sent.error());
  return std::move(*sent);
}

// A pull from the present moment with a limit of one row, made for the epoch and the clock in the
// reply; its rows are not applied. It names no peer, because the name is not yet claimed at this
// point.
Result<net::Response> probe(const CloudSession& s) {
  return post(s, "/api/sync/pull", InJson{{"organization_id", s.run.company_id}, {"since", now_rfc3339()}, {"limit", 1}});
}

// This PC's claim on its name for the run (peer_seal.h).
Result<std::string> claim_name(CloudSession& s) {
  return claim_run_name(s.run.state, {SealUpstream::Portal,
                                      [&s](const PeerSeal& seal, const std::string& peer) {
                                        // Set before the request, so that the pushes and pulls
                                        // that follow carry the same name as the claim. This is
                                        // why claim_name needs a mutable session.
                                        s.peer = peer;
                                        return post(s, "/api/sync/claim",
                                                    InJson{{"organization_id", s.run.company_id},
                                                           {"peer", peer},
                                                           {"seal", seal.held},
                                                           {"next_seal", seal.next}});
                                      },
                                      "sync failed", "the portal"});
}

// Every pending batch, within the run's bounds.
Result<PushOutcome> push_to_portal(const CloudSession& s, const RunBounds& bounds) {
  // A 413 is handed to push_pending as TooLarge instead of as an error; any other refusal ends the
  // push. The report on LAN PCs is read anew for each batch.
  return push_pending(s.run, bounds, kPortalMaxBody, [&s](const InJson& changes) -> Result<PushSent> {
    net::Response r = LG_TRY(post(s, "/api/sync/push",
                                  InJson{{"organization_id", s.run.company_id},
                                         {"peer", s.peer},
                                         {"changes", changes},
                                         {"lan_pcs_behind", LG_TRY(lan_pcs_behind_report(s.run))}}));
    if (r.status == 413) return PushSent::TooLarge;
    if (!r.is_success()) {
      return AppError::network("sync push failed (" + r.status_text() + "): " + reply_text(r));
    }
    return PushSent::Taken;
  });
}

// `told`: words of an earlier step of the run, for its message.
Result<SyncResult> cloud_now(CloudSession& s, const SyncProgress& progress, const std::string& told = {}) {
  const RunBounds bounds;
  // The epoch is checked before anything is pushed: if the shop was cleared elsewhere, this PC's
  // old rows must be wiped and not sent back to the portal.
  net::Response probed = LG_TRY(probe(s));
  if (!probed.is_success()) {
    return AppError::network("sync pull failed (" + probed.status_text() + "): " + reply_text(probed));
  }
  const std::string clock_words = clock_lead_words(probed, "portal");
  InJson probe_body = LG_TRY(probed.json());
  // A reply without a usable epoch counts as 0, which check_live_epoch ignores, so it can never
  // cause a wipe.
  const bool cleared = LG_TRY(check_run_epoch(s.run, reply_epoch(probe_body).value_or(0)));
  const std::string copied_words = told + LG_TRY(claim_name(s));
  const std::string cursor = LG_TRY(read_pull_cursor(s.run));
  // After an upgrade the pull from the start names no PC, so that this
  // PC's own rows come back to it too.
  const bool own_rows = LG_TRY(pulls_own_rows(s.run));

  PushOutcome pushed;
  // After a wipe the push is skipped and `pushed` keeps its empty counts; the run only pulls.
  if (!cleared) pushed = LG_TRY(push_to_portal(s, bounds));

  // Page after page until the portal has nothing more after the cursor. A
  // PC that joins the shop (pulling from the start) goes on until it holds
  // everything; later runs keep within the run's bounds.
  std::string since = cleared ? std::string(kSyncStartCursor) : cursor;
  // Also true after a wipe, since `since` is then the start cursor. Fixed before the loop, because
  // `since` moves with each page.
  const bool joining = since == kSyncStartCursor;
  SyncCounts pulled;
  SeenRows seen;
  int64_t taken = 0;
  std::optional<int64_t> of;  // the catch-up's size, where the portal says
  // Rows left over from the push keep the run marked as unfinished even if the pull below reaches
  // its end.
  bool more_pending = pushed.more;
  for (int pages = 0;; ++pages) {
    if (!joining && !bounds.go_on(pages)) {
      more_pending = true;
      break;
    }
    InJson pull_body{{"organization_id", s.run.company_id}, {"since", since}, {"limit", kSyncPullPageRows}};
    if (!own_rows) {
      pull_body["peer"] = s.peer;
      pull_body["lan_pcs_behind"] = LG_TRY(lan_pcs_behind_report(s.run));
    }
    net::Response pulled_reply = LG_TRY(post(s, "/api/sync/pull", pull_body));
    if (!pulled_reply.is_success()) {
      return AppError::network("sync pull failed (" + pulled_reply.status_text() + "): " + reply_text(pulled_reply));
    }
    const InJson reply = LG_TRY(pulled_reply.json());
    LG_TRY(keep_told_pcs_behind(s.run, reply));
    PulledPage page = read_pull_reply(reply, since);
    const int64_t received = seen.drop_seen(page.changes);
    const SyncCounts page_counts = LG_TRY(apply_pulled_page(s.run, page.changes, page.next, page.epoch));
    add_sync_counts(pulled, page_counts);
    taken += rows_in(page.changes);
    // Compared before `since` moves on. The second test matters for a joining PC, which has no
    // page bound: a portal that repeats its cursor would otherwise keep the loop going forever.
    const bool done = received == 0 || page.next == since;
    since = page.next;
    // The catch-up's size as the portal tells it: believed only as a count
    // a shop can have (a number out of bounds leaves the size untold).
    if (auto r = reply.find("remaining"); r != reply.end() && r->is_number_integer()) {
      constexpr int64_t kMaxRemaining = 1'000'000'000'000;
      // A JSON integer may be held as unsigned, and one above INT64_MAX would turn negative if
      // read as int64_t, so that form is compared as uint64_t first.
      const bool in_bounds = r->is_number_unsigned() ? r->get<uint64_t>() <= static_cast<uint64_t>(kMaxRemaining)
                                                     : r->get<int64_t>() >= 0 && r->get<int64_t>() <= kMaxRemaining;
      // `taken` already includes this page: with 500 rows taken and 1500 remaining, the size is
      // 2000.
      if (in_bounds) of = taken + r->get<int64_t>();
    }
    // On the last page the total is the count actually taken, so progress ends complete whatever
    // size the portal told before.
    if (joining && progress) progress(taken, done ? std::optional<int64_t>(taken) : of);
    if (done) break;
  }

  std::string message = "Synced \xE2\x80\x94 " + std::to_string(total_sync_counts(pushed.counts)) +
                        " entities pushed, " + std::to_string(total_sync_counts(pulled)) + " pulled";
  if (more_pending) {
    message += more_pending_words(pushed);
  } else if (cleared) {
    message += " (cleared local data to match cloud)";
  }
  // Only for a run that reached the end of both push and pull; with rows still to come, it is too
  // early to settle which came back.
  if (!more_pending) message += LG_TRY(settle_rows_came_back(s.run));
  message += clock_words + copied_words;
  // The stamp reported is that of the last pushed row, or the pull cursor when the push gave none.
  return SyncResult{true, message, s.run.company_id, pushed.counts, pulled,
                    pushed.last_stamp.empty() ? since : pushed.last_stamp};
}

}  // namespace

// Accepts JSON integers only, so the text "7" gives none. An unsigned value above INT64_MAX also
// gives none instead of wrapping to a negative epoch.
std::optional<int64_t> reply_epoch(const InJson& reply) {
  if (!reply.is_object()) return std::nullopt;
  auto it = reply.find("live_sync_epoch");
  if (it == reply.end()) return std::nullopt;
  if (it->is_number_integer() && !it->is_number_unsigned()) return it->get<int64_t>();
  if (it->is_number_unsigned() && it->get<uint64_t>() <= static_cast<uint64_t>(INT64_MAX)) {
    return static_cast<int64_t>(it->get<uint64_t>());
  }
  return std::nullopt;
}

// Shared with the LAN client. Without a text `cursor`, `next` stays equal to `since`, which the
// callers' loops take as the end of the pull; a reply that is not an object gives an empty page.
PulledPage read_pull_reply(const InJson& reply, const std::string& since) {
  PulledPage page;
  page.next = since;
  if (reply.is_object()) {
    if (auto c = reply.find("changes"); c != reply.end()) page.changes = *c;
    if (auto c = reply.find("cursor"); c != reply.end() && c->is_string()) page.next = c->get<std::string>();
  }
  page.epoch = reply_epoch(reply);
  return page;
}

// The user may have opened another company since the run began. The open one is compared with the
// run's on the same connection work that may wipe, so that another company's data is not cleared.
Result<bool> check_run_epoch(const SyncRun& run, int64_t server_epoch) {
  return with_fresh_company_conn(run.state, [&](db::Connection& conn) -> Result<bool> {
    auto open = require_open_company_id(run.state);
    if (!open.ok() || *open != run.company_id) return AppError::not_found(kNoCompanyOpen);
    return check_live_epoch(conn, server_epoch);
  });
}

// A value that stored_epoch cannot read is treated like a missing one: check_live_epoch then takes
// over the server's epoch without wiping.
Result<std::optional<int64_t>> stored_live_epoch(db::Connection& conn) {
  auto stored = LG_TRY(db::query_optional_row(conn, sql::query_setting_value, {std::string("sync.live_epoch")}, db::text0));
  return stored ? stored_epoch(*stored) : std::nullopt;
}

// Returns true only when local data was wiped; the caller must then pull from the start. With 3
// stored, a server epoch of 4 wipes and stores 4, while 3 or 2 changes nothing.
Result<bool> check_live_epoch(db::Connection& conn, int64_t server_epoch) {
  if (server_epoch < 1) return false;
  std::optional<int64_t> mine = LG_TRY(stored_live_epoch(conn));
  auto write = [&conn](const char* key, const std::string& value) -> Result<void> {
    LG_TRY(db::execute(conn, sql::query_upsert_setting, {std::string(key), value}));
    return ok_result();
  };
  // With no epoch stored there is nothing to compare, so the server's is recorded and the local
  // rows stay.
  if (!mine) {
    LG_TRY(write("sync.live_epoch", std::to_string(server_epoch)));
    return false;
  }
  if (*mine >= server_epoch) return false;
  // All or nothing: a new epoch stored without the wipe would make the next run see equal epochs
  // and keep the old rows, and a wipe without the cursor reset would leave the wiped rows
  // unpulled.
  LG_TRY(db::in_transaction(conn, [&]() -> Result<void> {
    LG_TRY(wipe_synced_data(conn));
    LG_TRY(write("sync.cursor", kSyncStartCursor));
    LG_TRY(write("sync.push_since", kSyncStartCursor));
    LG_TRY(write("sync.push_seq", "0"));
    LG_TRY(write("sync.live_epoch", std::to_string(server_epoch)));
    return ok_result();
  }));
  return true;
}

Result<SyncResult> cloud_sync_now(DbState& state, const std::string& api_base_url, const SyncProgress& progress) {
  CloudSession s = LG_TRY(open_cloud_session(state, api_base_url));
  return cloud_now(s, progress);
}

Result<SyncResult> cloud_sync_push(DbState& state, const std::string& api_base_url) {
  CloudSession s = LG_TRY(open_cloud_session(state, api_base_url));
  net::Response probed = LG_TRY(probe(s));
  // Unlike in cloud_now, an error status or a body that is not JSON does not end the run: the
  // epoch check is passed over and the push goes on. A failed send still ends it.
  if (probed.is_success()) {
    if (auto body = probed.json(); body.ok()) {
      const bool cleared = LG_TRY(check_run_epoch(s.run, reply_epoch(*body).value_or(0)));
      // The wiped data has to come back, so the push becomes a full sync. Its own probe finds the
      // epochs equal, and the cursor reset by the wipe makes it pull from the start.
      if (cleared) return cloud_now(s, {});
    }
  }
  // A copy takes its new name at a full sync, which pulls everything again.
  if (std::string words = LG_TRY(claim_name(s)); !words.empty()) return cloud_now(s, {}, words);
  PushOutcome pushed = LG_TRY(push_to_portal(s, RunBounds()));
  // A run with nothing to send still counts as a sync, so its time is stamped here.
  if (total_sync_counts(pushed.counts) == 0) {
    LG_TRY(stamp_sync_last_at(s.run));
    return SyncResult{true, "Nothing to push", s.run.company_id, pushed.counts, SyncCounts{}, pushed.since};
  }
  std::string message = "Pushed " + std::to_string(total_sync_counts(pushed.counts)) + " entities";
  if (pushed.more) message += more_pending_words(pushed);
  return SyncResult{true, message, s.run.company_id, pushed.counts, SyncCounts{}, pushed.last_stamp};
}

}  // namespace ledgora::commands
