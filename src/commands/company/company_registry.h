// The registry of companies on this PC (table `companies` of the application
// database) and the rule that decides which of them belong to the signed-in
// account. A shop belongs to an account by the owner e-mail inside its own
// database when it has one, otherwise by its registry row's e-mail.
#pragma once

#include <set>
#include <string>
#include <vector>

#include "app/db_state.h"
#include "base/result.h"
#include "records/company_records.h"
#include "records/db.h"

namespace ledgora::commands {

// Registers company database files of the companies folder that have no
// registry row yet, for the signed-in account (while signed out they are
// only opened and migrated).
Result<void> register_company_files();

// The companies of the signed-in account; empty when signed out.
Result<std::vector<Company>> list_account_companies();

// The registry rows, most recently opened first, that belong to the account
// (email normalised here). portal_ids, when given, are the organizations the
// portal lists for the account: an ownerless shop among them is claimed.
Result<std::vector<Company>> list_companies_for_account(const std::string& email,
                                                        const std::set<std::string>* portal_ids);

// Keep or drop one registry row for the account, updating the ownership
// marks on the way; write failures are ignored.
bool match_company_to_account(db::Connection& app, const Company& company, const std::string& email,
                              const std::set<std::string>* portal_ids);

// Removes a company's database file and its -wal and -shm files.
Result<void> delete_company_files(const std::string& company_id);

// Closes the open company, if any.
Result<void> close_company(DbState& state);

}  // namespace ledgora::commands
