// The distribution area's commands, one line each: add(table, "name", {"argKey", ...},
// body[, dispatch::Mode::Async]). None are built yet.
#include "commands/program/program_table.h"

namespace ledgora::commands {

void register_distribution_commands(dispatch::CommandTable&) {}

}  // namespace ledgora::commands
