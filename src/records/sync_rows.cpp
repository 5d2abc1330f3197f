/*
 * Turns one result row into a JSON object by position: column i goes under keys[i], so an export's
 * SELECT must list its columns in the order of its keys.
 */
#include "records/sync_rows.h"

#include <cmath>
#include <string>

#include "base/utf8.h"

namespace ledgora {

Result<OutJson> row_to_sync_json(const db::Row& row, SyncKeys keys) {
  OutJson out = OutJson::object();
  sqlite3_stmt* stmt = row.raw();
  const int count = row.column_count();
  for (size_t i = 0; i < keys.size(); ++i) {
    const int col = static_cast<int>(i);
    // With three keys and two columns this fails at index 2, and the partly filled object is
    // dropped; surplus columns are ignored.
    if (col >= count) return AppError::database("Invalid column index: " + std::to_string(col));
    std::string key(keys[i]);
    switch (row.column_type(col)) {
      case SQLITE_INTEGER:
        out[key] = static_cast<int64_t>(sqlite3_column_int64(stmt, col));
        break;
      case SQLITE_FLOAT: {
        double v = sqlite3_column_double(stmt, col);
        // JSON has no form for infinity or NaN.
        out[key] = std::isfinite(v) ? OutJson(v) : OutJson(nullptr);
        break;
      }
      case SQLITE_TEXT: {
        const auto* bytes = reinterpret_cast<const char*>(sqlite3_column_text(stmt, col));
        // Asked for after the text, so it is the length of the UTF-8 form; text with a NUL inside
        // is not cut.
        int len = sqlite3_column_bytes(stmt, col);
        out[key] = utf8_lossy(std::string_view(bytes ? bytes : "", static_cast<size_t>(len)));
        break;
      }
      default:  // NULL and BLOB
        out[key] = nullptr;
    }
  }
  return out;
}

}  // namespace ledgora
