// Company and installation commands.
#include "app/connections.h"
#include "commands/registry.h"

namespace ledgora::commands {
namespace {

Result<std::optional<std::string>> get_install_role() {
  auto role = LG_TRY(app_pref_get("install_role"));
  if (role && (*role == "server" || *role == "client")) return role;
  return std::optional<std::string>();
}

Result<std::string> get_device_id() { return get_or_create_device_id(); }

}  // namespace

void register_company_commands(dispatch::CommandTable& table) {
  using dispatch::add;
  add(table, "get_install_role", {}, get_install_role);
  add(table, "get_device_id", {}, get_device_id);
}

}  // namespace ledgora::commands
