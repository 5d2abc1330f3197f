/*
 * Leaves the command table unchanged: its registration function has an empty body.
 */
#include "commands/items_internal.h"

namespace ledgora::commands {

void register_sample_data_commands(dispatch::CommandTable&) {}

}  // namespace ledgora::commands
