#include "shell/background_services.h"

#include "commands/backup/auto_backup.h"

namespace ledgora::shell {

BackgroundServices::BackgroundServices(DbState& state, AppHandle& app)
    : auto_backup_(std::make_unique<commands::AutoBackupThread>(state, app)) {
  // TODO(lan-sync): start the LAN sync server here when this PC's role is
  // "server".
}

BackgroundServices::~BackgroundServices() = default;

std::unique_ptr<BackgroundServices> start_background_services(DbState& state, AppHandle& app) {
  return std::make_unique<BackgroundServices>(state, app);
}

}  // namespace ledgora::shell
