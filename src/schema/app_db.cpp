// The application database's tables: one file beside the company files.
#include "schema/schema_sql.h"

namespace ledgora::schema::sql {

const char* const kAppDbTables =
    "CREATE TABLE IF NOT EXISTS companies (id TEXT PRIMARY KEY, name TEXT NOT NULL, gstin TEXT, "
    "state_code TEXT, created_at TEXT NOT NULL, last_opened TEXT); "
    "CREATE TABLE IF NOT EXISTS account_session (id INTEGER PRIMARY KEY CHECK (id = 1), email TEXT, "
    "token TEXT); "
    "CREATE TABLE IF NOT EXISTS app_prefs (key TEXT PRIMARY KEY, value TEXT);";

const char* const kAppDbAccountEmail = "ALTER TABLE companies ADD COLUMN account_email TEXT";

}  // namespace ledgora::schema::sql
