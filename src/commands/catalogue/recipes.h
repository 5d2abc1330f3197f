// Recipe stock deduction: when a dining order is paid, the raw ingredients
// its dishes used leave stock by their recipe lines.
//
// Thread-safety: runs on the caller's connection under the caller's lock
// (the restaurant service's order-paid command) and takes no lock itself.
#pragma once

#include <string>

#include "base/result.h"
#include "records/db.h"

namespace ledgora::commands {

// For every live line of the order that names an item with a positive
// quantity, and every recipe line of that item with a positive amount
// (quantity × recipe qty), lowers the raw ingredient's stock by the amount
// and writes a "sale" movement ("Recipe deduct", ref_id the order). An
// ingredient that is gone or no longer raw is skipped. No lower bound. Its
// writes land together or not at all (a savepoint inside the caller's
// transaction); the first database failure is returned.
Result<void> deduct_recipe_stock_for_order(db::Connection& conn, const std::string& order_id);

}  // namespace ledgora::commands
