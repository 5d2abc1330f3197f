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
inline constexpr const char* query_number_held_by_another =
    "SELECT COUNT(*) FROM (SELECT 1 FROM invoices WHERE doc_type = ?1 AND invoice_number = ?2 AND id <> ?3 LIMIT 1)";

// ?1 key. Removes a setting of this PC.
inline constexpr const char* delete_pc_setting = "DELETE FROM settings WHERE key = ?1";

// Every statement above, for the test that prepares them all.
// ?1 push place, ?2 origin left out (NULL: none) -> i64, the journal entries still to push.
inline constexpr const char* query_push_entries_left =
    "SELECT COUNT(*) FROM sync_journal WHERE seq > ?1 AND origin IS NOT ?2";

inline constexpr const char* const pc_identity_queries[] = {query_blocked_rows_of_origin, query_number_held_by_another,
                                                            delete_pc_setting, query_push_entries_left};

}  // namespace ledgora::sql
