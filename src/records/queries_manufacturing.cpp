/*
 * Runs two manufacturing lookups and decodes a pending-lines row that the caller has already
 * fetched.
 */
#include "records/queries_manufacturing.h"

namespace ledgora {

Result<std::pair<int64_t, int64_t>> production_lines_pending_from_row(const db::Row& row) {
  auto pending = LG_TRY(row.read_optional_i64(0));
  int64_t all = LG_TRY(row.read_i64(1));
  // Three lines with one fully issued give (2, 3); no lines give (0, 0), so a zero first value
  // alone doesn't prove issue.
  return std::pair<int64_t, int64_t>(pending.value_or(0), all);
}

Result<std::string> query_send_job_number(db::Connection& conn, const std::string& job_id) {
  return db::query_one_row(conn, sql::query_send_job_number, {job_id}, db::text0);
}

Result<std::optional<std::string>> query_existing_bom_line_id(db::Connection& conn,
                                                              const std::string& finished_item_id,
                                                              const std::string& component_item_id) {
  // Order matters: ?1 is the finished item, ?2 the component, and swapped strings would still
  // compile.
  return db::query_optional_row(conn, sql::query_existing_bom_line_id, {finished_item_id, component_item_id},
                                db::text0);
}

}  // namespace ledgora
