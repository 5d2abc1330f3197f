// The bodies of the sync area's commands, one declaration each, grouped by
// the file that defines them; register.cpp adds them to the table.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "app/app_handle.h"
#include "app/db_state.h"
#include "base/result.h"
#include "records/record.h"
#include "records/sync_records.h"

namespace ledgora::commands {

// shop_registration.cpp
Result<OkMessage> register_company_for_sync(DbState& state, std::string api_base_url);

// install_role.cpp
Result<std::string> set_install_role(DbState& state, std::string role);

// sync_now.cpp
Result<SyncResult> sync_now(DbState& state, AppHandle& app, std::string api_base_url);
Result<SyncResult> sync_push(DbState& state, AppHandle& app, std::string api_base_url);
Result<SyncStatus> get_sync_status(DbState& state);

}  // namespace ledgora::commands
