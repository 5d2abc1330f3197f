/*
 * Registers no dining commands: the table passed in stays unchanged.
 */
#include "commands/registry.h"

namespace ledgora::commands {

void register_dining_commands(dispatch::CommandTable&) {}

}  // namespace ledgora::commands
