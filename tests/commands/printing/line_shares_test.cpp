// Each line's share of a bill discount: the shares add up to the stored
// totals, each in proportion to its line, the paise left over placed by the
// largest remainder, the earlier line first on a tie.
#include "commands/printing/line_shares.h"

#include <gtest/gtest.h>

namespace ledgora {
namespace {

InvoiceLine line(double taxable, double cgst, double igst = 0) {
  InvoiceLine l;
  l.taxable_amount = taxable;
  l.cgst = cgst;
  l.sgst = cgst;
  l.igst = igst;
  return l;
}

TEST(LineShares, TheBillDiscountCarriedIntoTheLines) {
  // Lines 100.00, 200.00 and 700.00 (CGST 9.00, 18.00, 63.00) with totals after a bill discount of 10.00:
  // taxable 990.00, CGST r2(90.00 x 0.99) = 89.10.
  // Taxable: 10.00 to take, 1.00 / 2.00 / 7.00 exactly. CGST: 0.90 to take, 0.09 / 0.18 / 0.63 exactly.
  Invoice inv;
  inv.lines = {line(100, 9), line(200, 18), line(700, 63)};
  inv.taxable_amount = 990;
  inv.cgst = inv.sgst = 89.10;
  auto s = commands::line_shares(inv);
  ASSERT_EQ(s.size(), 3u);
  EXPECT_EQ(s[0].taxable, 9900);
  EXPECT_EQ(s[1].taxable, 19800);
  EXPECT_EQ(s[2].taxable, 69300);
  EXPECT_EQ(s[0].cgst, 891);
  EXPECT_EQ(s[1].cgst, 1782);
  EXPECT_EQ(s[2].cgst, 6237);

  // Three equal lines of 1.00 and a total of 2.00: 1.00 to take, 33 paise each and one more to take;
  // the remainders tie, so the first line gives it: 0.66, 0.67, 0.67.
  inv.lines = {line(1, 0), line(1, 0), line(1, 0)};
  inv.taxable_amount = 2;
  inv.cgst = inv.sgst = 0;
  s = commands::line_shares(inv);
  EXPECT_EQ(s[0].taxable, 66);
  EXPECT_EQ(s[1].taxable, 67);
  EXPECT_EQ(s[2].taxable, 67);

  // 10.00 and 20.00 less 0.05: shares 0.0166.. and 0.0333..: 1 and 3 paise taken, the second line has the
  // larger remainder (0.33 against 0.66 of a paisa): 9.98 and 19.97.
  inv.lines = {line(10, 0), line(20, 0)};
  inv.taxable_amount = 29.95;
  s = commands::line_shares(inv);
  EXPECT_EQ(s[0].taxable, 998);
  EXPECT_EQ(s[1].taxable, 1997);

  // No bill discount: the lines as stored.
  inv.lines = {line(12.34, 1.11, 0), line(5.67, 0.51)};
  inv.taxable_amount = 18.01;
  inv.cgst = inv.sgst = 1.62;
  s = commands::line_shares(inv);
  EXPECT_EQ(s[0].taxable, 1234);
  EXPECT_EQ(s[1].taxable, 567);
  EXPECT_EQ(s[0].cgst, 111);
  EXPECT_EQ(s[1].cgst, 51);
}

}  // namespace
}  // namespace ledgora
