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

// Application database. ?1 preference key ("shop_server_ip", "shop_user_id", ...) -> text. No row:
// absent.
inline constexpr const char* query_server_ip_app_pref = "SELECT value FROM app_prefs WHERE key = ?1";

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

// Every statement above, for the test that prepares them all.
inline constexpr const char* const settings_queries[] = {
    printer_profile_select, invoice_template_select, local_user_select, query_setting_value,
    query_server_ip_app_pref, query_local_user_row, query_local_user_pin_hash, query_active_user_pin_hash,
    query_printer_profile_row, query_invoice_template_row
};

}  // namespace ledgora::sql

#undef LEDGORA_PRINTER_PROFILE_SELECT
#undef LEDGORA_INVOICE_TEMPLATE_SELECT
#undef LEDGORA_LOCAL_USER_SELECT
