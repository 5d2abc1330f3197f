// Test support: every stored figure of a company file checked against the
// ledger rows that explain it. Each mismatch is one readable line; an empty
// list means the ledger holds.
//
// - an item's stock_qty equals the sum of its stock movements (the opening
//   stock is a movement too), leaving out those of inactive variants; an
//   item with active variants also equals the sum of their stock;
// - a variant's stock_qty equals the sum of its movements;
// - a party's balance equals its opening balance, plus sign × grand_total of
//   each live document (+ sale and purchase return, − purchase and sale
//   return), minus its payments in, plus its payments out; a payment taken
//   with a document that moves no balance (an estimate's advance) is left out;
// - a live document's paid_amount equals its allocations (at most its
//   grand_total), its balance_amount the rest, and its status follows.
#pragma once

#include <string>
#include <vector>

#include "records/db.h"

namespace ledgora::testing {

std::vector<std::string> ledger_mismatches(db::Connection& conn);

// The same for a company file at `path` (opened for the check and closed);
// a file that cannot be opened gives one line saying so.
std::vector<std::string> ledger_mismatches(const std::string& path);

}  // namespace ledgora::testing
