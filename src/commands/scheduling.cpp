/*
 * Adds no commands: the registration function takes the table and returns.
 */
#include "commands/registry.h"

namespace ledgora::commands {

void register_scheduling_commands(dispatch::CommandTable&) {}

}  // namespace ledgora::commands
