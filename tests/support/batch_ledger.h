// Test support for batches: each batch's quantity checked against what it
// started with and what the live documents took from it.
//
// For every batch named in `opening`: opening - (what documents that are
// still live, not revoked, took from it) = its qty. A take of a document
// that was reversed and not given back shows here as a shortfall.
#pragma once

#include <gtest/gtest.h>

#include <map>
#include <string>

#include "records/db.h"

namespace ledgora::testing {

::testing::AssertionResult batch_quantities_consistent(db::Connection& conn,
                                                       const std::map<std::string, double>& opening);

}  // namespace ledgora::testing
