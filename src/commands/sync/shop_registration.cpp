// register_company_for_sync: links the open shop to the signed-in account on
// the maker's portal (the registration itself is the company store's). On
// the server PC it then registers the PC's address with the shop's LAN key,
// so that the shop's client PCs get the key of the shop they sync.
#include "app/db_state.h"
#include "commands/company/company_registration.h"
#include "commands/settings/shop_users.h"
#include "commands/sync/sync_commands.h"

namespace ledgora::commands {

Result<OkMessage> register_company_for_sync(DbState& state, std::string api_base_url) {
  std::string id = LG_TRY(require_open_company_id(state));
  std::string message = LG_TRY(register_shop_on_portal(id, api_base_url));
  // Best effort: a failure leaves the link in place (register_server_lan_ip
  // reports its reason).
  if (auto token = server_account_token(); token.ok() && *token) (void)push_server_lan_ip(api_base_url, id);
  return OkMessage{true, std::move(message)};
}

}  // namespace ledgora::commands
