// The binding of a client PC to one shop: a PC whose install role is
// "client" and whose shop user signed in for an organization may work only
// on that shop.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "base/result.h"

namespace ledgora::commands {

// The organization a client PC is bound to; none on any other PC or when the
// shop user's organization is not set. Fails only when a preference cannot
// be read.
Result<std::optional<std::string>> bound_client_org_id();

// Refuses a blank id ("organization id is required") and, on a bound client
// PC, any other shop than its own.
Result<void> ensure_client_org_binding(std::string_view organization_id);

}  // namespace ledgora::commands
