// The portal stand-in's data: accounts, bearer tokens, organizations (shops),
// shop users and server LAN addresses, in one SQLite file.
//
// Tokens and PINs are kept only as digests or slow hashes; see
// portal_crypto.h.
//
// Thread-safety: every method takes the store's one lock for its own work, so
// the HTTP server's threads may call it at once.
#pragma once

#include <atomic>
#include <chrono>
#include <cstdint>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "base/result.h"
#include "records/db.h"
#include "records/json.h"

namespace ledgora::portal {

struct Organization {
  std::string id;
  std::string owner_email;
  std::string name;
  std::optional<std::string> legal_name, gstin, phone, email, address, state_code;
  std::string business_type;
  std::string created_at;
  std::string schema_name;
  bool schema_ready = false;
  int64_t live_sync_epoch = 1;
};

struct ShopUser {
  std::string owner_email;
  std::string id;
  std::string name;
  std::string role;
  bool is_active = true;
  std::optional<std::string> pin_hash;  // slow hash of the PIN's SHA-256 digest
};

// An e-invoice e-mail as a shop asked the portal to send it.
struct EinvoiceMail {
  std::string to_email, from_email, from_name, subject, text_body, html_body;
};

// A cloud backup as the portal lists it.
struct StoredBackup {
  std::string id, company_id, filename;
  int64_t size_bytes = 0;
  std::string created_at;
  std::optional<std::string> key_id;
};

// One page of a shop's sync rows.
struct SyncPage {
  InJson changes = InJson::object();  // arrays by table key
  int64_t cursor = 0;                 // the last sequence number the page covers
  int64_t rows = 0;
  // For a named PC pulling from the start: the rows after this page that
  // are not its own (the catch-up's whole size, with the page's rows).
  std::optional<int64_t> remaining;
};

class PortalStore {
 public:
  static constexpr std::chrono::hours kForgetPullerAfter{24 * 30};
  static constexpr int64_t kKeptPullers = 100;
  static constexpr int64_t kMaxSentAhead = 10000;
  // A page's paged rows stop before their stored text passes this (a page
  // holds at least one row): a page of long bills stays a size a PC takes.
  static constexpr size_t kMaxPageBytes = size_t(8) << 20;
  void set_max_page_bytes(size_t bytes) { max_page_bytes_ = bytes; }

  // Opens (creating when missing) the file and its tables.
  static Result<std::unique_ptr<PortalStore>> open(const std::string& path);

  // Accounts and tokens. E-mails are normalised by the caller.
  Result<std::optional<std::string>> password_hash(const std::string& email);
  // False when the account exists already.
  Result<bool> create_account(const std::string& email, const std::string& password_hash);
  Result<void> add_token(const std::string& token_digest, const std::string& email);
  Result<std::optional<std::string>> account_for_token(const std::string& token_digest);

  // Organizations.
  Result<std::vector<Organization>> organizations_of(const std::string& owner_email);
  Result<std::optional<Organization>> organization(const std::string& id);
  // Inserts a new one, or replaces the profile of an existing one.
  Result<void> save_organization(const Organization& org);
  // False when no organization of that owner has the id.
  Result<bool> delete_organization(const std::string& id, const std::string& owner_email);
  Result<void> mark_schema_ready(const std::string& id);
  // Raises the live epoch by one; answers the new value.
  Result<int64_t> raise_live_epoch(const std::string& id);

  // Shop users and server addresses.
  Result<std::optional<ShopUser>> shop_user(const std::string& owner_email, const std::string& id);
  Result<void> save_shop_user(const ShopUser& user);
  // Active users with a PIN whose trimmed, lower-cased name is name_key.
  Result<std::vector<ShopUser>> active_shop_users_named(const std::string& name_key);
  Result<void> set_server_ip(const std::string& owner_email, const std::string& lan_ip);
  Result<std::optional<std::string>> server_ip(const std::string& owner_email);

  // Cloud backups, each kept whole under its account.
  Result<void> save_backup(const std::string& owner_email, const StoredBackup& meta, const std::string& bytes);
  Result<std::vector<StoredBackup>> backups_of(const std::string& owner_email);
  // The file's bytes and key id; none when the account has no backup of that id.
  Result<std::optional<std::pair<std::string, std::optional<std::string>>>> backup_data(const std::string& owner_email,
                                                                                        const std::string& id);

  // Shop data kept for sync: each row of a pushed change set under its shop,
  // table and key, with the row's own stamp and the shop's change sequence
  // number at the time it was stored. A row replaces the stored one only when
  // its stamp is later (or neither has one); replacing gives it a new number.
  // Pulls read by number, so a row stored late is never passed over.
  // Answers the number of rows stored or replaced. One transaction. `peer`
  // names the sending PC when it said so: its rows are not sent back to it.
  Result<int64_t> store_sync_changes(const std::string& org_id, const InJson& changes,
                                     const std::optional<std::string>& peer = std::nullopt);
  // The rows after `after`: up to `limit` rows of the paged tables (fewer
  // when their text passes kMaxPageBytes), every
  // unpaged row, and the rows they refer to (a payment's invoice and
  // party...) that were stored after `after`. For a named PC, its own rows
  // stay out, and a row sent ahead of the cursor in the page before (the
  // page that answered `after`) is not sent again.
  //
  // What was sent ahead is kept per named PC within bounds (forgetting it
  // only means a row may be sent twice, which a PC takes as once): a PC's
  // record goes when it has not pulled for kForgetPullerAfter, when more
  // than kKeptPullers PCs of the shop pulled since, or when it passes
  // kMaxSentAhead rows.
  Result<SyncPage> sync_page(const std::string& org_id, int64_t after, int64_t limit,
                             const std::optional<std::string>& peer = std::nullopt);
  Result<void> delete_sync_rows(const std::string& org_id);
  // One holder per PC name: a PC presents the seal it was given last
  // (`held`, empty for none) and the one it will hold next. Taken (true,
  // `next` becomes the name's seal) when the name has no seal or its seal
  // is one of the two; refused (false) when another installation holds the
  // name (a copied data folder). Seals of names quiet for
  // kForgetPullerAfter are forgotten.
  Result<bool> claim_peer_name(const std::string& org_id, const std::string& peer, const std::string& held,
                               const std::string& next);
  // Rows sync_page answered to named PCs since the store opened.
  int64_t sync_rows_served() const { return rows_served_.load(); }

  // The shop's PCs refused for a release too old for its books, by the
  // portal or (as their server PC reports) by a server PC: the latest first,
  // at most kKeptPullers.
  struct PcBehind {
    std::string peer, release, seen_at, address;
    std::string reported_by;  // empty: refused by the portal
  };
  Result<void> note_pc_behind(const std::string& org_id, const std::string& peer, const std::string& release);
  // A server PC's report replaces the one it sent before.
  Result<void> replace_reported_pcs_behind(const std::string& org_id, const std::string& reporter,
                                           const std::vector<PcBehind>& pcs);
  Result<void> forget_pc_behind(const std::string& org_id, const std::string& peer);
  Result<std::vector<PcBehind>> pcs_behind(const std::string& org_id);

  // The shop's LAN key as its server PC registered it.
  Result<void> set_lan_key(const std::string& org_id, const std::string& lan_key);
  Result<std::optional<std::string>> lan_key(const std::string& org_id);

  // E-invoice mails are recorded, never sent.
  Result<void> record_einvoice_mail(const std::string& owner_email, const EinvoiceMail& mail);

 private:
  explicit PortalStore(db::Connection conn) : conn_(std::move(conn)) {}
  std::mutex mu_;
  db::Connection conn_;  // guarded by mu_
  std::atomic<int64_t> rows_served_{0};
  size_t max_page_bytes_ = kMaxPageBytes;
};

}  // namespace ledgora::portal
