#include "commands/registry.h"

namespace ledgora::commands {

void register_sync_commands(dispatch::CommandTable&) {}

}  // namespace ledgora::commands
