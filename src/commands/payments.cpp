/*
 * Registers no commands; the function leaves the table unchanged.
 */
#include "commands/registry.h"

namespace ledgora::commands {

void register_payments_commands(dispatch::CommandTable&) {}

}  // namespace ledgora::commands
