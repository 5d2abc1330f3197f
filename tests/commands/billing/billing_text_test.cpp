// Number texts of billing messages.
#include "commands/billing/billing_text.h"

#include <gtest/gtest.h>

namespace ledgora::commands {
namespace {

TEST(BillingText, TwoDecimalsAsPrintfRoundsThem) {
  EXPECT_EQ(format_amount_2dp(1234.5), "1234.50");
  EXPECT_EQ(format_amount_2dp(0.125), "0.12");   // an exact tie goes to the even digit
  EXPECT_EQ(format_amount_2dp(2.675), "2.67");   // stored just below 2.675
  EXPECT_EQ(format_amount_2dp(-0.001), "-0.00");
  EXPECT_EQ(format_amount_2dp(10000), "10000.00");
  EXPECT_EQ(format_amount_2dp(1e20), "100000000000000000000.00");
}

TEST(BillingText, ShortestWithoutExponent) {
  EXPECT_EQ(format_shortest_plain(3), "3");
  EXPECT_EQ(format_shortest_plain(2.5), "2.5");
  EXPECT_EQ(format_shortest_plain(0.1 + 0.2), "0.30000000000000004");
  EXPECT_EQ(format_shortest_plain(-2), "-2");
  EXPECT_EQ(format_shortest_plain(1e-7), "0.0000001");
  EXPECT_EQ(format_shortest_plain(1e21), "1000000000000000000000");
}

}  // namespace
}  // namespace ledgora::commands
