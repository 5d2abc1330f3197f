// Every area of commands registers its entries here; one function per area.
#pragma once

#include "dispatch/command_table.h"

namespace ledgora::commands {

void register_company_commands(dispatch::CommandTable& table);
void register_parties_commands(dispatch::CommandTable& table);
void register_items_commands(dispatch::CommandTable& table);
void register_settings_commands(dispatch::CommandTable& table);
void register_shop_users_commands(dispatch::CommandTable& table);
void register_invoices_commands(dispatch::CommandTable& table);
void register_invoice_removal_commands(dispatch::CommandTable& table);
void register_estimate_conversion_commands(dispatch::CommandTable& table);
void register_payments_commands(dispatch::CommandTable& table);
void register_payment_modes_commands(dispatch::CommandTable& table);
void register_advanced_commands(dispatch::CommandTable& table);
void register_reports_commands(dispatch::CommandTable& table);
void register_dining_commands(dispatch::CommandTable& table);
void register_bom_commands(dispatch::CommandTable& table);
void register_production_commands(dispatch::CommandTable& table);
void register_job_work_commands(dispatch::CommandTable& table);
void register_scheduling_commands(dispatch::CommandTable& table);
void register_godowns_commands(dispatch::CommandTable& table);
void register_dispatch_commands(dispatch::CommandTable& table);
void register_batches_commands(dispatch::CommandTable& table);
void register_schemes_commands(dispatch::CommandTable& table);
void register_backup_commands(dispatch::CommandTable& table);
void register_sync_commands(dispatch::CommandTable& table);
void register_sync_extra_commands(dispatch::CommandTable& table);
void register_distributor_seed_commands(dispatch::CommandTable& table);
void register_manufacturing_seed_commands(dispatch::CommandTable& table);

// Commands for the browser tests (test_hooks.cpp); true when the environment
// has LEDGORA_TEST_HOOKS=1.
void register_test_hook_commands(dispatch::CommandTable& table);
bool test_hooks_enabled();

// All of the above, in area order; the test hooks only when enabled.
void register_all(dispatch::CommandTable& table);

}  // namespace ledgora::commands
