// Company databases: opening one as the shared connection of a company and
// bringing it to the current schema.
//
// Every open migrates. A database already at the current version (or a later
// one, written by a newer build) runs no numbered step, only the ensure block,
// which is cheap when nothing is missing.
#pragma once

#include <string>

#include "base/result.h"
#include "records/db.h"

namespace ledgora {

// The schema version this build writes (PRAGMA user_version).
inline constexpr int kCompanySchemaVersion = 32;

// Opens (creating when missing) the company's database file with WAL, foreign
// keys and a 5000 ms busy timeout, and migrates it. Any failure closes the
// connection and is returned.
Result<db::Connection> open_company_db(const std::string& company_id);

// Brings the database to kCompanySchemaVersion: the base batch for version 0,
// the numbered steps the file lacks, then the ensure block. Each step commits
// together with its raise of user_version, so a failing step leaves the
// version at the last completed step. Call it outside any transaction.
Result<void> migrate_company_db(db::Connection& conn, const std::string& company_id);

}  // namespace ledgora
