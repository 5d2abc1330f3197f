#include "commands/company/company_seams.h"

namespace ledgora::commands {

Result<bool> cloud_backup_before_clear(DbState&, const std::string&) { return false; }

void start_lan_sync_if_server(AppHandle&) {}

}  // namespace ledgora::commands
