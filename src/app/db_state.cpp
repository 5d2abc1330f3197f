#include "app/db_state.h"

namespace ledgora {

Result<std::string> require_open_company_id(DbState& state) {
  auto guard = state.company_id.lock();
  if (!guard) return AppError::database(kLockPoisoned);
  std::optional<std::string>& id = **guard;
  if (!id) return AppError::not_found(kNoCompanyOpen);
  return *id;
}

}  // namespace ledgora
