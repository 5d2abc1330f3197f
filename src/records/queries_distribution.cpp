/*
 * Runs the single-name lookups by godown or item id, handing back the name or the failure
 * unchanged.
 */
#include "records/queries_distribution.h"

namespace ledgora {

Result<std::string> query_transfer_godown_name_first(db::Connection& conn, const std::string& godown_id) {
  // The sql:: prefix is needed: unqualified, this name means the function itself, not the
  // statement.
  return db::query_one_row(conn, sql::query_transfer_godown_name_first, {godown_id}, db::text0);
}

Result<std::string> query_transfer_godown_name_second(db::Connection& conn, const std::string& godown_id) {
  return db::query_one_row(conn, sql::query_transfer_godown_name_second, {godown_id}, db::text0);
}

Result<std::string> query_transfer_item_name(db::Connection& conn, const std::string& item_id) {
  return db::query_one_row(conn, sql::query_transfer_item_name, {item_id}, db::text0);
}

Result<std::string> query_dispatch_item_name(db::Connection& conn, const std::string& item_id) {
  // This constant aliases query_transfer_item_name, so editing that statement changes both
  // lookups.
  return db::query_one_row(conn, sql::query_dispatch_item_name, {item_id}, db::text0);
}

}  // namespace ledgora
