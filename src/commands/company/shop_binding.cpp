/*
 * Reads the stored role and organization to find the shop a client PC is tied to, and checks a
 * requested organization against it.
 */
#include "commands/company/shop_binding.h"

#include "app/connections.h"
#include "base/text.h"

namespace ledgora::commands {

Result<std::optional<std::string>> bound_client_org_id() {
  auto role = LG_TRY(app_pref_get("install_role"));
  if (!role || *role != "client") return std::optional<std::string>();
  auto org = LG_TRY(app_pref_get("shop_user_org_id"));
  if (!org || org->empty()) return std::optional<std::string>();
  return org;
}

Result<void> ensure_client_org_binding(std::string_view organization_id) {
  const std::string id = trim_unicode(organization_id);
  if (id.empty()) return AppError::invalid("organization id is required");
  auto bound = LG_TRY(bound_client_org_id());
  // With no binding, as on a server PC, any id that is not blank passes.
  if (bound && *bound != id) {
    return AppError::invalid("this client PC is locked to a different shop — sign out and log in again");
  }
  return {};
}

}  // namespace ledgora::commands
