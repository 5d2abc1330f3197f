// Named queries of the company store: the registry in the application
// database and the checks of the schema migration. Each comment gives the
// parameters, the row, and what the caller does when the read fails.
#pragma once

#include <string>
#include <string_view>

#include "base/result.h"

namespace ledgora::sql {

// Application database. ?1 company id -> i64 count (0: no registry row yet). Passed on.
inline constexpr const char* query_company_count = "SELECT COUNT(*) FROM companies WHERE id = ?1";

// Application database. ?1 company id -> optional text, the owner account's e-mail. No row: absent.
inline constexpr const char* query_open_company_account_email =
    "SELECT account_email FROM companies WHERE id = ?1";

// The same read for adopting shops. Any failure: absent.
inline constexpr const char* query_upsert_company_account_email = query_open_company_account_email;

// Company database opened for the read. ?1 "owner_account_email" -> text. Any failure: absent.
inline constexpr const char* query_company_setting = "SELECT value FROM settings WHERE key = ?1";

// Migration. ?1 table name -> i64 count; the table exists when above 0. Passed on.
inline constexpr const char* query_table_exists =
    "SELECT COUNT(*) FROM sqlite_master WHERE type='table' AND name=?1";

// Every statement above, for the test that prepares them all.
inline constexpr const char* const company_queries[] = {
    query_company_count, query_open_company_account_email, query_upsert_company_account_email,
    query_company_setting, query_table_exists
};

}  // namespace ledgora::sql

namespace ledgora {

// "SELECT COUNT(*) FROM {table} WHERE id = ?1" of the seeded-row re-keying
// step (?1 the old id first, then the new one; passed on). Only the
// program's own table names belong here; any other text is refused.
Result<std::string> schema_row_exists_sql(std::string_view table);

}  // namespace ledgora
