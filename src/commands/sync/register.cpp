// The sync area's commands, one line each: add(table, "name", {"argKey", ...},
// body[, dispatch::Mode::Async]).
#include "commands/program/program_table.h"
#include "commands/sync/sync_commands.h"

namespace ledgora::commands {

void register_sync_commands(dispatch::CommandTable& table) {
  using dispatch::add;
  add(table, "register_company_for_sync", {"apiBaseUrl"}, register_company_for_sync);
  add(table, "set_install_role", {"role"}, set_install_role);
}

}  // namespace ledgora::commands
