// The bodies of the settings area's commands, one declaration each, grouped by
// the file that defines them; register.cpp adds them to the table.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "app/db_state.h"
#include "base/result.h"
#include "records/catalogue_records.h"
#include "records/settings_records.h"

namespace ledgora::commands {

// settings.cpp
Result<std::optional<std::string>> get_setting(DbState& state, std::string key);
Result<void> set_setting(DbState& state, std::string key, std::string value);
Result<std::vector<ItemUnit>> get_units(DbState& state);
Result<std::vector<ItemCategory>> list_categories(DbState& state);
Result<ItemCategory> save_category(DbState& state, ItemCategory category);
Result<std::vector<InvoiceTemplate>> list_invoice_templates(DbState& state);
Result<InvoiceTemplate> save_invoice_template(DbState& state, InvoiceTemplate tpl);

// settings_printers.cpp
Result<std::vector<PrinterProfile>> list_printer_profiles(DbState& state);
Result<PrinterProfile> save_printer_profile(DbState& state, PrinterProfile profile);
Result<void> delete_printer_profile(DbState& state, std::string id);
Result<std::vector<SystemPrinter>> list_system_printers();

// shop_users.cpp
Result<std::vector<LocalUser>> list_local_users(DbState& state);
Result<LocalUser> save_local_user(DbState& state, LocalUser user, std::optional<std::string> api_base_url);
Result<bool> verify_local_user_pin(DbState& state, std::string user_id, std::string pin);

// shop_users_admin.cpp
Result<std::optional<std::string>> get_org_admin_email();
Result<bool> verify_org_admin(std::string username, std::string password, std::string api_base_url);

// shop_users_lan.cpp
Result<std::optional<std::string>> get_server_lan_ip();
// The address, with the open shop's LAN key when a shop is open.
Result<std::string> register_server_lan_ip(DbState& state, std::string api_base_url);

// shop_users_login.cpp
Result<ShopUserSession> shop_user_login(std::string api_base_url, std::string name, std::string pin,
                                        std::string server_ip);
Result<std::optional<ShopUserSession>> get_shop_user_session();
Result<void> clear_shop_user_session();
Result<std::optional<std::string>> get_remembered_server_ip();

}  // namespace ledgora::commands
