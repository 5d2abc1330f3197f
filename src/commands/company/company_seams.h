// Calls the company commands make into parts of the program that are built
// elsewhere: the cloud backup taken before a shop's data is cleared (the
// backup area), and the LAN sync server a server PC starts when a shop is
// opened (the sync area).
#pragma once

#include <string>

#include "app/app_handle.h"
#include "app/db_state.h"
#include "base/result.h"

namespace ledgora::commands {

// Uploads a cloud backup of the open company when it holds any party, item,
// invoice or payment; answers whether one was uploaded.
Result<bool> cloud_backup_before_clear(DbState& state, const std::string& api_base_url);

// Starts the LAN sync server when this PC's role is exactly "server" and
// none runs yet (commands/sync/lan_server.cpp).
void start_lan_sync_if_server(DbState& state);

}  // namespace ledgora::commands
