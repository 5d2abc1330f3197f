// Statements of queries_release.h built from the table of synchronised tables.
#include "records/queries_release.h"

#include "records/rows.h"

namespace ledgora {
namespace {

// SQL parameters can't stand for table or column names, so both builders below paste these strings
// into their text; a name that fails here yields an error instead of a statement.
Result<void> check_release_names(const sql::SyncTable& table) {
  if (!is_plain_sql_name(table.table) || !is_plain_sql_name(table.key_column) || !is_plain_sql_name(table.key)) {
    return AppError::database("not a plain SQL name in the synchronised table " + std::string(table.key));
  }
  return {};
}

}  // namespace

// `key` is the table's name in the journal and the deletion marks, `table` the one it is read
// from. Keys come per journal entry, by seq: a gone row with entries 3 and 8 would appear twice.
Result<std::string> release_unmarked_gone_rows_sql(const sql::SyncTable& table) {
  LG_TRY(check_release_names(table));
  return "SELECT j.row_key FROM sync_journal j WHERE j.tbl = '" + std::string(table.key) +
         "' AND NOT EXISTS (SELECT 1 FROM " + std::string(table.table) + " t WHERE t." +
         std::string(table.key_column) +
         " = j.row_key) AND NOT EXISTS (SELECT 1 FROM sync_deleted_rows d WHERE d.tbl = j.tbl AND d.row_key = "
         "j.row_key) ORDER BY j.seq";
}

// COUNT(*) returns a row even without a match, so an absent key reads as 0.
Result<std::string> release_row_present_sql(const sql::SyncTable& table) {
  LG_TRY(check_release_names(table));
  return "SELECT COUNT(*) FROM " + std::string(table.table) + " WHERE " + std::string(table.key_column) + " = ?1";
}

}  // namespace ledgora
