// Named queries of printing and exports. Each comment gives the parameters,
// the row, and what the caller does when the read fails.
#pragma once

namespace ledgora::sql {

// ?1 template id -> (text format, text config_json). No row: absent (then query_default_template).
inline constexpr const char* query_template_by_id =
    "SELECT format, config_json FROM invoice_templates WHERE id = ?1 LIMIT 1";

// No parameters -> (text format, text config_json). No row: absent (then "a4" with "{}").
inline constexpr const char* query_default_template =
    "SELECT format, config_json FROM invoice_templates ORDER BY is_default DESC, name ASC LIMIT 1";

// ?1 invoice id -> i64 (above 0: a reprint). Any failure: 0.
inline constexpr const char* query_invoice_print_count =
    "SELECT COALESCE(print_count, 0) FROM invoices WHERE id = ?1";

// All rows. ?1 first day of the month, ?2 first day of the next month ->
// read_record<InvoiceExportRow>. Passed on.
inline constexpr const char* next_workbook_invoice_row =
    "SELECT id, invoice_date, doc_type, invoice_number, party_name, party_gstin, subtotal, "
    "discount_amount, taxable_amount, cgst, sgst, igst, total_tax, round_off, grand_total, "
    "paid_amount, balance_amount, profit, status FROM invoices WHERE IFNULL(deleted_at,'') = '' "
    "AND invoice_date >= ?1 AND invoice_date < ?2 ORDER BY invoice_date, invoice_number";

// All rows. No parameters -> read_record<InvoiceExportRow>. Passed on.
inline constexpr const char* next_tally_invoice_row =
    "SELECT id, invoice_date, doc_type, invoice_number, party_name, party_gstin, subtotal, "
    "discount_amount, taxable_amount, cgst, sgst, igst, total_tax, round_off, grand_total, "
    "paid_amount, balance_amount, profit, status FROM invoices WHERE IFNULL(deleted_at,'') = '' "
    "ORDER BY invoice_date, invoice_number";

// Every statement above, for the test that prepares them all.
inline constexpr const char* const printing_queries[] = {
    query_template_by_id, query_default_template, query_invoice_print_count, next_workbook_invoice_row,
    next_tally_invoice_row
};

}  // namespace ledgora::sql
