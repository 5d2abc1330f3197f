// Linking a shop to the signed-in account on the maker's portal, and
// resetting the shop's live cloud copy when its data is cleared.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "app/db_state.h"
#include "base/result.h"
#include "net/http_client.h"
#include "records/db.h"

namespace ledgora::commands {

// The HTTP client of every sync and registration request: connect time-out
// 4 s, 120 s per request.
Result<net::HttpClient> sync_http_client();

// Registers the company's shop for the signed-in account and makes sure its
// store schema is ready; on success writes `sync.organization_id` and
// answers the registration message. A failure writes no setting.
Result<std::string> register_shop_on_portal(const std::string& company_id, const std::string& api_base_url);

// Asks the portal to reset the open shop's live cloud copy; answers the new
// live epoch when the reply carries one. Signed out, no token or a blank
// organization id: nothing is sent, none.
Result<std::optional<int64_t>> reset_live_cloud_shop(DbState& state, const std::string& api_base_url);

// Stores an epoch of 1 or more as `sync.live_epoch`; nothing otherwise.
Result<void> store_live_epoch(db::Connection& conn, int64_t epoch);

}  // namespace ledgora::commands
