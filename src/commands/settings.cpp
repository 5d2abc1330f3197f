/*
 * Holds an empty registration body, which leaves the given table untouched.
 */
#include "commands/registry.h"

namespace ledgora::commands {

void register_settings_commands(dispatch::CommandTable&) {}

}  // namespace ledgora::commands
