// The background services that start once the host is up (the setup hook's
// work): the automatic-backup thread and, on a server PC, the LAN sync
// server.
#pragma once

#include "app/app_handle.h"
#include "app/db_state.h"

namespace ledgora::shell {

// Starts the process's background services; they run detached for the life
// of the process. Called once, after the window (or the server) is up.
void start_background_services(DbState& state, AppHandle& app);

}  // namespace ledgora::shell
