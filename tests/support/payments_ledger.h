// Test support for payments: the books of the open test company checked
// against each other, for the end of scenario tests.
//
// A party's balance must equal its opening balance, plus sign × grand_total
// of every live (not revoked) document of the party (+ for sales and
// purchase returns, − for purchases and sale returns, 0 for the rest), plus
// every payment of the party (− for "in", + for "out"). A payment taken at
// billing stands for the paid part of its document this way; only those of
// documents that move no balance are left out. The payment-by-payment sum
// is the balance as if every document and payment were entered afresh.
//
// A live document's paid_amount must equal the sum of its allocations,
// capped at its grand_total, and its balance_amount what is left of it.
#pragma once

#include <gtest/gtest.h>

#include "records/db.h"

namespace ledgora::testing {

::testing::AssertionResult party_balances_consistent(db::Connection& conn);
::testing::AssertionResult invoice_paid_amounts_consistent(db::Connection& conn);

// Both of the above.
::testing::AssertionResult books_consistent(db::Connection& conn);

}  // namespace ledgora::testing
