#include "portal/portal_store.h"

#include "base/clock.h"
#include "base/text.h"
#include "portal/portal_queries.h"

namespace ledgora::portal {
namespace {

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
  LG_TRY(conn.execute_batch(sql::store_schema));
  if (LG_TRY(db::query_one_row(conn, sql::sync_rows_peer_column, {}, db::i64_0)) == 0) {
    LG_TRY(conn.execute_batch(sql::add_sync_rows_peer));
  }
  return std::unique_ptr<PortalStore>(new PortalStore(std::move(conn)));
}

Result<std::optional<std::string>> PortalStore::password_hash(const std::string& email) {
  std::lock_guard<std::mutex> lock(mu_);
  return db::query_optional_row(conn_, sql::account_password_hash, {email}, db::text0);
}

Result<bool> PortalStore::create_account(const std::string& email, const std::string& hash) {
  std::lock_guard<std::mutex> lock(mu_);
  int64_t added = LG_TRY(db::execute(conn_, sql::insert_account, {email, hash, now_rfc3339()}));
  return added == 1;
}

Result<void> PortalStore::add_token(const std::string& token_digest, const std::string& email) {
  std::lock_guard<std::mutex> lock(mu_);
  LG_TRY(db::execute(conn_, sql::insert_token, {token_digest, email, now_rfc3339()}));
  return ok_result();
}

Result<std::optional<std::string>> PortalStore::account_for_token(const std::string& token_digest) {
  std::lock_guard<std::mutex> lock(mu_);
  return db::query_optional_row(conn_, sql::token_account, {token_digest}, db::text0);
}

Result<std::vector<Organization>> PortalStore::organizations_of(const std::string& owner_email) {
  std::lock_guard<std::mutex> lock(mu_);
  return db::query_all_rows(conn_, sql::organizations_of_owner, {owner_email}, read_org);
}

Result<std::optional<Organization>> PortalStore::organization(const std::string& id) {
  std::lock_guard<std::mutex> lock(mu_);
  return db::query_optional_row(conn_, sql::organization_by_id, {id}, read_org);
}

Result<void> PortalStore::save_organization(const Organization& o) {
  std::lock_guard<std::mutex> lock(mu_);
  LG_TRY(db::execute(
      conn_, sql::save_organization,
      {o.id, o.owner_email, o.name, o.legal_name, o.gstin, o.phone, o.email, o.address, o.state_code,
       o.business_type, o.created_at, o.schema_name, o.schema_ready, o.live_sync_epoch}));
  return ok_result();
}

Result<bool> PortalStore::delete_organization(const std::string& id, const std::string& owner_email) {
  std::lock_guard<std::mutex> lock(mu_);
  int64_t removed = LG_TRY(db::execute(conn_, sql::delete_organization, {id, owner_email}));
  return removed == 1;
}

Result<void> PortalStore::mark_schema_ready(const std::string& id) {
  std::lock_guard<std::mutex> lock(mu_);
  LG_TRY(db::execute(conn_, sql::mark_schema_ready, {id}));
  return ok_result();
}

Result<int64_t> PortalStore::raise_live_epoch(const std::string& id) {
  std::lock_guard<std::mutex> lock(mu_);
  return db::in_transaction(conn_, [&]() -> Result<int64_t> {
    LG_TRY(db::execute(conn_, sql::raise_live_epoch, {id}));
    return db::query_one_row(conn_, sql::live_epoch, {id}, db::i64_0);
  });
}

Result<std::optional<ShopUser>> PortalStore::shop_user(const std::string& owner_email,
                                                       const std::string& id) {
  std::lock_guard<std::mutex> lock(mu_);
  return db::query_optional_row(conn_, sql::shop_user_by_id, {owner_email, id}, read_user);
}

Result<void> PortalStore::save_shop_user(const ShopUser& u) {
  std::lock_guard<std::mutex> lock(mu_);
  LG_TRY(db::execute(
      conn_, sql::save_shop_user,
      {u.owner_email, u.id, u.name, trim_lower(u.name), u.role, u.is_active, u.pin_hash,
       now_rfc3339()}));
  return ok_result();
}

Result<std::vector<ShopUser>> PortalStore::active_shop_users_named(const std::string& name_key) {
  std::lock_guard<std::mutex> lock(mu_);
  return db::query_all_rows(conn_, sql::active_shop_users_named, {name_key}, read_user);
}

Result<void> PortalStore::set_server_ip(const std::string& owner_email, const std::string& lan_ip) {
  std::lock_guard<std::mutex> lock(mu_);
  LG_TRY(db::execute(conn_, sql::save_server_ip, {owner_email, lan_ip, now_rfc3339()}));
  return ok_result();
}

Result<std::optional<std::string>> PortalStore::server_ip(const std::string& owner_email) {
  std::lock_guard<std::mutex> lock(mu_);
  return db::query_optional_row(conn_, sql::server_ip, {owner_email}, db::text0);
}

Result<void> PortalStore::record_einvoice_mail(const std::string& owner_email, const EinvoiceMail& mail) {
  std::lock_guard<std::mutex> lock(mu_);
  LG_TRY(db::execute(conn_, sql::insert_einvoice_mail,
                     {owner_email, mail.to_email, mail.from_email, mail.from_name, mail.subject, mail.text_body,
                      mail.html_body, now_rfc3339()}));
  return ok_result();
}

Result<void> PortalStore::save_backup(const std::string& owner_email, const StoredBackup& m, const std::string& bytes) {
  std::lock_guard<std::mutex> lock(mu_);
  db::Statement st = LG_TRY(conn_.prepare(sql::insert_backup));
  LG_TRY(st.bind({m.id, owner_email, m.company_id, m.filename, m.size_bytes, m.key_id, std::nullopt, m.created_at}));
  if (sqlite3_bind_blob64(st.raw(), 7, bytes.data(), bytes.size(), SQLITE_STATIC) != SQLITE_OK ||
      sqlite3_step(st.raw()) != SQLITE_DONE) {
    AppError err = db::error_from(conn_.raw());
    st.reset();
    return err;
  }
  st.reset();
  return ok_result();
}

Result<std::vector<StoredBackup>> PortalStore::backups_of(const std::string& owner_email) {
  std::lock_guard<std::mutex> lock(mu_);
  return db::query_all_rows(conn_, sql::backups_of_owner, {owner_email}, [](const db::Row& r) -> Result<StoredBackup> {
    StoredBackup b;
    b.id = LG_TRY(r.read_text(0));
    b.company_id = LG_TRY(r.read_text(1));
    b.filename = LG_TRY(r.read_text(2));
    b.size_bytes = LG_TRY(r.read_i64(3));
    b.created_at = LG_TRY(r.read_text(4));
    b.key_id = LG_TRY(r.read_optional_text(5));
    return b;
  });
}

Result<std::optional<std::pair<std::string, std::optional<std::string>>>> PortalStore::backup_data(
    const std::string& owner_email, const std::string& id) {
  std::lock_guard<std::mutex> lock(mu_);
  using Found = std::pair<std::string, std::optional<std::string>>;
  return db::query_optional_row(conn_, sql::backup_of_owner, {id, owner_email}, [](const db::Row& r) -> Result<Found> {
    std::vector<uint8_t> data = LG_TRY(r.read_blob(1));
    return Found(std::string(data.begin(), data.end()), LG_TRY(r.read_optional_text(2)));
  });
}

}  // namespace ledgora::portal
