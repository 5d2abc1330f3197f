// The settings area's commands, one line each: add(table, "name", {"argKey", ...},
// body[, dispatch::Mode::Async]).
#include "commands/program/program_table.h"
#include "commands/settings/settings_commands.h"

namespace ledgora::commands {

// Each key list follows the body's parameter order with DbState left out: {"key", "value"} stands
// for set_setting(state, key, value). Adding or reordering a parameter therefore means changing
// the list here as well.
void register_settings_commands(dispatch::CommandTable& table) {
  using dispatch::add;
  add(table, "get_setting", {"key"}, get_setting);
  add(table, "set_setting", {"key", "value"}, set_setting);
  add(table, "get_units", {}, get_units);
  add(table, "list_categories", {}, list_categories);
  add(table, "save_category", {"category"}, save_category);
  add(table, "list_invoice_templates", {}, list_invoice_templates);
  add(table, "save_invoice_template", {"template"}, save_invoice_template);
  add(table, "list_printer_profiles", {}, list_printer_profiles);
  add(table, "save_printer_profile", {"profile"}, save_printer_profile);
  add(table, "delete_printer_profile", {"id"}, delete_printer_profile);
  add(table, "list_system_printers", {}, list_system_printers);
  add(table, "list_local_users", {}, list_local_users);
  // The body takes apiBaseUrl as an optional, and the user is saved locally whether or not it is
  // given.
  add(table, "save_local_user", {"user", "apiBaseUrl"}, save_local_user);
  add(table, "verify_local_user_pin", {"userId", "pin"}, verify_local_user_pin);
  add(table, "get_org_admin_email", {}, get_org_admin_email);
  // This body has no DbState parameter, so its key list covers the whole signature; it works from
  // the application preferences and does not need an open company.
  add(table, "verify_org_admin", {"username", "password", "apiBaseUrl"}, verify_org_admin);
  // The two LAN address commands are the ones that pass Mode::Async; the others leave the mode to
  // add's default.
  add(table, "get_server_lan_ip", {}, get_server_lan_ip, dispatch::Mode::Async);
  add(table, "register_server_lan_ip", {"apiBaseUrl"}, register_server_lan_ip, dispatch::Mode::Async);
  add(table, "shop_user_login", {"apiBaseUrl", "name", "pin", "serverIp"}, shop_user_login);
  add(table, "get_shop_user_session", {}, get_shop_user_session);
  add(table, "clear_shop_user_session", {}, clear_shop_user_session);
  add(table, "get_remembered_server_ip", {}, get_remembered_server_ip);
}

}  // namespace ledgora::commands
