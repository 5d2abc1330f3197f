// This installation: its role (server or client PC) as stored, and its
// device id.
#include "app/connections.h"
#include "commands/company/company_commands.h"

namespace ledgora::commands {

Result<std::optional<std::string>> get_install_role() {
  auto role = LG_TRY(app_pref_get("install_role"));
  if (role && (*role == "server" || *role == "client")) return role;
  return std::optional<std::string>();
}

Result<std::string> get_device_id() { return get_or_create_device_id(); }

}  // namespace ledgora::commands
