// The LAN server's answer to an applied push: `accepted`, the rows of four
// tables taken in, and `rejected`, the rows of the push (any table) that
// this PC set aside to wait instead (their party or bill is not here yet,
// their number is taken). A row set aside counts once, as rejected.
#pragma once

#include <vector>

#include "records/json.h"
#include "records/sync_records.h"

namespace ledgora::commands {

// `received`: the elements per table the apply read from `changes`;
// `waiting`: the rows waiting on this PC after it.
InJson lan_push_answer(const InJson& changes, const SyncCounts& received, const std::vector<BlockedRow>& waiting);

}  // namespace ledgora::commands
