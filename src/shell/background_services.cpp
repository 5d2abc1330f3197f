#include "shell/background_services.h"

namespace ledgora::shell {

void start_background_services(DbState& state, AppHandle& app) {
  // TODO(backup): start the automatic-backup thread here (first step after
  // 5 s, then one step every 30 s, detached).
  // TODO(lan-sync): start the LAN sync server here when this PC's role is
  // "server".
  (void)state;
  (void)app;
}

}  // namespace ledgora::shell
