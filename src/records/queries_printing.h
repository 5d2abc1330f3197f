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

// ---- Print data, e-invoice status and e-way drafts ----

// No parameters -> read_record<PrinterProfile>, first row only. No row: absent; other failures passed on.
inline constexpr const char* query_default_printer_profile =
    "SELECT id, name, printer_name, paper_size, copies, is_thermal, is_default, COALESCE(is_kot, 0) "
    "FROM printer_profiles ORDER BY is_default DESC, name ASC";

// ?1 invoice id -> changes (not looked at). Failure passed on.
inline constexpr const char* query_mark_invoice_printed =
    "UPDATE invoices SET print_count = COALESCE(print_count, 0) + 1 WHERE id = ?1";

// ?1 settings key ("einvoice:<id>", "eway:<id>"), ?2 JSON text -> no row. Failure passed on.
inline constexpr const char* query_upsert_printing_setting =
    "INSERT INTO settings (key, value) VALUES (?1, ?2) ON CONFLICT(key) DO UPDATE SET value = ?2";

// ?1 settings key -> text (first row only). No row: absent; other failures passed on.
inline constexpr const char* query_eway_draft_value = "SELECT value FROM settings WHERE key = ?1";

// ?1 settings key -> changes (0: "draft not found"). Failure passed on.
inline constexpr const char* query_delete_eway_draft = "DELETE FROM settings WHERE key = ?1";

// All rows. No parameters -> text. Failure passed on.
inline constexpr const char* next_eway_draft_value =
    "SELECT value FROM settings WHERE key LIKE 'eway:%' ORDER BY key DESC";

// ---- end of print data ----

// Every statement above, for the test that prepares them all.
inline constexpr const char* const printing_queries[] = {
    query_template_by_id, query_default_template, query_invoice_print_count, next_workbook_invoice_row,
    next_tally_invoice_row,
    // print data
    query_default_printer_profile, query_mark_invoice_printed, query_upsert_printing_setting,
    query_eway_draft_value, query_delete_eway_draft, next_eway_draft_value,
};

}  // namespace ledgora::sql
