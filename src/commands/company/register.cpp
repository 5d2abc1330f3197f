// The company area's commands, one line each: add(table, "name", {"argKey", ...},
// body[, dispatch::Mode::Async]).
#include "commands/company/company_commands.h"
#include "commands/program/program_table.h"

namespace ledgora::commands {

// Fills the command table with the company area's commands, tying each public name to the function
// that runs it and to the keys of the arguments it takes. A C++ function carries no parameter
// names at run time, so a key and its parameter can only be matched by position. No entry passes a
// mode, so each runs in the default one.
void register_company_commands(dispatch::CommandTable& table) {
  using dispatch::add;
  add(table, "get_account_session", {}, get_account_session);
  add(table, "sign_in_account", {"email", "password", "apiBaseUrl"}, sign_in_account);
  add(table, "sign_out_account", {"apiBaseUrl"}, sign_out_account);
  add(table, "clear_company_data", {"confirmName", "apiBaseUrl"}, clear_company_data);
  add(table, "create_company", {"name", "gstin", "stateCode", "businessType", "apiBaseUrl"}, create_company);
  add(table, "open_company", {"companyId", "apiBaseUrl"}, open_company);
  // The one entry here whose function is named differently from its command.
  add(table, "close_company", {}, close_company_command);
  add(table, "current_company_id", {}, current_company_id);
  add(table, "get_business_profile", {}, get_business_profile);
  add(table, "save_business_profile", {"profile"}, save_business_profile);
  add(table, "list_companies", {}, list_companies);
  add(table, "list_account_shops", {"apiBaseUrl"}, list_account_shops);
  add(table, "delete_shop", {"confirmName", "apiBaseUrl"}, delete_shop);
  add(table, "adopt_account_shop", {"apiBaseUrl", "organizationId"}, adopt_account_shop);
  add(table, "ensure_account_shop", {"apiBaseUrl"}, ensure_account_shop);
  // Yields no role unless the stored value is exactly "server" or "client".
  add(table, "get_install_role", {}, get_install_role);
  add(table, "get_device_id", {}, get_device_id);
}

}  // namespace ledgora::commands
