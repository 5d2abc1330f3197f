// What the change-set files share (collecting, applying, the rows that
// wait): the statements built once from the synchronised tables, the counts
// by table, and reading and writing row objects. Not for use outside
// src/records/sync_*.cpp.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/clock.h"
#include "records/db.h"
#include "records/json.h"
#include "records/queries_sync.h"
#include "records/sync_records.h"

namespace ledgora::sync_internal {

inline constexpr size_t kTables = sql::kSyncTableCount;

// SyncCounts fields in the order of sync_tables.
inline constexpr std::array<int64_t SyncCounts::*, kTables> kCountFields = {
    &SyncCounts::business_profile, &SyncCounts::item_units,       &SyncCounts::item_categories,
    &SyncCounts::godowns,          &SyncCounts::payment_modes,    &SyncCounts::users,
    &SyncCounts::printer_profiles, &SyncCounts::invoice_templates, &SyncCounts::settings,
    &SyncCounts::parties,          &SyncCounts::items,            &SyncCounts::item_recipe_lines,
    &SyncCounts::item_variants,    &SyncCounts::invoices,         &SyncCounts::payments,
    &SyncCounts::stock_movements,  &SyncCounts::doc_counters,     &SyncCounts::item_batches,
    &SyncCounts::schemes,          &SyncCounts::stock_transfers,  &SyncCounts::van_dispatches,
    &SyncCounts::bom_lines,        &SyncCounts::bom_costing,      &SyncCounts::bom_operations,
    &SyncCounts::production_orders, &SyncCounts::work_centers,    &SyncCounts::job_work_orders,
    &SyncCounts::schedule_entries, &SyncCounts::work_center_capacities};

struct BuiltChild {
  std::string select, remove;
  SyncWrite write;
  std::vector<std::string_view> keys;  // exported column names
  std::vector<size_t> order;           // the columns of `keys` by name (see key_order)
  std::vector<uint16_t> by_name;       // the columns' indexes, by name
};

struct BuiltTable {
  std::string by_keys, stamp, stored_updated_at, mark, exists;
  SyncWrite write;
  std::vector<std::string_view> keys;   // exported column names, in select order
  std::vector<size_t> order;            // the columns of `keys` by name (see key_order)
  std::vector<std::string_view> known;  // every key a received row may carry, sorted
  std::vector<uint16_t> by_name;        // the columns' indexes, by name
  std::vector<BuiltChild> children;
};

struct BuiltStatements {
  std::array<BuiltTable, kTables> tables;
  std::string error;  // a builder's refusal: nothing is run
};

// The stamp test inside the write, but where something must happen between
// the test and the write (one payment mode per code).
inline bool decided_by_write(const sql::SyncTable& t) {
  return (t.rule == sql::SyncRule::Core || t.rule == sql::SyncRule::Stamp) &&
         t.follow_up != sql::SyncFollowUp::OneModePerCode;
}

// The statements, built on first use; a builder's refusal is a database error.
Result<const BuiltStatements*> statements();

// The index of a change-set key in sync_tables; kTables for none.
size_t table_index(std::string_view key);

// A member's text (empty unless a string), a member or null.
std::string text_of(const InJson& row, std::string_view key);
const InJson* member(const InJson& row, std::string_view name);
// The same text without a copy, valid while the row is unchanged.
std::string_view text_view(const InJson& row, std::string_view key);

// Result columns as JSON values (INTEGER, REAL or null for a non-finite
// value, TEXT with invalid UTF-8 replaced, null), and a row object of
// `keys` filled in ascending key order.
InJson sync_value(const db::Row& row, int col);
Result<std::vector<InJson>> row_values(const db::Row& row, size_t n);
InJson object_of(std::vector<InJson>&& values, const std::vector<std::string_view>& keys,
                 const std::vector<size_t>& order);
Result<std::vector<InJson>> rows_of(db::Connection& conn, const std::string& sql, const db::Params& params,
                                    const std::vector<std::string_view>& keys, const std::vector<size_t>& order);

// A JSON integer that fits 64 bits.
std::optional<int64_t> json_i64(const InJson* v);

// The remote stamp: updated_at when the row has that key (empty unless a
// string), else created_at when a string, else empty; in its canonical form
// (canonical_stamp) when it is a readable instant, else as sent.
std::string remote_stamp(const InJson& row);

// Keeps the newest stamp this PC made or received in "sync.stamp_seen", so
// that stamps made after a restart still come after it.
Result<void> keep_stamp_floor(db::Connection& conn);

// Stamps compared as instants (compare_stamps).
inline bool stamp_after(std::string_view remote, std::string_view local) { return compare_stamps(remote, local) > 0; }

// The start of the refusal of a row stamped further ahead of this PC's
// clock than kStampLeadBound; the whole minutes ahead follow.
inline constexpr std::string_view kStampAhead = "stamped ahead of this PC's clock by minutes: ";

// --- Rows set aside (sync_waiting.cpp) ---------------------------------------

// A received row that waits on this PC, as stored.
struct WaitingRow {
  std::string table, key;
  InJson row;
  std::string since;
  std::string origin;  // where it came from: it goes in as a row of that peer
};

// A row set aside by this apply.
struct SetAside {
  size_t table;
  std::string key, stamp, reason, row_json, since, origin;
};

Result<std::vector<WaitingRow>> load_waiting_rows(db::Connection& conn);
// Replaces the stored list with `aside`; answers the list as shown.
Result<std::vector<BlockedRow>> store_waiting_rows(db::Connection& conn, const std::vector<SetAside>& aside);

// What the database refuses for this one row (a number in use, a party that
// is not here, a number out of range); anything else (busy, damaged, full)
// fails the whole apply.
bool is_refused_row(const AppError& e);

// The rows a received row refers to (through the references the database
// checks): each as its table's index and its key, in the order of the
// references, keys possibly repeated.
std::vector<std::pair<size_t, std::string>> referred_rows(size_t table, const InJson& row);

// The row as the shopkeeper knows it ("sale INV-0005 of 2026-01-05 for Ravi",
// "party “Ravi”"), and a text with its first letter upper-case.
std::string describe_row(size_t table, const InJson& row);
std::string capitalised(std::string text);

// --- Deletions that did not hold (sync_kept.cpp) --------------------------------

// Rows this PC had deleted that came back with an apply (their tables' index
// and key): each is kept in the list the shopkeeper sees, with the documents
// that name it here now; `added` gets the entries made.
Result<void> note_kept_rows(db::Connection& conn, const BuiltStatements& s,
                            const std::vector<std::pair<size_t, std::string>>& back, std::vector<KeptRow>& added);

// Why the database refused the row, in words a shopkeeper can act on.
Result<std::string> refusal_reason(db::Connection& conn, const BuiltStatements& s, size_t table,
                                   const InJson& row, const AppError& error, const std::vector<SetAside>& aside);

// "sale", "purchase return", "goods receipt"…; "document" for another type.
std::string document_label(const std::string& doc_type);

}  // namespace ledgora::sync_internal
