// Deletions that did not hold: the list of rows deleted on this PC that came
// back because another PC still needs them, with the documents that name
// them, and the pruning of deletion marks.
#include <algorithm>

#include "base/clock.h"
#include "records/queries_sync.h"
#include "records/queries_sync_marks.h"
#include "records/rows.h"
#include "records/sync_changes.h"
#include "records/sync_internal.h"

namespace ledgora::sync_internal {
namespace {

// A device-local setting ("sync."): the list never travels.
constexpr const char* kKeptSetting = "sync.kept_rows";

// Keeps a list of rows that were deleted on this PC and came back, and removes old deletion marks.
// The list is JSON text in one setting: load_kept reads it whole, a caller changes it in memory,
// and store_kept writes it whole again without the outdated entries. note_kept_rows adds an entry
// with a finished text for the shopkeeper, and take_unnamed_kept_rows hands out new entries once
// by setting their `named` flag. prune_deletion_marks works apart from the list, on the marks and
// the journal.
struct StoredKept {
  KeptRow row;
  bool named = false;  // a sync result has named it
};

Result<std::vector<StoredKept>> load_kept(db::Connection& conn) {
  auto stored = LG_TRY(db::query_optional_row(conn, sql::query_sync_setting, {kKeptSetting}, db::optional_text0));
  std::vector<StoredKept> out;
  if (!stored || !*stored) return out;
  const InJson list = InJson::parse(**stored, nullptr, false);
  // Unreadable text, or anything but an array, counts as no list, so a damaged setting does not
  // fail the caller. The next store then replaces it.
  if (!list.is_array()) return out;
  for (const InJson& e : list) {
    if (!e.is_object()) continue;
    const InJson* named = member(e, "named");
    // A missing or non-boolean `named` reads as false, so take_unnamed_kept_rows hands out such an
    // entry once more.
    out.push_back({{text_of(e, "table"), text_of(e, "key"), text_of(e, "note"), text_of(e, "kept_at")},
                   named && named->is_boolean() && named->get<bool>()});
  }
  return out;
}

// Keeps the newest kKeptRowsListed entries of the last kDeletionMarkKeep.
Result<void> store_kept(db::Connection& conn, std::vector<StoredKept> list) {
  const std::string since = format_rfc3339(now() - kDeletionMarkKeep);
  std::erase_if(list, [&](const StoredKept& k) { return compare_stamps(k.row.kept_at, since) < 0; });
  // note_kept_rows appends, so the oldest entries stand in front and go first: with room for 3, a
  // list of 5 loses its first two. An entry stamped exactly at the age bound stays.
  if (list.size() > kKeptRowsListed) list.erase(list.begin(), list.end() - kKeptRowsListed);
  InJson out = InJson::array();
  for (const StoredKept& k : list) {
    out.push_back({{"key", k.row.key}, {"kept_at", k.row.kept_at}, {"named", k.named}, {"note", k.row.note},
                   {"table", k.row.table}});
  }
  LG_TRY(db::execute(conn, sql::query_sync_upsert_setting, {kKeptSetting, out.dump()}));
  return {};
}

using DocumentRow = std::tuple<std::optional<std::string>, std::optional<std::string>, std::optional<std::string>>;

// The documents here that name the row, the first few described, and how
// many there are in all.
Result<std::vector<std::string>> naming_documents(db::Connection& conn, std::string_view table, const std::string& key,
                                                  int64_t& total) {
  std::vector<std::string> out;
  total = 0;
  const size_t invoices = table_index("invoices"), payments = table_index("payments");
  auto add_documents = [&](const char* sql) -> Result<void> {
    for (const auto& [type, number, date] :
         LG_TRY(db::query_all_rows(conn, sql, {key}, read_tuple<std::optional<std::string>, std::optional<std::string>,
                                                                 std::optional<std::string>>))) {
      out.push_back(describe_row(invoices, {{"doc_type", type.value_or("")},
                                            {"invoice_number", number.value_or("")},
                                            {"invoice_date", date.value_or("")}}));
    }
    return {};
  };
  // Only parties and items are looked up. For a row of another table the list stays empty and the
  // total 0, and kept_note then uses its general wording.
  if (table == "parties") {
    LG_TRY(add_documents(sql::query_sync_documents_of_party));
    for (const auto& [type, amount, date] : LG_TRY(db::query_all_rows(
             conn, sql::query_sync_payments_of_party, {key},
             read_tuple<std::optional<std::string>, std::optional<double>, std::optional<std::string>>))) {
      out.push_back(describe_row(payments, {{"payment_type", type.value_or("")},
                                            {"amount", amount.value_or(0)},
                                            {"payment_date", date.value_or("")}}));
    }
    total = LG_TRY(db::query_one_row(conn, sql::query_sync_count_naming_party, {key}, db::i64_0));
  } else if (table == "items") {
    LG_TRY(add_documents(sql::query_sync_documents_of_item));
    total = LG_TRY(db::query_one_row(conn, sql::query_sync_count_naming_item, {key}, db::i64_0));
  }
  // Keeps the total from falling below the number described, so that kept_note does not work out a
  // negative remainder.
  total = std::max<int64_t>(total, static_cast<int64_t>(out.size()));
  return out;
}

std::string kept_note(const std::string& what, const std::vector<std::string>& documents, int64_t total) {
  std::string note = capitalised(what) + ", deleted on this PC, is back: ";
  if (documents.empty()) return note + "another PC changed it after the deletion or still needs it.";
  for (size_t i = 0; i < documents.size(); ++i) {
    // The word "and" joins the last document only when the list is complete. Documents A and B
    // with a total of 2 give "A and B name it"; with a total of 5 they give "A, B and 3 more name
    // it".
    if (i > 0) note += i + 1 == documents.size() && total == static_cast<int64_t>(documents.size()) ? " and " : ", ";
    note += documents[i];
  }
  if (const int64_t more = total - static_cast<int64_t>(documents.size()); more > 0) {
    note += " and " + std::to_string(more) + " more";
  }
  note += total == 1 ? " names it. " : " name it. ";
  return note + "It stays while documents name it; delete those first if it should go.";
}

}  // namespace

Result<void> note_kept_rows(db::Connection& conn, const BuiltStatements& s,
                            const std::vector<std::pair<size_t, std::string>>& back, std::vector<KeptRow>& added) {
  if (back.empty()) return {};
  std::vector<StoredKept> list = LG_TRY(load_kept(conn));
  const std::string at = now_rfc3339();
  for (const auto& [table, key] : back) {
    const sql::SyncTable& t = sql::sync_tables[table];
    const BuiltTable& b = s.tables[table];
    // Only what is here now: a row that came back and went again says nothing.
    std::vector<InJson> rows = LG_TRY(rows_of(conn, b.by_keys, {InJson::array({key}).dump()}, b.keys, b.order));
    if (rows.empty()) continue;
    int64_t total = 0;
    const std::vector<std::string> documents = LG_TRY(naming_documents(conn, t.key, key, total));
    KeptRow row{std::string(t.key), key, kept_note(describe_row(table, rows.front()), documents, total), at};
    // A row that comes back again replaces its earlier entry and starts unnamed at the end, so it
    // is reported anew and is among the last to be dropped.
    std::erase_if(list, [&row](const StoredKept& k) { return k.row.table == row.table && k.row.key == row.key; });
    // The list takes a copy here because the next line moves the row away; the two lines cannot
    // change places.
    list.push_back({row, false});
    added.push_back(std::move(row));
  }
  return store_kept(conn, std::move(list));
}

}  // namespace ledgora::sync_internal

namespace ledgora {

Result<std::vector<KeptRow>> list_kept_rows(db::Connection& conn) {
  std::vector<KeptRow> out;
  for (sync_internal::StoredKept& k : LG_TRY(sync_internal::load_kept(conn))) out.push_back(std::move(k.row));
  return out;
}

Result<std::vector<KeptRow>> take_unnamed_kept_rows(db::Connection& conn) {
  std::vector<sync_internal::StoredKept> list = LG_TRY(sync_internal::load_kept(conn));
  std::vector<KeptRow> out;
  for (sync_internal::StoredKept& k : list) {
    if (k.named) continue;
    // Copied, not moved, since the same entry is written back with its flag set. A second call
    // without new notes gives an empty result and writes nothing.
    out.push_back(k.row);
    k.named = true;
  }
  if (!out.empty()) LG_TRY(sync_internal::store_kept(conn, std::move(list)));
  return out;
}

std::string kept_rows_message(const std::vector<KeptRow>& kept) {
  if (kept.empty()) return {};
  if (kept.size() == 1) return "A deletion on this PC did not hold: " + kept.front().note;
  return std::to_string(kept.size()) + " deletions on this PC did not hold; the first: " + kept.front().note;
}

Result<int64_t> prune_deletion_marks(db::Connection& conn, TimePoint at, int64_t limit) {
  using namespace sync_internal;
  const BuiltStatements& s = *LG_TRY(statements());
  const std::string before = format_rfc3339(at - kDeletionMarkKeep);
  const int64_t pushed = LG_TRY(read_push_position(conn));
  // Mark and journal entry go in one transaction, so a failure between the two deletions leaves
  // neither half done. The result is the number of marks removed, not of journal entries.
  return db::in_transaction(conn, [&]() -> Result<int64_t> {
    auto marks = LG_TRY(db::query_all_rows(conn, sql::query_sync_marks_to_prune, {before, pushed, limit},
                                           read_tuple<std::string, std::string>));
    for (const auto& [table, key] : marks) {
      LG_TRY(db::execute(conn, sql::delete_sync_deleted_row, {table, key}));
      // For an unknown table this is kTables. The test of `i` below comes first so that `s.tables`
      // is not read past its end, and the journal entry then goes with the mark.
      const size_t i = table_index(table);
      // The entry of a row that is gone stands for nothing any more; one
      // that is here again still carries it.
      if (i < kTables && LG_TRY(db::query_one_row(conn, s.tables[i].exists, {key}, db::i64_0)) > 0) continue;
      LG_TRY(db::execute(conn, sql::delete_sync_journal_entry, {table, key}));
    }
    return static_cast<int64_t>(marks.size());
  });
}

}  // namespace ledgora
