/*
 * Leaves the command table as it was, registering no commands.
 */
#include "commands/registry.h"

namespace ledgora::commands {

void register_invoices_commands(dispatch::CommandTable&) {}

}  // namespace ledgora::commands
