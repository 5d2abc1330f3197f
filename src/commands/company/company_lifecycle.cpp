// Creating a company, opening it as the open company of DbState, closing it
// and reporting which one is open.
#include <cstdio>
#include <memory>

#include "app/connections.h"
#include "base/clock.h"
#include "base/text.h"
#include "base/uuid.h"
#include "commands/backup/backup_internal.h"
#include "commands/company/account.h"
#include "commands/company/company_commands.h"
#include "commands/company/installation.h"
#include "commands/sync/sync_service.h"
#include "commands/company/company_portal.h"
#include "commands/company/company_profile.h"
#include "commands/company/company_registration.h"
#include "commands/company/company_registry.h"
#include "commands/company/company_seams.h"
#include "commands/company/shop_binding.h"
#include "commands/sync/pc_identity.h"
#include "commands/sync/releases.h"
#include "domain/numbering.h"
#include "platform/file_lock.h"
#include "records/queries_company.h"
#include "records/sync_changes.h"
#include "schema/company_db.h"

namespace ledgora::commands {
namespace {

constexpr const char* kLock = "lock";

// Removes what create_company wrote so far; failures are ignored.
void undo_new_company(const std::string& id) {
  if (auto app = open_app_db(); app.ok()) (void)db::execute(*app, sql::query_delete_company, {id});
  (void)delete_company_files(id);
}

std::string type_or_retail(std::string type) { return type.empty() ? "retail" : type; }

}  // namespace

Result<Company> create_company(std::string name, std::optional<std::string> gstin,
                               std::optional<std::string> state_code, std::optional<std::string> business_type,
                               std::optional<std::string> api_base_url) {
  if (LG_TRY(bound_client_org_id())) {
    return AppError::invalid("client PCs cannot create shops — sign in on the Server PC");
  }
  const std::string shop_name = trim_unicode(name);
  if (shop_name.empty()) return AppError::invalid("company name is required");
  const std::string base = trim_unicode(api_base_url.value_or(""));
  if (base.empty()) return AppError::invalid("portal URL is required — shop must be created on your account");
  auto email = LG_TRY(signed_in_account_email());
  if (!email) return AppError::account(kSignInFirst);

  const std::string type = type_or_retail(normalize_business_type(business_type.value_or("")));
  // One creation at a time across processes, so that two cannot both pass
  // the one-shop-per-type check below.
  const std::string data_dir = LG_TRY(resolve_data_dir());
  auto creating = LG_TRY(platform::FileLock::acquire(data_dir + "/create-shop.lock"));
  for (const Company& existing : LG_TRY(list_companies_for_account(*email, nullptr))) {
    if (type_or_retail(normalize_business_type(company_business_type(existing.id))) == type) {
      return AppError::invalid("this account already has a " + type +
                               " shop on this PC — open it, or delete it in Settings → Data before creating "
                               "another");
    }
  }

  Company company{new_uuid_v4(), shop_name, gstin, state_code, now_rfc3339(), std::nullopt, *email};
  company.last_opened = company.created_at;
  {
    db::Connection app = LG_TRY(open_app_db());
    LG_TRY(db::execute(app, sql::query_insert_new_company,
                       {company.id, company.name, gstin, state_code, company.created_at, *email}));
  }
  // A half-made shop is not left behind.
  auto made = [&]() -> Result<void> {
    db::Connection conn = LG_TRY(open_company_db(company.id));
    LG_TRY(db::execute(conn, sql::query_insert_first_profile, {shop_name, gstin, state_code, type, company.created_at}));
    return write_owner_account_email(conn, *email);
  }();
  if (!made.ok()) {
    undo_new_company(company.id);
    return std::move(made).error();
  }
  auto registered = register_shop_on_portal(company.id, base);
  if (!registered.ok()) {
    undo_new_company(company.id);
    return AppError::network("Could not create shop on your account (check internet / portal). " +
                             registered.error().display());
  }
  return company;
}

namespace {

// The ownership checks of open_company while an account is signed in.
Result<void> check_open_ownership(const std::string& company_id, const std::string& email) {
  db::Connection app = LG_TRY(open_app_db());
  auto row = LG_TRY(db::query_optional_row(app, sql::query_open_company_account_email, {company_id}, db::optional_text0));
  if (!row) return AppError::not_found("shop is not registered on this PC for your account");
  const std::optional<std::string>& row_email = *row;
  auto owner = read_owner_account_email(company_id);
  if (owner && *owner != email) return AppError::invalid("that shop belongs to another Ledgora account on this PC");
  if (owner) return set_company_account_email(app, company_id, email);
  if (row_email && !normalize_email(*row_email).empty() && normalize_email(*row_email) == email) {
    LG_TRY(set_company_account_email(app, company_id, email));
    if (auto conn = open_company_db(company_id); conn.ok()) (void)write_owner_account_email(*conn, email);
    return {};
  }
  (void)clear_company_account_email(app, company_id);
  return AppError::invalid(
      "that shop is not set up for your account on this PC — choose it from your account list first");
}

// Takes the portal's business type for the shop when it lists one that
// differs; the portal being unreachable changes nothing.
Result<BusinessProfile> refresh_business_type(db::Connection& conn, const std::string& company_id,
                                              BusinessProfile profile, const std::string& base) {
  auto fetched = fetch_account_orgs(base);
  if (!fetched.ok()) return profile;
  for (const CloudOrg& org : fetched->list.organizations) {
    if (org.id != company_id) continue;
    std::string type = resolve_business_type(profile.business_type, org.business_type, false);
    if (type.empty() || type == profile.business_type) return profile;
    LG_TRY(db::execute(conn, sql::query_update_business_type, {type, now_rfc3339()}));
    return load_business_profile(conn);
  }
  return profile;
}

}  // namespace

Result<BusinessProfile> open_company(DbState& state, std::string company_id,
                                     std::optional<std::string> api_base_url) {
  LG_TRY(ensure_client_org_binding(company_id));
  if (auto email = LG_TRY(signed_in_account_email())) LG_TRY(check_open_ownership(company_id, *email));

  // What a backup, restore or upload cut short left beside the file goes
  // first (a swap's kept file may have to go back in place).
  backup::sweep_company_file_leftovers(company_id);
  auto conn = std::make_unique<db::Connection>(LG_TRY(open_company_db(company_id)));
  backup::sweep_backup_folder_leftovers(*conn, company_id);
  // A restore's new peer name that its swap did not get to hand over.
  LG_TRY(take_pending_peer_name(*conn));
  // Stamps made from now on come after every stamp this PC has made or
  // received, and carry this PC's node part.
  set_stamp_node(LG_TRY(sync_peer_id()));
  LG_TRY(recall_observed_stamps(*conn));
  // A client PC numbers in a series of its own (one bound before its
  // series was made gets it here); a copied installation takes its own.
  if (LG_TRY(bound_client_org_id()) || LG_TRY(own_series_code(*conn))) {
    LG_TRY(ensure_own_number_series(*conn, LG_TRY(installation_id()), LG_TRY(legacy_series_owner()).value_or("")));
  }
  // A file an older release wrote: its figures from its own books, and the
  // shop's rows again with its next pull. A failure leaves the file as it
  // was (tried again at the next opening) and does not keep the shop shut.
  if (auto settled = settle_after_upgrade(*conn); !settled.ok()) {
    std::fprintf(stderr, "[ledgora] working out the figures after an update failed: %s\n",
                 settled.error().display().c_str());
  }
  BusinessProfile profile = LG_TRY(load_business_profile(*conn));
  const std::string base = trim_unicode(api_base_url.value_or(""));
  if (!base.empty()) profile = LG_TRY(refresh_business_type(*conn, company_id, std::move(profile), base));
  {
    db::Connection app_db = LG_TRY(open_app_db());
    LG_TRY(db::execute(app_db, sql::query_touch_company, {now_rfc3339(), company_id}));
  }
  {
    auto guard = state.conn.lock();
    if (!guard) return AppError::database(kLock);
    **guard = std::move(conn);  // closes the previous shared connection
  }
  state.private_connections.drop_idle();
  {
    auto guard = state.company_id.lock();
    if (!guard) return AppError::database(kLock);
    **guard = company_id;
  }
  start_lan_sync_if_server(state);
  return profile;
}

Result<void> close_company_command(DbState& state) { return close_company(state); }

Result<std::optional<std::string>> current_company_id(DbState& state) {
  auto guard = state.company_id.lock();
  if (!guard) return AppError::database(kLock);
  return **guard;
}

Result<void> close_company(DbState& state) {
  {
    auto guard = state.conn.lock();
    if (!guard) return AppError::database(kLock);
    (*guard)->reset();
  }
  state.private_connections.drop_idle();
  auto guard = state.company_id.lock();
  if (!guard) return AppError::database(kLock);
  (*guard)->reset();
  return {};
}

}  // namespace ledgora::commands
