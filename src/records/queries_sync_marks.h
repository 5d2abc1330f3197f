// Named queries of deletions that did not hold and of the pruning of
// deletion marks: a deleted row's mark and last version, the journal entry
// that says where a mark came from, the documents that name a row that came
// back, and the marks old enough to go.
#pragma once

namespace ledgora::sql {

// ?1 change-set key, ?2 row key -> (text deleted_at, text row_json): the mark of a row deleted here
// or received as deleted. No row: none.
inline constexpr const char* query_sync_deleted_mark =
    "SELECT deleted_at, row_json FROM sync_deleted_rows WHERE tbl = ?1 AND row_key = ?2";

// ?1 change-set key, ?2 row key -> text origin of the row's journal entry ("" made on this PC).
// No row: no entry.
inline constexpr const char* query_sync_journal_origin =
    "SELECT origin FROM sync_journal WHERE tbl = ?1 AND row_key = ?2";

// ?1 party -> (text doc_type, text invoice_number, text invoice_date) of the first live documents
// that name it, and the count of every document and payment that does.
inline constexpr const char* query_sync_documents_of_party =
    "SELECT doc_type, invoice_number, invoice_date FROM invoices WHERE party_id = ?1 "
    "ORDER BY invoice_date, invoice_number LIMIT 3";
inline constexpr const char* query_sync_payments_of_party =
    "SELECT payment_type, amount, payment_date FROM payments WHERE party_id = ?1 "
    "ORDER BY payment_date, id LIMIT 3";
inline constexpr const char* query_sync_count_naming_party =
    "SELECT (SELECT COUNT(*) FROM invoices WHERE party_id = ?1) + (SELECT COUNT(*) FROM payments WHERE party_id = ?1)";

// ?1 item -> (text doc_type, text invoice_number, text invoice_date) of the first documents with a
// line of it, and how many there are.
inline constexpr const char* query_sync_documents_of_item =
    "SELECT doc_type, invoice_number, invoice_date FROM invoices WHERE id IN "
    "(SELECT invoice_id FROM invoice_lines WHERE item_id = ?1) ORDER BY invoice_date, invoice_number LIMIT 3";
inline constexpr const char* query_sync_count_naming_item =
    "SELECT COUNT(DISTINCT invoice_id) FROM invoice_lines WHERE item_id = ?1";

// ?1 a stamp, ?2 this PC's push place, ?3 limit -> (text tbl, text row_key): marks made before the
// stamp whose journal entry this PC has pushed (or that have none).
inline constexpr const char* query_sync_marks_to_prune =
    "SELECT d.tbl, d.row_key FROM sync_deleted_rows d LEFT JOIN sync_journal j ON j.tbl = d.tbl "
    "AND j.row_key = d.row_key WHERE d.deleted_at < ?1 AND IFNULL(j.seq, 0) <= ?2 LIMIT ?3";

// ?1 change-set key, ?2 row key: the journal entry of a row that is gone for good. Passed on.
inline constexpr const char* delete_sync_journal_entry = "DELETE FROM sync_journal WHERE tbl = ?1 AND row_key = ?2";

// Every statement above, for the test that prepares them all.
inline constexpr const char* const sync_marks_queries[] = {
    query_sync_deleted_mark,       query_sync_journal_origin,    query_sync_documents_of_party,
    query_sync_payments_of_party,  query_sync_count_naming_party, query_sync_documents_of_item,
    query_sync_count_naming_item,  query_sync_marks_to_prune,    delete_sync_journal_entry};

}  // namespace ledgora::sql
