// Named queries of a shop file that a newer release opens: every figure's
// row, the rows this PC once held that are gone without a deletion mark,
// and the words that name a row to the shopkeeper.
#pragma once

#include <string>

#include "base/result.h"
#include "records/sync_rules.h"

namespace ledgora::sql {

// -> text ids: every row whose figures a PC works out from its books.
inline constexpr const char* query_release_all_items = "SELECT id FROM items";
inline constexpr const char* query_release_all_variants = "SELECT id FROM item_variants";
inline constexpr const char* query_release_all_parties = "SELECT id FROM parties";
inline constexpr const char* query_release_all_invoices = "SELECT id FROM invoices";

// -> i64 1 when this PC holds rows it received from another (a pull, or a
// client PC's push on a server PC).
inline constexpr const char* query_release_any_received =
    "SELECT EXISTS (SELECT 1 FROM sync_journal WHERE origin <> '')";

// ?1 id -> text: the words that name a row of these tables, when it is here.
inline constexpr const char* query_release_party_words = "SELECT 'party ' || name FROM parties WHERE id = ?1";
inline constexpr const char* query_release_item_words = "SELECT 'item ' || name FROM items WHERE id = ?1";
inline constexpr const char* query_release_invoice_words =
    "SELECT doc_type || ' ' || invoice_number FROM invoices WHERE id = ?1";
inline constexpr const char* query_release_payment_words =
    "SELECT 'payment of ' || printf('%.2f', amount) || ' of ' || payment_date FROM payments WHERE id = ?1";

inline constexpr const char* const release_queries[] = {
    query_release_all_items,   query_release_all_variants, query_release_all_parties,  query_release_all_invoices,
    query_release_any_received, query_release_party_words, query_release_item_words,   query_release_invoice_words, query_release_payment_words};

}  // namespace ledgora::sql

namespace ledgora {

// -> text row keys: the journal's rows of `table` that are not in it and
// have no deletion mark (deleted by a release that kept none). Built from
// the table of synchronised tables; no parameters.
Result<std::string> release_unmarked_gone_rows_sql(const sql::SyncTable& table);

// -> 1 when the row ?1 of `table` is here.
Result<std::string> release_row_present_sql(const sql::SyncTable& table);

}  // namespace ledgora
