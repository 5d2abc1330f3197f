// Each line's share of a bill discount, for the figures printed and sent per
// line (the page's summary of taxes, the e-invoice's items): the stored lines
// keep their values before the bill discount, the stored totals are after
// it, and these shares carry the difference into the lines so that the lines
// add up to the totals by plain addition.
#pragma once

#include <cstdint>
#include <vector>

#include "records/billing_records.h"

namespace ledgora::commands {

// One line's figures after the bill discount, in paise.
struct LineShare {
  int64_t taxable = 0, cgst = 0, sgst = 0, igst = 0;
};

// For each of taxable value, CGST, SGST and IGST: the difference between the
// lines' sum and the document's stored total is taken off the lines in
// proportion to their own figure, in whole paise; the paise left over go one
// each to the lines with the largest remainders, the earlier line first on a
// tie. The shares of every figure add up to its stored total exactly.
std::vector<LineShare> line_shares(const Invoice& invoice);

}  // namespace ledgora::commands
