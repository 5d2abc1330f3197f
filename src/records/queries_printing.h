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

// --- Exports: Tally CSV, party import, month workbook data ---------------

// All rows, in stored order. ?1 invoice id -> item_name, hsn_sac, quantity, unit,
// price, discount_pct, discount_amount, gst_rate, taxable_amount, cgst, sgst,
// igst, line_total, cost_price. Passed on (cost_price unreadable: 0).
inline constexpr const char* next_export_line_row =
    "SELECT item_name, hsn_sac, quantity, unit, price, discount_pct, discount_amount, gst_rate, "
    "taxable_amount, cgst, sgst, igst, line_total, cost_price FROM invoice_lines WHERE invoice_id = ?1 "
    "ORDER BY rowid";

// All rows, as the database returns them. No parameters -> name, gstin, phone,
// state_code, opening_balance. Passed on.
inline constexpr const char* next_tally_party_row =
    "SELECT name, gstin, phone, state_code, opening_balance FROM parties";

// All rows, as the database returns them. No parameters -> name, hsn_sac,
// gst_rate, sale_price, purchase_price, wholesale_price, wholesale_min_qty,
// stock_qty. Passed on.
inline constexpr const char* next_tally_item_row =
    "SELECT name, hsn_sac, gst_rate, sale_price, purchase_price, COALESCE(wholesale_price, 0), "
    "COALESCE(wholesale_min_qty, 0), stock_qty FROM items";

// All rows by name; the columns of next_tally_party_row. Passed on.
inline constexpr const char* next_workbook_party_row =
    "SELECT name, gstin, phone, state_code, opening_balance FROM parties ORDER BY name";

// All rows by name; the columns of next_tally_item_row. Passed on.
inline constexpr const char* next_workbook_item_row =
    "SELECT name, hsn_sac, gst_rate, sale_price, purchase_price, COALESCE(wholesale_price, 0), "
    "COALESCE(wholesale_min_qty, 0), stock_qty FROM items ORDER BY name";

// ?1 id, ?2 name, ?3 gstin, ?4 phone, ?5 state code, ?6 opening balance (also
// the balance), ?7 timestamp. Passed on (the import rolls back).
inline constexpr const char* insert_imported_party =
    "INSERT INTO parties (id, party_type, name, gstin, phone, state_code, opening_balance, balance, created_at, "
    "updated_at) VALUES (?1, 'customer', ?2, ?3, ?4, ?5, ?6, ?6, ?7, ?7)";

// Every statement above, for the test that prepares them all.
inline constexpr const char* const printing_queries[] = {
    query_template_by_id, query_default_template, query_invoice_print_count, next_workbook_invoice_row,
    next_tally_invoice_row,
    // print data
    query_default_printer_profile, query_mark_invoice_printed, query_upsert_printing_setting,
    query_eway_draft_value, query_delete_eway_draft, next_eway_draft_value,
    // exports
    next_export_line_row, next_tally_party_row, next_tally_item_row, next_workbook_party_row, next_workbook_item_row,
    insert_imported_party
};

}  // namespace ledgora::sql
