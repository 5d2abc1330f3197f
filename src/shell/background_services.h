// The background services that start once the host is up (the setup hook's
// work): the automatic-backup thread and, on a server PC, the LAN sync
// server.
#pragma once

#include <memory>

#include "app/app_handle.h"
#include "app/db_state.h"

namespace ledgora::commands {
class AutoBackupThread;
}

namespace ledgora::shell {

// The running services; destroying it stops them (the automatic-backup
// thread is woken and joined), so it must go before the DbState and the
// AppHandle it was started with.
class BackgroundServices {
 public:
  BackgroundServices(DbState& state, AppHandle& app);
  ~BackgroundServices();

 private:
  std::unique_ptr<commands::AutoBackupThread> auto_backup_;
};

// Starts the process's background services. Called once, after the window
// (or the server) is up.
std::unique_ptr<BackgroundServices> start_background_services(DbState& state, AppHandle& app);

}  // namespace ledgora::shell
