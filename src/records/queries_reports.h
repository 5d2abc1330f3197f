// Named queries of the dashboard summary, each run once on the command's
// private connection. Each comment gives the parameters, the row, and what the
// caller does when the read fails.
#pragma once

namespace ledgora::sql {

// ?1 the current UTC date -> (f64 sales, f64 purchases, f64 today's sales, i64 documents of every
// type). Any failure: 0, 0, 0, 0.
inline constexpr const char* query_dashboard_totals =
    "SELECT COALESCE(SUM(CASE WHEN doc_type = 'sale' THEN grand_total ELSE 0 END), 0), "
    "COALESCE(SUM(CASE WHEN doc_type = 'purchase' THEN grand_total ELSE 0 END), 0), "
    "COALESCE(SUM(CASE WHEN doc_type = 'sale' AND invoice_date = ?1 THEN grand_total ELSE 0 END), "
    "0), COUNT(*) FROM invoices WHERE IFNULL(deleted_at,'') = ''";

// No parameters -> (f64 receivables, f64 payables, i64 parties with a positive balance). Any failure:
// 0, 0, 0.
inline constexpr const char* query_dashboard_balances =
    "SELECT COALESCE(SUM(CASE WHEN balance > 0 THEN balance ELSE 0 END), 0), COALESCE(SUM(CASE "
    "WHEN balance < 0 THEN ABS(balance) ELSE 0 END), 0), COALESCE(SUM(CASE WHEN balance > 0 THEN "
    "1 ELSE 0 END), 0) FROM parties";

// No parameters -> i64 product items at or below their alert (variant sum where active variants
// exist). Any failure: 0.
inline constexpr const char* query_low_stock_count =
    "SELECT COUNT(*) FROM items WHERE low_stock_alert IS NOT NULL AND item_type = 'product' AND "
    "CASE WHEN EXISTS (SELECT 1 FROM item_variants v WHERE v.item_id = items.id AND "
    "COALESCE(v.is_active, 1) = 1) THEN (SELECT COALESCE(SUM(v.stock_qty), 0) FROM item_variants "
    "v WHERE v.item_id = items.id AND COALESCE(v.is_active, 1) = 1) ELSE items.stock_qty END <= "
    "low_stock_alert";

// Every statement above, for the test that prepares them all.
inline constexpr const char* const reports_queries[] = {
    query_dashboard_totals, query_dashboard_balances, query_low_stock_count
};

}  // namespace ledgora::sql
