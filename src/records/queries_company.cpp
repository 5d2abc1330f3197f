/*
 * Builds the statements whose table name varies: a bound parameter cannot stand for a table name,
 * so the name is checked first and then joined into the text.
 */
#include "records/queries_company.h"

#include "records/rows.h"

namespace ledgora {

Result<std::string> schema_row_exists_sql(std::string_view table) {
  if (!is_plain_sql_name(table)) return AppError::database("invalid table name: " + std::string(table));
  // Only the table is joined in; the id stays a bound parameter.
  return "SELECT COUNT(*) FROM " + std::string(table) + " WHERE id = ?1";
}

}  // namespace ledgora

namespace ledgora::sql {

Result<std::string> delete_all_rows_sql(std::string_view table) {
  if (!is_plain_sql_name(table)) return AppError::database("invalid table name: " + std::string(table));
  return "DELETE FROM " + std::string(table);
}

}  // namespace ledgora::sql
