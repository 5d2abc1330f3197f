/*
 * Adds no commands: the table passed in is left unchanged.
 */
#include "commands/registry.h"

namespace ledgora::commands {

void register_backup_commands(dispatch::CommandTable&) {}

}  // namespace ledgora::commands
