#include "commands/company_registration.h"

namespace ledgora::commands {

// Registration and the live reset come with the portal shop commands; until
// then they refuse, so that nothing reports a link that was never made.
Result<std::string> register_shop_on_portal(const std::string&, const std::string&) {
  return AppError::network("linking shops to the portal is not available in this build");
}

Result<std::optional<int64_t>> reset_live_cloud_shop(DbState&, const std::string&) {
  return AppError::network("resetting the live cloud shop is not available in this build");
}

Result<void> store_live_epoch(db::Connection&, int64_t) { return {}; }

void register_company_registration_commands(dispatch::CommandTable&) {}

}  // namespace ledgora::commands
