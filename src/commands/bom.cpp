/*
 * Adds no commands: its register function leaves the table unchanged.
 */
#include "commands/registry.h"

namespace ledgora::commands {

void register_bom_commands(dispatch::CommandTable&) {}

}  // namespace ledgora::commands
