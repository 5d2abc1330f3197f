/*
 * Registers nothing, since the function's body is empty.
 */
#include "commands/registry.h"

namespace ledgora::commands {

void register_schemes_commands(dispatch::CommandTable&) {}

}  // namespace ledgora::commands
