// A move of one item between two godowns: a pair of stock movements, out of
// the source and into the destination, leaving items.stock_qty alone.
#pragma once

#include <optional>
#include <string>

#include "base/result.h"
#include "records/db.h"

namespace ledgora::commands {

struct GodownMove {
  std::string item_id, from_godown_id, to_godown_id;
  double qty = 0;
  const char* out_reason;
  const char* in_reason;
  std::string ref_id;
  std::optional<std::string> note;
  std::string now;
};

// The "out" movement (-qty in the source), then the "in" one (+qty).
Result<void> write_godown_move(db::Connection& conn, const GodownMove& move);

}  // namespace ledgora::commands
