// Figures a PC works out from its own books: an item's and a variant's
// stock from their stock movements, a party's balance from its opening
// balance, documents and payments, a bill's paid amount, balance and status
// from its allocations. Run after a received change set went in, for what
// it touched, so that every PC holds the figures its rows give whatever
// figures arrived with them.
#pragma once

#include <set>
#include <string>

#include "base/result.h"
#include "records/db.h"

namespace ledgora {

struct TouchedFigures {
  std::set<std::string> items, variants, parties, invoices;
  bool empty() const { return items.empty() && variants.empty() && parties.empty() && invoices.empty(); }
};

// Writes the worked-out figures where they differ from the stored ones. The
// rows keep their stamps and make no journal entry: each PC works them out
// for itself.
Result<void> recompute_figures(db::Connection& conn, const TouchedFigures& touched);

}  // namespace ledgora
