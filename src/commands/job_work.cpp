/*
 * Registers nothing, so the given command table stays unchanged.
 */
#include "commands/registry.h"

namespace ledgora::commands {

void register_job_work_commands(dispatch::CommandTable&) {}

}  // namespace ledgora::commands
