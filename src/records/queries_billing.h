// Named queries of parties, documents, stock checks of document lines and
// payments. Each comment gives the parameters, the row, and what the caller
// does when the read fails.
#pragma once

namespace ledgora::sql {

#define LEDGORA_PARTY_SELECT \
  "SELECT id, party_type, name, gstin, phone, email, billing_address, shipping_address, " \
  "state_code, opening_balance, balance, credit_limit, notes, COALESCE(price_mode, 'retail') FROM " \
  "parties"

#define LEDGORA_INVOICE_SELECT \
  "SELECT id, doc_type, invoice_number, party_id, party_name, party_gstin, invoice_date, " \
  "due_date, is_inter_state, subtotal, discount_amount, taxable_amount, cgst, sgst, igst, " \
  "total_tax, round_off, grand_total, paid_amount, balance_amount, profit, status, notes, terms, " \
  "salesman, template_id, godown_id, source_doc_id FROM invoices"

#define LEDGORA_INVOICE_LINE_SELECT \
  "SELECT id, item_id, item_name, hsn_sac, quantity, unit, price, discount_pct, discount_amount, " \
  "gst_rate, taxable_amount, cgst, sgst, igst, line_total, variant_id, variant_name FROM " \
  "invoice_lines"

#define LEDGORA_INVOICE_SUMMARY_SELECT \
  "SELECT id, doc_type, invoice_number, party_id, party_name, party_gstin, invoice_date, " \
  "taxable_amount, total_tax, grand_total, paid_amount, balance_amount, status FROM invoices"

#define LEDGORA_INVOICE_LIST_ORDER \
  " AND IFNULL(deleted_at,'') = '' ORDER BY invoice_date DESC, created_at DESC LIMIT 500"

#define LEDGORA_PAYMENT_SELECT \
  "SELECT p.id, p.payment_type, p.party_id, p.party_name, p.amount, p.mode, p.reference, " \
  "p.payment_date, p.notes, p.created_at, a.invoice_id, i.invoice_number FROM payments p LEFT " \
  "JOIN ( SELECT payment_id, MIN(invoice_id) AS invoice_id FROM payment_allocations GROUP BY " \
  "payment_id ) a ON a.payment_id = p.id LEFT JOIN invoices i ON i.id = a.invoice_id"

#define LEDGORA_PAYMENT_MODE_SELECT \
  "SELECT id, name, code, is_active, sort_order, is_system FROM payment_modes"

// Rows read with read_record<Party>; a filter follows.
inline constexpr const char* party_select = LEDGORA_PARTY_SELECT;

// Rows read with read_record<Invoice>(row, {"lines", "deleted_at"}); a filter follows.
inline constexpr const char* invoice_select = LEDGORA_INVOICE_SELECT;

// Rows read with read_record<Payment> (the smallest allocated invoice and its number); a filter on p.
// follows.
inline constexpr const char* payment_select = LEDGORA_PAYMENT_SELECT;

// Rows read with read_record<PaymentMode>; a filter follows.
inline constexpr const char* payment_mode_select = LEDGORA_PAYMENT_MODE_SELECT;

// ?1 party id -> Party. save_party: passed on; get_party: any failure: NotFound "party".
inline constexpr const char* query_party_row = LEDGORA_PARTY_SELECT " WHERE id = ?1";

// ?1 party id -> (text party_type, f64 balance, optional f64 credit_limit). Passed on.
inline constexpr const char* query_party_credit =
    "SELECT party_type, balance, credit_limit FROM parties WHERE id = ?1";

// ?1 invoice id -> Invoice header (lines read apart). Passed on.
inline constexpr const char* query_invoice_row = LEDGORA_INVOICE_SELECT " WHERE id = ?1";

// ?1 document type -> i64 next number. Passed on.
inline constexpr const char* query_doc_counter_next =
    "SELECT next_number FROM doc_counters WHERE doc_type = ?1";

// ?1 item id -> (text item_type, f64 stock_qty, i64 allow_negative_stock). Passed on.
inline constexpr const char* query_item_stock_state =
    "SELECT item_type, stock_qty, COALESCE(allow_negative_stock, 0) FROM items WHERE id = ?1";

// ?1 item id -> (text item_type, i64 allow_negative_stock). Passed on.
inline constexpr const char* query_item_stock_policy =
    "SELECT item_type, COALESCE(allow_negative_stock, 0) FROM items WHERE id = ?1";

// ?1 variant id -> (f64 stock, text name). Passed on.
inline constexpr const char* query_variant_stock_and_name =
    "SELECT COALESCE(stock_qty, 0), name FROM item_variants WHERE id = ?1";

// ?1 item id -> text. Any failure: "Item".
inline constexpr const char* query_item_name_for_stock_error = "SELECT name FROM items WHERE id = ?1";

// ?1 item id -> text. Any failure: "Item".
inline constexpr const char* query_item_name_for_godown_stock_error = query_item_name_for_stock_error;

// ?1 invoice id -> optional text revocation stamp. Passed on.
inline constexpr const char* query_revoke_deleted_at = "SELECT deleted_at FROM invoices WHERE id = ?1";

// ?1 invoice id -> optional text. Passed on.
inline constexpr const char* query_restore_deleted_at = query_revoke_deleted_at;

// ?1 payment id -> Payment. Passed on.
inline constexpr const char* query_payment_row = LEDGORA_PAYMENT_SELECT " WHERE p.id = ?1";

// ?1 invoice id -> (optional text party_id, text doc_type, f64 balance_amount). Any failure: NotFound
// "invoice " + id.
inline constexpr const char* query_allocation_invoice =
    "SELECT party_id, doc_type, balance_amount FROM invoices WHERE id = ?1";

// ?1 invoice id -> (f64 grand_total, f64 paid_amount, text doc_type, optional text party_id). Passed
// on.
inline constexpr const char* query_invoice_payment_state =
    "SELECT grand_total, paid_amount, doc_type, party_id FROM invoices WHERE id = ?1";

// ?1 invoice id -> (f64 grand_total, f64 paid_amount). Any failure: NotFound "invoice " + id.
inline constexpr const char* query_invoice_paid_amounts =
    "SELECT grand_total, paid_amount FROM invoices WHERE id = ?1";

// ?1 payment mode id -> PaymentMode. Passed on.
inline constexpr const char* query_payment_mode_row = LEDGORA_PAYMENT_MODE_SELECT " WHERE id = ?1";

// -> optional text invoice_prefix of the business profile. Any failure: "INV".
inline constexpr const char* query_business_invoice_prefix =
    "SELECT invoice_prefix FROM business_profile WHERE id = 1";

// ?1 document type. Creates the type's counter at 1 when it has none.
inline constexpr const char* ensure_doc_counter =
    "INSERT INTO doc_counters (doc_type, next_number) VALUES (?1, 1) ON CONFLICT(doc_type) DO NOTHING";

// The numbers of received documents of type ?1 matching ?2 that wait on
// this PC (sync_blocked_rows): a series moves past them too, so that it does
// not give out a number it has seen arrive.
#define LEDGORA_WAITING_NUMBERS                                                                         \
  "SELECT json_extract(row_json, '$.invoice_number') FROM sync_blocked_rows WHERE table_key = 'invoices' " \
  "AND json_extract(row_json, '$.doc_type') = ?1 AND json_type(row_json, '$.invoice_number') = 'text' "   \
  "AND json_extract(row_json, '$.invoice_number') LIKE ?2"

// Rows. ?1 document type, ?2 prefix + "-%" -> text invoice_number, the highest integer tail (the text
// after the last run of digits and "+") first, so that the scan may stop at the first tail that reads.
// The order is the index idx_invoices_number_tail (schema ensure block). Passed on.
inline constexpr const char* next_series_number_row =
    "SELECT invoice_number FROM invoices WHERE doc_type = ?1 AND invoice_number LIKE ?2 ORDER BY "
    "CAST(substr(invoice_number, length(rtrim(invoice_number, '+0123456789')) + 1) AS INTEGER) DESC";

// Rows. ?1 document type, ?2 prefix + "-%" -> text invoice_number: the numbers of received
// documents that wait on this PC (few), which the series moves past too. Passed on.
inline constexpr const char* waiting_series_number_row = LEDGORA_WAITING_NUMBERS;

// ?1 next number, ?2 document type, ?3 now: the counter moves and goes to the other PCs once. Passed on.
inline constexpr const char* update_doc_counter =
    "UPDATE doc_counters SET next_number = ?1, updated_at = ?3 WHERE doc_type = ?2";

// ?1 settings key ("device.number_series", "device.number_series_owner", "device.number_next.<type>")
// -> optional text. No row: absent. Passed on.
inline constexpr const char* query_own_series_setting = "SELECT value FROM settings WHERE key = ?1";

// ?1 key, ?2 value. This PC's own series and its counters; passed on.
inline constexpr const char* upsert_own_series_setting =
    "INSERT INTO settings (key, value) VALUES (?1, ?2) ON CONFLICT(key) DO UPDATE SET value = excluded.value";

// A new own series starts at 1: the counters of the one before go. Passed on.
inline constexpr const char* delete_own_series_counters =
    "DELETE FROM settings WHERE key LIKE 'device.number!_next.%' ESCAPE '!'";

// Rows. ?1 document type, ?2 prefix + "-%/" + series code -> text invoice_number, the numbers of
// this PC's own series of the type (every row: the caller reads the tails). Passed on.
inline constexpr const char* next_own_series_number_row =
    "SELECT invoice_number FROM invoices WHERE doc_type = ?1 AND invoice_number LIKE ?2 "
    "UNION ALL " LEDGORA_WAITING_NUMBERS;

// ?1 "%/" + series code -> 1 when any stored document already carries the code. Passed on.
inline constexpr const char* query_series_code_in_use =
    "SELECT COUNT(*) FROM (SELECT 1 FROM invoices WHERE invoice_number LIKE ?1 UNION ALL "
    "SELECT 1 FROM sync_blocked_rows WHERE table_key = 'invoices' AND "
    "json_extract(row_json, '$.invoice_number') LIKE ?1 LIMIT 1)";

// ?1 invoice id -> rows read with read_record<InvoiceLine>, in insertion order. Passed on.
inline constexpr const char* next_invoice_line_row = LEDGORA_INVOICE_LINE_SELECT " WHERE invoice_id = ?1 ORDER BY rowid";

// The document list: rows read with invoice_summary_from_row. Passed on.
inline constexpr const char* next_invoice_summary_row_all =
    LEDGORA_INVOICE_SUMMARY_SELECT
    " WHERE IFNULL(deleted_at,'') = '' ORDER BY invoice_date DESC, created_at DESC LIMIT 500";
// ?1 document type.
inline constexpr const char* next_invoice_summary_row_type =
    LEDGORA_INVOICE_SUMMARY_SELECT " WHERE doc_type = ?1" LEDGORA_INVOICE_LIST_ORDER;
// ?1 LIKE pattern.
inline constexpr const char* next_invoice_summary_row_search =
    LEDGORA_INVOICE_SUMMARY_SELECT
    " WHERE (invoice_number LIKE ?1 OR party_name LIKE ?1 OR IFNULL(party_gstin,'') LIKE ?1)" LEDGORA_INVOICE_LIST_ORDER;
// ?1 document type, ?2 LIKE pattern.
inline constexpr const char* next_invoice_summary_row_type_search =
    LEDGORA_INVOICE_SUMMARY_SELECT
    " WHERE doc_type = ?1 AND (invoice_number LIKE ?2 OR party_name LIKE ?2 OR IFNULL(party_gstin,'') LIKE ?2)"
    LEDGORA_INVOICE_LIST_ORDER;

// ?1 invoice id -> optional text deleted_at (set: revoked). Passed on.
inline constexpr const char* query_edit_deleted_at = query_revoke_deleted_at;

// 29 values: id to source_doc_id in column order, then ?29 now for created_at and updated_at.
inline constexpr const char* insert_invoice_header =
    "INSERT INTO invoices (id, doc_type, invoice_number, party_id, party_name, party_gstin, invoice_date, "
    "due_date, is_inter_state, subtotal, discount_amount, taxable_amount, cgst, sgst, igst, total_tax, "
    "round_off, grand_total, paid_amount, balance_amount, profit, status, notes, terms, salesman, "
    "template_id, godown_id, source_doc_id, created_at, updated_at) VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7, ?8, "
    "?9, ?10, ?11, ?12, ?13, ?14, ?15, ?16, ?17, ?18, ?19, ?20, ?21, ?22, ?23, ?24, ?25, ?26, ?27, ?28, ?29, "
    "?29)";

// 28 values: ?1 id, doc_type and party_id to source_doc_id, ?28 updated_at. Number and created_at stay.
inline constexpr const char* update_invoice_header =
    "UPDATE invoices SET doc_type = ?2, party_id = ?3, party_name = ?4, party_gstin = ?5, invoice_date = ?6, "
    "due_date = ?7, is_inter_state = ?8, subtotal = ?9, discount_amount = ?10, taxable_amount = ?11, "
    "cgst = ?12, sgst = ?13, igst = ?14, total_tax = ?15, round_off = ?16, grand_total = ?17, "
    "paid_amount = ?18, balance_amount = ?19, profit = ?20, status = ?21, notes = ?22, terms = ?23, "
    "salesman = ?24, template_id = ?25, godown_id = ?26, source_doc_id = ?27, updated_at = ?28 WHERE id = ?1";

// 19 values in column order. One line of a document.
inline constexpr const char* insert_invoice_line =
    "INSERT INTO invoice_lines (id, invoice_id, item_id, item_name, hsn_sac, quantity, unit, price, "
    "discount_pct, discount_amount, gst_rate, taxable_amount, cgst, sgst, igst, line_total, cost_price, "
    "variant_id, variant_name) VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7, ?8, ?9, ?10, ?11, ?12, ?13, ?14, ?15, ?16, "
    "?17, ?18, ?19)";

// ?1 invoice id. The lines of a document being replaced or a completed estimate.
inline constexpr const char* delete_invoice_lines = "DELETE FROM invoice_lines WHERE invoice_id = ?1";

// ?1 invoice id. A completed estimate.
inline constexpr const char* delete_invoice_row = "DELETE FROM invoices WHERE id = ?1";

// ?1 id, ?2 payment_type, ?3 party_id, ?4 party_name, ?5 amount, ?6 mode, ?7 payment_date, ?8 notes,
// ?9 created_at. A payment taken at billing.
inline constexpr const char* insert_invoice_payment =
    "INSERT INTO payments (id, payment_type, party_id, party_name, amount, mode, reference, payment_date, "
    "notes, created_at) VALUES (?1, ?2, ?3, ?4, ?5, ?6, NULL, ?7, ?8, ?9)";

// ?1 id, ?2 payment id, ?3 invoice id, ?4 amount.
inline constexpr const char* insert_payment_allocation =
    "INSERT INTO payment_allocations (id, payment_id, invoice_id, amount) VALUES (?1, ?2, ?3, ?4)";

// 14 values: ?1 id, ?2 party_type, ?3 name, ?4..?9 the six optional texts, ?10 opening balance (also the
// balance), ?11 credit_limit, ?12 notes, ?13 price_mode, ?14 now (created_at and updated_at).
inline constexpr const char* insert_party =
    "INSERT INTO parties (id, party_type, name, gstin, phone, email, billing_address, shipping_address, "
    "state_code, opening_balance, balance, credit_limit, notes, price_mode, created_at, updated_at)\n"
    "VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7, ?8, ?9, ?10, ?10, ?11, ?12, ?13, ?14, ?14)";

// The same 14 values; created_at stays, and balance moves by the change of opening_balance.
inline constexpr const char* update_party =
    "UPDATE parties SET party_type=?2, name=?3, gstin=?4, phone=?5, email=?6, billing_address=?7, "
    "shipping_address=?8, state_code=?9, balance=balance + (?10 - opening_balance), opening_balance=?10, "
    "credit_limit=?11, notes=?12, price_mode=?13, updated_at=?14 WHERE id=?1";

// ?1 party id. Refused by the foreign keys while documents or payments name it.
inline constexpr const char* delete_party_row = "DELETE FROM parties WHERE id = ?1";

// ?1 party id -> Party. Any failure: NotFound "party".
inline constexpr const char* query_get_party_row = query_party_row;

// Party lists, rows read with read_record<Party>; passed on. ?1 limit.
inline constexpr const char* next_party_row_all = LEDGORA_PARTY_SELECT " ORDER BY name LIMIT ?1";
// ?1 prefix pattern, ?2 contains pattern, ?3 limit.
inline constexpr const char* next_party_row_search =
    LEDGORA_PARTY_SELECT
    " WHERE (name LIKE ?1 OR name LIKE ?2 OR IFNULL(phone,'') LIKE ?2 OR IFNULL(gstin,'') LIKE ?2)\n"
    "  ORDER BY CASE WHEN name LIKE ?1 THEN 0 ELSE 1 END, name\n"
    "  LIMIT ?3";
// ?1 party type, ?2 limit.
inline constexpr const char* next_party_row_type =
    LEDGORA_PARTY_SELECT " WHERE party_type = ?1 OR party_type = 'both' ORDER BY name LIMIT ?2";
// ?1 party type, ?2 prefix pattern, ?3 contains pattern, ?4 limit.
inline constexpr const char* next_party_row_type_search =
    LEDGORA_PARTY_SELECT
    " WHERE (party_type = ?1 OR party_type = 'both')\n"
    "  AND (name LIKE ?2 OR name LIKE ?3 OR IFNULL(phone,'') LIKE ?3 OR IFNULL(gstin,'') LIKE ?3)\n"
    "  ORDER BY CASE WHEN name LIKE ?2 THEN 0 ELSE 1 END, name\n"
    "  LIMIT ?4";

// --- Payments, allocations and payment modes --------------------------------

// 10 values: ?1 id, ?2 payment_type, ?3 party_id, ?4 party_name, ?5 amount, ?6 mode, ?7 reference,
// ?8 payment_date, ?9 notes, ?10 created_at. A payment saved on its own.
inline constexpr const char* insert_payment =
    "INSERT INTO payments (id, payment_type, party_id, party_name, amount, mode, reference, payment_date, "
    "notes, created_at)\nVALUES (?1,?2,?3,?4,?5,?6,?7,?8,?9,?10)";

// ?1 invoice id, ?2 paid_amount, ?3 balance_amount, ?4 status. An allocation added or removed (the
// stamp stays). Passed on.
inline constexpr const char* update_invoice_paid_state =
    "UPDATE invoices SET paid_amount = ?2, balance_amount = ?3, status = ?4 WHERE id = ?1";

// ?1 payment id -> rows (text invoice_id, f64 amount), in the database's order. Passed on.
inline constexpr const char* next_payment_allocation_row =
    "SELECT invoice_id, amount FROM payment_allocations WHERE payment_id = ?1";

// ?1 invoice id -> text doc_type. Passed on.
inline constexpr const char* query_allocated_doc_type = "SELECT doc_type FROM invoices WHERE id = ?1";

// ?1 payment id.
inline constexpr const char* delete_payment_allocations = "DELETE FROM payment_allocations WHERE payment_id = ?1";

// ?1 payment id. Its allocations go with it (ON DELETE CASCADE).
inline constexpr const char* delete_payment_row = "DELETE FROM payments WHERE id = ?1";

// The payment register, newest first (the splits of one save, of one time, last written first); rows
// read with read_record<Payment>; passed on.
#define LEDGORA_PAYMENT_REGISTER_ORDER " ORDER BY p.payment_date DESC, p.created_at DESC, p.rowid DESC LIMIT 200"
inline constexpr const char* next_payment_row_all = LEDGORA_PAYMENT_SELECT LEDGORA_PAYMENT_REGISTER_ORDER;
// ?1 party id.
inline constexpr const char* next_payment_row_party =
    LEDGORA_PAYMENT_SELECT " WHERE p.party_id = ?1" LEDGORA_PAYMENT_REGISTER_ORDER;
// ?1 payment type.
inline constexpr const char* next_payment_row_type =
    LEDGORA_PAYMENT_SELECT " WHERE p.payment_type = ?1" LEDGORA_PAYMENT_REGISTER_ORDER;
// ?1 party id, ?2 payment type.
inline constexpr const char* next_payment_row_party_type =
    LEDGORA_PAYMENT_SELECT " WHERE p.party_id = ?1 AND p.payment_type = ?2" LEDGORA_PAYMENT_REGISTER_ORDER;

// ?1 invoice id -> the payments allocated to it, each once, oldest first; read with read_record<Payment>.
inline constexpr const char* next_invoice_payment_row =
    LEDGORA_PAYMENT_SELECT
    " WHERE p.id IN (SELECT payment_id FROM payment_allocations WHERE invoice_id = ?1) ORDER BY p.created_at ASC, "
    "p.rowid ASC";

// ?1 party id, ?2 document type -> rows read with read_record<OutstandingInvoice>; passed on. The
// unary + keeps the planner on the party's index: by type alone it would walk every sale.
inline constexpr const char* next_outstanding_invoice_row =
    "SELECT id, doc_type, invoice_number, invoice_date, grand_total, paid_amount, balance_amount, status "
    "FROM invoices WHERE party_id = ?1 AND +doc_type = ?2 AND balance_amount > 0.005 "
    "AND IFNULL(deleted_at,'') = '' ORDER BY invoice_date ASC, created_at ASC LIMIT 200";

// -> i64. Any failure: treated as an empty table.
inline constexpr const char* count_payment_modes = "SELECT COUNT(*) FROM payment_modes";

// ?1 id, ?2 name, ?3 code, ?4 sort_order, ?5 now. A default mode; an existing id or code is skipped.
inline constexpr const char* insert_default_payment_mode =
    "INSERT OR IGNORE INTO payment_modes (id, name, code, is_active, sort_order, is_system, created_at, "
    "updated_at)\nVALUES (?1, ?2, ?3, 1, ?4, 1, ?5, ?5)";

// Mode lists, rows read with read_record<PaymentMode>; passed on.
inline constexpr const char* next_payment_mode_row_all = LEDGORA_PAYMENT_MODE_SELECT " ORDER BY sort_order, name";
inline constexpr const char* next_payment_mode_row_active =
    LEDGORA_PAYMENT_MODE_SELECT " WHERE is_active = 1 ORDER BY sort_order, name";

// -> i64 the largest sort order. Any failure: 1 is used for the new mode.
inline constexpr const char* query_max_payment_mode_sort =
    "SELECT COALESCE(MAX(sort_order), 0) FROM payment_modes";

// ?1 id, ?2 name, ?3 code, ?4 is_active, ?5 sort_order, ?6 now. is_system and created_at stay.
inline constexpr const char* update_payment_mode =
    "UPDATE payment_modes SET name = ?2, code = ?3, is_active = ?4, sort_order = ?5, updated_at = ?6 WHERE id = ?1";

// ?1 id, ?2 name, ?3 code, ?4 is_active, ?5 sort_order, ?6 now. A mode added by the shop.
inline constexpr const char* insert_payment_mode =
    "INSERT INTO payment_modes (id, name, code, is_active, sort_order, is_system, created_at, updated_at)\n"
    "VALUES (?1, ?2, ?3, ?4, ?5, 0, ?6, ?6)";

// ?1 id, ?2 is_active, ?3 now.
inline constexpr const char* update_payment_mode_active =
    "UPDATE payment_modes SET is_active = ?2, updated_at = ?3 WHERE id = ?1";

// --- Deleting, revoking and restoring documents -----------------------------


// ?1 invoice id. What is left of a document's allocations before it goes.
inline constexpr const char* delete_invoice_allocations = "DELETE FROM payment_allocations WHERE invoice_id = ?1";

// ?1 payment id, ?2 now: its allocations changed, so the payment goes to the other PCs with them.
inline constexpr const char* touch_payment = "UPDATE payments SET updated_at = ?2 WHERE id = ?1";

// Whether payment p of allocation a was taken with a.invoice_id's document:
// noted "Invoice payment" and allocated to nothing else.
#define LEDGORA_TAKEN_WITH_DOCUMENT                                                        \
  "(IFNULL(p.notes, '') = 'Invoice payment' AND NOT EXISTS (SELECT 1 FROM payment_allocations o " \
  "WHERE o.payment_id = a.payment_id AND o.invoice_id <> a.invoice_id))"

// ?1 invoice id -> rows (text allocation id, text payment_id, f64 amount, i64 recorded): every
// allocation to the document in its order; recorded is 1 for a payment taken with the document.
// Passed on.
inline constexpr const char* next_document_allocation_detail_row =
    "SELECT a.id, a.payment_id, a.amount, " LEDGORA_TAKEN_WITH_DOCUMENT
    " FROM payment_allocations a JOIN payments p ON p.id = a.payment_id WHERE a.invoice_id = ?1 ORDER BY a.rowid";

// ?1 allocation id, ?2 invoice id, ?3 amount: an allocation moved or cut down.
inline constexpr const char* update_allocation_row =
    "UPDATE payment_allocations SET invoice_id = ?2, amount = ?3 WHERE id = ?1";

// ?1 allocation id.
inline constexpr const char* delete_allocation_row = "DELETE FROM payment_allocations WHERE id = ?1";

// ?1 payment id, ?2 amount, ?3 party_id, ?4 party_name, ?5 payment_type, ?6 now: a payment taken at
// billing follows its document's paid amount, party and type.
inline constexpr const char* update_billing_payment =
    "UPDATE payments SET amount = ?2, party_id = ?3, party_name = ?4, payment_type = ?5, updated_at = ?6 "
    "WHERE id = ?1";

// ?1 payment id, ?2 party_id, ?3 party_name, ?4 1 when the sale took all of it, ?5 now: an estimate's
// advance goes to the sale; a part the sale had no room for leaves it a payment of its own.
inline constexpr const char* update_carried_payment =
    "UPDATE payments SET party_id = ?2, party_name = ?3, notes = CASE WHEN ?4 THEN notes ELSE NULL END, "
    "updated_at = ?5 WHERE id = ?1";

// ?1 payment id -> (text payment_type, f64 amount). Passed on.
inline constexpr const char* query_payment_type_amount = "SELECT payment_type, amount FROM payments WHERE id = ?1";




// ?1 invoice id. The kept allocations go once the document is restored or gone.
inline constexpr const char* delete_revoked_allocations = "DELETE FROM revoked_allocations WHERE document_id = ?1";

// ?1 invoice id, ?2 now: the revocation stamp.
inline constexpr const char* update_invoice_revoked =
    "UPDATE invoices SET deleted_at = ?2, updated_at = ?2 WHERE id = ?1";

// ?1 invoice id, ?2 now.
inline constexpr const char* update_invoice_restored =
    "UPDATE invoices SET deleted_at = NULL, updated_at = ?2 WHERE id = ?1";

// -> rows (text id, optional text deleted_at) of revoked documents. Passed on.
inline constexpr const char* next_revoked_stamp_row =
    "SELECT id, deleted_at FROM invoices WHERE IFNULL(deleted_at,'') != ''";

// Revoked documents, newest revocation first: the Invoice header columns, then deleted_at. Passed on.
inline constexpr const char* next_revoked_invoice_row =
    "SELECT id, doc_type, invoice_number, party_id, party_name, party_gstin, invoice_date, due_date, "
    "is_inter_state, subtotal, discount_amount, taxable_amount, cgst, sgst, igst, total_tax, round_off, "
    "grand_total, paid_amount, balance_amount, profit, status, notes, terms, salesman, template_id, godown_id, "
    "source_doc_id, deleted_at FROM invoices WHERE IFNULL(deleted_at,'') != '' ORDER BY deleted_at DESC";

// --- Converting an estimate -------------------------------------------------

// ?1 estimate id -> rows (text id, f64 cost_price) in line order. Passed on.
inline constexpr const char* next_estimate_line_cost_row =
    "SELECT id, cost_price FROM invoice_lines WHERE invoice_id = ?1 ORDER BY rowid";

// 26 values: ?1 id, ?2 number, ?3..?8 party_id to is_inter_state, ?9..?17 subtotal to grand_total,
// ?18 balance_amount, ?19 profit, ?20 status, ?21..?24 notes to template_id, ?25 godown_id (the godown
// the stock is taken from), ?26 now. Unpaid sale.
inline constexpr const char* insert_converted_sale =
    "INSERT INTO invoices (id, doc_type, invoice_number, party_id, party_name, party_gstin, invoice_date, "
    "due_date, is_inter_state, subtotal, discount_amount, taxable_amount, cgst, sgst, igst, total_tax, "
    "round_off, grand_total, paid_amount, balance_amount, profit, status, notes, terms, salesman, "
    "template_id, godown_id, created_at, updated_at, source_doc_id) VALUES (?1, 'sale', ?2, ?3, ?4, ?5, ?6, ?7, "
    "?8, ?9, ?10, ?11, ?12, ?13, ?14, ?15, ?16, ?17, 0, ?18, ?19, ?20, ?21, ?22, ?23, ?24, ?25, ?26, ?26, ?27)";

// Every statement above, for the test that prepares them all.
inline constexpr const char* const billing_queries[] = {
    party_select, invoice_select, payment_select, payment_mode_select, query_party_row, query_party_credit,
    query_invoice_row, query_doc_counter_next, query_item_stock_state, query_item_stock_policy,
    query_variant_stock_and_name, query_item_name_for_stock_error,
    query_item_name_for_godown_stock_error, query_revoke_deleted_at, query_restore_deleted_at,
    query_payment_row, query_allocation_invoice, query_invoice_payment_state, query_invoice_paid_amounts,
    query_payment_mode_row, query_business_invoice_prefix, ensure_doc_counter, next_series_number_row,
    update_doc_counter, waiting_series_number_row, query_own_series_setting, upsert_own_series_setting, delete_own_series_counters, next_own_series_number_row,
    query_series_code_in_use, next_invoice_line_row, next_invoice_summary_row_all,
    next_invoice_summary_row_type, next_invoice_summary_row_search, next_invoice_summary_row_type_search,
    query_edit_deleted_at, insert_invoice_header, update_invoice_header, insert_invoice_line,
    delete_invoice_lines, delete_invoice_row, insert_invoice_payment, insert_payment_allocation, insert_party,
    update_party, delete_party_row, query_get_party_row, next_party_row_all, next_party_row_search,
    next_party_row_type, next_party_row_type_search,
    insert_payment, update_invoice_paid_state,
    next_payment_allocation_row, delete_payment_allocations, delete_payment_row, next_payment_row_all,
    next_payment_row_party, next_payment_row_type, next_payment_row_party_type, next_invoice_payment_row,
    next_outstanding_invoice_row, count_payment_modes, insert_default_payment_mode, next_payment_mode_row_all,
    next_payment_mode_row_active, query_max_payment_mode_sort, update_payment_mode, insert_payment_mode,
    update_payment_mode_active, delete_invoice_allocations, touch_payment,
    delete_revoked_allocations,
    update_invoice_revoked, update_invoice_restored, next_revoked_stamp_row, next_revoked_invoice_row,
    next_estimate_line_cost_row, insert_converted_sale, query_allocated_doc_type,
    next_document_allocation_detail_row, update_allocation_row, delete_allocation_row, update_billing_payment,
    update_carried_payment, query_payment_type_amount
};

}  // namespace ledgora::sql

#undef LEDGORA_PARTY_SELECT
#undef LEDGORA_INVOICE_SELECT
#undef LEDGORA_INVOICE_LINE_SELECT
#undef LEDGORA_INVOICE_SUMMARY_SELECT
#undef LEDGORA_INVOICE_LIST_ORDER
#undef LEDGORA_PAYMENT_SELECT
#undef LEDGORA_PAYMENT_REGISTER_ORDER
#undef LEDGORA_PAYMENT_MODE_SELECT
