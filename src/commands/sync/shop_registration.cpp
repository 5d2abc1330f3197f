// register_company_for_sync: links the open shop to the signed-in account on
// the maker's portal (the registration itself is the company store's).
#include "app/db_state.h"
#include "commands/company/company_registration.h"
#include "commands/sync/sync_commands.h"

namespace ledgora::commands {

Result<OkMessage> register_company_for_sync(DbState& state, std::string api_base_url) {
  std::string id = LG_TRY(require_open_company_id(state));
  std::string message = LG_TRY(register_shop_on_portal(id, api_base_url));
  return OkMessage{true, std::move(message)};
}

}  // namespace ledgora::commands
