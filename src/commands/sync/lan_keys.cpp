// The per-shop LAN sync keys of a server PC and the copies a client PC keeps.
#include "commands/sync/lan_keys.h"

#include <openssl/crypto.h>

#include "app/connections.h"
#include "commands/company/company_portal.h"
#include "commands/sync/sync_service.h"
#include "records/queries_company.h"
#include "records/queries_settings.h"

namespace ledgora::commands {
namespace {

std::string server_pref(const std::string& shop_id) { return std::string(kLanServerKeyPref) + "." + shop_id; }
std::string client_pref(const std::string& shop_id) { return std::string(kLanClientKeyPref) + "." + shop_id; }

bool is_key_form(std::string_view s) {
  if (s.size() != 64) return false;
  for (char c : s) {
    if (!((c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'))) return false;
  }
  return true;
}

bool same_key(std::string_view presented, std::string_view expected) {
  return presented.size() == expected.size() &&
         CRYPTO_memcmp(presented.data(), expected.data(), expected.size()) == 0;
}

// A stored key; none when absent or not of the key's form.
Result<std::optional<std::string>> stored_key(db::Connection& app, const std::string& pref) {
  auto value = LG_TRY(db::query_optional_row(app, sql::query_app_pref, {pref}, db::optional_text0));
  if (!value || !*value || !is_key_form(**value)) return std::optional<std::string>();
  return std::optional<std::string>(**value);
}

Result<void> set_pref(db::Connection& app, const std::string& key, const std::string& value) {
  LG_TRY(db::execute(app, sql::query_upsert_app_pref, {key, value}));
  return {};
}

// The old one-per-PC key becomes `owner`'s when `owner` has none; either
// way it is gone afterwards. Without an owner it is only removed.
Result<void> settle_old_key(db::Connection& app, const std::optional<std::string>& owner) {
  return db::in_transaction(app, [&]() -> Result<void> {
    auto old = LG_TRY(stored_key(app, kLanServerKeyPref));
    if (old && owner && !LG_TRY(stored_key(app, server_pref(*owner)))) LG_TRY(set_pref(app, server_pref(*owner), *old));
    LG_TRY(db::execute(app, sql::query_delete_app_pref, {std::string(kLanServerKeyPref)}));
    return {};
  });
}

// The shop the old key belongs to when this PC tells it alone: its only
// shop, or with no registry at all `fallback`. None with several shops.
Result<std::optional<std::string>> sole_shop(db::Connection& app, const std::optional<std::string>& fallback) {
  auto ids = LG_TRY(db::query_all_rows(app, sql::query_registry_first_ids, {}, db::text0));
  if (ids.size() == 1) return std::optional<std::string>(ids.front());
  if (ids.empty()) return fallback;
  return std::optional<std::string>();
}

}  // namespace

Result<std::string> ensure_shop_lan_key(const std::string& shop_id, std::string_view api_base_url) {
  if (shop_id.empty()) return AppError::invalid("organization id is required");
  db::Connection app = LG_TRY(open_app_db());
  if (auto own = LG_TRY(stored_key(app, server_pref(shop_id)))) return *own;
  if (auto old = LG_TRY(stored_key(app, kLanServerKeyPref))) {
    // Earlier versions registered their one key for the account's first
    // shop: on a PC with several shops the portal's list tells which.
    if (auto sole = LG_TRY(sole_shop(app, shop_id))) {
      LG_TRY(settle_old_key(app, *sole));
    } else {
      FetchedOrgs orgs = LG_TRY(fetch_account_orgs(api_base_url));
      if (orgs.from_portal) {
        std::optional<std::string> owner;
        for (const CloudOrg& org : orgs.list.organizations) {
          if (!org.lan_key || *org.lan_key != *old) continue;
          if (LG_TRY(db::query_one_row(app, sql::query_company_count, {org.id}, db::i64_0)) > 0) owner = org.id;
        }
        LG_TRY(settle_old_key(app, owner));
      }
    }
  }
  // A shop that has a key already (this PC was set up again, or another PC
  // served the shop before) keeps it: its client PCs present that one.
  std::optional<std::string> listed;
  if (auto orgs = fetch_account_orgs(api_base_url); orgs.ok() && orgs->from_portal) {
    for (const CloudOrg& org : orgs->list.organizations) {
      if (org.id == shop_id && org.lan_key && is_key_form(*org.lan_key)) listed = *org.lan_key;
    }
  }
  return db::in_transaction(app, [&]() -> Result<std::string> {
    if (auto own = LG_TRY(stored_key(app, server_pref(shop_id)))) return *own;
    std::string key = listed ? *listed : LG_TRY(random_hex(32));
    LG_TRY(set_pref(app, server_pref(shop_id), key));
    return key;
  });
}

Result<PresentedKey> check_presented_lan_key(const std::optional<std::string>& open_shop, std::string_view presented) {
  db::Connection app = LG_TRY(open_app_db());
  if (LG_TRY(stored_key(app, kLanServerKeyPref))) {
    if (auto sole = LG_TRY(sole_shop(app, open_shop))) LG_TRY(settle_old_key(app, *sole));
  }
  auto keys = LG_TRY(db::query_all_rows(app, sql::query_server_lan_keys, {}, [](const db::Row& r) -> Result<std::string> {
    return r.read_text(1);
  }));
  bool any = false, known = false;
  for (const std::string& key : keys) {
    if (!is_key_form(key)) continue;
    any = true;
    known |= same_key(presented, key);  // no early end: every key is compared
  }
  if (!any) return PresentedKey::NoKeys;
  return known ? PresentedKey::Known : PresentedKey::Unknown;
}

Result<bool> is_shop_lan_key(const std::string& shop_id, std::string_view presented) {
  db::Connection app = LG_TRY(open_app_db());
  auto key = LG_TRY(stored_key(app, server_pref(shop_id)));
  return key && same_key(presented, *key);
}

Result<void> store_client_lan_key(db::Connection& app, const std::string& shop_id, const std::string& key) {
  if (shop_id.empty() || !is_key_form(key)) return {};
  return set_pref(app, client_pref(shop_id), key);
}

Result<std::optional<std::string>> client_lan_key(const std::string& shop_id) {
  db::Connection app = LG_TRY(open_app_db());
  if (auto own = LG_TRY(stored_key(app, client_pref(shop_id)))) return own;
  return stored_key(app, kLanClientKeyPref);
}

Result<void> forget_client_lan_keys(db::Connection& app) {
  LG_TRY(db::execute(app, sql::query_delete_client_lan_keys, {}));
  return {};
}

}  // namespace ledgora::commands
