#include "commands/program/program_table.h"

namespace ledgora::commands {

void register_all(dispatch::CommandTable& table) {
  register_company_commands(table);
  register_settings_commands(table);
  register_catalogue_commands(table);
  register_billing_commands(table);
  register_printing_commands(table);
  register_reports_commands(table);
  register_restaurant_commands(table);
  register_manufacturing_commands(table);
  register_distribution_commands(table);
  register_backup_commands(table);
  register_sync_commands(table);
  if (test_hooks_enabled()) register_test_hook_commands(table);
}

const dispatch::CommandTable& program_table() {
  static const dispatch::CommandTable table = [] {
    dispatch::CommandTable t;
    register_all(t);
    return t;
  }();
  return table;
}

}  // namespace ledgora::commands
