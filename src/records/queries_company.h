// Named queries of the company store: the registry, the signed-in account
// and the business profile, and the checks of the schema migration (the
// key/value reads and writes of settings and preferences are in
// queries_settings.h). Each comment gives the
// parameters, the row, and what the caller does when the read fails.
#pragma once

#include <string>
#include <string_view>

#include "base/result.h"
#include "records/queries_settings.h"

namespace ledgora::sql {

// Application database. ?1 company id -> i64 count (0: no registry row yet). Passed on.
inline constexpr const char* query_company_count = "SELECT COUNT(*) FROM companies WHERE id = ?1";

// Application database. ?1 company id -> optional text, the owner account's e-mail. No row: absent.
inline constexpr const char* query_open_company_account_email =
    "SELECT account_email FROM companies WHERE id = ?1";

// The same read for adopting shops. Any failure: absent.
inline constexpr const char* query_upsert_company_account_email = query_open_company_account_email;

// Company database opened for the read. ?1 "owner_account_email" -> text. Any failure: absent.
inline constexpr const char* query_company_setting = query_setting_value;

// ?1 "sync.organization_id" or "sync.live_epoch" -> optional text. No row: absent; failures passed on.
inline constexpr const char* query_stored_sync_setting = query_setting_value;

// Migration. ?1 table name -> i64 count; the table exists when above 0. Passed on.
inline constexpr const char* query_table_exists =
    "SELECT COUNT(*) FROM sqlite_master WHERE type='table' AND name=?1";

// Application database. No parameters -> (email, token) of row 1, NULLs kept. No row: signed out.
inline constexpr const char* query_signed_in_account = "SELECT email, token FROM account_session WHERE id = 1";

// Application database. ?1 e-mail, ?2 bearer token; writes or replaces row 1. Passed on.
inline constexpr const char* query_save_account =
    "INSERT INTO account_session (id, email, token) VALUES (1, ?1, ?2) ON CONFLICT(id) DO UPDATE SET email = "
    "excluded.email, token = excluded.token";

// Application database. Removes row 1 (signing out). Passed on.
inline constexpr const char* query_delete_account = "DELETE FROM account_session WHERE id = 1";

// ?1 name, ?2 GSTIN, ?3 state code, ?4 business type, ?5 now; the new shop's profile row 1 with prefix
// "INV". Passed on.
inline constexpr const char* query_insert_first_profile =
    "INSERT OR REPLACE INTO business_profile (id, name, gstin, state_code, invoice_prefix, business_type, "
    "created_at, updated_at) VALUES (1, ?1, ?2, ?3, 'INV', ?4, ?5, ?5)";

// ?1..?14 the profile's fields in column order, ?15 now; writes row 1 whole. Passed on.
inline constexpr const char* query_save_business_profile =
    "INSERT INTO business_profile (id, name, legal_name, gstin, pan, state_code, address, city, pincode, phone, "
    "email, logo_path, invoice_prefix, financial_year_start, business_type, created_at, updated_at) VALUES (1, "
    "?1, ?2, ?3, ?4, ?5, ?6, ?7, ?8, ?9, ?10, ?11, ?12, ?13, ?14, ?15, ?15) ON CONFLICT(id) DO UPDATE SET name = "
    "excluded.name, legal_name = excluded.legal_name, gstin = excluded.gstin, pan = excluded.pan, state_code = "
    "excluded.state_code, address = excluded.address, city = excluded.city, pincode = excluded.pincode, phone = "
    "excluded.phone, email = excluded.email, logo_path = excluded.logo_path, invoice_prefix = "
    "excluded.invoice_prefix, financial_year_start = excluded.financial_year_start, business_type = "
    "excluded.business_type, updated_at = excluded.updated_at";

// No parameters -> the profile fields sent with a registration (NULLs kept). No row: passed on.
inline constexpr const char* query_registration_profile =
    "SELECT name, legal_name, gstin, phone, email, address, state_code, COALESCE(business_type, '') FROM "
    "business_profile WHERE id = 1";

// ?1 name, ?2 legal name, ?3 GSTIN, ?4 phone, ?5 e-mail, ?6 address, ?7 state code, ?8 business type, ?9
// now; fills the blanks of row 1 from the portal's shop (a known type replaces the stored one). Its
// stamp is older than any real edit and a stored one is kept: the shop's own profile, when it arrives,
// wins over one made from the portal's record, here and on every other PC. Passed on.
inline constexpr const char* query_fill_adopted_profile =
    "INSERT INTO business_profile (id, name, legal_name, gstin, phone, email, address, state_code, invoice_prefix, "
    "business_type, created_at, updated_at) VALUES (1, ?1, ?2, ?3, ?4, ?5, ?6, ?7, 'INV', ?8, ?9, "
    "'1970-01-01T00:00:00.000Z') "
    "ON CONFLICT(id) DO UPDATE SET "
    "name = CASE WHEN business_profile.name IS NULL OR TRIM(business_profile.name, ' ') = '' THEN excluded.name "
    "ELSE business_profile.name END, "
    "legal_name = COALESCE(business_profile.legal_name, excluded.legal_name), "
    "gstin = COALESCE(business_profile.gstin, excluded.gstin), "
    "phone = COALESCE(business_profile.phone, excluded.phone), "
    "email = COALESCE(business_profile.email, excluded.email), "
    "address = COALESCE(business_profile.address, excluded.address), "
    "state_code = COALESCE(business_profile.state_code, excluded.state_code), "
    "business_type = CASE WHEN business_profile.business_type IS NULL OR TRIM(business_profile.business_type, ' ') "
    "= '' OR (excluded.business_type <> '' AND excluded.business_type <> business_profile.business_type) THEN "
    "excluded.business_type ELSE business_profile.business_type END";

// Application database. No parameters -> registry rows read with company_from_row, most recently opened
// first. Passed on.
inline constexpr const char* query_list_registry =
    "SELECT id, name, gstin, state_code, created_at, last_opened, account_email FROM companies ORDER BY "
    "(last_opened IS NULL), last_opened DESC, created_at DESC";

// Application database. ?1 id, ?2 name, ?3 GSTIN, ?4 state code, ?5 created, ?6 account e-mail; a file
// found in the companies folder, never opened. An existing row stays.
inline constexpr const char* query_insert_found_company =
    "INSERT OR IGNORE INTO companies (id, name, gstin, state_code, created_at, last_opened, account_email) "
    "VALUES (?1, ?2, ?3, ?4, ?5, NULL, ?6)";

// Application database. ?1 id, ?2 name, ?3 GSTIN, ?4 state code, ?5 created (also last opened), ?6
// account e-mail. Passed on.
inline constexpr const char* query_insert_new_company =
    "INSERT INTO companies (id, name, gstin, state_code, created_at, last_opened, account_email) VALUES (?1, "
    "?2, ?3, ?4, ?5, ?5, ?6)";

// Application database. ?1 id, ?2 name, ?3 GSTIN, ?4 state code, ?5 created, ?6 account e-mail; blanks
// keep the stored GSTIN and state. Passed on.
inline constexpr const char* query_upsert_adopted_company =
    "INSERT INTO companies (id, name, gstin, state_code, created_at, last_opened, account_email) VALUES (?1, "
    "?2, ?3, ?4, ?5, NULL, ?6) ON CONFLICT(id) DO UPDATE SET name=excluded.name, gstin=COALESCE(excluded.gstin, "
    "companies.gstin), state_code=COALESCE(excluded.state_code, companies.state_code), "
    "account_email=excluded.account_email";

// Application database. ?1 id; removes the registry row. Failures ignored by the undo paths, passed on
// otherwise.
inline constexpr const char* query_delete_company = "DELETE FROM companies WHERE id = ?1";

// Application database. ?1 now, ?2 id; the company was opened. Passed on.
inline constexpr const char* query_touch_company = "UPDATE companies SET last_opened = ?1 WHERE id = ?2";

// Application database. ?1 normalised e-mail, ?2 id. Passed on.
inline constexpr const char* query_set_company_account_email =
    "UPDATE companies SET account_email = ?1 WHERE id = ?2";

// Application database. ?1 id; the shop has no owner account any more. Passed on.
inline constexpr const char* query_clear_company_account_email =
    "UPDATE companies SET account_email = NULL WHERE id = ?1";

// No parameters -> the fields of BusinessProfile in order (business type NULL as ''). No row: the
// profile of a shop without one.
inline constexpr const char* query_business_profile_row =
    "SELECT name, legal_name, gstin, pan, state_code, address, city, pincode, phone, email, logo_path, "
    "invoice_prefix, financial_year_start, COALESCE(business_type, '') FROM business_profile WHERE id = 1";

// No parameters -> text, the shop's name. Any failure: the callers' empty or passed-on name.
inline constexpr const char* query_profile_name = "SELECT name FROM business_profile WHERE id = 1";

// No parameters -> text, the stored type (NULL as ''). Any failure: the empty text.
inline constexpr const char* query_stored_business_type =
    "SELECT COALESCE(business_type, '') FROM business_profile WHERE id = 1";

// ?1 business type, ?2 now; row 1 only. Passed on.
inline constexpr const char* query_update_business_type =
    "UPDATE business_profile SET business_type = ?1, updated_at = ?2 WHERE id = 1";

// Clearing a shop: removes its backup history but the cloud and Google Drive entries. Passed on.
inline constexpr const char* query_delete_local_backup_history =
    "DELETE FROM backup_history WHERE destination = 'local' OR destination NOT IN ('cloud', 'gdrive')";

// Clearing a shop: removes every setting but the sync identity, cursor and epoch, this PC's own number
// series ("device.") and the Google Drive account. Passed on.
inline constexpr const char* query_delete_settings_but_sync_identity =
    "DELETE FROM settings WHERE key NOT IN ( 'sync.organization_id', 'sync.cursor', 'sync.last_at', "
    "'sync.live_epoch', 'backup_gdrive_enabled', 'backup_gdrive_email' ) AND substr(key, 1, 7) <> 'device.'";

// Every statement above, for the test that prepares them all.
inline constexpr const char* const company_queries[] = {
    query_company_count, query_open_company_account_email, query_upsert_company_account_email,
    query_company_setting, query_stored_sync_setting, query_table_exists, query_signed_in_account, query_save_account,
    query_delete_account, query_insert_first_profile, query_save_business_profile,
    query_registration_profile, query_fill_adopted_profile, query_list_registry, query_insert_found_company,
    query_insert_new_company, query_upsert_adopted_company, query_delete_company, query_touch_company,
    query_set_company_account_email, query_clear_company_account_email, query_business_profile_row,
    query_profile_name, query_stored_business_type, query_update_business_type,
    query_delete_local_backup_history, query_delete_settings_but_sync_identity
};

// The tables emptied when a shop's data is cleared (wipe_synced_data, each
// through delete_all_rows_sql): children before the tables they reference,
// so that foreign keys hold at every step: the wings (which reference items,
// parties and each other) first, then the core documents, then parties and
// items.
inline constexpr const char* const wiped_wing_tables[] = {
    "item_addons",       "item_recipe_lines",           "item_variants",          "item_batches",
    "schemes",           "stock_transfer_lines",        "stock_transfers",        "van_dispatch_lines",
    "van_dispatches",    "bom_lines",                   "bom_costing",            "bom_operations",
    "schedule_entries",  "production_order_operations", "production_order_lines", "production_orders",
    "job_work_lines",    "job_work_orders",             "work_center_capacities", "work_centers",
    "dining_order_lines", "dining_orders"};

inline constexpr const char* const wiped_core_tables[] = {
    "payment_allocations", "invoice_lines", "invoices", "payments", "stock_movements",
    "parties",             "items",         "item_categories", "audit_log", "doc_counters",
    "revoked_allocations"};

// "DELETE FROM {table}" for a table of the two lists above (passed on); any
// other text than a plain name is refused.
Result<std::string> delete_all_rows_sql(std::string_view table);

}  // namespace ledgora::sql

namespace ledgora {

// "SELECT COUNT(*) FROM {table} WHERE id = ?1" of the seeded-row re-keying
// step (?1 the old id first, then the new one; passed on). Only the
// program's own table names belong here; any other text is refused.
Result<std::string> schema_row_exists_sql(std::string_view table);

}  // namespace ledgora
