/*
 * Fills the one table passed in by handing it to each area's registrar in turn, so every area adds
 * to the same object. The calls run in the order written here. The caller owns the table, and
 * nothing is kept between calls.
 */
#include "commands/registry.h"

namespace ledgora::commands {

void register_all(dispatch::CommandTable& table) {
  register_company_commands(table);
  register_parties_commands(table);
  register_items_commands(table);
  register_settings_commands(table);
  register_shop_users_commands(table);
  register_invoices_commands(table);
  register_invoice_removal_commands(table);
  register_estimate_conversion_commands(table);
  register_payments_commands(table);
  register_payment_modes_commands(table);
  register_advanced_commands(table);
  register_reports_commands(table);
  register_dining_commands(table);
  register_bom_commands(table);
  register_production_commands(table);
  register_job_work_commands(table);
  register_scheduling_commands(table);
  register_godowns_commands(table);
  register_dispatch_commands(table);
  register_batches_commands(table);
  register_schemes_commands(table);
  register_backup_commands(table);
  register_sync_commands(table);
  register_sync_extra_commands(table);
  register_distributor_seed_commands(table);
  register_manufacturing_seed_commands(table);
  // The environment is read again on each call, so a table built without the hooks stays without
  // them.
  if (test_hooks_enabled()) register_test_hook_commands(table);
}

}  // namespace ledgora::commands
