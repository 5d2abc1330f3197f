// Printer profiles of the company and the printers this PC knows.
#include "base/clock.h"
#include "base/text.h"
#include "base/uuid.h"
#include "commands/settings/settings_commands.h"
#include "platform/printers.h"
#include "records/queries_settings.h"
#include "records/settings_records.h"

namespace ledgora::commands {
namespace {

// One mapping serves both the list and the read-back after a save, so the two answer profiles of
// the same shape.
Result<PrinterProfile> printer_profile_from_row(const db::Row& row) { return read_record<PrinterProfile>(row); }

}  // namespace

Result<std::vector<PrinterProfile>> list_printer_profiles(DbState& state) {
  return with_company_conn(state, [](db::Connection& conn) {
    return db::query_all_rows(conn, sql::query_list_printer_profiles, {}, printer_profile_from_row);
  });
}

// Keeps at most one default and one kitchen profile. Clearing the flags, the
// write and the read-back are one unit: an id that names no profile changes
// nothing.
Result<PrinterProfile> save_printer_profile(DbState& state, PrinterProfile profile) {
  const std::string name = trim_unicode(profile.name);
  // Refused before a connection is taken, so a blank name never reaches the transaction that
  // clears flags.
  if (name.empty()) return AppError::invalid("printer profile name is required");
  const std::string now = now_rfc3339();
  return with_company_conn(state, [&](db::Connection& conn) {
    return db::in_transaction(conn, [&]() -> Result<PrinterProfile> {
      // The flags have to be cleared before the write: done afterwards, this would also wipe the
      // flag just stored on the saved profile.
      if (profile.is_default) LG_TRY(db::execute(conn, sql::query_clear_default_printer_profile));
      if (profile.is_kot) LG_TRY(db::execute(conn, sql::query_clear_kot_printer_profile));
      std::string id = profile.id;
      // An empty id means a new profile; the generated id is then used for the read-back below.
      if (id.empty()) {
        id = new_uuid_v4();
        LG_TRY(db::execute(conn, sql::query_insert_printer_profile,
                           {id, name, profile.printer_name, profile.paper_size, profile.copies, profile.is_thermal,
                            profile.is_default, profile.is_kot, now}));
      } else {
        // Unlike the insert, the update is not given the time.
        LG_TRY(db::execute(conn, sql::query_update_printer_profile,
                           {id, name, profile.printer_name, profile.paper_size, profile.copies, profile.is_thermal,
                            profile.is_default, profile.is_kot}));
      }
      // When the id matches no row this read fails, and that failure is what rolls back the flags
      // cleared above.
      return db::query_one_row(conn, sql::query_printer_profile_row, {id}, printer_profile_from_row);
    });
  });
}

Result<void> delete_printer_profile(DbState& state, std::string id) {
  return with_company_conn(state, [&](db::Connection& conn) -> Result<void> {
    // The number of deleted rows is not looked at, so an id that matches nothing still succeeds.
    LG_TRY(db::execute(conn, sql::query_delete_printer_profile, {id}));
    return {};
  });
}

// Asks CUPS on this machine rather than the company database, hence no DbState.
Result<std::vector<SystemPrinter>> list_system_printers() { return platform::list_cups_printers(); }

}  // namespace ledgora::commands
