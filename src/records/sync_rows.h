// Sync rows: a changed row of a synchronised table travels as a JSON object
// keyed by its column names. The conversion looks only at the storage class
// found in each column: INTEGER -> integer, REAL -> number (not finite ->
// null), TEXT -> string (invalid UTF-8 -> U+FFFD), NULL and BLOB -> null.
// Every key is present in every object.
#pragma once

#include <initializer_list>
#include <span>
#include <string_view>

#include "records/db.h"
#include "records/json.h"

namespace ledgora {

// An export's column table: keys[i] names result column i. A key is the
// export's own name for the column, whatever SQLite calls it.
using SyncKeys = std::span<const std::string_view>;

// Fails with "Invalid column index: {i}" when the row has fewer columns
// than keys.
Result<OutJson> row_to_sync_json(const db::Row& row, SyncKeys keys);

// The same conversion, bound to the exports of the six core tables.
inline Result<OutJson> sync_row_to_json(const db::Row& row, SyncKeys keys) { return row_to_sync_json(row, keys); }

// A row reader for query_all_rows over an export with column table `keys`
// (which must outlive the query).
inline auto sync_export_reader(SyncKeys keys) {
  return [keys](const db::Row& row) { return row_to_sync_json(row, keys); };
}

}  // namespace ledgora
