/*
 * Passes the backup request on to the backup commands and returns their result unchanged.
 */
#include "commands/company/company_seams.h"

#include "commands/backup/backup_commands.h"

namespace ledgora::commands {

Result<bool> cloud_backup_before_clear(DbState& state, const std::string& api_base_url) {
  return backup_to_cloud_before_clear(state, api_base_url);
}

}  // namespace ledgora::commands
