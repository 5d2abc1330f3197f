// Named queries of settings, local users, printer profiles and invoice
// templates. Each comment gives the parameters, the row, and what the caller
// does when the read fails.
#pragma once

namespace ledgora::sql {

#define LEDGORA_PRINTER_PROFILE_SELECT \
  "SELECT id, name, printer_name, paper_size, copies, is_thermal, is_default, COALESCE(is_kot, 0) " \
  "FROM printer_profiles"

#define LEDGORA_INVOICE_TEMPLATE_SELECT \
  "SELECT id, name, format, config_json, is_default FROM invoice_templates"

#define LEDGORA_LOCAL_USER_SELECT \
  "SELECT id, name, role, is_active, created_at FROM users_local"

// Rows read with read_record<PrinterProfile>; a filter follows.
inline constexpr const char* printer_profile_select = LEDGORA_PRINTER_PROFILE_SELECT;

// Rows read with read_record<InvoiceTemplate>; a filter follows.
inline constexpr const char* invoice_template_select = LEDGORA_INVOICE_TEMPLATE_SELECT;

// Rows read with read_record<LocalUser>(row, {"pin"}); a filter follows.
inline constexpr const char* local_user_select = LEDGORA_LOCAL_USER_SELECT;

// ?1 settings key -> text. No row: absent (get_setting answers null); a NULL value fails.
inline constexpr const char* query_setting_value = "SELECT value FROM settings WHERE key = ?1";

// Application database. ?1 preference key -> text (app_pref_get). No row: absent.
inline constexpr const char* query_app_pref = "SELECT value FROM app_prefs WHERE key = ?1";

// Application database. ?1 preference key ("shop_server_ip", "shop_user_id", ...) -> text. No row:
// absent.
inline constexpr const char* query_server_ip_app_pref = query_app_pref;

// ?1 user id -> LocalUser. Passed on.
inline constexpr const char* query_local_user_row = LEDGORA_LOCAL_USER_SELECT " WHERE id = ?1";

// ?1 user id -> optional text, the stored PIN hash. Any failure: absent.
inline constexpr const char* query_local_user_pin_hash = "SELECT pin_hash FROM users_local WHERE id = ?1";

// ?1 user id -> optional text. No row: absent; an absent hash never matches.
inline constexpr const char* query_active_user_pin_hash =
    "SELECT pin_hash FROM users_local WHERE id = ?1 AND is_active = 1";

// ?1 profile id -> PrinterProfile. Passed on.
inline constexpr const char* query_printer_profile_row = LEDGORA_PRINTER_PROFILE_SELECT " WHERE id = ?1";

// ?1 template id -> InvoiceTemplate. Passed on.
inline constexpr const char* query_invoice_template_row = LEDGORA_INVOICE_TEMPLATE_SELECT " WHERE id = ?1";

// ?1 key, ?2 value. Inserts or replaces the value.
inline constexpr const char* query_upsert_setting =
    "INSERT INTO settings (key, value) VALUES (?1, ?2) ON CONFLICT(key) DO UPDATE SET value = excluded.value";

// Rows read with read_record<ItemUnit>, by name.
inline constexpr const char* query_list_units = "SELECT id, name, short FROM item_units ORDER BY name";

// Rows read with read_record<ItemCategory>, by name.
inline constexpr const char* query_list_categories = "SELECT id, name FROM item_categories ORDER BY name";

// ?1 category id, ?2 name. The count of changed rows is not looked at.
inline constexpr const char* query_rename_category = "UPDATE item_categories SET name = ?2 WHERE id = ?1";

// ?1 new id, ?2 name; the stamps and sync_id stay NULL.
inline constexpr const char* query_insert_category = "INSERT INTO item_categories (id, name) VALUES (?1, ?2)";

// Rows read with read_record<LocalUser>(row, {"pin"}), by name.
inline constexpr const char* query_list_local_users = LEDGORA_LOCAL_USER_SELECT " ORDER BY name";

// ?1 id, ?2 name, ?3 role, ?4 PIN digest, ?5 active, ?6 time.
inline constexpr const char* query_update_local_user_with_pin =
    "UPDATE users_local SET name=?2, role=?3, pin_hash=?4, is_active=?5, updated_at=?6, sync_id=NULL WHERE id=?1";

// ?1 id, ?2 name, ?3 role, ?4 active, ?5 time; the PIN digest stays.
inline constexpr const char* query_update_local_user =
    "UPDATE users_local SET name=?2, role=?3, is_active=?4, updated_at=?5, sync_id=NULL WHERE id=?1";

// ?1 new id, ?2 name, ?3 role, ?4 PIN digest, ?5 active, ?6 time (created and updated).
inline constexpr const char* query_insert_local_user =
    "INSERT INTO users_local (id, name, role, pin_hash, is_active, created_at, updated_at, sync_id) "
    "VALUES (?1,?2,?3,?4,?5,?6,?6,NULL)";

// Rows read with read_record<PrinterProfile>, by name.
inline constexpr const char* query_list_printer_profiles = LEDGORA_PRINTER_PROFILE_SELECT " ORDER BY name";

// No parameters: no profile stays the default / the kitchen printer.
inline constexpr const char* query_clear_default_printer_profile = "UPDATE printer_profiles SET is_default = 0";
inline constexpr const char* query_clear_kot_printer_profile = "UPDATE printer_profiles SET is_kot = 0";

// ?1 new id, ?2 name, ?3 printer, ?4 paper size, ?5 copies, ?6 thermal, ?7 default, ?8 kitchen, ?9 time.
inline constexpr const char* query_insert_printer_profile =
    "INSERT INTO printer_profiles (id, name, printer_name, paper_size, copies, is_thermal, is_default, is_kot, "
    "created_at) VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7, ?8, ?9)";

// ?1 id, then the fields as in the insert; the stamps and sync_id stay.
inline constexpr const char* query_update_printer_profile =
    "UPDATE printer_profiles SET name = ?2, printer_name = ?3, paper_size = ?4, copies = ?5, is_thermal = ?6, "
    "is_default = ?7, is_kot = ?8 WHERE id = ?1";

// ?1 id. An unknown id deletes nothing and is not an error.
inline constexpr const char* query_delete_printer_profile = "DELETE FROM printer_profiles WHERE id = ?1";

// Rows read with read_record<InvoiceTemplate>, by name.
inline constexpr const char* query_list_invoice_templates = LEDGORA_INVOICE_TEMPLATE_SELECT " ORDER BY name";

// No parameters: no template stays the default.
inline constexpr const char* query_clear_default_invoice_template = "UPDATE invoice_templates SET is_default = 0";

// ?1 new id, ?2 name, ?3 format, ?4 config JSON, ?5 default, ?6 time.
inline constexpr const char* query_insert_invoice_template =
    "INSERT INTO invoice_templates (id, name, format, config_json, is_default, created_at) "
    "VALUES (?1, ?2, ?3, ?4, ?5, ?6)";

// ?1 id, ?2 name, ?3 format, ?4 config JSON, ?5 default; the stamps and sync_id stay.
inline constexpr const char* query_update_invoice_template =
    "UPDATE invoice_templates SET name = ?2, format = ?3, config_json = ?4, is_default = ?5 WHERE id = ?1";

// Application database. ?1 key, ?2 value. Inserts or replaces the preference.
inline constexpr const char* query_upsert_app_pref =
    "INSERT INTO app_prefs (key, value) VALUES (?1, ?2) ON CONFLICT(key) DO UPDATE SET value = excluded.value";

// Application database. ?1 preference key; removes it. Passed on.
inline constexpr const char* query_delete_app_pref = "DELETE FROM app_prefs WHERE key = ?1";

// Application database: the LAN sync keys. A server PC keeps one per shop
// under "lan_sync_key." followed by the shop's id; a client PC its copies
// under "shop_lan_key." followed by the shop's id ("lan_sync_key" and
// "shop_lan_key" alone: the one key per PC of earlier versions).
// -> (shop id, key), every shop key of a server PC.
inline constexpr const char* query_server_lan_keys =
    "SELECT substr(key, 14), value FROM app_prefs WHERE substr(key, 1, 13) = 'lan_sync_key.' AND value IS NOT NULL";

// -> text, the ids of this PC's registry, two at most (enough to tell
// whether it holds one shop).
inline constexpr const char* query_registry_first_ids = "SELECT id FROM companies ORDER BY id LIMIT 2";

// Removes every LAN key copy of a client PC.
inline constexpr const char* query_delete_client_lan_keys =
    "DELETE FROM app_prefs WHERE key = 'shop_lan_key' OR substr(key, 1, 13) = 'shop_lan_key.'";

// Every statement above, for the test that prepares them all.
inline constexpr const char* const settings_queries[] = {
    printer_profile_select, invoice_template_select, local_user_select, query_setting_value,
    query_app_pref, query_server_ip_app_pref, query_local_user_row, query_local_user_pin_hash, query_active_user_pin_hash,
    query_printer_profile_row, query_invoice_template_row, query_upsert_setting, query_list_units,
    query_list_categories, query_rename_category, query_insert_category, query_list_local_users,
    query_update_local_user_with_pin, query_update_local_user, query_insert_local_user,
    query_list_printer_profiles, query_clear_default_printer_profile, query_clear_kot_printer_profile,
    query_insert_printer_profile, query_update_printer_profile, query_delete_printer_profile,
    query_list_invoice_templates, query_clear_default_invoice_template, query_insert_invoice_template,
    query_update_invoice_template, query_upsert_app_pref, query_delete_app_pref, query_server_lan_keys,
    query_registry_first_ids, query_delete_client_lan_keys
};

}  // namespace ledgora::sql

#undef LEDGORA_PRINTER_PROFILE_SELECT
#undef LEDGORA_INVOICE_TEMPLATE_SELECT
#undef LEDGORA_LOCAL_USER_SELECT
