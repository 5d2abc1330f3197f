// The settings area's own split: register_settings_commands (settings.cpp)
// also registers the printer commands of settings_printers.cpp.
#pragma once

#include "dispatch/command_table.h"

namespace ledgora::commands {

// Printer profiles and the printers of this PC.
void register_printer_commands(dispatch::CommandTable& table);

}  // namespace ledgora::commands
