// Sync change sets: collecting the rows written on this PC after a place in
// its journal into one JSON object (one array per synchronised table, keys
// in ascending order), applying a received change set by each table's
// last-writer-wins rule, and the bookkeeping after an accepted push.
//
// Two things are kept apart: what travels is decided by the journal (this
// PC's order of writes, with where each version came from, see
// queries_sync.h), and which of two versions of a row stands is decided by
// the writer's own stamp. A row received from a peer is never sent back to
// that peer as a change of this PC.
//
// The tables, their columns and rules are sql::sync_tables
// (sync_rules.h); nothing from a received change set but values
// reaches SQL, and every value is bound.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "base/clock.h"
#include "records/db.h"
#include "records/json.h"
#include "records/sync_records.h"

namespace ledgora {

// The cursor before the first sync.
inline constexpr const char* kSyncStartCursor = "1970-01-01T00:00:00.000Z";

// Journal entries in one change set: a push page, and the pull page of a
// peer that asks for no other size (every release before larger pulls
// asked for exactly this).
inline constexpr int64_t kSyncPageRows = 500;

// Journal entries a pull page asks for, and the most the LAN server gives
// (the portal's bound too). Each page is applied in one transaction, whose
// commit writes every index page it touched: few large pages write those
// once where many small ones write them again and again. The byte bounds of
// the LAN server and the portal still cut a page of long rows short.
inline constexpr int64_t kSyncPullPageRows = 5000;

// Where a version came from: this PC's upstream (the portal, or the server
// PC of a client PC).
inline constexpr const char* kPulledOrigin = "pull";
// A client PC's push on the server PC: "lan:<peer>", or "lan" when the
// client did not say who it is (a peer name of 1 to 64 letters and digits).
std::string lan_push_origin(std::string_view peer);

struct CollectedChanges {
  InJson changes;        // 29 arrays, keyed by table
  SyncCounts counts;     // rows per table (settings without the marker)
  int64_t position = 0;  // the journal place after this change set
  bool more = false;     // the page was full (rows or bytes): more may follow
};

// The rows written after journal place `after`, in the order they were
// written, at most `limit` of them, without the versions that came from
// `left_out` (an origin), and the rows they refer to that the receiver has
// not been sent yet. With `max_bytes`, the rows stop before their text
// passes it (the rows they refer to aside; at least one row, so a single
// larger row still goes) and `more` is set. Read in one read transaction
// (none is begun when the connection already has one open). Writes nothing.
Result<CollectedChanges> collect_change_set(db::Connection& conn, int64_t after,
                                            const std::optional<std::string>& left_out,
                                            int64_t limit = kSyncPageRows, size_t max_bytes = 0);

// The greatest row stamp of `changes`, never before `start`.
std::string max_change_stamp(const InJson& changes, const std::string& start);

// Elements of a settings array that are not the marker row.
int64_t count_settings_changes(const InJson& settings);

struct ApplyReport {
  SyncCounts counts;                // elements received per table
  std::vector<std::string> ignored; // unknown keys and columns, arrays of another type
  int64_t ignored_total = 0;        // all of them (the list keeps the first 100)
  std::vector<BlockedRow> blocked;  // the rows waiting on this PC after this apply
  int64_t taken_from_waiting = 0;   // rows that waited and went in this time
  // Rows deleted on this PC that came back with this apply (another PC's
  // documents name them, or it changed them after the deletion).
  std::vector<KeptRow> kept;
  // Received deletions this PC did not take: its documents name the row,
  // which stays as a new version of this PC (change-set key, row key).
  std::vector<std::pair<std::string, std::string>> deletions_kept;
};

struct ApplyOptions {
  // Where the rows come from: what the journal keeps for the rows written.
  std::string origin = kPulledOrigin;
  // A client PC's push on the server PC: a received row that loses to a
  // newer stored one sends the stored one out again, so that the client
  // (whose own version is the older) takes it with its next pull.
  bool requeue_losers = false;
  // Written in the apply's own transaction just before it commits (a pulled
  // page's cursor). A caller that wrapped the apply in a transaction of its
  // own instead would make it a savepoint, inside which every statement
  // with a trigger or a foreign key costs time in the savepoint's size.
  std::function<Result<void>(db::Connection&)> before_commit = nullptr;
};

// Writes a received change set: table by table in the fixed order, each row
// by its table's rule, in one transaction (a savepoint inside a caller's).
//
// A row the database refuses (its document number is taken by another
// document here, its party or the bill it pays is not here, a number out of
// range) does not stop the others: it is set aside in `sync_blocked_rows`
// with its reason, and so is every row that needs it, which the same checks
// refuse. The rest goes in. The rows set aside are tried again, before the
// received rows of their table, with every later change set, and leave the
// list when they go in. `blocked` is the list after this apply.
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

// What an apply decided that the shopkeeper should hear at the end of the
// sync (kept in this PC's settings, at most 20, the oldest dropped).
Result<void> add_sync_notice(db::Connection& conn, const std::string& words);
// The notices kept since the last call, oldest first; they are forgotten.
Result<std::vector<std::string>> take_sync_notices(db::Connection& conn);

// Documents that share a number with another of their type (both kept).
Result<std::vector<NumberClash>> list_number_clashes(db::Connection& conn);
// "2 bills share the number INV-0001/PQSG: …"; empty for none.
std::string number_clashes_message(const std::vector<NumberClash>& clashes);

// A deletion does not hold while documents name the row. A received
// deletion of a row that documents here name leaves the row, as a new
// version of this PC that goes to every PC (the one that deleted it takes
// it back); a received row that names a row deleted here brings that row
// back from its last version, as a new version of this PC, and goes in.
// The PC where the deletion was made lists the row and the documents that
// name it ("sync.kept_rows", at most kKeptRowsListed, for kDeletionMarkKeep).

inline constexpr size_t kKeptRowsListed = 50;

// The rows deleted here that came back, oldest first.
Result<std::vector<KeptRow>> list_kept_rows(db::Connection& conn);
// Those no sync result has named yet, which none names again.
Result<std::vector<KeptRow>> take_unnamed_kept_rows(db::Connection& conn);
// One line for a sync result: "A deletion on this PC did not hold: <note>"
// or "<n> deletions on this PC did not hold; the first: <note>"; empty for
// none.
std::string kept_rows_message(const std::vector<KeptRow>& kept);

// How long a deletion's mark stays after this PC has sent the deletion on:
// an older version of the row that arrives later does not bring it back.
inline constexpr std::chrono::days kDeletionMarkKeep{90};
// Removes the marks made before `at` less kDeletionMarkKeep whose deletion
// this PC has pushed (with the journal entry of a row that is not here);
// at most `limit` of them. Answers how many went.
Result<int64_t> prune_deletion_marks(db::Connection& conn, TimePoint at, int64_t limit = 1000);

// A pulled page: applies `changes` as rows of this PC's upstream and stores
// `next_cursor` as the pull cursor "sync.cursor", and runs `also` (when
// given), all or none, in the apply's one transaction.
Result<ApplyReport> apply_pull_page(db::Connection& conn, const InJson& changes, const std::string& next_cursor,
                                    const std::function<Result<void>(db::Connection&)>& also = {});

// The cursor stored under `key` ("sync.cursor"), or the start cursor when
// there is none.
Result<std::string> read_sync_cursor(db::Connection& conn, const std::string& key);
// The journal place this PC has pushed up to ("sync.push_seq"), 0 for none.
Result<int64_t> read_push_position(db::Connection& conn);

// After the receiver accepted `changes` (a collected change set): marks the
// pushed rows as sent, keeps the pushed settings hash, and stores the new
// push place, the newest stamp pushed, the time and the organization id. In
// one transaction (a savepoint inside the caller's).
Result<void> mark_changes_pushed(db::Connection& conn, const CollectedChanges& pushed,
                                 const std::string& organization_id);

// The LAN pull's cursor for a place in this PC's journal: an opaque text
// that names this file's journal, so that a cursor of another server PC (or
// of this one before its data was cleared) starts again from the beginning.
// Made on first use (which writes the journal's name).
Result<std::string> journal_cursor(db::Connection& conn, int64_t position);
// The place a LAN client's cursor stands for; 0 for any other text.
Result<int64_t> journal_cursor_position(db::Connection& conn, std::string_view cursor);

// The sum that decides whether there is anything to push: every table,
// variants and recipe lines included.
int64_t total_sync_counts(const SyncCounts& counts);
void add_sync_counts(SyncCounts& into, const SyncCounts& add);
// The counts as a JSON value (keys in ascending order).
InJson sync_counts_value(const SyncCounts& counts);

// The newest stamp this PC has received, kept in "sync.stamp_seen" by every
// apply: opening the company takes it up again, so that stamps made after a
// restart still come after it.
Result<void> recall_observed_stamps(db::Connection& conn);

// Settings that belong to one PC: never sent, never overwritten ("sync.",
// "device." and the backup settings).
bool is_device_local_setting(std::string_view key);

// The settings hash of the travelling settings, lower-case hex.
Result<std::string> settings_hash(db::Connection& conn);

}  // namespace ledgora
