/*
 * Adds no commands: the table it is given stays untouched.
 */
#include "commands/registry.h"

namespace ledgora::commands {

void register_sync_extra_commands(dispatch::CommandTable&) {}

}  // namespace ledgora::commands
