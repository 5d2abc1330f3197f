// The account's shops on the portal: the merged list (which also removes
// local shops the portal no longer lists), adopting a portal shop onto this
// PC, and deleting the open shop here and on the portal.
#include <algorithm>

#include "app/connections.h"
#include "base/ascii.h"
#include "base/clock.h"
#include "base/text.h"
#include "commands/company/account.h"
#include "commands/company/company_commands.h"
#include "commands/company/installation.h"
#include "commands/company/company_portal.h"
#include "commands/company/company_profile.h"
#include "commands/company/company_registry.h"
#include "commands/company/shop_binding.h"
#include "commands/sync/lan_keys.h"
#include "domain/numbering.h"
#include "net/url.h"
#include "records/queries_company.h"
#include "records/queries_settings.h"
#include "schema/company_db.h"

namespace ledgora::commands {
namespace {

Result<std::string> require_email() {
  auto email = LG_TRY(signed_in_account_email());
  if (!email) return AppError::account(kSignInFirst);
  return *email;
}

// The open company's id, or the empty text when none is open.
std::string open_company_id(DbState& state) { return require_open_company_id(state).value_or(std::string()); }

// Writes the registry row and prepares the company database of one portal
// organization.
Result<Company> upsert_account_shop(const CloudOrg& org) {
  const std::string id = trim_unicode(org.id);
  if (id.empty()) return AppError::invalid("cloud shop is missing an id");
  const std::string email = LG_TRY(require_email());
  std::string name = trim_unicode(org.name);
  if (name.empty()) name = "Shop";
  const std::string created = org.created_at && !org.created_at->empty() ? *org.created_at : now_rfc3339();

  db::Connection app = LG_TRY(open_app_db());
  auto held = db::query_optional_row(app, sql::query_upsert_company_account_email, {id}, db::optional_text0);
  // True when the lookup worked and found no row. After a failed lookup it stays false, so the
  // clean-up below does not delete a row that may have been there before.
  const bool new_row = held.ok() && !*held;
  if (held.ok() && *held && **held) {
    std::string holder = normalize_email(***held);
    // A row of another account stops the adoption before anything is written; a NULL or blank
    // e-mail lets this account take the row over.
    if (!holder.empty() && holder != email) {
      return AppError::invalid("that shop already belongs to another Ledgora account on this PC");
    }
  }
  LG_TRY(db::execute(app, sql::query_upsert_adopted_company, {id, name, org.gstin, org.state_code, created, email}));

  auto opened = open_company_db(id);
  if (!opened.ok()) {
    // A shop whose database cannot be made is not left in the list.
    if (new_row) (void)db::execute(app, sql::query_delete_company, {id});
    return std::move(opened).error();
  }
  db::Connection conn = std::move(opened).value();
  const std::string now = now_rfc3339();
  const std::string type = normalize_business_type(org.business_type.value_or(""));
  LG_TRY(db::execute(conn, sql::query_fill_adopted_profile,
                     {name, org.legal_name, org.gstin, org.phone, org.email, org.address, org.state_code, type, now}));
  // This is the key that registration writes. delete_shop takes its presence to mean that a cloud
  // copy must be deleted first, so an adopted shop needs it as much as a registered one.
  LG_TRY(db::execute(conn, sql::query_upsert_setting, {"sync.organization_id", id}));
  LG_TRY(write_owner_account_email(conn, email));
  // The shop came to this PC from elsewhere: its documents take a series of
  // this PC's own, so that no two PCs issue one number.
  LG_TRY(ensure_own_number_series(conn, LG_TRY(installation_id()), LG_TRY(legacy_series_owner()).value_or("")));
  return Company{id, name, org.gstin, org.state_code, created, std::nullopt, email};
}

}  // namespace

// Works in a fixed order: scan, fetch, remove, list the local shops, merge the portal's, then
// narrow to a bound organization. Removal comes before listing so that removed shops do not appear
// in the answer.
Result<AccountShopList> list_account_shops(DbState& state, std::string api_base_url) {
  (void)register_company_files();
  const std::string email = LG_TRY(require_email());
  auto fetched = fetch_account_orgs(api_base_url);
  // A failed fetch is replaced by a default FetchedOrgs, so the local shops can still be listed
  // offline.
  const FetchedOrgs orgs = fetched.ok() ? std::move(fetched).value() : FetchedOrgs{};
  const std::set<std::string> ids = portal_ids(orgs.list);

  // Only a real answer of the portal removes shops, and never the shop that
  // is open right now.
  if (orgs.from_portal) {
    std::vector<Company> gone;
    const std::string open_id = open_company_id(state);
    // With nullptr, an ownerless shop is not claimed through the portal's list at this point. If
    // the portal lists A and B while this PC holds A, B, C and the open D, just C is removed.
    for (Company& c : LG_TRY(list_companies_for_account(email, nullptr))) {
      if (!ids.contains(c.id) && c.id != open_id) gone.push_back(std::move(c));
    }
    if (!gone.empty()) {
      db::Connection app = LG_TRY(open_app_db());
      // Failures are ignored: a file left behind can be registered by the next scan and come up
      // for removal again.
      for (const Company& c : gone) {
        (void)db::execute(app, sql::query_delete_company, {c.id});
        (void)delete_company_files(c.id);
      }
    }
  }

  auto org_type = [&](const std::string& id) -> std::optional<std::string> {
    for (const CloudOrg& o : orgs.list.organizations) {
      if (o.id == id) return o.business_type;
    }
    return std::nullopt;
  };
  AccountShopList answer;
  for (const Company& c : LG_TRY(list_companies_for_account(email, &ids))) {
    AccountShop shop{c.id, c.name, c.gstin, c.state_code, true, ids.contains(c.id), ""};
    // The portal's type wins, so local retail with portal clothing gives clothing. With neither
    // recognised, a shop found just on this PC shows retail and a cloud shop stays empty.
    shop.business_type = resolve_business_type(company_business_type(c.id), org_type(c.id), !shop.from_cloud);
    // The retail default of a local-only shop is shown but not stored.
    if (shop.from_cloud && !shop.business_type.empty()) (void)store_business_type(c.id, shop.business_type);
    answer.shops.push_back(std::move(shop));
  }
  for (const CloudOrg& org : orgs.list.organizations) {
    auto same = std::find_if(answer.shops.begin(), answer.shops.end(), [&](const AccountShop& s) { return s.id == org.id; });
    if (same != answer.shops.end()) {
      same->from_cloud = true;
      if (trim_unicode(same->name).empty()) same->name = org.name;
      std::string type = resolve_business_type(same->business_type, org.business_type, false);
      if (!type.empty()) {
        same->business_type = type;
        // An id that the portal lists twice meets the entry its first copy appended, which may
        // have no local database; the flag keeps the write away from it.
        if (same->on_this_pc) (void)store_business_type(same->id, type);
      }
      continue;
    }
    AccountShop shop{org.id, trim_unicode(org.name).empty() ? "Shop" : org.name, org.gstin, org.state_code,
                     false, true, resolve_business_type("", org.business_type, false)};
    answer.shops.push_back(std::move(shop));
  }
  // On a PC bound to one organization the answer holds that shop or nothing. The removal above has
  // already looked at the whole account.
  if (auto bound = LG_TRY(bound_client_org_id())) {
    std::erase_if(answer.shops, [&](const AccountShop& s) { return s.id != *bound; });
  }
  return answer;
}

Result<Company> adopt_account_shop(std::string api_base_url, std::string organization_id) {
  const std::string id = trim_unicode(organization_id);
  if (id.empty()) return AppError::invalid("organization id is required");
  // Checked before the sign-in, the scan and the request, so a refused binding stops the call
  // before any of them.
  LG_TRY(ensure_client_org_binding(id));
  const std::string email = LG_TRY(require_email());
  (void)register_company_files();
  FetchedOrgs orgs = LG_TRY(fetch_account_orgs(api_base_url));
  // The shop's LAN key lets this PC sync with the shop's server PC.
  for (const CloudOrg& org : orgs.list.organizations) {
    // Done before the local search, so that a shop already on this PC receives its key too. An
    // organization without a key leaves the stored one as it is.
    if (org.id != id || !org.lan_key) continue;
    db::Connection app = LG_TRY(open_app_db());
    LG_TRY(store_client_lan_key(app, id, *org.lan_key));
  }
  const std::set<std::string> ids = portal_ids(orgs.list);
  // A shop already here is returned as it is, without refilling its profile. Passing ids lets an
  // ownerless local copy be claimed instead of created anew.
  for (Company& c : LG_TRY(list_companies_for_account(email, &ids))) {
    if (c.id == id) return std::move(c);
  }
  for (const CloudOrg& org : orgs.list.organizations) {
    if (org.id == id) return upsert_account_shop(org);
  }
  return AppError::not_found("that shop is not on this account");
}

Result<std::vector<Company>> ensure_account_shop(std::string api_base_url) {
  (void)register_company_files();
  std::vector<Company> local = LG_TRY(list_account_companies());
  if (!local.empty()) return local;
  auto orgs = fetch_account_orgs(api_base_url);
  // Being offline is no error here: the answer is an empty list.
  if (!orgs.ok()) return std::vector<Company>();
  for (const CloudOrg& org : orgs->list.organizations) (void)upsert_account_shop(org);
  // The list is read again from the registry instead of being collected in the loop, where the
  // failure of a single shop is ignored.
  return list_account_companies();
}

// The cloud copy is deleted before the local one. A wrong name, a time-out or a refusal by the
// portal returns while the local shop is untouched, so the user can try again.
Result<OkMessage> delete_shop(DbState& state, std::string confirm_name, std::string api_base_url) {
  const std::string confirmation = trim_unicode(confirm_name);
  if (confirmation.empty()) return AppError::invalid("type the shop name to confirm");
  std::string company_id;
  {
    auto guard = state.company_id.lock();
    if (!guard) return AppError::database("lock");
    if (!**guard) return AppError::not_found(kNoCompanyOpen);
    company_id = ***guard;
  }
  std::string stored_name;
  std::optional<std::string> org_setting;
  LG_TRY(with_company_conn(state, [&](db::Connection& conn) -> Result<void> {
    stored_name = LG_TRY(db::query_one_row(conn, sql::query_profile_name, {}, db::text0));
    auto setting = db::query_optional_row(conn, sql::query_stored_sync_setting, {"sync.organization_id"}, db::text0);
    if (setting.ok()) org_setting = *setting;
    return {};
  }));
  if (!ascii_iequals(confirmation, stored_name)) {
    return AppError::invalid("confirm name does not match the shop name");
  }
  const std::string org_id = org_setting && !trim_unicode(*org_setting).empty() ? *org_setting : company_id;

  std::string outcome;
  auto account = LG_TRY(load_signed_in_account());
  if (!account || account->token.empty()) {
    // A linked shop is not deleted while signed out, because its cloud copy would stay behind and
    // there is no token to remove it with.
    if (org_setting) {
      return AppError::account(
          "this shop is linked to your Ledgora account — sign in and go online so that its cloud copy can be "
          "deleted first");
    }
    outcome = "Local-only (never synced).";
  } else {
    net::HttpClient client = LG_TRY(net::HttpClient::with_timeout(kOrgDeleteTimeout));
    const std::string url = net::join_api_url(api_base_url, "/api/organizations/" + net::url_path_segment(org_id));
    auto sent = client.send(net::Request::del(url).bearer(account->token));
    if (!sent.ok()) {
      return AppError::network("could not reach portal to delete cloud shop — go online and try again: " +
                               sent.error().message);
    }
    if (sent->is_success()) {
      outcome = "Cloud shop removed.";
    } else if (sent->status == 404) {
      // A 404 counts as done, which lets a deletion be repeated when the cloud copy went but a
      // local step failed.
      outcome = "No cloud shop found (ok).";
    } else {
      return AppError::network("cloud delete failed (" + sent->status_text() + "): " + sent->text());
    }
  }

  // The company is closed before its files are removed, because an open connection may still hold
  // them.
  LG_TRY(close_company(state));
  {
    db::Connection app = LG_TRY(open_app_db());
    LG_TRY(db::execute(app, sql::query_delete_company, {company_id}));
  }
  LG_TRY(delete_company_files(company_id));
  return OkMessage{true, "Shop deleted. " + outcome + " You can create a new company on the welcome screen."};
}

}  // namespace ledgora::commands
