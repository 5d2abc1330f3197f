// The sync service's commands. For now only the installation's role: this PC
// as the shop's server PC or as a client PC.
#include "app/connections.h"
#include "base/text.h"
#include "commands/company_seams.h"
#include "commands/registry.h"

namespace ledgora::commands {
namespace {

Result<std::string> set_install_role(AppHandle& app, std::string role) {
  std::string normalized = trim_lower(role);
  if (normalized != "server" && normalized != "client") {
    return AppError::invalid("install role must be server or client");
  }
  LG_TRY(app_pref_set("install_role", normalized));
  // Choosing "client" stops nothing: a LAN server already running goes on.
  if (normalized == "server") start_lan_sync_if_server(app);
  return normalized;
}

}  // namespace

void register_sync_commands(dispatch::CommandTable& table) {
  using dispatch::add;
  add(table, "set_install_role", {"role"}, set_install_role);
}

}  // namespace ledgora::commands
