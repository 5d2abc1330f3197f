// The statements of the portal stand-in's own store (portal_store.cpp): its
// tables and one named statement per read or write. Each comment gives the
// parameters and the row; every failure is passed on. Listed at the end for
// the test that prepares them all (tests/portal/portal_queries_test.cpp).
#pragma once

namespace ledgora::portal::sql {

// The store's tables and indexes, safe to run on every start.
inline constexpr const char* store_schema =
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
    "accounts(email), lan_ip TEXT NOT NULL, updated_at TEXT NOT NULL);"
    "CREATE TABLE IF NOT EXISTS einvoice_mails (id INTEGER PRIMARY KEY, owner_email TEXT NOT NULL "
    "REFERENCES accounts(email), to_email TEXT NOT NULL, from_email TEXT NOT NULL, from_name TEXT NOT NULL, "
    "subject TEXT NOT NULL, text_body TEXT NOT NULL, html_body TEXT NOT NULL, received_at TEXT NOT NULL);"
    "CREATE TABLE IF NOT EXISTS backups (id TEXT PRIMARY KEY, owner_email TEXT NOT NULL REFERENCES "
    "accounts(email), company_id TEXT NOT NULL, filename TEXT NOT NULL, size_bytes INTEGER NOT NULL, "
    "key_id TEXT, data BLOB NOT NULL, created_at TEXT NOT NULL);"
    "CREATE INDEX IF NOT EXISTS backups_by_owner ON backups (owner_email, created_at);"
    "CREATE TABLE IF NOT EXISTS sync_rows (org_id TEXT NOT NULL, tbl TEXT NOT NULL, row_key TEXT NOT NULL, "
    "stamp TEXT NOT NULL, seq INTEGER NOT NULL, paged INTEGER NOT NULL, row_json TEXT NOT NULL, peer TEXT, "
    "PRIMARY KEY (org_id, tbl, row_key));"
    "CREATE INDEX IF NOT EXISTS sync_rows_by_seq ON sync_rows (org_id, seq);"
    "CREATE INDEX IF NOT EXISTS sync_rows_paged_by_seq ON sync_rows (org_id, paged, seq);"
    "CREATE TABLE IF NOT EXISTS sync_seq (org_id TEXT PRIMARY KEY, last_seq INTEGER NOT NULL);"
    "CREATE TABLE IF NOT EXISTS lan_keys (org_id TEXT PRIMARY KEY, lan_key TEXT NOT NULL, updated_at TEXT NOT NULL);"
    "CREATE TABLE IF NOT EXISTS sync_sent_ahead (org_id TEXT NOT NULL, peer TEXT NOT NULL, tbl TEXT NOT NULL, "
    "row_key TEXT NOT NULL, seq INTEGER NOT NULL, sent_cursor INTEGER NOT NULL, "
    "PRIMARY KEY (org_id, peer, tbl, row_key));"
    "CREATE TABLE IF NOT EXISTS sync_pullers (org_id TEXT NOT NULL, peer TEXT NOT NULL, "
    "pulled_at INTEGER NOT NULL, PRIMARY KEY (org_id, peer));"
    "CREATE TABLE IF NOT EXISTS sync_seals (org_id TEXT NOT NULL, peer TEXT NOT NULL, seal TEXT NOT NULL, "
    "sealed_at INTEGER NOT NULL, PRIMARY KEY (org_id, peer));"
    "CREATE TABLE IF NOT EXISTS sync_behind (org_id TEXT NOT NULL, peer TEXT NOT NULL, release TEXT NOT NULL, "
    "seen_at TEXT NOT NULL, address TEXT NOT NULL DEFAULT '', reported_by TEXT NOT NULL DEFAULT '', "
    "PRIMARY KEY (org_id, peer));";

// A store made before rows named the PC that sent them.
inline constexpr const char* sync_rows_peer_column =
    "SELECT COUNT(*) FROM pragma_table_info('sync_rows') WHERE name = 'peer'";
inline constexpr const char* add_sync_rows_peer = "ALTER TABLE sync_rows ADD COLUMN peer TEXT";

#define LEDGORA_PORTAL_ORG_SELECT                                                          \
  "SELECT id, owner_email, name, legal_name, gstin, phone, email, address, state_code, " \
  "business_type, created_at, schema_name, schema_ready, live_sync_epoch FROM organizations"

#define LEDGORA_PORTAL_USER_SELECT "SELECT owner_email, id, name, role, is_active, pin_hash FROM shop_users"

// ?1 e-mail -> text, the account's password hash. No row: no account.
inline constexpr const char* account_password_hash = "SELECT password_hash FROM accounts WHERE email = ?1";

// ?1 e-mail, ?2 password hash, ?3 now; an existing account stays (0 rows changed).
inline constexpr const char* insert_account =
    "INSERT INTO accounts (email, password_hash, created_at) VALUES (?1, ?2, ?3) ON CONFLICT(email) DO NOTHING";

// ?1 token digest, ?2 e-mail, ?3 now.
inline constexpr const char* insert_token =
    "INSERT INTO tokens (token_digest, email, created_at) VALUES (?1, ?2, ?3)";

// ?1 token digest -> text, the account's e-mail. No row: an unknown token.
inline constexpr const char* token_account = "SELECT email FROM tokens WHERE token_digest = ?1";

// ?1 owner e-mail -> organization rows, oldest first.
inline constexpr const char* organizations_of_owner =
    LEDGORA_PORTAL_ORG_SELECT " WHERE owner_email = ?1 ORDER BY created_at, id";

// ?1 id -> one organization row. No row: unknown.
inline constexpr const char* organization_by_id = LEDGORA_PORTAL_ORG_SELECT " WHERE id = ?1";

// ?1 id .. ?14 live sync epoch in the column order; an existing row takes the
// new details only when it has the same owner.
inline constexpr const char* save_organization =
    "INSERT INTO organizations (id, owner_email, name, legal_name, gstin, phone, email, address, "
    "state_code, business_type, created_at, schema_name, schema_ready, live_sync_epoch) VALUES "
    "(?1, ?2, ?3, ?4, ?5, ?6, ?7, ?8, ?9, ?10, ?11, ?12, ?13, ?14) ON CONFLICT(id) DO UPDATE SET "
    "name = excluded.name, legal_name = excluded.legal_name, gstin = excluded.gstin, "
    "phone = excluded.phone, email = excluded.email, address = excluded.address, "
    "state_code = excluded.state_code, business_type = excluded.business_type "
    "WHERE organizations.owner_email = excluded.owner_email";

// ?1 id, ?2 owner e-mail; 1 row changed when the owner's organization went.
inline constexpr const char* delete_organization = "DELETE FROM organizations WHERE id = ?1 AND owner_email = ?2";

// ?1 id.
inline constexpr const char* mark_schema_ready = "UPDATE organizations SET schema_ready = 1 WHERE id = ?1";

// ?1 id; the live sync epoch goes up by one.
inline constexpr const char* raise_live_epoch =
    "UPDATE organizations SET live_sync_epoch = live_sync_epoch + 1 WHERE id = ?1";

// ?1 id -> i64, the live sync epoch.
inline constexpr const char* live_epoch = "SELECT live_sync_epoch FROM organizations WHERE id = ?1";

// ?1 owner e-mail, ?2 id -> one shop-user row. No row: unknown.
inline constexpr const char* shop_user_by_id = LEDGORA_PORTAL_USER_SELECT " WHERE owner_email = ?1 AND id = ?2";

// ?1 owner e-mail, ?2 id, ?3 name, ?4 name key, ?5 role, ?6 active, ?7 PIN hash, ?8 now.
inline constexpr const char* save_shop_user =
    "INSERT INTO shop_users (owner_email, id, name, name_key, role, is_active, pin_hash, "
    "updated_at) VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7, ?8) ON CONFLICT(owner_email, id) DO UPDATE "
    "SET name = excluded.name, name_key = excluded.name_key, role = excluded.role, "
    "is_active = excluded.is_active, pin_hash = excluded.pin_hash, updated_at = excluded.updated_at";

// ?1 name key -> the active shop users with a PIN of that name, by owner and id.
inline constexpr const char* active_shop_users_named =
    LEDGORA_PORTAL_USER_SELECT
    " WHERE name_key = ?1 AND is_active = 1 AND pin_hash IS NOT NULL ORDER BY owner_email, id";

// ?1 owner e-mail, ?2 LAN address, ?3 now.
inline constexpr const char* save_server_ip =
    "INSERT INTO server_ips (owner_email, lan_ip, updated_at) VALUES (?1, ?2, ?3) "
    "ON CONFLICT(owner_email) DO UPDATE SET lan_ip = excluded.lan_ip, updated_at = excluded.updated_at";

// ?1 owner e-mail -> text, the server PC's LAN address. No row: none registered.
inline constexpr const char* server_ip = "SELECT lan_ip FROM server_ips WHERE owner_email = ?1";

// ?1 owner e-mail, ?2 to, ?3 from, ?4 from name, ?5 subject, ?6 text body, ?7 HTML body, ?8 now.
inline constexpr const char* insert_einvoice_mail =
    "INSERT INTO einvoice_mails (owner_email, to_email, from_email, from_name, subject, text_body, html_body, "
    "received_at) VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7, ?8)";

// ?1 id, ?2 owner e-mail, ?3 company id, ?4 file name, ?5 size, ?6 key id, ?7 the file's bytes, ?8 now.
inline constexpr const char* insert_backup =
    "INSERT INTO backups (id, owner_email, company_id, filename, size_bytes, key_id, data, created_at) "
    "VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7, ?8)";

// ?1 owner e-mail -> id, company id, file name, size, created_at, key id; newest first.
inline constexpr const char* backups_of_owner =
    "SELECT id, company_id, filename, size_bytes, created_at, key_id FROM backups WHERE owner_email = ?1 "
    "ORDER BY created_at DESC, rowid DESC";

// ?1 id, ?2 owner e-mail -> id, the file's bytes, key id. No row: not this account's.
inline constexpr const char* backup_of_owner =
    "SELECT id, data, key_id FROM backups WHERE id = ?1 AND owner_email = ?2";

// ?1 org, ?2 table key, ?3 row key -> stamp, row JSON. No row: not stored yet.
inline constexpr const char* sync_row_by_key =
    "SELECT stamp, row_json FROM sync_rows WHERE org_id = ?1 AND tbl = ?2 AND row_key = ?3";

// ?1 org -> i64, the shop's next change sequence number (1 for the first).
inline constexpr const char* next_sync_seq =
    "INSERT INTO sync_seq (org_id, last_seq) VALUES (?1, 1) ON CONFLICT(org_id) DO UPDATE "
    "SET last_seq = last_seq + 1 RETURNING last_seq";

// ?1 org -> i64, the last sequence number given. No row: nothing stored yet.
inline constexpr const char* last_sync_seq = "SELECT last_seq FROM sync_seq WHERE org_id = ?1";

// ?1 org, ?2 table key, ?3 row key, ?4 stamp, ?5 seq, ?6 paged, ?7 row JSON, ?8 the sending PC (or NULL).
inline constexpr const char* upsert_sync_row =
    "INSERT INTO sync_rows (org_id, tbl, row_key, stamp, seq, paged, row_json, peer) "
    "VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7, ?8) "
    "ON CONFLICT(org_id, tbl, row_key) DO UPDATE SET stamp = excluded.stamp, seq = excluded.seq, "
    "row_json = excluded.row_json, peer = excluded.peer";

// ?1 org, ?2 table key, ?3 row key, ?4 seq: the stored row goes out again with the pulls after it.
inline constexpr const char* requeue_sync_row =
    "UPDATE sync_rows SET seq = ?4 WHERE org_id = ?1 AND tbl = ?2 AND row_key = ?3";

// Rows a pulling PC (?4, NULL: unnamed) sent itself are not sent back to it.
#define LEDGORA_PORTAL_NOT_OWN "(?4 IS NULL OR peer IS NULL OR peer <> ?4)"

// ?1 org, ?2 after seq, ?3 page size, ?4 the pulling PC, ?5 the page's bytes -> i64, the seq of the page's
// last paged row: the ?3-th, or the last before the rows' bytes pass ?5 (the first row always goes). No
// row: the page is not cut. Reads at most ?3 rows.
inline constexpr const char* sync_page_cut =
    "SELECT CASE WHEN n > 1 AND bytes > ?5 THEN before ELSE seq END FROM (SELECT seq, "
    "LAG(seq) OVER w AS before, ROW_NUMBER() OVER w AS n, SUM(length(CAST(row_json AS BLOB))) OVER w AS bytes "
    "FROM (SELECT seq, row_json FROM sync_rows WHERE org_id = ?1 AND paged = 1 AND seq > ?2 AND "
    LEDGORA_PORTAL_NOT_OWN " ORDER BY seq LIMIT ?3) WINDOW w AS (ORDER BY seq)) "
    "WHERE n = ?3 OR (n > 1 AND bytes > ?5) ORDER BY n LIMIT 1";

// Not sent ahead to the pulling PC (?4) with the page before this one (the page that answered ?2).
#define LEDGORA_PORTAL_NOT_SENT_AHEAD                                                                        \
  " AND NOT EXISTS (SELECT 1 FROM sync_sent_ahead a WHERE a.org_id = ?1 AND a.peer = ?4 AND a.tbl = r.tbl " \
  "AND a.row_key = r.row_key AND a.seq = r.seq AND a.sent_cursor = ?2)"

// A page reads its two parts apart, each a bounded range of sync_rows_paged_by_seq (one statement with
// "seq <= cut OR paged = 0" keeps SQLite on the range to the end of the shop).
// ?1 org, ?2 after seq, ?3 cut seq, ?4 the pulling PC -> table key, row key, seq, row JSON: the paged rows
// up to the cut, by seq, but for the PC's own and those already sent ahead to it.
inline constexpr const char* sync_page_paged_rows =
    "SELECT tbl, row_key, seq, row_json FROM sync_rows r WHERE org_id = ?1 AND paged = 1 AND seq > ?2 "
    "AND seq <= ?3 AND " LEDGORA_PORTAL_NOT_OWN LEDGORA_PORTAL_NOT_SENT_AHEAD " ORDER BY seq";
// ?1 org, ?2 after seq, ?4 the pulling PC (?3 unused) -> the same columns: every unpaged row after ?2, by
// seq, on the same terms.
inline constexpr const char* sync_page_unpaged_rows =
    "SELECT tbl, row_key, seq, row_json FROM sync_rows r WHERE org_id = ?1 AND paged = 0 AND seq > ?2 "
    "AND " LEDGORA_PORTAL_NOT_OWN LEDGORA_PORTAL_NOT_SENT_AHEAD " ORDER BY seq";

// ?1 org, ?2 table key, ?3 row key, ?4 the pulling PC, ?5 after seq -> seq, row JSON: a row a page refers to,
// when the PC does not hold it yet (stored after the cursor, not its own, not sent ahead already).
inline constexpr const char* sync_referred_row =
    "SELECT seq, row_json FROM sync_rows r WHERE org_id = ?1 AND tbl = ?2 AND row_key = ?3 AND seq > ?5 AND "
    LEDGORA_PORTAL_NOT_OWN
    " AND NOT EXISTS (SELECT 1 FROM sync_sent_ahead a WHERE a.org_id = ?1 AND a.peer = ?4 AND a.tbl = r.tbl "
    "AND a.row_key = r.row_key AND a.seq = r.seq AND a.sent_cursor = ?5)";

// ?1 org, ?2 a page's cursor, ?4 the pulling PC -> i64, the rows stored after the cursor that are not the
// PC's own and were not sent ahead with that page.
inline constexpr const char* sync_rows_after =
    "SELECT COUNT(*) FROM sync_rows r WHERE org_id = ?1 AND seq > ?2 AND " LEDGORA_PORTAL_NOT_OWN
    " AND NOT EXISTS (SELECT 1 FROM sync_sent_ahead a WHERE a.org_id = ?1 AND a.peer = ?4 AND a.tbl = r.tbl "
    "AND a.row_key = r.row_key AND a.seq = r.seq AND a.sent_cursor = ?2)";

// ?1 org, ?2 PC, ?3 the cursor it pulls after: what was sent ahead of another cursor no longer holds.
inline constexpr const char* forget_sent_ahead =
    "DELETE FROM sync_sent_ahead WHERE org_id = ?1 AND peer = ?2 AND sent_cursor <> ?3";
// ?1 org, ?2 PC, ?3 table key, ?4 row key, ?5 seq, ?6 the cursor the page answers.
inline constexpr const char* remember_sent_ahead =
    "INSERT INTO sync_sent_ahead (org_id, peer, tbl, row_key, seq, sent_cursor) VALUES (?1, ?2, ?3, ?4, ?5, ?6) "
    "ON CONFLICT(org_id, peer, tbl, row_key) DO UPDATE SET seq = excluded.seq, sent_cursor = excluded.sent_cursor";
// ?1 org, ?2 PC, ?3 after seq, ?4 the page's cursor: entries still ahead of the new cursor move to it, the rest go.
inline constexpr const char* carry_sent_ahead =
    "UPDATE sync_sent_ahead SET sent_cursor = ?4 WHERE org_id = ?1 AND peer = ?2 AND sent_cursor = ?3 AND seq > ?4";
inline constexpr const char* drop_passed_sent_ahead =
    "DELETE FROM sync_sent_ahead WHERE org_id = ?1 AND peer = ?2 AND sent_cursor = ?3 AND seq <= ?4";
// ?1 org.
inline constexpr const char* delete_sent_ahead = "DELETE FROM sync_sent_ahead WHERE org_id = ?1";

// ?1 org, ?2 PC -> i64 1 when the shop has a record of the PC's pulls. No row: none.
inline constexpr const char* puller_known = "SELECT 1 FROM sync_pullers WHERE org_id = ?1 AND peer = ?2";
// ?1 org, ?2 PC, ?3 now (Unix seconds): the PC's last pull.
inline constexpr const char* note_puller =
    "INSERT INTO sync_pullers (org_id, peer, pulled_at) VALUES (?1, ?2, ?3) "
    "ON CONFLICT(org_id, peer) DO UPDATE SET pulled_at = excluded.pulled_at";
// ?1 org, ?2 pulled before (Unix seconds), ?3 how many of the latest PCs stay: the PCs whose records go.
#define LEDGORA_PORTAL_FORGOTTEN_PULLERS                                                               \
  "SELECT peer FROM sync_pullers WHERE org_id = ?1 AND (pulled_at < ?2 OR peer NOT IN (SELECT peer " \
  "FROM sync_pullers WHERE org_id = ?1 ORDER BY pulled_at DESC, peer LIMIT ?3))"
// The same arguments: what was sent ahead to those PCs, and to PCs of no record (from before the record).
inline constexpr const char* forget_sent_ahead_of_stale_pullers =
    "DELETE FROM sync_sent_ahead WHERE org_id = ?1 AND (peer IN (" LEDGORA_PORTAL_FORGOTTEN_PULLERS
    ") OR peer NOT IN (SELECT peer FROM sync_pullers WHERE org_id = ?1))";
inline constexpr const char* forget_stale_pullers =
    "DELETE FROM sync_pullers WHERE org_id = ?1 AND peer IN (" LEDGORA_PORTAL_FORGOTTEN_PULLERS ")";
// ?1 org, ?2 PC -> i64, the rows sent ahead to it.
inline constexpr const char* count_sent_ahead =
    "SELECT COUNT(*) FROM sync_sent_ahead WHERE org_id = ?1 AND peer = ?2";
// ?1 org, ?2 PC.
inline constexpr const char* forget_all_sent_ahead_of =
    "DELETE FROM sync_sent_ahead WHERE org_id = ?1 AND peer = ?2";
// ?1 org.
inline constexpr const char* delete_pullers = "DELETE FROM sync_pullers WHERE org_id = ?1";

// ?1 org, ?2 PC -> text, the seal the PC that holds the name was given last.
inline constexpr const char* seal_of_peer = "SELECT seal FROM sync_seals WHERE org_id = ?1 AND peer = ?2";
// ?1 org, ?2 PC, ?3 seal, ?4 now (Unix seconds).
inline constexpr const char* set_seal_of_peer =
    "INSERT INTO sync_seals (org_id, peer, seal, sealed_at) VALUES (?1, ?2, ?3, ?4) "
    "ON CONFLICT(org_id, peer) DO UPDATE SET seal = excluded.seal, sealed_at = excluded.sealed_at";
// ?1 org, ?2 sealed before (Unix seconds): the seals of PCs gone quiet.
inline constexpr const char* forget_stale_seals = "DELETE FROM sync_seals WHERE org_id = ?1 AND sealed_at < ?2";
// ?1 org.
inline constexpr const char* delete_seals = "DELETE FROM sync_seals WHERE org_id = ?1";

// ?1 org; the shop's cloud rows go (a reset of the live shop).
inline constexpr const char* delete_sync_rows = "DELETE FROM sync_rows WHERE org_id = ?1";

// ?1 org, ?2 LAN key (hex), ?3 now.
inline constexpr const char* save_lan_key =
    "INSERT INTO lan_keys (org_id, lan_key, updated_at) VALUES (?1, ?2, ?3) "
    "ON CONFLICT(org_id) DO UPDATE SET lan_key = excluded.lan_key, updated_at = excluded.updated_at";

// ?1 org -> text, the shop's LAN key. No row: none registered.
inline constexpr const char* lan_key_of = "SELECT lan_key FROM lan_keys WHERE org_id = ?1";

// ?1 org, ?2 PC, ?3 release ('' when none), ?4 when, ?5 its LAN address ('' when none), ?6 the server PC
// that refused it ('': the portal did): a PC refused for its release.
inline constexpr const char* note_pc_behind =
    "INSERT INTO sync_behind (org_id, peer, release, seen_at, address, reported_by) VALUES (?1, ?2, ?3, ?4, ?5, ?6) "
    "ON CONFLICT(org_id, peer) DO UPDATE SET release = excluded.release, seen_at = excluded.seen_at, "
    "address = excluded.address, reported_by = excluded.reported_by";
// ?1 org, ?2 server PC: what it reported before its new report.
inline constexpr const char* forget_pcs_reported_by =
    "DELETE FROM sync_behind WHERE org_id = ?1 AND reported_by = ?2 AND reported_by <> ''";
// ?1 org, ?2 PC: it synced with a release that keeps the shop's books.
inline constexpr const char* forget_pc_behind = "DELETE FROM sync_behind WHERE org_id = ?1 AND peer = ?2";
// ?1 org, ?2 how many -> peer, release, seen_at, address, reported_by: the latest refused first.
inline constexpr const char* pcs_behind_of =
    "SELECT peer, release, seen_at, address, reported_by FROM sync_behind WHERE org_id = ?1 "
    "ORDER BY seen_at DESC, peer LIMIT ?2";

// Every statement above but the schema, for the test that prepares them all.
inline constexpr const char* const portal_queries[] = {
    account_password_hash, insert_account,       insert_token,       token_account,
    organizations_of_owner, organization_by_id,  save_organization,  delete_organization,
    mark_schema_ready,     raise_live_epoch,     live_epoch,         shop_user_by_id,
    save_shop_user,        active_shop_users_named, save_server_ip,  server_ip,
    insert_einvoice_mail,  insert_backup,        backups_of_owner,   backup_of_owner,
    sync_row_by_key,       next_sync_seq,        last_sync_seq,      upsert_sync_row,
    sync_page_cut,         sync_page_paged_rows, sync_page_unpaged_rows, delete_sync_rows, save_lan_key,
    lan_key_of,            requeue_sync_row,     sync_referred_row,  sync_rows_after,
    forget_sent_ahead,     remember_sent_ahead,  carry_sent_ahead,   drop_passed_sent_ahead,
    delete_sent_ahead,     puller_known,         note_puller,          forget_sent_ahead_of_stale_pullers, forget_stale_pullers,
    count_sent_ahead,      forget_all_sent_ahead_of, delete_pullers, seal_of_peer, set_seal_of_peer,
    forget_stale_seals,    delete_seals,
    count_sent_ahead,      forget_all_sent_ahead_of, delete_pullers, note_pc_behind, forget_pc_behind,
    pcs_behind_of, forget_pcs_reported_by,
};

}  // namespace ledgora::portal::sql

#undef LEDGORA_PORTAL_ORG_SELECT
#undef LEDGORA_PORTAL_NOT_OWN
#undef LEDGORA_PORTAL_USER_SELECT
