/*
 * Registers no commands: the table passed in stays as it was.
 */
#include "commands/registry.h"

namespace ledgora::commands {

void register_production_commands(dispatch::CommandTable&) {}

}  // namespace ledgora::commands
