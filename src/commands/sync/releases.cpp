// The release a PC syncs with, the PCs refused for an older one, and what
// a shop file goes through when a newer release opens it.
#include "commands/sync/releases.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>

#include "app/db_state.h"
#include "app/version.h"
#include "base/clock.h"
#include "base/release.h"
#include "records/ledger_figures.h"
#include "records/queries_pc_identity.h"
#include "records/queries_release.h"
#include "records/queries_settings.h"
#include "records/queries_sync.h"
#include "records/sync_rules.h"

namespace ledgora::commands {
namespace {

// Local settings (the "sync." prefix never travels).
constexpr const char* kReleaseMark = "sync.release";              // the release that last opened the file
constexpr const char* kOwnBehindSetting = "sync.lan_pcs_behind";  // the client PCs this server PC refused
constexpr const char* kToldBehindSetting = "sync.pcs_behind";     // as the upstream last told
constexpr const char* kPullOwnSetting = "sync.pull_own_rows";     // the pull from the start after an upgrade
constexpr const char* kGoneSetting = "sync.gone_unmarked";        // rows gone here without a mark, then
constexpr const char* kCameBackSetting = "sync.came_back";        // the words of those the shop gave back

// Bounds of what is kept from peers.
constexpr size_t kMaxPcsBehind = 20;
constexpr size_t kMaxPeerText = 64;
// Gone rows past this count are not noted, so settle_rows_came_back does not name them.
constexpr size_t kMaxGoneNoted = 1000;

Result<std::optional<std::string>> read_local(db::Connection& conn, const char* key) {
  return db::query_optional_row(conn, sql::query_setting_value, {std::string(key)}, db::text0);
}

Result<void> write_local(db::Connection& conn, const char* key, const std::string& value) {
  LG_TRY(db::execute(conn, sql::query_upsert_setting, {std::string(key), value}));
  return {};
}

Result<void> drop_local(db::Connection& conn, const char* key) {
  LG_TRY(db::execute(conn, sql::delete_pc_setting, {std::string(key)}));
  return {};
}

// A missing setting, unreadable text and JSON that is no array all give an empty list; callers
// still check each entry's type themselves.
Result<InJson> read_local_list(db::Connection& conn, const char* key) {
  auto text = LG_TRY(read_local(conn, key));
  if (!text) return InJson::array();
  InJson v = parse_json_or_discarded(*text);
  return v.is_array() ? v : InJson::array();
}

// Runs `work` only while the company open now is the one the run began with. If the shop was
// closed or changed during a network call, it answers not_found, so one shop's answers are never
// written to another's file.
template <class F>
WorkResult<F> on_run_company(const SyncRun& run, F&& work) {
  return with_fresh_company_conn(run.state, [&](db::Connection& conn) -> WorkResult<F> {
    auto open = require_open_company_id(run.state);
    if (!open.ok() || *open != run.company_id) return AppError::not_found(kNoCompanyOpen);
    return work(conn);
  });
}

std::string peer_text(const InJson& v, const char* key) {
  auto it = v.find(key);
  if (it == v.end() || !it->is_string()) return {};
  std::string t = it->get<std::string>();
  // The bound counts bytes, not characters.
  if (t.size() > kMaxPeerText) t.resize(kMaxPeerText);
  return t;
}

// Accepts the bytes 0x21 to 0x7e, so a space, a control character or any non-ASCII byte fails.
// Empty text passes, and callers that need a name check for that separately.
bool printable(std::string_view t) {
  return std::all_of(t.begin(), t.end(), [](char c) { return c > ' ' && c < 0x7f; });
}

PcBehind pc_from(const InJson& v) {
  PcBehind pc{peer_text(v, "pc"), peer_text(v, "release"), std::nullopt, peer_text(v, "seen_at")};
  // An empty address becomes nullopt, and pcs_behind_value then leaves the member out.
  if (std::string a = peer_text(v, "address"); !a.empty()) pc.address = a;
  return pc;
}

// The words that name a row to the shopkeeper.
Result<std::string> came_back_words(db::Connection& conn, std::string_view table, const std::string& key) {
  // Tables without a query of their own, and rows whose query finds nothing, fall back to the
  // table name and key.
  const char* query = table == "parties"    ? sql::query_release_party_words
                      : table == "items"    ? sql::query_release_item_words
                      : table == "invoices" ? sql::query_release_invoice_words
                      : table == "payments" ? sql::query_release_payment_words
                                            : nullptr;
  if (query) {
    if (auto words = LG_TRY(db::query_optional_row(conn, query, {key}, db::text0))) return *words;
  }
  return std::string(table) + " row " + key;
}

}  // namespace

std::optional<std::string> sync_release() {
  const char* hooks = std::getenv("LEDGORA_TEST_HOOKS");
  const char* stand_in = std::getenv("LEDGORA_TEST_RELEASE");
  if (hooks && std::strcmp(hooks, "1") == 0 && stand_in && *stand_in) {
    if (std::strcmp(stand_in, "none") == 0) return std::nullopt;
    return std::string(stand_in);
  }
  return std::string(kVersion);
}

bool standing_in_for_older_release() {
  auto release = sync_release();
  // Naming no release counts as older, and settle_after_upgrade then leaves the file alone.
  return !release || compare_releases(*release, kVersion) < 0;
}

// With no release to name, the body goes out without the member; named_release on the other side
// then looks to the header.
InJson with_release(InJson body) {
  if (auto release = sync_release()) body[kReleaseMember] = *release;
  return body;
}

std::optional<std::string> named_release(const InJson& body, const std::string& header) {
  if (body.is_object()) {
    // The body's member wins over the header. One that is empty or not text counts as absent and
    // does not hide a header that names a release.
    if (auto it = body.find(kReleaseMember); it != body.end() && it->is_string() && !it->get_ref<const std::string&>().empty()) {
      return it->get<std::string>();
    }
  }
  if (!header.empty()) return header;
  return std::nullopt;
}

bool release_keeps_books(const std::optional<std::string>& release) {
  // No release named means refused; kOldestSyncRelease itself is still accepted.
  return release && compare_releases(*release, kOldestSyncRelease) >= 0;
}

std::string update_to_sync_words(std::string_view who) {
  return "update Ledgora on this PC to go on syncing: " + std::string(who) + " runs " + kVersion;
}

// The first 8 characters, or the whole name when it is shorter. pcs_behind matches PCs by this
// short form, so the length must be the same wherever such names are compared.
std::string short_pc_name(std::string_view peer) { return std::string(peer.substr(0, 8)); }

Result<void> note_pc_behind(db::Connection& conn, const std::string& peer, const std::optional<std::string>& release,
                            const std::string& address) {
  InJson kept = LG_TRY(read_local_list(conn, kOwnBehindSetting));
  InJson out = InJson::array();
  // The newest refusal goes first. A peer or release with unprintable bytes is kept as "", and an
  // entry without a peer is later left out of lan_pcs_behind_report.
  out.push_back(InJson{{"peer", printable(peer) ? peer.substr(0, kMaxPeerText) : std::string()},
                       {"release", release && printable(*release) ? release->substr(0, kMaxPeerText) : std::string()},
                       {"address", address.substr(0, kMaxPeerText)},
                       {"seen_at", now_rfc3339()}});
  for (const InJson& e : kept) {
    // The new entry counts towards the bound, so at most 19 older ones follow it. As the list runs
    // from newest to oldest, those dropped are the oldest.
    if (out.size() >= kMaxPcsBehind) break;
    // The PC's earlier entry is left out, so a PC refused again moves to the front instead of
    // standing twice.
    if (e.is_object() && peer_text(e, "peer") != peer) out.push_back(e);
  }
  return write_local(conn, kOwnBehindSetting, out.dump());
}

Result<void> forget_pc_behind(db::Connection& conn, const std::string& peer) {
  InJson kept = LG_TRY(read_local_list(conn, kOwnBehindSetting));
  InJson out = InJson::array();
  for (const InJson& e : kept) {
    if (e.is_object() && peer_text(e, "peer") != peer) out.push_back(e);
  }
  // Equal sizes mean nothing was removed, and the file is not written.
  if (out.size() == kept.size()) return {};
  return write_local(conn, kOwnBehindSetting, out.dump());
}

Result<std::vector<PcBehind>> pcs_behind(db::Connection& conn, const std::string& asking) {
  std::vector<PcBehind> pcs;
  const std::string me = short_pc_name(asking);
  for (const InJson& e : LG_TRY(read_local_list(conn, kOwnBehindSetting))) {
    // The asking PC is not told of itself. With `asking` empty, as for this PC's own use, no entry
    // is held back.
    if (!e.is_object() || (!asking.empty() && peer_text(e, "peer") == asking)) continue;
    PcBehind pc = pc_from(e);
    pc.pc = short_pc_name(peer_text(e, "peer"));
    pcs.push_back(std::move(pc));
  }
  for (const InJson& e : LG_TRY(read_local_list(conn, kToldBehindSetting))) {
    // Both sources together stop at 40 entries, twice the bound of one list.
    if (!e.is_object() || pcs.size() >= 2 * kMaxPcsBehind) continue;
    PcBehind pc = pc_from(e);
    // This PC's own refusals were added first, so when the upstream tells of the same PC, the
    // entry seen here stands and the told one is dropped.
    const bool known = std::any_of(pcs.begin(), pcs.end(), [&](const PcBehind& p) { return p.pc == pc.pc; });
    if (known || (!me.empty() && pc.pc == me)) continue;
    pcs.push_back(std::move(pc));
  }
  return pcs;
}

// Reports only the PCs refused here, under their full peer names, unlike pcs_behind, which
// shortens them and adds what the upstream told.
Result<InJson> lan_pcs_behind_report(const SyncRun& run) {
  return on_run_company(run, [](db::Connection& conn) -> Result<InJson> {
    InJson out = InJson::array();
    for (const InJson& e : LG_TRY(read_local_list(conn, kOwnBehindSetting))) {
      if (!e.is_object() || peer_text(e, "peer").empty()) continue;
      out.push_back(InJson{{"peer", peer_text(e, "peer")},
                           {"release", peer_text(e, "release")},
                           {"seen_at", peer_text(e, "seen_at")},
                           {"address", peer_text(e, "address")}});
    }
    return out;
  });
}

InJson pcs_behind_value(const std::vector<PcBehind>& pcs) {
  InJson out = InJson::array();
  for (const PcBehind& pc : pcs) {
    InJson e{{"pc", pc.pc}, {"release", pc.release}, {"seen_at", pc.seen_at}};
    if (pc.address) e["address"] = *pc.address;
    out.push_back(std::move(e));
  }
  return out;
}

Result<void> keep_told_pcs_behind(const SyncRun& run, const InJson& answer) {
  if (!answer.is_object()) return {};
  auto told = answer.find("pcs_behind");
  // An answer without the list leaves the one kept before; an empty list, further down, removes
  // it.
  if (told == answer.end() || !told->is_array()) return {};
  InJson kept = InJson::array();
  for (const InJson& e : *told) {
    if (kept.size() >= kMaxPcsBehind) break;
    if (!e.is_object()) continue;
    PcBehind pc = pc_from(e);
    if (pc.pc.empty() || !printable(pc.pc)) continue;
    // Rebuilt from the parsed fields, so no other member an upstream sends is stored, and each
    // text is already cut to kMaxPeerText.
    kept.push_back(pcs_behind_value({pc})[0]);
  }
  return on_run_company(run, [&](db::Connection& conn) -> Result<void> {
    if (kept.empty()) return drop_local(conn, kToldBehindSetting);
    return write_local(conn, kToldBehindSetting, kept.dump());
  });
}

Result<void> settle_after_upgrade(db::Connection& conn) {
  // No mark is written either, so the real release still settles the file when it opens it.
  if (standing_in_for_older_release()) return {};
  // A mark equal to or above this version ends here, so the work below is done once for each newer
  // release and not at every opening.
  if (auto mark = LG_TRY(read_local(conn, kReleaseMark)); mark && compare_releases(*mark, kVersion) >= 0) return {};
  // A shop that never synced took nothing from another PC: nothing to put
  // right, and its figures stay as they are.
  const std::string cursor = LG_TRY(read_sync_cursor(conn, "sync.cursor"));
  // Any one sign is enough: a cursor that has moved, a recorded last sync, or a row received from
  // elsewhere. A file whose cursor was set back to the start thus still counts as synced.
  const bool synced = cursor != kSyncStartCursor || LG_TRY(read_local(conn, "sync.last_at")) ||
                      LG_TRY(db::query_one_row(conn, sql::query_release_any_received, {}, db::i64_0)) != 0;
  if (!synced) return write_local(conn, kReleaseMark, kVersion);
  // The mark is the last write of the transaction: if any step fails, the file keeps neither the
  // changes nor the mark, and everything is done again at the next opening.
  return db::in_transaction(conn, [&]() -> Result<void> {
    // An older release took figures as they arrived: each is worked out
    // again from this PC's own books.
    TouchedFigures all;
    for (auto [query, into] : {std::pair{sql::query_release_all_items, &all.items},
                               std::pair{sql::query_release_all_variants, &all.variants},
                               std::pair{sql::query_release_all_parties, &all.parties},
                               std::pair{sql::query_release_all_invoices, &all.invoices}}) {
      for (std::string& id : LG_TRY(db::query_all_rows(conn, query, {}, db::text0))) into->insert(std::move(id));
    }
    // Must follow the loop that fills the invoices, as it copies their ids.
    all.documents = all.invoices;
    LG_TRY(recompute_figures(conn, all));
    // What it deleted kept no mark and went nowhere: the shop still has
    // those rows, and the pull from the start brings them back.
    InJson gone = InJson::array();
    for (const sql::SyncTable& t : sql::sync_tables) {
      // Tables whose deletions do not travel are passed over. The bound covers all tables
      // together: with 998 noted, a table with 5 gone rows adds 2 and the remaining tables are
      // skipped.
      if (!sync_deletion_travels(t) || gone.size() >= kMaxGoneNoted) continue;
      const std::string query = LG_TRY(release_unmarked_gone_rows_sql(t));
      for (std::string& key : LG_TRY(db::query_all_rows(conn, query, {}, db::text0))) {
        if (gone.size() >= kMaxGoneNoted) break;
        gone.push_back(InJson{{"table", std::string(t.key)}, {"key", std::move(key)}});
      }
    }
    if (!gone.empty()) LG_TRY(write_local(conn, kGoneSetting, gone.dump()));
    // Rows deleted elsewhere reached it as live rows; the pull from the
    // start brings their deletions again, and this PC's own rows too.
    if (cursor != kSyncStartCursor) {
      // The reset and the flag go together: pulls_own_rows reads the flag during the pull. A
      // cursor already at the start needs no reset, and the flag is then not set.
      LG_TRY(write_local(conn, "sync.cursor", kSyncStartCursor));
      LG_TRY(write_local(conn, kPullOwnSetting, "1"));
    }
    return write_local(conn, kReleaseMark, kVersion);
  });
}

Result<bool> pulls_own_rows(const SyncRun& run) {
  return on_run_company(run, [](db::Connection& conn) -> Result<bool> {
    // The flag stays until settle_rows_came_back drops it, so a pull cut short still asks for this
    // PC's own rows next time.
    return LG_TRY(read_local(conn, kPullOwnSetting)).value_or("") == "1";
  });
}

// Call it only once the pull from the start is complete: it looks at which noted rows are present
// now and then forgets the list. Called earlier, it would find few or none and have nothing left
// to compare afterwards.
Result<std::string> settle_rows_came_back(const SyncRun& run) {
  return on_run_company(run, [](db::Connection& conn) -> Result<std::string> {
    const bool own = LG_TRY(read_local(conn, kPullOwnSetting)).value_or("") == "1";
    const InJson gone = LG_TRY(read_local_list(conn, kGoneSetting));
    // With the flag set and no rows noted it still goes on, because the flag has to be dropped.
    if (!own && gone.empty()) return std::string();
    return db::in_transaction(conn, [&]() -> Result<std::string> {
      InJson back = InJson::array();
      for (const InJson& e : gone) {
        if (!e.is_object()) continue;
        // The key is read whole: peer_text would cut it at 64 bytes, and the lookup of a longer
        // one would then miss its row.
        const std::string table = peer_text(e, "table"), key = e.value("key", std::string());
        auto t = std::find_if(std::begin(sql::sync_tables), std::end(sql::sync_tables),
                              [&](const sql::SyncTable& s) { return s.key == table; });
        // The name must match a known sync table, since the presence query is built from that
        // table's entry; other names are passed over.
        if (t == std::end(sql::sync_tables)) continue;
        const std::string present = LG_TRY(release_row_present_sql(*t));
        // A noted row that is still absent is not mentioned: the shop did not give it back.
        if (LG_TRY(db::query_one_row(conn, present, {key}, db::i64_0)) > 0) {
          back.push_back(LG_TRY(came_back_words(conn, table, key)));
        }
      }
      // Dropped in the same transaction that stores the words, so a failure keeps the notes for
      // another try, and success tells the shopkeeper once.
      LG_TRY(drop_local(conn, kPullOwnSetting));
      LG_TRY(drop_local(conn, kGoneSetting));
      // Nothing came back: words stored by an earlier upgrade stay as they are. Otherwise the new
      // list replaces them.
      if (back.empty()) return std::string();
      LG_TRY(write_local(conn, kCameBackSetting, back.dump()));
      std::string words = " \u00b7 " + std::to_string(back.size()) +
                          (back.size() == 1 ? " row" : " rows") +
                          " deleted on this PC while it ran an older Ledgora came back from the shop (that release "
                          "kept no record of deletions, so they never reached the other PCs): ";
      // Two rows A and B read "2 rows deleted ...: A, B; delete again what should go"; the first
      // takes no comma before it.
      for (size_t i = 0; i < back.size(); ++i) words += (i ? ", " : "") + back[i].get<std::string>();
      return words + "; delete again what should go";
    });
  });
}

// Reads the stored words without clearing them, so they can be shown again after the run that
// reported them.
Result<std::vector<std::string>> rows_came_back(db::Connection& conn) {
  std::vector<std::string> out;
  for (const InJson& e : LG_TRY(read_local_list(conn, kCameBackSetting))) {
    if (e.is_string()) out.push_back(e.get<std::string>());
  }
  return out;
}

}  // namespace ledgora::commands
