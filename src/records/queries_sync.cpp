#include "records/queries_sync.h"

#include "records/rows.h"

namespace ledgora {

Result<std::string> local_row_stamp_sql(std::string_view table) {
  if (!is_plain_sql_name(table)) return AppError::database("invalid table name: " + std::string(table));
  std::string sql = sql::query_local_row_stamp_template;
  sql.replace(sql.find("{table}"), 7, table);
  return sql;
}

}  // namespace ledgora
