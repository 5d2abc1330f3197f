/*
 * Adds nothing to the command table it is given.
 */
#include "commands/registry.h"

namespace ledgora::commands {

void register_godowns_commands(dispatch::CommandTable&) {}

}  // namespace ledgora::commands
