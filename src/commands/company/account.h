// The account signed in on this PC (the row id 1 of `account_session`:
// e-mail and bearer token for the maker's portal) and the two places where a
// shop records the account that owns it: the registry's `account_email` and
// the company setting "owner_account_email". Every e-mail compared or
// written here is normalised (trimmed, lower-cased).
//
// Every function opens the connections it needs and closes them again; none
// touches DbState.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "base/result.h"
#include "records/company_records.h"
#include "records/db.h"

namespace ledgora::commands {

inline constexpr const char* kOwnerEmailKey = "owner_account_email";
inline constexpr const char* kSignInFirst = "sign in with your Ledgora account before managing shops on this PC";

// Trimmed of Unicode white space, then Unicode lower-cased.
std::string normalize_email(std::string_view email);

// None when no row, or its e-mail is NULL or empty.
Result<std::optional<SignedInAccount>> load_signed_in_account();
// The signed-in e-mail normalised; none when signed out or blank.
Result<std::optional<std::string>> signed_in_account_email();
// The bearer token for portal calls; an Account error when nobody is signed
// in or the token is empty.
Result<std::string> sync_account_token();

// The owner e-mail recorded inside the company database (opened, and so
// migrated); none when absent, empty or unreadable. Never fails.
std::optional<std::string> read_owner_account_email(const std::string& company_id);
Result<void> write_owner_account_email(db::Connection& company, std::string_view email);
Result<void> set_company_account_email(db::Connection& app, const std::string& company_id,
                                       std::string_view email);
Result<void> clear_company_account_email(db::Connection& app, const std::string& company_id);

}  // namespace ledgora::commands
