// Named queries of the dashboard and the reports, each run on the command's
// private connection. Dates are "YYYY-MM-DD" text, bound and compared as
// text; a live document is one with an empty deleted_at. Each comment gives
// the parameters, the row, and what the caller does when the read fails.
#pragma once

#include <string_view>

#include "records/queries_catalogue.h"

namespace ledgora::sql {

// --- Dashboard ---------------------------------------------------------------

// ?1 the current UTC date -> (f64 sales, f64 purchases, f64 today's sales, i64 documents of every
// type), live documents only. Read from the documents' day totals that the database keeps
// (invoice_day_totals, see src/schema/derived_tables.cpp): a row per type and date, not per
// document. Passed on.
inline constexpr const char* query_dashboard_totals =
    "SELECT COALESCE(SUM(CASE WHEN doc_type = 'sale' THEN total_paise ELSE 0 END), 0) / 100.0, "
    "COALESCE(SUM(CASE WHEN doc_type = 'purchase' THEN total_paise ELSE 0 END), 0) / 100.0, "
    "COALESCE(SUM(CASE WHEN doc_type = 'sale' AND invoice_date = ?1 THEN total_paise ELSE 0 END), 0) / 100.0, "
    "COALESCE(SUM(doc_count), 0) FROM invoice_day_totals";

// No parameters -> (f64 receivables, f64 payables, i64 parties with a positive balance). Passed on.
inline constexpr const char* query_dashboard_balances =
    "SELECT COALESCE(SUM(CASE WHEN balance > 0 THEN balance ELSE 0 END), 0), COALESCE(SUM(CASE "
    "WHEN balance < 0 THEN ABS(balance) ELSE 0 END), 0), COALESCE(SUM(CASE WHEN balance > 0 THEN "
    "1 ELSE 0 END), 0) FROM parties";

// No parameters -> i64 product items at or below their alert (variant sum where active variants
// exist; the item's own is_active is not consulted). Passed on.
inline constexpr const char* query_low_stock_count =
    "SELECT COUNT(*) FROM items WHERE low_stock_alert IS NOT NULL AND item_type = 'product' AND "
    "CASE WHEN EXISTS (SELECT 1 FROM item_variants v WHERE v.item_id = items.id AND "
    "COALESCE(v.is_active, 1) = 1) THEN (SELECT COALESCE(SUM(v.stock_qty), 0) FROM item_variants "
    "v WHERE v.item_id = items.id AND COALESCE(v.is_active, 1) = 1) ELSE items.stock_qty END <= "
    "low_stock_alert";

// ?1 first day, ?2 last day -> rows (text date, f64 sales, f64 purchases), one per date with a live
// sale or purchase, from the documents' day totals. Passed on.
inline constexpr const char* query_dashboard_days =
    "SELECT invoice_date, SUM(CASE WHEN doc_type = 'sale' THEN total_paise ELSE 0 END) / 100.0, "
    "SUM(CASE WHEN doc_type = 'purchase' THEN total_paise ELSE 0 END) / 100.0 FROM invoice_day_totals "
    "WHERE invoice_date >= ?1 AND invoice_date <= ?2 AND doc_type IN ('sale', 'purchase') AND doc_count > 0 "
    "GROUP BY invoice_date";

// No parameters -> RecentSale rows (id, number, date, party_name, grand_total), the five newest live
// sales. Passed on.
inline constexpr const char* query_dashboard_recent_sales =
    "SELECT id, invoice_number, invoice_date, party_name, grand_total FROM invoices "
    "WHERE doc_type = 'sale' AND IFNULL(deleted_at,'') = '' "
    "ORDER BY invoice_date DESC, invoice_number DESC LIMIT 5";

// ?1 first day of the month, ?2 today, ?3 the month ("YYYY-MM"), ?4 and ?5 the month's day 00 and 99
// -> TopItem rows (name, f64 quantity, f64 amount) of the live sales dated ?1 to ?2, grouped by item id
// or, without one, by name, best first, five. Read from the month's totals that the database keeps
// (sale_item_totals, see src/schema/derived_tables.cpp), less the lines of the month's sales dated
// outside the window, plus the totals of dates that are not "YYYY-MM-DD" text and fall inside it as
// text: the same groups and sums as grouping the window's lines, without reading them. Passed on.
inline constexpr const char* query_dashboard_top_items =
    "SELECT COALESCE(MAX(CASE WHEN n > 0 THEN name END), MAX(name)), COALESCE(SUM(q), 0), COALESCE(SUM(a), 0) "
    "FROM (SELECT group_key AS k, item_name AS name, quantity AS q, amount AS a, line_count AS n "
    "FROM sale_item_totals WHERE period_kind = 0 AND period = ?3 "
    "UNION ALL SELECT group_key, item_name, quantity, amount, line_count FROM sale_item_totals "
    "WHERE period_kind = 1 AND period >= ?1 AND period <= ?2 "
    "UNION ALL SELECT COALESCE(l.item_id, l.item_name), l.item_name, -l.quantity, -l.line_total, -1 "
    "FROM invoices i JOIN invoice_lines l ON l.invoice_id = i.id WHERE i.doc_type = 'sale' "
    "AND i.invoice_date >= ?4 AND i.invoice_date < ?1 AND IFNULL(i.deleted_at,'') = '' "
    "AND i.invoice_date GLOB '[0-9][0-9][0-9][0-9]-[0-9][0-9]-[0-9][0-9]' "
    "UNION ALL SELECT COALESCE(l.item_id, l.item_name), l.item_name, -l.quantity, -l.line_total, -1 "
    "FROM invoices i JOIN invoice_lines l ON l.invoice_id = i.id WHERE i.doc_type = 'sale' "
    "AND i.invoice_date > ?2 AND i.invoice_date <= ?5 AND IFNULL(i.deleted_at,'') = '' "
    "AND i.invoice_date GLOB '[0-9][0-9][0-9][0-9]-[0-9][0-9]-[0-9][0-9]') "
    "GROUP BY k HAVING SUM(n) > 0 ORDER BY SUM(q) DESC, SUM(a) DESC LIMIT 5";

// --- Document reports ----------------------------------------------------------

#define LEDGORA_REPORT_INVOICE_SELECT \
  "SELECT id, doc_type, invoice_number, party_id, party_name, invoice_date, taxable_amount, " \
  "total_tax, grand_total, status FROM invoices"

// ?1 from, ?2 to -> the ten report columns of at most 50 live sales, newest first. Passed on.
inline constexpr const char* list_sales_report = LEDGORA_REPORT_INVOICE_SELECT
    " WHERE doc_type = 'sale' AND invoice_date >= ?1 AND invoice_date <= ?2 AND "
    "IFNULL(deleted_at,'') = '' ORDER BY invoice_date DESC, invoice_number DESC LIMIT 50";

// ?1 from, ?2 to -> the same for estimates. Passed on.
inline constexpr const char* list_estimates_report = LEDGORA_REPORT_INVOICE_SELECT
    " WHERE doc_type = 'estimate' AND invoice_date >= ?1 AND invoice_date <= ?2 AND "
    "IFNULL(deleted_at,'') = '' ORDER BY invoice_date DESC, invoice_number DESC LIMIT 50";

// ?1 from, ?2 to -> (f64 taxable, cgst, sgst, igst, grand total) over live sales, purchases and both
// returns, all with one sign. Passed on.
inline constexpr const char* query_tax_summary =
    "SELECT COALESCE(SUM(taxable_amount), 0), COALESCE(SUM(cgst), 0), COALESCE(SUM(sgst), 0), "
    "COALESCE(SUM(igst), 0), COALESCE(SUM(grand_total), 0) FROM invoices "
    "WHERE doc_type IN ('sale', 'purchase', 'sale_return', 'purchase_return') "
    "AND IFNULL(deleted_at,'') = '' AND invoice_date >= ?1 AND invoice_date <= ?2";

// --- Party reports -------------------------------------------------------------

// ?1 party id -> the statement's party columns (id, party_type, name, gstin, phone, email,
// billing_address, shipping_address, state_code, opening_balance, balance, credit_limit, notes).
// No row: "Query returned no rows", passed on.
inline constexpr const char* query_statement_party =
    "SELECT id, party_type, name, gstin, phone, email, billing_address, shipping_address, "
    "state_code, opening_balance, balance, credit_limit, notes FROM parties WHERE id = ?1";

// ?1 party id, ?2 from, ?3 to -> (id, doc_type, invoice_number, invoice_date, grand_total,
// paid_amount, balance_amount, status) of at most 200 live documents of every type, oldest first.
// Passed on.
inline constexpr const char* list_statement_invoices =
    "SELECT id, doc_type, invoice_number, invoice_date, grand_total, paid_amount, balance_amount, "
    "status FROM invoices WHERE party_id = ?1 AND IFNULL(deleted_at,'') = '' "
    "AND invoice_date >= ?2 AND invoice_date <= ?3 ORDER BY invoice_date, created_at LIMIT 200";

// ?1 party id, ?2 from, ?3 to -> (id, payment_type, amount, mode, reference, payment_date, notes,
// created_at) of at most 200 payments in both directions, oldest first; deleted_at is not read.
// Passed on.
inline constexpr const char* list_statement_payments =
    "SELECT id, payment_type, amount, mode, reference, payment_date, notes, created_at FROM payments "
    "WHERE party_id = ?1 AND payment_date >= ?2 AND payment_date <= ?3 "
    "ORDER BY payment_date, created_at LIMIT 200";

// No parameters -> (id, name, f64 credit limit or 0, f64 balance, f64 open sale balances) of at most
// 300 customers that owe more than 0.01 either way, largest balance first. Passed on. The unary + keeps
// the join on each party's own documents (by type alone it walks every sale for every party).
inline constexpr const char* list_outstanding_parties =
    "SELECT p.id, p.name, COALESCE(p.credit_limit, 0), p.balance, "
    "COALESCE(SUM(i.balance_amount), 0) AS invoice_due FROM parties p "
    "LEFT JOIN invoices i ON i.party_id = p.id AND +i.doc_type = 'sale' AND i.balance_amount > 0 "
    "AND IFNULL(i.deleted_at,'') = '' WHERE p.party_type IN ('customer', 'both') GROUP BY p.id "
    "HAVING p.balance > 0.01 OR invoice_due > 0.01 ORDER BY p.balance DESC LIMIT 300";

// ?1 today (local) -> (f64 0-30, 31-60, 61-90, over 90, total) of the open balances of live sales by
// whole days past the due date (or the invoice date without one). Passed on.
inline constexpr const char* query_receivables_ageing =
    "SELECT COALESCE(SUM(CASE WHEN days <= 30 THEN balance_amount END), 0), "
    "COALESCE(SUM(CASE WHEN days > 30 AND days <= 60 THEN balance_amount END), 0), "
    "COALESCE(SUM(CASE WHEN days > 60 AND days <= 90 THEN balance_amount END), 0), "
    "COALESCE(SUM(CASE WHEN days > 90 THEN balance_amount END), 0), "
    "COALESCE(SUM(balance_amount), 0) FROM (SELECT balance_amount, "
    "CAST(julianday(?1) - julianday(COALESCE(NULLIF(due_date,''), invoice_date)) AS INTEGER) AS days "
    "FROM invoices WHERE doc_type = 'sale' AND balance_amount > 0 AND IFNULL(deleted_at,'') = '')";

// --- Stock reports -------------------------------------------------------------

// The catalogue's item query, spelt again so that the stock reports can be
// joined at compile time; the assertion keeps the two the same.
#define LEDGORA_REPORT_ITEM_SELECT \
  "SELECT id, item_type, name, sku, barcode, hsn_sac, category_id, unit_id, gst_rate, sale_price, " \
  "purchase_price, mrp, price_includes_tax, items.stock_qty, low_stock_alert, opening_stock, " \
  "COALESCE(allow_negative_stock, 0), COALESCE(wholesale_price, 0), COALESCE(wholesale_min_qty, " \
  "0), COALESCE(is_veg, 1), image_path, COALESCE(item_kind, 'dish'), is_active FROM items"
static_assert(std::string_view(LEDGORA_REPORT_ITEM_SELECT) == std::string_view(item_select));

#define LEDGORA_STOCK_REPORT_HEAD LEDGORA_REPORT_ITEM_SELECT " WHERE is_active = 1"
#define LEDGORA_STOCK_REPORT_TAIL " ORDER BY name LIMIT 100"

// No parameters -> Item rows of at most 100 active products of every kind, by name. Passed on.
inline constexpr const char* list_stock_report_products =
    LEDGORA_STOCK_REPORT_HEAD " AND item_type = 'product'" LEDGORA_STOCK_REPORT_TAIL;

// No parameters -> Item rows of at most 100 active dishes (no kind counts as dish), services too.
// Passed on.
inline constexpr const char* list_stock_report_dishes =
    LEDGORA_STOCK_REPORT_HEAD " AND COALESCE(item_kind, 'dish') = 'dish'" LEDGORA_STOCK_REPORT_TAIL;

// No parameters -> Item rows of at most 100 active raw-stock items, services too. Passed on.
inline constexpr const char* list_stock_report_raw =
    LEDGORA_STOCK_REPORT_HEAD " AND COALESCE(item_kind, 'dish') = 'raw'" LEDGORA_STOCK_REPORT_TAIL;

// The sums are taken first, walking the godown index in its order (no sort
// of the movements), and only the pairs kept are joined to their names.
#define LEDGORA_GODOWN_STOCK_HEAD \
  "SELECT sm.godown_id, g.name, sm.item_id, i.name, i.sku, sm.qty FROM (SELECT godown_id, item_id, " \
  "SUM(change_qty) AS qty FROM stock_movements WHERE godown_id IS NOT NULL"
#define LEDGORA_GODOWN_STOCK_TAIL \
  " GROUP BY godown_id, item_id HAVING qty > 0.001) sm JOIN godowns g ON g.id = sm.godown_id " \
  "JOIN items i ON i.id = sm.item_id ORDER BY g.name, i.name LIMIT 500"

// No parameters -> GodownStockRow rows (godown id, godown name, item id, item name, sku, f64 qty)
// of every godown, pairs summing above 0.001 only, at most 500. Passed on.
inline constexpr const char* list_godown_stock_all = LEDGORA_GODOWN_STOCK_HEAD LEDGORA_GODOWN_STOCK_TAIL;

// ?1 godown id -> the same rows for that godown. Passed on.
inline constexpr const char* list_godown_stock_one =
    LEDGORA_GODOWN_STOCK_HEAD " AND godown_id = ?1" LEDGORA_GODOWN_STOCK_TAIL;

// ?1 today (local), ?2 i64 window in days -> NearExpiryBatch rows (id, batch_no, item name,
// expiry_date, f64 qty, godown name or NULL, i64 days left) of at most 300 stocked batches expiring
// within the window, expired ones included, earliest first. Passed on.
inline constexpr const char* list_near_expiry_batches =
    "SELECT b.id, b.batch_no, i.name, b.expiry_date, b.qty, g.name, "
    "CAST(julianday(b.expiry_date) - julianday(?1) AS INTEGER) AS days_left FROM item_batches b "
    "JOIN items i ON i.id = b.item_id LEFT JOIN godowns g ON g.id = b.godown_id "
    "WHERE b.qty > 0 AND b.expiry_date IS NOT NULL AND b.expiry_date != '' "
    "AND julianday(b.expiry_date) - julianday(?1) <= ?2 ORDER BY b.expiry_date LIMIT 300";

#undef LEDGORA_REPORT_INVOICE_SELECT
#undef LEDGORA_REPORT_ITEM_SELECT
#undef LEDGORA_STOCK_REPORT_HEAD
#undef LEDGORA_STOCK_REPORT_TAIL
#undef LEDGORA_GODOWN_STOCK_HEAD
#undef LEDGORA_GODOWN_STOCK_TAIL

// Every statement above, for the test that prepares them all.
inline constexpr const char* const reports_queries[] = {
    query_dashboard_totals,   query_dashboard_balances,   query_low_stock_count,
    query_dashboard_days,     query_dashboard_recent_sales, query_dashboard_top_items,
    list_sales_report,        list_estimates_report,      query_tax_summary,
    query_statement_party,    list_statement_invoices,    list_statement_payments,
    list_outstanding_parties, query_receivables_ageing,   list_stock_report_products,
    list_stock_report_dishes, list_stock_report_raw,      list_godown_stock_all,
    list_godown_stock_one,    list_near_expiry_batches,
};

}  // namespace ledgora::sql
