// The screens work a bill out before it is saved (ui/src/format/billMath.ts);
// the saved bill must show the same figures. These are the cases of that
// rule's own test table, each worked out by hand in exact decimals, halves
// away from zero: the back end gives every figure the same.
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "support/billing_fixture.h"

namespace ledgora::testing {
namespace {

using nlohmann::json;

// Saves each bill of a table as a sale and compares seven stored figures with the expected ones. A
// Case holds the switches, the bill discount and the results, and its Lines are turned into the
// JSON lines of the command. The bills are independent: each is sent whole and judged by the row
// that comes back.
struct Line {
  double quantity, price, gst_rate, discount_pct;
};

// Filled by position, so the order of the fields matters. Between states the whole tax is igst,
// otherwise it is split into cgst and sgst. In each row tax is the sum of the three, and taxable +
// tax + round_off gives grand.
struct Case {
  const char* name;
  std::vector<Line> lines;
  bool inter_state, inclusive;
  double bill_discount;
  double taxable, cgst, sgst, igst, tax, round_off, grand;
};

// Each half of the tax is rounded by itself: 5% of 771 is 38.55, half of it 19.275, so both become
// 19.28 and the tax is 38.56. For the inclusive 10 at 18%, 10 / 1.18 gives 8.47 and 9% of that
// 0.76 twice; 9.99 then needs 0.01 to reach 10.
const Case kCases[] = {
    {"an exact half of a paisa in CGST and SGST goes up", {{1, 771, 5, 0}}, false, false, 0, 771, 19.28, 19.28, 0, 38.56, 0.44, 810},
    {"an exact half in IGST goes up", {{1, 5.7, 5, 0}}, true, false, 0, 5.7, 0, 0, 0.29, 0.29, 0.01, 6},
    {"3 x 33.33 at 5%", {{3, 33.33, 5, 0}}, false, false, 0, 99.99, 2.5, 2.5, 0, 5, 0.01, 105},
    {"a quantity of 1.5 at a price with paise", {{1.5, 42.5, 12, 0}}, false, false, 0, 63.75, 3.83, 3.83, 0, 7.66, -0.41, 71},
    {"a line discount", {{2, 49.5, 18, 10}}, false, false, 0, 89.1, 8.02, 8.02, 0, 16.04, -0.14, 105},
    {"a quantity of three places between states", {{0.333, 150, 5, 0}}, true, false, 0, 49.95, 0, 0, 2.5, 2.5, -0.45, 52},
    {"a tax-inclusive price", {{1, 118, 18, 0}}, false, true, 0, 100, 9, 9, 0, 18, 0, 118},
    {"a tax-inclusive price that does not divide", {{1, 10, 18, 0}}, false, true, 0, 8.47, 0.76, 0.76, 0, 1.52, 0.01, 10},
    {"a tax-inclusive price between states", {{1, 105, 5, 0}}, true, true, 0, 100, 0, 0, 5, 5, 0, 105},
    {"a bill discount spread over the tax", {{1, 200, 5, 0}, {1, 200, 5, 0}}, false, false, 100, 300, 7.5, 7.5, 0, 15, 0, 315},
    {"a bill discount of paise", {{1, 100.1, 18, 0}}, false, false, 0.1, 100, 9, 9, 0, 18, 0, 118},
    {"half a rupee of grand total goes up", {{1, 100.5, 0, 0}}, false, false, 0, 100.5, 0, 0, 0, 0, 0.5, 101},
    {"an offer percent of two places", {{3, 10, 18, 33.33}}, false, false, 0, 20, 1.8, 1.8, 0, 3.6, 0.4, 24},
};

class ScreenRule : public BillingFixture {};

TEST_F(ScreenRule, TheSavedBillHasTheFiguresTheScreenShows) {
  for (const Case& c : kCases) {
    // Adds the name of the bill to any failure below, which would otherwise look alike for every
    // case.
    SCOPED_TRACE(c.name);
    json lines = json::array();
    for (const Line& l : c.lines) {
      lines.push_back({{"item_name", "Goods"}, {"quantity", l.quantity}, {"price", l.price}, {"gst_rate", l.gst_rate},
                       {"discount_pct", l.discount_pct}});
    }
    const json saved = save(json{{"doc_type", "sale"},
                                 {"invoice_date", "2026-12-10"},
                                 {"is_inter_state", c.inter_state},
                                 {"price_includes_tax", c.inclusive},
                                 {"bill_discount_amount", c.bill_discount},
                                 {"lines", lines}}
                                .dump());
    // The lookups below throw on anything but an object, so stop here and print the answer
    // instead.
    ASSERT_TRUE(saved.is_object()) << saved.dump();
    // Allows only for the last bits of a double; a difference of one paisa still fails.
    EXPECT_DOUBLE_EQ(saved["taxable_amount"].get<double>(), c.taxable);
    EXPECT_DOUBLE_EQ(saved["cgst"].get<double>(), c.cgst);
    EXPECT_DOUBLE_EQ(saved["sgst"].get<double>(), c.sgst);
    EXPECT_DOUBLE_EQ(saved["igst"].get<double>(), c.igst);
    EXPECT_DOUBLE_EQ(saved["total_tax"].get<double>(), c.tax);
    EXPECT_DOUBLE_EQ(saved["round_off"].get<double>(), c.round_off);
    EXPECT_DOUBLE_EQ(saved["grand_total"].get<double>(), c.grand);
  }
}

}  // namespace
}  // namespace ledgora::testing
