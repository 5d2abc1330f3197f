/*
 * Defines the reports registrar with an empty body, adding no command.
 */
#include "commands/registry.h"

namespace ledgora::commands {

void register_reports_commands(dispatch::CommandTable&) {}

}  // namespace ledgora::commands
