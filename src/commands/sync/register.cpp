// The sync area's commands, one line each: add(table, "name", {"argKey", ...},
// body[, dispatch::Mode::Async]).
#include "commands/program/program_table.h"
#include "commands/sync/sync_commands.h"

namespace ledgora::commands {

void register_sync_commands(dispatch::CommandTable& table) {
  using dispatch::add;
  add(table, "register_company_for_sync", {"apiBaseUrl"}, register_company_for_sync);
  add(table, "set_install_role", {"role"}, set_install_role);
  add(table, "sync_now", {"apiBaseUrl"}, sync_now);
  add(table, "sync_push", {"apiBaseUrl"}, sync_push);
  add(table, "get_sync_status", {}, get_sync_status);
}

}  // namespace ledgora::commands
