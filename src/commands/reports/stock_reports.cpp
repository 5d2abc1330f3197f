// stock_report, godown_stock_report and near_expiry_report: the shop's stock
// by item (effective stock: the active variants' sum when there are any), by
// godown (the sum of its movements) and by batch near or past expiry (local
// date). Each is one statement; no argument value fails a command.
#include <algorithm>
#include <string>

#include "base/clock.h"
#include "base/text.h"
#include "commands/reports/reports_commands.h"
#include "records/queries_reports.h"
#include "records/rows.h"

namespace ledgora::commands {

namespace {

constexpr int64_t kDefaultExpiryWindow = 30;

// "dish" and "raw" (trimmed, exact case) choose that kind; anything else the products.
const char* stock_report_query(const std::optional<std::string>& item_kind) {
  const std::string kind = item_kind ? trim_unicode(*item_kind) : std::string();
  if (kind == "dish") return sql::list_stock_report_dishes;
  if (kind == "raw") return sql::list_stock_report_raw;
  return sql::list_stock_report_products;
}

}  // namespace

Result<std::vector<Item>> stock_report(DbState& state, std::optional<std::string> item_kind) {
  const char* query = stock_report_query(item_kind);
  return with_fresh_company_conn(state, [&](db::Connection& conn) {
    return db::query_all_rows(conn, query, {}, [](const db::Row& r) { return read_record<Item>(r); });
  });
}

Result<GodownStockReport> godown_stock_report(DbState& state, std::optional<std::string> godown_id) {
  const bool one = godown_id && !godown_id->empty();
  return with_fresh_company_conn(state, [&](db::Connection& conn) -> Result<GodownStockReport> {
    auto reader = [](const db::Row& r) { return read_record<GodownStockRow>(r); };
    GodownStockReport out;
    out.rows = one ? LG_TRY(db::query_all_rows(conn, sql::list_godown_stock_one, {*godown_id}, reader))
                   : LG_TRY(db::query_all_rows(conn, sql::list_godown_stock_all, {}, reader));
    return out;
  });
}

Result<NearExpiryReport> near_expiry_report(DbState& state, std::optional<int64_t> within_days) {
  const int64_t window = within_days ? std::max<int64_t>(*within_days, 1) : kDefaultExpiryWindow;
  return with_fresh_company_conn(state, [&](db::Connection& conn) -> Result<NearExpiryReport> {
    const std::string today = local_date_today();
    NearExpiryReport out;
    out.within_days = window;
    out.batches = LG_TRY(db::query_all_rows(conn, sql::list_near_expiry_batches, {today, window},
                                            [](const db::Row& r) { return read_record<NearExpiryBatch>(r); }));
    return out;
  });
}

}  // namespace ledgora::commands
