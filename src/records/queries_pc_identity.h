// Named queries of a PC's place among the shop's PCs: the rows a client PC
// pushed that wait on the server PC, the number clashes that show two PCs
// numbering in one series, and what is left for a push.
#pragma once

namespace ledgora::sql {

// Rows read with read_record<BlockedRow>. ?1 origin ("lan:<peer>"): the rows of that client PC
// waiting on this PC, oldest first.
inline constexpr const char* query_blocked_rows_of_origin =
    "SELECT table_key, row_key, reason, blocked_at FROM sync_blocked_rows WHERE origin = ?1 "
    "ORDER BY blocked_at, table_key, row_key";

// ?1 document type, ?2 number, ?3 id -> 1 when another document here has that number.
// One look-up in each partial number index (number_clash is 0 or 1): without
// number_clash in the test, SQLite reads every document of the type.
inline constexpr const char* query_number_held_by_another =
    "SELECT EXISTS (SELECT 1 FROM invoices WHERE doc_type = ?1 AND invoice_number = ?2 AND number_clash = 0 AND "
    "id <> ?3) OR EXISTS (SELECT 1 FROM invoices WHERE doc_type = ?1 AND invoice_number = ?2 AND number_clash = 1 "
    "AND id <> ?3)";

// Rows read with read_record<NumberClash>: every document that shares its
// type and number with a document that came in marked, by number.
inline constexpr const char* query_number_clashes =
    "SELECT i.id, i.doc_type, i.invoice_number, i.party_name, i.invoice_date, i.grand_total FROM invoices i "
    "WHERE EXISTS (SELECT 1 FROM invoices c WHERE c.number_clash = 1 AND c.doc_type = i.doc_type "
    "AND c.invoice_number = i.invoice_number) ORDER BY i.doc_type, i.invoice_number, i.number_clash, i.created_at, i.id";

// ?1 document id -> i64, 1 when it came in marked as sharing its number.
inline constexpr const char* query_invoice_marked_clash =
    "SELECT COUNT(*) FROM invoices WHERE id = ?1 AND number_clash = 1";

// ?1 key. Removes a setting of this PC.
inline constexpr const char* delete_pc_setting = "DELETE FROM settings WHERE key = ?1";

// The seals this PC holds on its name and those it keeps for its client PCs
// (peer_seal.h): a new writer's file holds none.
inline constexpr const char* delete_seal_settings =
    "DELETE FROM settings WHERE key GLOB 'sync.seal.*' OR key GLOB 'sync.lan_seal.*'";

// Every statement above, for the test that prepares them all.
// ?1 push place, ?2 origin left out (NULL: none) -> i64, the journal entries still to push.
inline constexpr const char* query_push_entries_left =
    "SELECT COUNT(*) FROM sync_journal WHERE seq > ?1 AND origin IS NOT ?2";

inline constexpr const char* const pc_identity_queries[] = {query_blocked_rows_of_origin, query_number_held_by_another,
                                                            delete_pc_setting, query_push_entries_left,
                                                            delete_seal_settings, query_number_clashes,
                                                            query_invoice_marked_clash};

}  // namespace ledgora::sql
