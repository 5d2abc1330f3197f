// clear_company_data: empties the open shop of its business data, after a
// cloud backup and a reset of its live cloud copy when an account is signed
// in, while no backup and no sync can run.
#include "app/process_locks.h"
#include "base/text.h"
#include "commands/company/account.h"
#include "commands/company/company_commands.h"
#include "commands/company/company_registration.h"
#include "commands/company/company_seams.h"
#include "commands/company/wipe.h"
#include "records/queries_company.h"

namespace ledgora::commands {
Result<void> clear_company_data(DbState& state, std::string confirm_name, std::string api_base_url) {
  // A failed query or a missing profile row becomes an empty name, which the check below refuses,
  // so an unnamed shop cannot be cleared.
  std::string stored = LG_TRY(with_company_conn(state, [](db::Connection& conn) -> Result<std::string> {
    return db::query_one_row(conn, sql::query_profile_name, {}, db::text0).value_or(std::string());
  }));
  stored = trim_unicode(stored);
  // Both names are trimmed but the case must match: "Asha Stores " confirms "Asha Stores", "asha
  // stores" does not.
  if (stored.empty() || stored != trim_unicode(confirm_name)) {
    return AppError::invalid("type the exact company name to confirm clear data");
  }

  // Both locks are taken before the account is read and held through the upload, the reset and the
  // local clearing.
  ProcessLockGuard backup = LG_TRY(try_lock_backup());
  ProcessLockGuard sync = LG_TRY(lock_sync_mutex());

  auto account = LG_TRY(load_signed_in_account());
  // Without a token the cloud steps are skipped and only the local data is cleared.
  if (account && !account->token.empty()) {
    const std::string base = trim_unicode(api_base_url);
    if (base.empty()) {
      return AppError::invalid(
          "cannot clear data while signed in without a cloud API URL — the old shop would be lost");
    }
    // The backup must succeed before anything is reset or emptied; a failure here returns with the
    // live cloud copy and the local data still in place.
    auto backed_up = cloud_backup_before_clear(state, base);
    if (!backed_up.ok()) {
      return AppError::backup("could not save the current shop to the cloud before clearing: " +
                              backed_up.error().display());
    }
    std::optional<int64_t> epoch = LG_TRY(reset_live_cloud_shop(state, base));
    if (epoch) {
      (void)with_company_conn(state, [&](db::Connection& conn) { return store_live_epoch(conn, *epoch); });
    }
  }

  // The result is kept rather than returned at once, so that both locks are released on success
  // and on failure.
  auto cleared = with_company_conn(state, [](db::Connection& conn) { return clear_company_local_state(conn); });
  sync.unlock();
  backup.unlock();
  return cleared;
}

}  // namespace ledgora::commands
