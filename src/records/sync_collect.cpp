// Collecting a change set from the journal, the bookkeeping after a push,
// and the LAN pull's cursor.
#include <algorithm>
#include <cstdio>
#include <unordered_map>

#include "base/clock.h"
#include "base/siphash.h"
#include "base/uuid.h"
#include "records/queries_settings.h"
#include "records/rows.h"
#include "records/sync_changes.h"
#include "records/sync_internal.h"

namespace ledgora::sync_internal {
namespace {

using sql::SyncChild;
using sql::SyncForm;
using sql::SyncRule;
using sql::SyncTable;
using sql::sync_tables;

// Reads the rows changed since a journal position into JSON, grouped by table, and keeps the
// positions from which the next reading starts. A collection takes a page of journal entries,
// reads their rows with children, turns missing rows into deletions and adds the rows they refer
// to, all in one read transaction. After a push, mark_changes_pushed stores the position the
// collection returned, and read_push_position gives it back as the next start. A LAN pull carries
// its position in a text cursor instead, bound to this journal by a stored random name.
struct JournalEntry {
  std::string table, key;
  int64_t seq;
};

db::Param origin_param(const std::optional<std::string>& left_out) {
  return left_out ? db::Param(*left_out) : db::Param();
}

// Each parent gets exactly its own children, fetched with one query.
Result<void> attach_children(db::Connection& conn, const SyncTable& t, const BuiltTable& b,
                             std::vector<InJson>& parents) {
  if (t.children.empty()) return {};
  InJson ids = InJson::array();
  for (const InJson& p : parents) ids.push_back(text_view(p, t.key_column));
  const std::string ids_text = ids.dump();
  for (size_t c = 0; c < t.children.size(); ++c) {
    const SyncChild& child = t.children[c];
    const BuiltChild& bc = b.children[c];
    std::unordered_map<std::string, std::vector<InJson>> groups;
    groups.reserve(parents.size());
    if (!parents.empty()) {
      // The child select yields the exported columns first and the parent's key right after them:
      // with 6 exported columns the parent key is column 6, counting from 0. A select that changes
      // this order breaks the grouping.
      const int parent_col = static_cast<int>(bc.keys.size());
      auto grouped = db::query_all_rows(conn, bc.select, {ids_text}, [&](const db::Row& row) -> Result<int> {
        InJson obj = object_of(LG_TRY(row_values(row, bc.keys.size())), bc.keys, bc.order);
        auto parent = row.read_optional_text(parent_col);
        groups[parent.ok() && *parent ? **parent : std::string()].push_back(std::move(obj));
        return 0;
      });
      LG_TRY(std::move(grouped));
    }
    for (InJson& p : parents) {
      auto it = groups.find(std::string(text_view(p, t.key_column)));
      // A parent without lines still gets an empty array. The lines are moved out of their group,
      // which relies on each parent key standing once in `parents`.
      InJson arr = InJson::array();
      if (it != groups.end()) {
        for (InJson& line : it->second) arr.push_back(std::move(line));
      }
      p[std::string(child.key)] = std::move(arr);
    }
  }
  return {};
}

std::string hex_u64(uint64_t v) {
  // Room for the 16 digits of a 64-bit value and the closing zero. Leading zeros are not written:
  // 255 gives "ff".
  char buf[17];
  std::snprintf(buf, sizeof buf, "%llx", static_cast<unsigned long long>(v));
  return buf;
}

// The hash of every travelling setting, keys in order.
Result<std::string> hash_of_settings(db::Connection& conn) {
  auto rows = LG_TRY(db::query_all_rows(conn, sql::query_sync_settings_by_key, {},
                                        read_tuple<std::string, std::optional<std::string>>));
  SipHasher hasher(1, 3);
  for (const auto& [key, value] : rows) {
    if (is_device_local_setting(key)) continue;
    hasher.write(key);
    // 0xFF never occurs in valid UTF-8, so it marks where a key or value ends: "ab" with "c" and
    // "a" with "bc" hash differently. A null value adds no bytes and so hashes like an empty one.
    hasher.write_byte(0xFF);
    if (value) hasher.write(*value);
    hasher.write_byte(0xFF);
  }
  return hex_u64(hasher.finish());
}

// The settings of `keys` as rows stamped with the collection's time, then
// the marker with the hash of all travelling settings.
Result<std::vector<InJson>> settings_rows(db::Connection& conn, const std::vector<std::string>& keys) {
  auto rows = LG_TRY(db::query_all_rows(conn, sql::query_sync_settings_by_keys, {InJson(keys).dump()},
                                        read_tuple<std::string, std::optional<std::string>>));
  std::vector<InJson> out;
  const std::string now = now_rfc3339();
  for (const auto& [key, value] : rows) {
    if (is_device_local_setting(key) || key == sql::kSettingsHashKey) continue;
    InJson row = InJson::object();
    row["key"] = key;
    row["value"] = value ? InJson(*value) : InJson(nullptr);
    row["updated_at"] = now;
    out.push_back(std::move(row));
  }
  if (!out.empty()) {
    InJson marker = InJson::object();
    marker["key"] = std::string(sql::kSettingsHashKey);
    marker["value"] = LG_TRY(hash_of_settings(conn));
    marker["updated_at"] = now;
    out.push_back(std::move(marker));
  }
  return out;
}

// The keys without a row that were deleted here (or received as deleted):
// each as its last version marked deleted, stamped with the deletion.
Result<void> add_deleted_rows(db::Connection& conn, const SyncTable& t, const std::vector<std::string>& keys,
                              std::vector<InJson>& rows) {
  std::vector<std::string> found;
  for (const InJson& r : rows) found.push_back(text_of(r, t.key_column));
  // Sorted for the binary search below: with keys A, B, C and rows for A and C, only B is looked
  // up among the deletion marks. A key without a mark adds nothing.
  std::sort(found.begin(), found.end());
  InJson missing = InJson::array();
  for (const std::string& k : keys) {
    if (!std::binary_search(found.begin(), found.end(), k)) missing.push_back(k);
  }
  if (missing.empty()) return {};
  auto marks = LG_TRY(db::query_all_rows(conn, sql::query_sync_deleted_rows, {std::string(t.key), missing.dump()},
                                         read_tuple<std::string, std::string, std::string>));
  for (const auto& [key, stamp, last] : marks) {
    // Parsing without exceptions turns unreadable text into a value that is no object; the
    // deletion then still goes out, with just the members set below.
    InJson row = InJson::parse(last, nullptr, false);
    if (!row.is_object()) row = InJson::object();
    row[std::string(t.key_column)] = key;
    row["deleted_at"] = stamp;
    row["updated_at"] = stamp;
    if (!row.contains("created_at") || !row["created_at"].is_string()) row["created_at"] = stamp;
    row["sync_id"] = key;
    row[sql::kDeletedMember] = true;
    for (const SyncChild& c : t.children) row[std::string(c.key)] = InJson::array();
    rows.push_back(std::move(row));
  }
  return {};
}

// The rows of one table with those keys, children attached.
Result<std::vector<InJson>> table_rows(db::Connection& conn, size_t index, const std::vector<std::string>& keys,
                                       const BuiltStatements& s) {
  const SyncTable& t = sync_tables[index];
  const BuiltTable& b = s.tables[index];
  if (keys.empty()) return std::vector<InJson>();
  if (t.form == SyncForm::Settings) return settings_rows(conn, keys);
  std::vector<InJson> rows = LG_TRY(rows_of(conn, b.by_keys, {InJson(keys).dump()}, b.keys, b.order));
  LG_TRY(attach_children(conn, t, b, rows));
  if (t.sync_id_falls_back) {
    for (InJson& r : rows) {
      if (text_view(r, "sync_id").empty()) r["sync_id"] = text_of(r, t.key_column);
    }
  }
  if (rows.size() < keys.size() && sync_deletion_travels(t)) LG_TRY(add_deleted_rows(conn, t, keys, rows));
  return rows;
}

// Adds, at the front of the arrays, the rows that sent rows refer to, when
// the receiver has not been sent them yet (written after `after`, and not
// from `left_out`): a page never carries a bill without its party.
Result<void> add_referred_rows(db::Connection& conn, const BuiltStatements& s, int64_t after,
                               const std::optional<std::string>& left_out,
                               std::array<std::vector<InJson>, kTables>& arrays) {
  // The order of the references matters: rows added for one reference are themselves searched when
  // a later reference starts from their table, but not for an earlier one.
  for (const sql::SyncReference& ref : sql::sync_references) {
    const size_t from = table_index(ref.from), to = table_index(ref.to);
    if (from == kTables || to == kTables || !sync_tables[to].paged) continue;
    const SyncTable& target = sync_tables[to];
    // `present` and `wanted` are views into the texts of rows held in `arrays`, so the insertion
    // into `arrays` has to stay after their last use.
    std::vector<std::string_view> present;
    for (const InJson& r : arrays[to]) present.push_back(text_view(r, target.key_column));
    std::sort(present.begin(), present.end());
    std::vector<std::string_view> wanted;
    auto want = [&](const InJson& row) {
      const std::string_view id = text_view(row, ref.column);
      if (!id.empty() && !std::binary_search(present.begin(), present.end(), id)) wanted.push_back(id);
    };
    for (const InJson& row : arrays[from]) {
      if (ref.child.empty()) {
        want(row);
        continue;
      }
      const InJson* lines = member(row, ref.child);
      if (!lines || !lines->is_array()) continue;
      for (const InJson& line : *lines) want(line);
    }
    if (wanted.empty()) continue;
    std::sort(wanted.begin(), wanted.end());
    wanted.erase(std::unique(wanted.begin(), wanted.end()), wanted.end());
    std::vector<std::string> due = LG_TRY(db::query_all_rows(
        conn, sql::query_sync_journal_due_keys,
        {std::string(target.key), InJson(wanted).dump(), after, origin_param(left_out)}, db::text0));
    if (due.empty()) continue;
    std::vector<InJson> added = LG_TRY(table_rows(conn, to, due, s));
    // At the front: what a row needs comes before it.
    arrays[to].insert(arrays[to].begin(), std::make_move_iterator(added.begin()),
                      std::make_move_iterator(added.end()));
  }
  return {};
}

// A row's key as its journal entry holds it: a number as its text (the
// shop's profile has the id 1).
std::string journal_key_of(const InJson& row, std::string_view column) {
  const InJson* key = member(row, column);
  if (!key || key->is_null()) return {};
  return key->is_string() ? key->get<std::string>() : key->dump();
}

// The first `cut` of `entries` whose rows' text stays within `max_bytes`
// (at least one row), their rows added to `arrays` in journal order. The
// rows are read in slices that double from 32 entries: a page of long rows
// reads few beyond its cut, a page of short ones few statements.
Result<size_t> rows_within(db::Connection& conn, const BuiltStatements& s, const std::vector<JournalEntry>& entries,
                           size_t max_bytes, std::array<std::vector<InJson>, kTables>& arrays) {
  const size_t settings = table_index("settings");
  std::optional<InJson> marker;  // the settings hash marker: once, after the settings
  size_t bytes = 0, cut = 0;
  bool full = false;
  // With 100 entries the slices are 0 to 31, 32 to 95 and 96 to 99. Each slice is read table by
  // table but then walked in journal order, because only that order makes `cut` a point where the
  // next page can start.
  for (size_t slice = 32; cut < entries.size() && !full; slice *= 2) {
    const size_t end = std::min(entries.size(), cut + slice);
    std::array<std::vector<std::string>, kTables> keys;
    for (size_t e = cut; e < end; ++e) {
      const size_t i = table_index(entries[e].table);
      if (i < kTables) keys[i].push_back(entries[e].key);
    }
    std::array<std::vector<InJson>, kTables> read;
    std::array<std::unordered_map<std::string, size_t>, kTables> at;
    for (size_t i = 0; i < kTables; ++i) {
      read[i] = LG_TRY(table_rows(conn, i, keys[i], s));
      for (size_t r = 0; r < read[i].size(); ++r) {
        const std::string key = journal_key_of(read[i][r], sync_tables[i].key_column);
        if (i == settings && key == sql::kSettingsHashKey) {
          // Each slice with settings brings its own marker; the latest replaces the earlier one
          // and is held back, so that it cannot end up between settings.
          marker = std::move(read[i][r]);
        } else {
          at[i].emplace(key, r);
        }
      }
    }
    for (; cut < end; ++cut) {
      const size_t i = table_index(entries[cut].table);
      // An entry of an unknown table, or one without a row, is passed over but still counts into
      // `cut`, so the page moves beyond it.
      if (i == kTables) continue;
      auto found = at[i].find(entries[cut].key);
      if (found == at[i].end()) continue;
      InJson& row = read[i][found->second];
      // The size is that of the row as compact JSON. Invalid UTF-8 is replaced here, since a
      // strict dump would throw on it.
      const size_t size = row.dump(-1, ' ', false, InJson::error_handler_t::replace).size();
      // The first row is taken whatever its size, so that a page makes progress. With a max_bytes
      // of 1000 and rows of 600, 300 and 200 bytes, the first two give 900, the third would make
      // 1100, and `cut` stays at 2.
      full = bytes > 0 && bytes + size > max_bytes;
      if (full) break;
      bytes += size;
      arrays[i].push_back(std::move(row));
    }
  }
  // The marker goes out only with at least one setting in the page, and its own size is not
  // counted.
  if (marker && settings < kTables && !arrays[settings].empty()) arrays[settings].push_back(std::move(*marker));
  return cut;
}

constexpr std::string_view kCursorPrefix = "j1.";

Result<std::string> journal_name(db::Connection& conn, bool make) {
  auto stored = LG_TRY(db::query_optional_row(conn, sql::query_setting_value, {"sync.journal_id"}, db::text0));
  if (stored && !stored->empty()) return *stored;
  if (!make) return std::string();
  std::string name = new_uuid_v4();
  std::erase(name, '-');
  LG_TRY(db::execute(conn, sql::query_upsert_setting, {"sync.journal_id", name}));
  return name;
}

}  // namespace
}  // namespace ledgora::sync_internal

namespace ledgora {

// Only 1 to 64 ASCII letters and digits are taken over: "pc7" gives "lan:pc7", while "pc-7" or an
// empty name gives plain "lan", which such peers then share.
std::string lan_push_origin(std::string_view peer) {
  const bool plain = !peer.empty() && peer.size() <= 64 && std::all_of(peer.begin(), peer.end(), [](char c) {
    return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
  });
  return plain ? "lan:" + std::string(peer) : std::string("lan");
}

Result<CollectedChanges> collect_change_set(db::Connection& conn, int64_t after,
                                            const std::optional<std::string>& left_out, int64_t limit,
                                            size_t max_bytes) {
  using namespace sync_internal;
  const BuiltStatements& s = *LG_TRY(statements());
  // At least 1, so that a full page has an entry for entries.back() below.
  if (limit < 1) limit = 1;
  // One snapshot for all the reads: otherwise an entry written between the page query and the
  // query for the last position would be passed over unsent, and the rows could differ from the
  // settings hash sent with them.
  db::ReadTransaction snapshot = LG_TRY(db::ReadTransaction::begin(conn));
  std::vector<JournalEntry> entries = LG_TRY(db::query_all_rows(
      conn, sql::query_sync_journal_page, {after, origin_param(left_out), limit},
      [](const db::Row& r) -> Result<JournalEntry> {
        return JournalEntry{LG_TRY(r.read_text(0)), LG_TRY(r.read_text(1)), LG_TRY(r.read_i64(2))};
      }));
  CollectedChanges out;
  // A page that is exactly full reports more even when nothing follows; the next call then finds
  // no entries and reports none.
  out.more = static_cast<int64_t>(entries.size()) >= limit;
  if (out.more) {
    out.position = entries.back().seq;
  } else {
    // Past the entries left out too, so that they are not read again.
    out.position = std::max(after, LG_TRY(db::query_one_row(conn, sql::query_sync_journal_last_seq, {}, db::i64_0)));
  }
  std::array<std::vector<InJson>, kTables> arrays;
  if (max_bytes == 0) {
    std::array<std::vector<std::string>, kTables> keys;
    for (JournalEntry& e : entries) {
      const size_t i = table_index(e.table);
      if (i < kTables) keys[i].push_back(std::move(e.key));
    }
    for (size_t i = 0; i < kTables; ++i) arrays[i] = LG_TRY(table_rows(conn, i, keys[i], s));
  } else if (const size_t cut = LG_TRY(rows_within(conn, s, entries, max_bytes, arrays)); cut < entries.size()) {
    // Stopped by its size: the next page starts after the last entry taken.
    out.more = true;
    // `cut` is at least 1 here, since rows_within stops early only after it has taken a row. With
    // entries at 5, 8 and 9 and a cut of 2, the position becomes 8.
    out.position = entries[cut - 1].seq;
  }
  // The rows added here change neither the position nor the byte count: a party written at 9 and
  // pulled into a page that ends at 6 is sent again when its own entry comes up.
  LG_TRY(add_referred_rows(conn, s, after, left_out, arrays));
  out.changes = InJson::object();
  for (size_t i = 0; i < kTables; ++i) {
    InJson arr = InJson::array();
    for (InJson& r : arrays[i]) arr.push_back(std::move(r));
    // Counted before the array is moved away below. The settings marker is no change of its own
    // and is left out of the count.
    out.counts.*kCountFields[i] =
        sync_tables[i].form == SyncForm::Settings ? count_settings_changes(arr) : static_cast<int64_t>(arr.size());
    out.changes[std::string(sync_tables[i].key)] = std::move(arr);
  }
  LG_TRY(snapshot.end());
  return out;
}

int64_t count_settings_changes(const InJson& settings) {
  using namespace sync_internal;
  if (!settings.is_array()) return 0;
  int64_t n = 0;
  for (const InJson& row : settings) {
    const InJson* key = row.is_object() ? member(row, "key") : nullptr;
    if (!(key && key->is_string() && key->get_ref<const std::string&>() == sql::kSettingsHashKey)) ++n;
  }
  return n;
}

std::string max_change_stamp(const InJson& changes, const std::string& start) {
  using namespace sync_internal;
  std::string result = start;
  if (!changes.is_object()) return result;
  for (const SyncTable& t : sync_tables) {
    const InJson* arr = member(changes, t.key);
    if (!arr || !arr->is_array()) continue;
    for (const InJson& row : *arr) {
      if (!row.is_object()) continue;
      const InJson* v = member(row, "updated_at");
      if (!v) v = member(row, "created_at");
      if (!v || !v->is_string()) continue;
      const std::string& stamp = v->get_ref<const std::string&>();
      if (stamp > result) result = stamp;
    }
  }
  return result;
}

Result<std::string> settings_hash(db::Connection& conn) { return sync_internal::hash_of_settings(conn); }

// A missing, damaged, negative or too large value reads as 0, so the journal is collected from its
// start instead of entries being skipped. "12x" is read for only 2 of its 3 characters and gives 0
// too; std::stoll throws where there is no number or it does not fit.
Result<int64_t> read_push_position(db::Connection& conn) {
  auto stored = LG_TRY(db::query_optional_row(conn, sql::query_sync_setting, {"sync.push_seq"}, db::optional_text0));
  if (!stored || !*stored) return int64_t{0};
  try {
    size_t used = 0;
    const long long v = std::stoll(**stored, &used);
    return used == (*stored)->size() && v > 0 ? int64_t{v} : int64_t{0};
  } catch (...) {
    return int64_t{0};
  }
}

Result<void> mark_changes_pushed(db::Connection& conn, const CollectedChanges& pushed,
                                 const std::string& organization_id) {
  using namespace sync_internal;
  const BuiltStatements& s = *LG_TRY(statements());
  const InJson& changes = pushed.changes;
  // All in one transaction: if a step fails, the stored position does not move and the same
  // changes are collected again.
  return db::in_transaction(conn, [&]() -> Result<void> {
    LG_TRY(keep_stamp_floor(conn));
    for (size_t i = 0; i < kTables; ++i) {
      const SyncTable& t = sync_tables[i];
      const InJson* arr = changes.is_object() ? member(changes, t.key) : nullptr;
      if (!arr || !arr->is_array()) continue;
      for (const InJson& row : *arr) {
        if (!row.is_object()) continue;
        const InJson* key = member(row, t.key_column);
        if (!key || !key->is_string()) continue;
        if (t.marked_after_push) {
          LG_TRY(db::execute(conn, s.tables[i].mark, {key->get<std::string>()}));
        } else if (t.rule == SyncRule::Settings && key->get_ref<const std::string&>() == sql::kSettingsHashKey) {
          const InJson* value = member(row, "value");
          if (value && value->is_string()) {
            // The hash stored is the one that was sent, not a new one, so a setting changed while
            // the push was running still shows as a difference.
            LG_TRY(db::execute(conn, sql::query_sync_upsert_setting, {"sync.settings_hash", value->get<std::string>()}));
          }
        }
      }
    }
    // Starting from the stored stamp keeps sync.push_since from going back when the pushed rows
    // are older or there are none.
    const std::string since = LG_TRY(read_sync_cursor(conn, "sync.push_since"));
    LG_TRY(db::execute(conn, sql::query_sync_upsert_setting, {"sync.push_seq", std::to_string(pushed.position)}));
    LG_TRY(db::execute(conn, sql::query_sync_upsert_setting, {"sync.push_since", max_change_stamp(changes, since)}));
    LG_TRY(db::execute(conn, sql::query_sync_upsert_setting, {"sync.last_at", now_rfc3339()}));
    LG_TRY(db::execute(conn, sql::query_sync_upsert_setting, {"sync.organization_id", organization_id}));
    // Has to follow the write of sync.push_seq, because prune_deletion_marks reads that position
    // to choose the marks.
    LG_TRY(prune_deletion_marks(conn, now()));
    return Result<void>();
  });
}

// Gives "j1.ab.42" for a journal named ab at position 42. The name is made and stored on first
// use, so this call may write to the database.
Result<std::string> journal_cursor(db::Connection& conn, int64_t position) {
  using namespace sync_internal;
  const std::string name = LG_TRY(journal_name(conn, true));
  return std::string(kCursorPrefix) + name + "." + std::to_string(position);
}

Result<int64_t> journal_cursor_position(db::Connection& conn, std::string_view cursor) {
  using namespace sync_internal;
  if (!cursor.starts_with(kCursorPrefix)) return int64_t{0};
  cursor.remove_prefix(kCursorPrefix.size());
  const size_t dot = cursor.find('.');
  if (dot == std::string_view::npos) return int64_t{0};
  const std::string name = LG_TRY(journal_name(conn, false));
  // A cursor made under another name counts the positions of another journal, so reading starts
  // over at 0 instead of at an unrelated place.
  if (name.empty() || cursor.substr(0, dot) != name) return int64_t{0};
  const std::string_view digits = cursor.substr(dot + 1);
  // 18 digits stay below 10^18 and so fit int64_t, which keeps std::stoll from throwing. The digit
  // test refuses signs and blanks, which std::stoll itself would accept.
  if (digits.empty() || digits.size() > 18 ||
      !std::all_of(digits.begin(), digits.end(), [](char c) { return c >= '0' && c <= '9'; })) {
    return int64_t{0};
  }
  return static_cast<int64_t>(std::stoll(std::string(digits)));
}

}  // namespace ledgora
