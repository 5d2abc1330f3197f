// The portal's sync rows: stored per shop with a change sequence number of
// the shop's own, so that a pull cursor is the order of arrival at the
// portal, not a PC's clock.
#include <algorithm>
#include <iterator>
#include <map>
#include <set>
#include <utility>

#include "base/clock.h"
#include "portal/portal_queries.h"
#include "portal/portal_store.h"
#include "records/sync_rules.h"
#include "records/rows.h"

namespace ledgora::portal {
namespace {

// Keeps a shop's pushed rows in a database and hands them out in pages by sequence number. A push
// compares each row with the stored version by its stamp, and a row that wins gets a fresh number,
// which puts it after the cursors PCs already hold. A pull reads on from its cursor, adds the rows
// that page refers to, and records per PC what went out ahead. The smaller methods keep PC names,
// refused PCs and a LAN key. Each PortalStore method here locks the non-recursive mu_ around its
// use of conn_, so one must not call another.
const ledgora::sql::SyncTable* table_of(std::string_view key) {
  for (const auto& t : ledgora::sql::sync_tables) {
    if (t.key == key) return &t;
  }
  return nullptr;
}

// Falls back to created_at when updated_at is missing or not a string. A row with neither gets the
// empty stamp, which replaces() treats as a case of its own.
std::string stamp_of(const InJson& row) {
  for (const char* key : {"updated_at", "created_at"}) {
    auto it = row.find(key);
    if (it != row.end() && it->is_string()) return it->get<std::string>();
  }
  return "";
}

// Stamps are compared as text, which agrees with time order just when they share one fixed format.
// Equal stamps do not replace: of two different rows stamped 10:00, the first to arrive stays. Two
// unstamped rows do replace each other, so the latest arrival wins; if one side alone has a stamp,
// the stored row stays.
bool replaces(const std::string& incoming, const std::string& stored) {
  if (incoming.empty() || stored.empty()) return incoming.empty() && stored.empty();
  return incoming > stored;
}

using RowId = std::pair<std::string, std::string>;  // table key, row key

}  // namespace

Result<int64_t> PortalStore::store_sync_changes(const std::string& org_id, const InJson& changes,
                                                const std::optional<std::string>& peer) {
  std::lock_guard<std::mutex> lock(mu_);
  if (!changes.is_object()) return int64_t{0};
  return db::in_transaction(conn_, [&]() -> Result<int64_t> {
    int64_t stored = 0;
    for (const auto& [key, rows] : changes.items()) {
      const auto* table = table_of(key);
      // A table key that sync_tables does not list is passed over without an error, and the rest
      // of the push is still stored.
      if (!table || !rows.is_array()) continue;
      for (const InJson& row : rows) {
        if (!row.is_object()) continue;
        auto id = row.find(std::string(table->key_column));
        if (id == row.end() || id->is_null()) continue;
        // The key is kept as JSON text, so the number 7 and the string "7" are different rows.
        // sync_page dumps its references the same way, and the two must stay alike for its
        // look-ups to match.
        const std::string row_key = id->dump();
        const std::string stamp = stamp_of(row);
        const std::string text = row.dump();
        using Stored = std::pair<std::string, std::string>;
        auto existing = LG_TRY(db::query_optional_row(
            conn_, sql::sync_row_by_key, {org_id, key, row_key}, [](const db::Row& r) -> Result<Stored> {
              return Stored(LG_TRY(r.read_text(0)), LG_TRY(r.read_text(1)));
            }));
        // An identical resend takes no new number, so repeating a push does not send the row round
        // again. The test has to come before replaces(), which would accept an unstamped
        // duplicate.
        if (existing && existing->second == text) continue;
        if (existing && !replaces(stamp, existing->first)) {
          // An older version lost: the stored one goes out again, so that the
          // PC that sent the older one takes the newer with its next pull.
          if (!stamp.empty() && stamp < existing->first) {
            // With 12:00 stored and 10:00 arriving, the stored row is given a new number; the
            // incoming text is dropped.
            int64_t seq = LG_TRY(db::query_one_row(conn_, sql::next_sync_seq, {org_id}, db::i64_0));
            LG_TRY(db::execute(conn_, sql::requeue_sync_row, {org_id, key, row_key, seq}));
          }
          continue;
        }
        int64_t seq = LG_TRY(db::query_one_row(conn_, sql::next_sync_seq, {org_id}, db::i64_0));
        LG_TRY(db::execute(conn_, sql::upsert_sync_row,
                           {org_id, key, row_key, stamp, seq, int64_t{table->paged ? 1 : 0}, text, peer}));
        // Requeued and skipped rows are left out of this count, which the push route answers as
        // "stored".
        ++stored;
      }
    }
    return stored;
  });
}

// Builds one page in steps that depend on each other: fix the cursor, read the rows, follow their
// references, then record what lies beyond the cursor. Without a peer the bookkeeping is skipped
// and the page is read the same way.
Result<SyncPage> PortalStore::sync_page(const std::string& org_id, int64_t after, int64_t limit,
                                        const std::optional<std::string>& peer) {
  std::lock_guard<std::mutex> lock(mu_);
  if (limit < 1) limit = 1;
  // Writes what went ahead of the cursor, so the page and that record are one.
  return db::in_transaction(conn_, [&]() -> Result<SyncPage> {
    if (peer) {
      const int64_t now_s =
          std::chrono::duration_cast<std::chrono::seconds>(ledgora::now().time_since_epoch()).count();
      // Asked before note_puller runs, since that records the PC and would make a new one look
      // known.
      const bool known = LG_TRY(db::query_optional_row(conn_, sql::puller_known, {org_id, *peer}, db::i64_0)).has_value();
      LG_TRY(db::execute(conn_, sql::note_puller, {org_id, *peer, now_s}));
      if (!known) {
        // A PC new to the shop: what was sent ahead to PCs that stopped
        // pulling, or that more recent PCs of the shop push out, goes.
        const int64_t stale_before =
            now_s - std::chrono::duration_cast<std::chrono::seconds>(kForgetPullerAfter).count();
        LG_TRY(db::execute(conn_, sql::forget_sent_ahead_of_stale_pullers, {org_id, stale_before, kKeptPullers}));
        LG_TRY(db::execute(conn_, sql::forget_stale_pullers, {org_id, stale_before, kKeptPullers}));
      }
      LG_TRY(db::execute(conn_, sql::forget_sent_ahead, {org_id, *peer, after}));
    }
    auto last = LG_TRY(db::query_optional_row(conn_, sql::last_sync_seq, {org_id}, db::i64_0));
    auto cut = LG_TRY(db::query_optional_row(conn_, sql::sync_page_cut,
                                             {org_id, after, limit, peer, static_cast<int64_t>(max_page_bytes_)},
                                             db::i64_0));
    SyncPage page;
    // Without a cut the page reaches the end of the shop's rows. With after 40 and last 55, a cut
    // at 47 gives cursor 47 and no cut gives 55. The max keeps a cursor of 40 in place when the
    // shop has no last number or a lower one.
    page.cursor = cut ? *cut : std::max(after, last.value_or(0));
    struct Found {
      std::string table, key;
      int64_t seq;
      std::string json;
    };
    auto read_found = [](const db::Row& r) -> Result<Found> {
      return Found{LG_TRY(r.read_text(0)), LG_TRY(r.read_text(1)), LG_TRY(r.read_i64(2)), LG_TRY(r.read_text(3))};
    };
    // The paged rows up to the cut and every unpaged row after `after`, each
    // read as a range of its own, merged by seq.
    auto paged = LG_TRY(
        db::query_all_rows(conn_, sql::sync_page_paged_rows, {org_id, after, page.cursor, peer}, read_found));
    auto unpaged = LG_TRY(
        db::query_all_rows(conn_, sql::sync_page_unpaged_rows, {org_id, after, page.cursor, peer}, read_found));
    std::vector<Found> rows;
    rows.reserve(paged.size() + unpaged.size());
    // std::merge needs both inputs already ordered by seq, so the two queries must keep that
    // order. The strings are moved out, so paged and unpaged must not be read afterwards.
    std::merge(std::make_move_iterator(paged.begin()), std::make_move_iterator(paged.end()),
               std::make_move_iterator(unpaged.begin()), std::make_move_iterator(unpaged.end()),
               std::back_inserter(rows), [](const Found& a, const Found& b) { return a.seq < b.seq; });
    std::map<std::string, std::vector<InJson>> by_table;
    std::set<RowId> present;
    // Rows beyond the page's cursor: the next page need not send them again.
    std::vector<std::pair<RowId, int64_t>> ahead;
    for (auto& f : rows) {
      present.insert({f.table, f.key});
      if (f.seq > page.cursor) ahead.push_back({{f.table, f.key}, f.seq});
      by_table[f.table].push_back(InJson::parse(f.json, nullptr, false));
    }
    // Rows the page refers to come along, so that a receiver never meets an
    // invoice whose party is in a later page. In reference order: invoices
    // added for allocations bring their parties too. A row stored at or
    // before `after` went out with an earlier page.
    for (const auto& ref : ledgora::sql::sync_references) {
      auto from = by_table.find(std::string(ref.from));
      if (from == by_table.end()) continue;
      std::vector<std::string> wanted;
      // Notes the row that holder points to, unless the page has it or an earlier reference asked
      // for it. Three invoices of party 12 lead to one look-up, and a key that finds no row is not
      // tried again.
      auto want = [&](const InJson& holder) {
        auto v = holder.find(std::string(ref.column));
        if (v == holder.end() || v->is_null()) return;
        std::string key = v->dump();
        if (present.insert({std::string(ref.to), key}).second) wanted.push_back(std::move(key));
      };
      for (const InJson& row : from->second) {
        // Text that did not parse became a discarded value above, which is no object and so refers
        // to nothing.
        if (!row.is_object()) continue;
        // An empty child means the column is on the row itself; otherwise it is on the entries of
        // the array the child names.
        if (ref.child.empty()) {
          want(row);
          continue;
        }
        auto children = row.find(std::string(ref.child));
        if (children == row.end() || !children->is_array()) continue;
        for (const InJson& child : *children) {
          if (child.is_object()) want(child);
        }
      }
      // Fetched after the walk over from->second has ended: should a table refer to itself,
      // inserting into its list during the walk would invalidate the iteration.
      for (const std::string& key : wanted) {
        using Referred = std::pair<int64_t, std::string>;
        auto found = LG_TRY(db::query_optional_row(conn_, sql::sync_referred_row,
                                                   {org_id, std::string(ref.to), key, peer, after},
                                                   [](const db::Row& r) -> Result<Referred> {
                                                     return Referred(LG_TRY(r.read_i64(0)), LG_TRY(r.read_text(1)));
                                                   }));
        if (!found) continue;
        // With the cursor at 500, a party numbered 730 is sent now and noted, because its own turn
        // would come in a later page.
        if (found->first > page.cursor) ahead.push_back({{std::string(ref.to), key}, found->first});
        auto& list = by_table[std::string(ref.to)];
        // Put in front, so that a referred row comes before the rows already in its table's list.
        list.insert(list.begin(), InJson::parse(found->second, nullptr, false));
      }
    }
    if (peer) {
      // Older records are settled against the move from after to page.cursor before this page's
      // own are added under the new cursor.
      LG_TRY(db::execute(conn_, sql::drop_passed_sent_ahead, {org_id, *peer, after, page.cursor}));
      LG_TRY(db::execute(conn_, sql::carry_sent_ahead, {org_id, *peer, after, page.cursor}));
      for (const auto& [id, seq] : ahead) {
        LG_TRY(db::execute(conn_, sql::remember_sent_ahead, {org_id, *peer, id.first, id.second, seq, page.cursor}));
      }
      // Past the limit the PC's records are dropped altogether. They just spare repeats, so the
      // price is that some rows may go out twice.
      if (!ahead.empty() &&
          LG_TRY(db::query_one_row(conn_, sql::count_sent_ahead, {org_id, *peer}, db::i64_0)) > kMaxSentAhead) {
        LG_TRY(db::execute(conn_, sql::forget_all_sent_ahead_of, {org_id, *peer}));
      }
    }
    // Counted once per catch-up: a count on every page would read the rest
    // of the shop again with each one.
    if (peer && after == 0) {
      page.remaining =
          LG_TRY(db::query_one_row(conn_, sql::sync_rows_after, {org_id, page.cursor, std::nullopt, peer}, db::i64_0));
    }
    for (auto& [table, list] : by_table) {
      // Counted before the list is moved away. Rows brought along count too: 10 rows up to the
      // cursor and 2 parties make 12.
      page.rows += static_cast<int64_t>(list.size());
      page.changes[table] = std::move(list);
    }
    if (peer) rows_served_ += page.rows;
    return page;
  });
}

// Sent-ahead records, pullers and seals describe the same sync state as the rows, so they are
// cleared in the same transaction.
Result<void> PortalStore::delete_sync_rows(const std::string& org_id) {
  std::lock_guard<std::mutex> lock(mu_);
  return db::in_transaction(conn_, [&]() -> Result<void> {
    LG_TRY(db::execute(conn_, sql::delete_sync_rows, {org_id}));
    LG_TRY(db::execute(conn_, sql::delete_sent_ahead, {org_id}));
    LG_TRY(db::execute(conn_, sql::delete_pullers, {org_id}));
    LG_TRY(db::execute(conn_, sql::delete_seals, {org_id}));
    return ok_result();
  });
}

// Swaps the seal stored for a name: the caller shows the one it holds and the one it will hold
// next. With A stored, a claim (A, B) stores B. Repeating (A, B) after a lost answer still passes,
// because the stored seal equals next. A copy that then claims (A, C) gets false.
Result<bool> PortalStore::claim_peer_name(const std::string& org_id, const std::string& peer,
                                         const std::string& held, const std::string& next) {
  std::lock_guard<std::mutex> lock(mu_);
  return db::in_transaction(conn_, [&]() -> Result<bool> {
    const int64_t now_s =
        std::chrono::duration_cast<std::chrono::seconds>(ledgora::now().time_since_epoch()).count();
    const int64_t stale_before =
        now_s - std::chrono::duration_cast<std::chrono::seconds>(kForgetPullerAfter).count();
    // Runs before the look-up, so that a seal that has gone stale no longer blocks the name.
    LG_TRY(db::execute(conn_, sql::forget_stale_seals, {org_id, stale_before}));
    auto stored = LG_TRY(db::query_optional_row(conn_, sql::seal_of_peer, {org_id, peer}, db::text0));
    if (stored && *stored != next && (held.empty() || *stored != held)) return false;
    LG_TRY(db::execute(conn_, sql::set_seal_of_peer, {org_id, peer, next, now_s}));
    return true;
  });
}

Result<void> PortalStore::note_pc_behind(const std::string& org_id, const std::string& peer,
                                        const std::string& release) {
  std::lock_guard<std::mutex> lock(mu_);
  // The two empty strings are the address and the reporter. An empty reporter marks a refusal by
  // the portal itself and cannot equal a PC's name, as peer_of accepts no empty one.
  LG_TRY(db::execute(conn_, sql::note_pc_behind, {org_id, peer, release, now_rfc3339(), std::string(), std::string()}));
  return ok_result();
}

Result<void> PortalStore::replace_reported_pcs_behind(const std::string& org_id, const std::string& reporter,
                                                      const std::vector<PcBehind>& pcs) {
  std::lock_guard<std::mutex> lock(mu_);
  return db::in_transaction(conn_, [&]() -> Result<void> {
    // The new report stands in for the reporter's whole earlier one, so an empty list just clears
    // it.
    LG_TRY(db::execute(conn_, sql::forget_pcs_reported_by, {org_id, reporter}));
    for (const PcBehind& pc : pcs) {
      LG_TRY(db::execute(conn_, sql::note_pc_behind, {org_id, pc.peer, pc.release, pc.seen_at, pc.address, reporter}));
    }
    return ok_result();
  });
}

Result<void> PortalStore::forget_pc_behind(const std::string& org_id, const std::string& peer) {
  std::lock_guard<std::mutex> lock(mu_);
  LG_TRY(db::execute(conn_, sql::forget_pc_behind, {org_id, peer}));
  return ok_result();
}

Result<std::vector<PortalStore::PcBehind>> PortalStore::pcs_behind(const std::string& org_id) {
  std::lock_guard<std::mutex> lock(mu_);
  auto rows = LG_TRY(db::query_all_rows(conn_, sql::pcs_behind_of, {org_id, kKeptPullers},
                                        read_tuple<std::string, std::string, std::string, std::string, std::string>));
  std::vector<PcBehind> out;
  // The five columns are all strings, so a changed column order in the query would still compile
  // and put values in the wrong fields.
  for (auto& [peer, release, seen_at, address, reported_by] : rows) {
    out.push_back({std::move(peer), std::move(release), std::move(seen_at), std::move(address), std::move(reported_by)});
  }
  return out;
}

Result<void> PortalStore::set_lan_key(const std::string& org_id, const std::string& key) {
  std::lock_guard<std::mutex> lock(mu_);
  LG_TRY(db::execute(conn_, sql::save_lan_key, {org_id, key, now_rfc3339()}));
  return ok_result();
}

// No stored key gives an empty optional, which is distinct from a failed query.
Result<std::optional<std::string>> PortalStore::lan_key(const std::string& org_id) {
  std::lock_guard<std::mutex> lock(mu_);
  return db::query_optional_row(conn_, sql::lan_key_of, {org_id}, db::text0);
}

}  // namespace ledgora::portal
