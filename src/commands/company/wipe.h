// Emptying a shop of its business data: the synchronised tables (used when a
// shop's data is cleared and when the live cloud copy was reset elsewhere),
// and the local state that clearing a shop resets with them.
#pragma once

#include "base/result.h"
#include "records/db.h"

namespace ledgora::commands {

inline constexpr const char* kStartCursor = "1970-01-01T00:00:00.000Z";

// Deletes the business data (parties, items, documents, payments, stock and
// the wings' tables), children before parents, in one transaction (a
// savepoint inside the caller's): a failure leaves every row in place. The
// received rows waiting on this PC and the journal entries of the rows
// deleted go too.
// Units, godowns, payment modes, users, printers, templates, the profile,
// settings and backup history stay. A wing table the database lacks is
// skipped.
Result<void> wipe_synced_data(db::Connection& conn);

// The backup settings of the company back at their defaults (in the
// company's settings), and the automatic backup schedule off (installation
// preferences).
Result<void> reset_backup_company_settings(db::Connection& conn);
Result<void> reset_backup_app_prefs();
Result<void> reset_backup_settings(db::Connection& conn);

// Clearing a shop: the wipe, the local backup history, every setting but the
// sync identity, this PC's own number series ("device.") and the Google
// Drive account, the sync cursor back to the
// start and the backup defaults. The company database's part is one
// transaction; the installation preferences follow once it has committed.
Result<void> clear_company_local_state(db::Connection& conn);

}  // namespace ledgora::commands
