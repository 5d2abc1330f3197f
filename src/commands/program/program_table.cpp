/*
 * Builds the program's one command table by running the registrar of each area in the order
 * listed. The table is filled on first use and is read-only for callers afterwards.
 */
#include "commands/program/program_table.h"

namespace ledgora::commands {

namespace {

struct AreaRegistrar {
  const char* area;  // the folder under src/commands/
  void (*run)(dispatch::CommandTable&);
};

constexpr AreaRegistrar kAreas[] = {
    {"company", register_company_commands},
    {"settings", register_settings_commands},
    {"catalogue", register_catalogue_commands},
    {"billing", register_billing_commands},
    {"printing", register_printing_commands},
    {"reports", register_reports_commands},
    {"restaurant", register_restaurant_commands},
    {"manufacturing", register_manufacturing_commands},
    {"distribution", register_distribution_commands},
    {"backup", register_backup_commands},
    {"sync", register_sync_commands},
};

}  // namespace

void register_all(dispatch::CommandTable& table) {
  // The area is opened before its registrar runs, so the name is set when the commands are added.
  for (const AreaRegistrar& registrar : kAreas) {
    table.begin_area(registrar.area);
    registrar.run(table);
  }
  // Checked while the table is built, so a later change of the setting has no effect on it.
  if (test_hooks_enabled()) {
    table.begin_area("program");
    register_test_hook_commands(table);
  }
}

const dispatch::CommandTable& program_table() {
  // A local static is initialised once, even when several threads make the first call together.
  static const dispatch::CommandTable table = [] {
    dispatch::CommandTable t;
    register_all(t);
    return t;
  }();
  return table;
}

}  // namespace ledgora::commands
