/*
 * Contributes no commands; its table argument is not used.
 */
#include "commands/registry.h"

namespace ledgora::commands {

void register_items_commands(dispatch::CommandTable&) {}

}  // namespace ledgora::commands
