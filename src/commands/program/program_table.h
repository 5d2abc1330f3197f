// The program's command table: one registrar per area, each defined in
// src/commands/<area>/register.cpp with one `add(...)` line per command, and
// the table of the whole program that the hosts hand to the bridge.
#pragma once

#include "dispatch/command_table.h"

namespace ledgora::commands {

void register_company_commands(dispatch::CommandTable& table);
void register_settings_commands(dispatch::CommandTable& table);
void register_catalogue_commands(dispatch::CommandTable& table);
void register_billing_commands(dispatch::CommandTable& table);
void register_printing_commands(dispatch::CommandTable& table);
void register_reports_commands(dispatch::CommandTable& table);
void register_restaurant_commands(dispatch::CommandTable& table);
void register_manufacturing_commands(dispatch::CommandTable& table);
void register_distribution_commands(dispatch::CommandTable& table);
void register_backup_commands(dispatch::CommandTable& table);
void register_sync_commands(dispatch::CommandTable& table);

// Commands for the browser tests (test_hooks.cpp); true when the environment
// has LEDGORA_TEST_HOOKS=1.
void register_test_hook_commands(dispatch::CommandTable& table);
bool test_hooks_enabled();
// With the test hooks on, LEDGORA_TEST_CLOCK_OFFSET_MS (a whole number of
// milliseconds, may be negative) moves this process's clock, so that the
// tests can run PCs whose clocks are apart.
void apply_test_clock_offset();

// All of the above, in area order; the test hooks only when enabled.
void register_all(dispatch::CommandTable& table);

// The table of every command of the program, built once (thread-safe).
const dispatch::CommandTable& program_table();

}  // namespace ledgora::commands
