/*
 * Registers no dispatch commands: the table passed in stays unchanged.
 */
#include "commands/registry.h"

namespace ledgora::commands {

void register_dispatch_commands(dispatch::CommandTable&) {}

}  // namespace ledgora::commands
