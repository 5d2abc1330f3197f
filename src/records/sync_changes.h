// Sync change sets: collecting the rows changed since a cursor into one JSON
// object (one array per synchronised table, keys in ascending order), the
// new cursor after a sent change set, applying a received change set by each
// table's last-writer-wins rule, and the bookkeeping after an accepted push.
// The tables, their columns and rules are sql::sync_tables
// (queries_sync_tables.h); nothing from a received change set but values
// reaches SQL, and every value is bound.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "records/db.h"
#include "records/json.h"
#include "records/sync_records.h"

namespace ledgora {

// The cursor before the first sync.
inline constexpr const char* kSyncStartCursor = "1970-01-01T00:00:00.000Z";

struct CollectedChanges {
  InJson changes;     // 29 arrays, keyed by table
  SyncCounts counts;  // rows per table (settings without the marker)
};

// Every table's rows changed after `cursor`, read in one read transaction
// (none is begun when the connection already has one open). The seven paged
// tables send at most `page_size` rows each, more only to finish a run of
// equal stamps. Writes nothing.
Result<CollectedChanges> collect_change_set(db::Connection& conn, const std::string& cursor,
                                            int64_t page_size = 500);

// The cursor after `changes` (collected from `start`) was sent: the greatest
// row stamp, held back to the last stamp of any page that was cut. Never
// before `start`.
std::string max_change_stamp(const InJson& changes, const std::string& start, int64_t page_size = 500);

// Elements of a settings array that are not the marker row.
int64_t count_settings_changes(const InJson& settings);

struct ApplyReport {
  SyncCounts counts;                // elements received per table
  std::vector<std::string> ignored; // unknown keys and columns, arrays of another type
  int64_t ignored_total = 0;        // all of them (the list keeps the first 100)
  std::vector<BlockedRow> blocked;  // the rows waiting on this PC after this apply
  int64_t taken_from_waiting = 0;   // rows that waited and went in this time
};

struct ApplyOptions {
  // The server PC applying a client PC's push: every row written gets a NULL
  // sync_id (a received profile a flag, a counter a NULL stamp), so it goes
  // to the cloud with the server's next push whatever its push cursor. Rows
  // keep the writer's stamp, so last-writer-wins is unchanged, and a row
  // received again with the same stamp is not written, so nothing echoes.
  // Pulls leave it off: rows from the cloud or the server are not sent back.
  bool keep_for_next_push = false;
};

// Writes a received change set: table by table in the fixed order, each row
// by its table's rule, in one transaction (a savepoint inside a caller's).
//
// A row the database refuses (its document number is taken by another
// document here, its party or the bill it pays is not here) does not stop
// the others: it is set aside in `sync_blocked_rows` with its reason, and so
// is every row that needs it, which the same checks refuse. The rest goes
// in. The rows set aside are tried again, before the received rows of their
// table, with every later change set, and leave the list when they go in.
// `blocked` is the list after this apply (list_blocked_rows reads it later).
//
// Any other failure (busy, damaged, full) rolls back the whole change set
// and is returned as the database's error.
Result<ApplyReport> apply_change_set(db::Connection& conn, const InJson& changes, const ApplyOptions& options = {});

// The received rows waiting on this PC, oldest first.
Result<std::vector<BlockedRow>> list_blocked_rows(db::Connection& conn);
// One line for a sync result: "1 change from another PC is waiting: <reason>"
// or "<n> changes from other PCs are waiting; the first: <reason>"; empty
// for none.
std::string blocked_rows_message(const std::vector<BlockedRow>& blocked);

// A pulled page: applies `changes` and stores `next_cursor` as the pull
// cursor "sync.cursor", both or neither.
Result<ApplyReport> apply_pull_page(db::Connection& conn, const InJson& changes, const std::string& next_cursor);

// The cursor stored under `key` ("sync.cursor", "sync.push_since"), or the
// start cursor when there is none.
Result<std::string> read_sync_cursor(db::Connection& conn, const std::string& key);

// After the receiver accepted `changes` (collected from `cursor`): marks the
// pushed rows as sent, stamps the pushed doc counters, keeps the pushed
// settings hash, and stores the new push cursor, the time and the
// organization id. In one transaction (a savepoint inside the caller's).
// `page_size` is the one the change set was collected with.
Result<void> mark_changes_pushed(db::Connection& conn, const InJson& changes, const std::string& cursor,
                                 const std::string& organization_id, int64_t page_size = 500);

// The sum that decides whether there is anything to push: every table,
// variants and recipe lines included.
int64_t total_sync_counts(const SyncCounts& counts);
void add_sync_counts(SyncCounts& into, const SyncCounts& add);
// The counts as a JSON value (keys in ascending order).
InJson sync_counts_value(const SyncCounts& counts);

// Settings that belong to one PC: never sent, never overwritten ("sync.",
// "device." and the backup settings).
bool is_device_local_setting(std::string_view key);

// The settings hash of the travelling settings, lower-case hex.
Result<std::string> settings_hash(db::Connection& conn);

}  // namespace ledgora
