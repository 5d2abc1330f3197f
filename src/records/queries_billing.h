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

// ?1 document id, ?2 item id -> text, the godown the line's stock moved in. Any failure: absent.
inline constexpr const char* query_invoice_line_godown =
    "SELECT godown_id FROM stock_movements WHERE ref_id = ?1 AND item_id = ?2 AND godown_id IS "
    "NOT NULL LIMIT 1";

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

// All rows. ?1 document type, ?2 prefix + "-%" -> text invoice_number. Passed on.
inline constexpr const char* next_series_number_row =
    "SELECT invoice_number FROM invoices WHERE doc_type = ?1 AND invoice_number LIKE ?2";

// ?1 next number, ?2 document type. Passed on.
inline constexpr const char* update_doc_counter = "UPDATE doc_counters SET next_number = ?1 WHERE doc_type = ?2";

// Every statement above, for the test that prepares them all.
inline constexpr const char* const billing_queries[] = {
    party_select, invoice_select, payment_select, payment_mode_select, query_party_row, query_party_credit,
    query_invoice_row, query_doc_counter_next, query_item_stock_state, query_item_stock_policy,
    query_variant_stock_and_name, query_invoice_line_godown, query_item_name_for_stock_error,
    query_item_name_for_godown_stock_error, query_revoke_deleted_at, query_restore_deleted_at,
    query_payment_row, query_allocation_invoice, query_invoice_payment_state, query_invoice_paid_amounts,
    query_payment_mode_row, query_business_invoice_prefix, ensure_doc_counter, next_series_number_row,
    update_doc_counter
};

}  // namespace ledgora::sql

#undef LEDGORA_PARTY_SELECT
#undef LEDGORA_INVOICE_SELECT
#undef LEDGORA_PAYMENT_SELECT
#undef LEDGORA_PAYMENT_MODE_SELECT
