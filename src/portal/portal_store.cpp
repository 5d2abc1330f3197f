#include "portal/portal_store.h"

#include "base/clock.h"
#include "base/text.h"

namespace ledgora::portal {
namespace {

constexpr const char* kSchema =
    "CREATE TABLE IF NOT EXISTS accounts (email TEXT PRIMARY KEY, password_hash TEXT NOT NULL, "
    "created_at TEXT NOT NULL);"
    "CREATE TABLE IF NOT EXISTS tokens (token_digest TEXT PRIMARY KEY, email TEXT NOT NULL "
    "REFERENCES accounts(email) ON DELETE CASCADE, created_at TEXT NOT NULL);"
    "CREATE TABLE IF NOT EXISTS organizations (id TEXT PRIMARY KEY, owner_email TEXT NOT NULL "
    "REFERENCES accounts(email), name TEXT NOT NULL, legal_name TEXT, gstin TEXT, phone TEXT, "
    "email TEXT, address TEXT, state_code TEXT, business_type TEXT NOT NULL DEFAULT '', "
    "created_at TEXT NOT NULL, schema_name TEXT NOT NULL, schema_ready INTEGER NOT NULL DEFAULT 0, "
    "live_sync_epoch INTEGER NOT NULL DEFAULT 1);"
    "CREATE INDEX IF NOT EXISTS organizations_by_owner ON organizations (owner_email, created_at, id);"
    "CREATE TABLE IF NOT EXISTS shop_users (owner_email TEXT NOT NULL REFERENCES accounts(email), "
    "id TEXT NOT NULL, name TEXT NOT NULL, name_key TEXT NOT NULL, role TEXT NOT NULL, "
    "is_active INTEGER NOT NULL, pin_hash TEXT, updated_at TEXT NOT NULL, "
    "PRIMARY KEY (owner_email, id));"
    "CREATE INDEX IF NOT EXISTS shop_users_by_name ON shop_users (name_key);"
    "CREATE TABLE IF NOT EXISTS server_ips (owner_email TEXT PRIMARY KEY REFERENCES "
    "accounts(email), lan_ip TEXT NOT NULL, updated_at TEXT NOT NULL);";

constexpr const char* kOrgColumns =
    "SELECT id, owner_email, name, legal_name, gstin, phone, email, address, state_code, "
    "business_type, created_at, schema_name, schema_ready, live_sync_epoch FROM organizations";

Result<Organization> read_org(const db::Row& r) {
  Organization o;
  o.id = LG_TRY(r.read_text(0));
  o.owner_email = LG_TRY(r.read_text(1));
  o.name = LG_TRY(r.read_text(2));
  o.legal_name = LG_TRY(r.read_optional_text(3));
  o.gstin = LG_TRY(r.read_optional_text(4));
  o.phone = LG_TRY(r.read_optional_text(5));
  o.email = LG_TRY(r.read_optional_text(6));
  o.address = LG_TRY(r.read_optional_text(7));
  o.state_code = LG_TRY(r.read_optional_text(8));
  o.business_type = LG_TRY(r.read_text(9));
  o.created_at = LG_TRY(r.read_text(10));
  o.schema_name = LG_TRY(r.read_text(11));
  o.schema_ready = LG_TRY(r.read_bool(12));
  o.live_sync_epoch = LG_TRY(r.read_i64(13));
  return o;
}

constexpr const char* kUserColumns =
    "SELECT owner_email, id, name, role, is_active, pin_hash FROM shop_users";

Result<ShopUser> read_user(const db::Row& r) {
  ShopUser u;
  u.owner_email = LG_TRY(r.read_text(0));
  u.id = LG_TRY(r.read_text(1));
  u.name = LG_TRY(r.read_text(2));
  u.role = LG_TRY(r.read_text(3));
  u.is_active = LG_TRY(r.read_bool(4));
  u.pin_hash = LG_TRY(r.read_optional_text(5));
  return u;
}

}  // namespace

Result<std::unique_ptr<PortalStore>> PortalStore::open(const std::string& path) {
  db::OpenOptions options;
  db::Connection conn = LG_TRY(db::Connection::open(path, options));
  LG_TRY(conn.execute_batch(kSchema));
  return std::unique_ptr<PortalStore>(new PortalStore(std::move(conn)));
}

Result<std::optional<std::string>> PortalStore::password_hash(const std::string& email) {
  std::lock_guard<std::mutex> lock(mu_);
  return db::query_optional_row(conn_, "SELECT password_hash FROM accounts WHERE email = ?1",
                                {email}, db::text0);
}

Result<bool> PortalStore::create_account(const std::string& email, const std::string& hash) {
  std::lock_guard<std::mutex> lock(mu_);
  int64_t added = LG_TRY(db::execute(
      conn_, "INSERT INTO accounts (email, password_hash, created_at) VALUES (?1, ?2, ?3) "
             "ON CONFLICT(email) DO NOTHING",
      {email, hash, now_rfc3339()}));
  return added == 1;
}

Result<void> PortalStore::add_token(const std::string& token_digest, const std::string& email) {
  std::lock_guard<std::mutex> lock(mu_);
  LG_TRY(db::execute(conn_,
                     "INSERT INTO tokens (token_digest, email, created_at) VALUES (?1, ?2, ?3)",
                     {token_digest, email, now_rfc3339()}));
  return ok_result();
}

Result<std::optional<std::string>> PortalStore::account_for_token(const std::string& token_digest) {
  std::lock_guard<std::mutex> lock(mu_);
  return db::query_optional_row(conn_, "SELECT email FROM tokens WHERE token_digest = ?1",
                                {token_digest}, db::text0);
}

Result<std::vector<Organization>> PortalStore::organizations_of(const std::string& owner_email) {
  std::lock_guard<std::mutex> lock(mu_);
  return db::query_all_rows(conn_, std::string(kOrgColumns) +
                                       " WHERE owner_email = ?1 ORDER BY created_at, id",
                            {owner_email}, read_org);
}

Result<std::optional<Organization>> PortalStore::organization(const std::string& id) {
  std::lock_guard<std::mutex> lock(mu_);
  return db::query_optional_row(conn_, std::string(kOrgColumns) + " WHERE id = ?1", {id}, read_org);
}

Result<void> PortalStore::save_organization(const Organization& o) {
  std::lock_guard<std::mutex> lock(mu_);
  LG_TRY(db::execute(
      conn_,
      "INSERT INTO organizations (id, owner_email, name, legal_name, gstin, phone, email, address, "
      "state_code, business_type, created_at, schema_name, schema_ready, live_sync_epoch) VALUES "
      "(?1, ?2, ?3, ?4, ?5, ?6, ?7, ?8, ?9, ?10, ?11, ?12, ?13, ?14) ON CONFLICT(id) DO UPDATE SET "
      "name = excluded.name, legal_name = excluded.legal_name, gstin = excluded.gstin, "
      "phone = excluded.phone, email = excluded.email, address = excluded.address, "
      "state_code = excluded.state_code, business_type = excluded.business_type "
      "WHERE organizations.owner_email = excluded.owner_email",
      {o.id, o.owner_email, o.name, o.legal_name, o.gstin, o.phone, o.email, o.address, o.state_code,
       o.business_type, o.created_at, o.schema_name, o.schema_ready, o.live_sync_epoch}));
  return ok_result();
}

Result<bool> PortalStore::delete_organization(const std::string& id, const std::string& owner_email) {
  std::lock_guard<std::mutex> lock(mu_);
  int64_t removed = LG_TRY(db::execute(
      conn_, "DELETE FROM organizations WHERE id = ?1 AND owner_email = ?2", {id, owner_email}));
  return removed == 1;
}

Result<void> PortalStore::mark_schema_ready(const std::string& id) {
  std::lock_guard<std::mutex> lock(mu_);
  LG_TRY(db::execute(conn_, "UPDATE organizations SET schema_ready = 1 WHERE id = ?1", {id}));
  return ok_result();
}

Result<int64_t> PortalStore::raise_live_epoch(const std::string& id) {
  std::lock_guard<std::mutex> lock(mu_);
  return db::in_transaction(conn_, [&]() -> Result<int64_t> {
    LG_TRY(db::execute(conn_,
                       "UPDATE organizations SET live_sync_epoch = live_sync_epoch + 1 WHERE id = ?1",
                       {id}));
    return db::query_one_row(conn_, "SELECT live_sync_epoch FROM organizations WHERE id = ?1", {id},
                             db::i64_0);
  });
}

Result<std::optional<ShopUser>> PortalStore::shop_user(const std::string& owner_email,
                                                       const std::string& id) {
  std::lock_guard<std::mutex> lock(mu_);
  return db::query_optional_row(conn_, std::string(kUserColumns) + " WHERE owner_email = ?1 AND id = ?2",
                                {owner_email, id}, read_user);
}

Result<void> PortalStore::save_shop_user(const ShopUser& u) {
  std::lock_guard<std::mutex> lock(mu_);
  LG_TRY(db::execute(
      conn_,
      "INSERT INTO shop_users (owner_email, id, name, name_key, role, is_active, pin_hash, "
      "updated_at) VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7, ?8) ON CONFLICT(owner_email, id) DO UPDATE "
      "SET name = excluded.name, name_key = excluded.name_key, role = excluded.role, "
      "is_active = excluded.is_active, pin_hash = excluded.pin_hash, updated_at = excluded.updated_at",
      {u.owner_email, u.id, u.name, trim_lower(u.name), u.role, u.is_active, u.pin_hash,
       now_rfc3339()}));
  return ok_result();
}

Result<std::vector<ShopUser>> PortalStore::active_shop_users_named(const std::string& name_key) {
  std::lock_guard<std::mutex> lock(mu_);
  return db::query_all_rows(conn_, std::string(kUserColumns) +
                                       " WHERE name_key = ?1 AND is_active = 1 AND pin_hash IS NOT "
                                       "NULL ORDER BY owner_email, id",
                            {name_key}, read_user);
}

Result<void> PortalStore::set_server_ip(const std::string& owner_email, const std::string& lan_ip) {
  std::lock_guard<std::mutex> lock(mu_);
  LG_TRY(db::execute(conn_,
                     "INSERT INTO server_ips (owner_email, lan_ip, updated_at) VALUES (?1, ?2, ?3) "
                     "ON CONFLICT(owner_email) DO UPDATE SET lan_ip = excluded.lan_ip, "
                     "updated_at = excluded.updated_at",
                     {owner_email, lan_ip, now_rfc3339()}));
  return ok_result();
}

Result<std::optional<std::string>> PortalStore::server_ip(const std::string& owner_email) {
  std::lock_guard<std::mutex> lock(mu_);
  return db::query_optional_row(conn_, "SELECT lan_ip FROM server_ips WHERE owner_email = ?1",
                                {owner_email}, db::text0);
}

}  // namespace ledgora::portal
