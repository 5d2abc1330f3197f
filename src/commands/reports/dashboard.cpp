// dashboard_summary: the home screen's figures in one call. Today's sales and
// the 14-day series follow the UTC date; the month of the top items follows
// the local date, and its figures come from the month's totals that the
// database keeps, not from the month's lines. A statement that fails fails
// the command: a zero standing in for a read error would be a wrong figure on
// the home screen.
#include <map>
#include <string>
#include <tuple>

#include "base/clock.h"
#include "commands/reports/report_dates.h"
#include "commands/reports/reports_commands.h"
#include "records/queries_reports.h"
#include "records/rows.h"

namespace ledgora::commands {

namespace {

constexpr int kDashboardDays = 14;

Result<void> read_totals(db::Connection& conn, const std::string& today_utc, DashboardSummary& out) {
  auto [sales, purchases, today, count] = LG_TRY(
      db::query_one_row(conn, sql::query_dashboard_totals, {today_utc}, read_tuple<double, double, double, int64_t>));
  out.total_sales = sales;
  out.total_purchase = purchases;
  out.today_sales = today;
  out.invoice_count = count;
  auto [receivables, payables, owing] =
      LG_TRY(db::query_one_row(conn, sql::query_dashboard_balances, {}, read_tuple<double, double, int64_t>));
  out.receivables = receivables;
  out.payables = payables;
  out.receivable_party_count = owing;
  out.low_stock_count = LG_TRY(db::query_one_row(conn, sql::query_low_stock_count, {}, db::i64_0));
  return {};
}

Result<std::vector<SalesDay>> read_days(db::Connection& conn) {
  const std::string last = utc_date_today();
  const std::string first = add_days(last, -(kDashboardDays - 1));
  auto rows = LG_TRY(db::query_all_rows(conn, sql::query_dashboard_days, {first, last},
                                        read_tuple<std::string, double, double>));
  std::map<std::string, std::pair<double, double>> by_date;
  for (auto& [date, sales, purchases] : rows) by_date[date] = {sales, purchases};
  std::vector<SalesDay> days;
  days.reserve(kDashboardDays);
  for (int i = 0; i < kDashboardDays; ++i) {
    SalesDay day;
    day.date = add_days(first, i);
    if (auto it = by_date.find(day.date); it != by_date.end()) {
      day.sales = it->second.first;
      day.purchases = it->second.second;
    }
    days.push_back(std::move(day));
  }
  return days;
}

}  // namespace

Result<DashboardSummary> dashboard_summary(DbState& state) {
  const std::string today_utc = utc_date_today();
  return with_fresh_company_conn(state, [&](db::Connection& conn) -> Result<DashboardSummary> {
    DashboardSummary out;
    LG_TRY(read_totals(conn, today_utc, out));
    out.days = LG_TRY(read_days(conn));
    out.recent_sales = LG_TRY(db::query_all_rows(conn, sql::query_dashboard_recent_sales, {},
                                                 [](const db::Row& r) { return read_record<RecentSale>(r); }));
    const std::string today_local = local_date_today();
    const std::string month = today_local.substr(0, 7);
    out.top_items = LG_TRY(db::query_all_rows(conn, sql::query_dashboard_top_items,
                                              {first_of_month(today_local), today_local, month, month + "-00",
                                               month + "-99"},
                                              [](const db::Row& r) { return read_record<TopItem>(r); }));
    return out;
  });
}

}  // namespace ledgora::commands
