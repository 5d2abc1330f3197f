// The LAN server's answer to an applied push: `accepted`, the rows of four
// tables taken in, and `rejected`, the rows of the push (any table) that
// this PC set aside to wait instead (their party or bill is not here yet,
// their number is taken). A row set aside counts once, as rejected. With it
// go the rows of that client waiting here (`waiting`) and a series code two
// PCs present (`series_taken`).
#pragma once

#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "base/result.h"
#include "records/db.h"
#include "records/json.h"
#include "records/sync_records.h"

namespace ledgora::commands {

// `received`: the elements per table the apply read from `changes`;
// `waiting`: the rows waiting on this PC after it.
InJson lan_push_answer(const InJson& changes, const SyncCounts& received, const std::vector<BlockedRow>& waiting);

// Deletions of the push this PC did not take (its documents name the row,
// which goes back to the client as a new version) are not counted as
// accepted.
void discount_kept_deletions(InJson& answer, const std::vector<std::pair<std::string, std::string>>& kept);

// At most this many rows go in an answer's `waiting`; a client refuses an
// answer with more.
inline constexpr size_t kMaxWaitingListed = 1000;

// The answer's `waiting`: the rows of that client PC (`origin`) waiting
// here, oldest first, each {table, key, reason, blocked_at}, the first
// kMaxWaitingListed of them, so the client can tell its user what waits and
// why; and `waiting_total`, how many wait in all.
Result<void> add_rows_waiting_for(db::Connection& conn, const std::string& origin, InJson& answer);

// The answer's `series_taken`: the code of an own series ("INV-0001/K7QB")
// in which a document of this push went in marked because another document
// here has its number: another PC numbers in that series too. None otherwise.
Result<std::optional<std::string>> lan_series_taken(db::Connection& conn, const InJson& changes);

}  // namespace ledgora::commands
