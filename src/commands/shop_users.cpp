/*
 * Defines register_shop_users_commands, which adds no entries to the command table.
 */
#include "commands/registry.h"

namespace ledgora::commands {

void register_shop_users_commands(dispatch::CommandTable&) {}

}  // namespace ledgora::commands
