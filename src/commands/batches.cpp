/*
 * Adds no commands: the table passed in is left as it was.
 */
#include "commands/registry.h"

namespace ledgora::commands {

void register_batches_commands(dispatch::CommandTable&) {}

}  // namespace ledgora::commands
