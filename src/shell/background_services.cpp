/*
 * Ties the backup thread and the sync services to the lifetime of one object.
 */
#include "shell/background_services.h"

#include "commands/backup/auto_backup.h"
#include "commands/company/company_seams.h"
#include "commands/sync/sync_service.h"

namespace ledgora::shell {

BackgroundServices::BackgroundServices(DbState& state, AppHandle& app)
    : auto_backup_(std::make_unique<commands::AutoBackupThread>(state, app)) {
  commands::start_lan_sync_if_server(state);
}

// The body runs before members are destroyed, so sync stops first and the backup thread ends after
// it.
BackgroundServices::~BackgroundServices() { commands::stop_sync_services(); }

std::unique_ptr<BackgroundServices> start_background_services(DbState& state, AppHandle& app) {
  return std::make_unique<BackgroundServices>(state, app);
}

}  // namespace ledgora::shell
