// The bodies of the company area's commands, one declaration each, grouped by
// the file that defines them; register.cpp adds them to the table.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "app/app_handle.h"
#include "app/db_state.h"
#include "base/result.h"
#include "records/company_records.h"

namespace ledgora::commands {

// account.cpp
Result<std::optional<AccountSession>> get_account_session();
// The returned session carries only the e-mail, not the token.
Result<AccountSession> sign_in_account(std::string email, std::string password, std::string api_base_url);
// The URL is accepted but not used: signing out works on local data alone and needs no connection.
Result<void> sign_out_account(std::optional<std::string> api_base_url);

// company_clear.cpp
Result<void> clear_company_data(DbState& state, std::string confirm_name, std::string api_base_url);

// company_lifecycle.cpp
Result<Company> create_company(std::string name, std::optional<std::string> gstin,
                               std::optional<std::string> state_code,
                               std::optional<std::string> business_type,
                               std::optional<std::string> api_base_url);
// DbState is switched only after the checks and the preparation of the file have succeeded, so an
// error in those steps leaves the previously open company in place. A missing or blank URL skips
// the refresh of the business type from the portal.
Result<BusinessProfile> open_company(DbState& state, std::string company_id,
                                     std::optional<std::string> api_base_url);
// Forwards to close_company, which other code can call directly.
Result<void> close_company_command(DbState& state);
// Returns a copy of the id taken under its lock; none after a close.
Result<std::optional<std::string>> current_company_id(DbState& state);

// company_profile.cpp
Result<BusinessProfile> get_business_profile(DbState& state);
// Returns the profile as read back after the save, which can differ from the one passed in: the
// business type is normalised or kept from the stored row.
Result<BusinessProfile> save_business_profile(DbState& state, BusinessProfile profile);

// company_registry.cpp
Result<std::vector<Company>> list_companies();

// company_shops.cpp
Result<AccountShopList> list_account_shops(DbState& state, std::string api_base_url);
Result<OkMessage> delete_shop(DbState& state, std::string confirm_name, std::string api_base_url);
Result<Company> adopt_account_shop(std::string api_base_url, std::string organization_id);
Result<std::vector<Company>> ensure_account_shop(std::string api_base_url);

// installation.cpp
Result<std::optional<std::string>> get_install_role();
Result<std::string> get_device_id();

}  // namespace ledgora::commands
