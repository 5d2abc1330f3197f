// set_install_role: this PC as the shop's server PC or as a client PC.
#include "app/connections.h"
#include "base/text.h"
#include "commands/company/company_seams.h"
#include "commands/sync/sync_commands.h"

namespace ledgora::commands {

Result<std::string> set_install_role(DbState& state, std::string role) {
  std::string normalized = trim_lower(role);
  if (normalized != "server" && normalized != "client") {
    return AppError::invalid("install role must be server or client");
  }
  LG_TRY(app_pref_set("install_role", normalized));
  // Choosing "client" stops nothing: a LAN server already running goes on.
  if (normalized == "server") start_lan_sync_if_server(state);
  return normalized;
}

}  // namespace ledgora::commands
