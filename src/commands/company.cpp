// Company and installation commands. The areas of the company store register
// their commands from here.
#include "app/connections.h"
#include "commands/account.h"
#include "commands/company_profile.h"
#include "commands/company_registration.h"
#include "commands/company_registry.h"
#include "commands/registry.h"

namespace ledgora::commands {

// Declared here rather than in an included header, so the signature must stay in step with the
// definition.
void register_company_clear_commands(dispatch::CommandTable& table);
void register_company_shop_commands(dispatch::CommandTable& table);

namespace {

// A stored value other than "server" or "client" is reported as none, just like a missing one, so
// a caller has only three cases to handle. The comparison is exact: "Server" also gives none.
Result<std::optional<std::string>> get_install_role() {
  auto role = LG_TRY(app_pref_get("install_role"));
  if (role && (*role == "server" || *role == "client")) return role;
  return std::optional<std::string>();
}

Result<std::string> get_device_id() { return get_or_create_device_id(); }

}  // namespace

// Two commands are added directly; the other areas each add their own to the same table.
void register_company_commands(dispatch::CommandTable& table) {
  using dispatch::add;
  add(table, "get_install_role", {}, get_install_role);
  add(table, "get_device_id", {}, get_device_id);
  register_company_registry_commands(table);
  register_company_lifecycle_commands(table);
  register_company_profile_commands(table);
  register_company_clear_commands(table);
  register_account_commands(table);
  register_company_registration_commands(table);
  register_company_shop_commands(table);
}

}  // namespace ledgora::commands
