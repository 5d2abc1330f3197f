// The pure GST arithmetic: the worked cases field by field, and the rules of
// status, paid amount, splits and their portions.
#include "commands/billing/billing_arithmetic.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "commands/billing/billing_worked_cases.h"
#include "domain/money.h"
#include "records/record.h"

namespace ledgora {
namespace {

using namespace commands;

InvoiceInput decode_input(const std::string& json) {
  InvoiceInput input;
  std::string err;
  EXPECT_TRUE(decode_record(InJson::parse(json), input, err)) << err;
  return input;
}

TEST(BillingArithmetic, WorkedCases) {
  for (const testing::WorkedCase& c : testing::worked_cases()) {
    SCOPED_TRACE(c.name);
    const ComputedInvoice got = compute_invoice(decode_input(c.input));
    ASSERT_EQ(got.lines.size(), c.lines.size());
    for (size_t i = 0; i < c.lines.size(); ++i) {
      SCOPED_TRACE("line " + std::to_string(i + 1));
      const InvoiceLine& l = got.lines[i].line;
      EXPECT_EQ(l.discount_amount, c.lines[i].discount_amount);
      EXPECT_EQ(l.taxable_amount, c.lines[i].taxable_amount);
      EXPECT_EQ(l.cgst, c.lines[i].cgst);
      EXPECT_EQ(l.sgst, c.lines[i].sgst);
      EXPECT_EQ(l.igst, c.lines[i].igst);
      EXPECT_EQ(l.line_total, c.lines[i].line_total);
    }
    const InvoiceTotals& t = got.totals;
    EXPECT_EQ(t.subtotal, c.subtotal);
    EXPECT_EQ(t.discount_amount, c.discount_amount);
    EXPECT_EQ(t.taxable_amount, c.taxable_amount);
    EXPECT_EQ(t.cgst, c.cgst);
    EXPECT_EQ(t.sgst, c.sgst);
    EXPECT_EQ(t.igst, c.igst);
    EXPECT_EQ(t.total_tax, c.total_tax);
    EXPECT_EQ(t.round_off, c.round_off);
    EXPECT_EQ(t.grand_total, c.grand_total);
    EXPECT_EQ(t.balance_amount, c.balance_amount);
    EXPECT_EQ(got.paid_amount, c.paid_amount);
    EXPECT_EQ(got.profit, c.profit);
    EXPECT_EQ(got.status, c.status);
    EXPECT_EQ(got.portions, c.portions);
  }
}

TEST(BillingArithmetic, RoundingToPaise) {
  using money::round_paise;
  EXPECT_EQ(round_paise(0.125), 0.13);    // an exact half goes away from zero
  EXPECT_EQ(round_paise(-0.125), -0.13);
  // Both are stored just below the half; the product with 100 decides: 2.675 x 100 rounds up to
  // exactly 267.5 (then 268), 1.005 x 100 stays 100.49999999999999 (then 100).
  EXPECT_EQ(round_paise(2.675), 2.68);
  EXPECT_EQ(round_paise(1.005), 1.0);
  EXPECT_EQ(money::round_rupees(100.5), 101);
  EXPECT_EQ(money::round_rupees(-100.5), -101);
}

TEST(BillingArithmetic, LineRules) {
  struct Case {
    const char* name;
    InvoiceLineInput in;
    bool inter_state, includes_tax;
    double taxable, cgst, sgst, igst, total;
  };
  auto line = [](double q, double p, double d, double g) {
    InvoiceLineInput l;
    l.item_name = "x";
    l.quantity = q;
    l.price = p;
    l.discount_pct = d;
    l.gst_rate = g;
    return l;
  };
  const Case cases[] = {
      // Including tax at a rate of 0: the tax-exclusive formula, no tax.
      {"rate 0 with prices including tax", line(1, 50, 0, 0), false, true, 50, 0, 0, 0, 50},
      // A negative rate gives a negative tax by the tax-exclusive formula: -5% of 100 = -5, halves -2.5 each.
      {"a negative rate", line(1, 100, 0, -5), false, true, 100, -2.5, -2.5, 0, 95},
      // Across states the whole tax is IGST: 18% of 10 = 1.80.
      {"across states", line(1, 10, 0, 18), true, false, 10, 0, 0, 1.8, 11.8},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const InvoiceLine l = compute_invoice_line(c.in, c.inter_state, c.includes_tax).line;
    EXPECT_EQ(l.taxable_amount, c.taxable);
    EXPECT_EQ(l.cgst, c.cgst);
    EXPECT_EQ(l.sgst, c.sgst);
    EXPECT_EQ(l.igst, c.igst);
    EXPECT_EQ(l.line_total, c.total);
  }
}

// Lines whose one tax, split once into CGST and its rest, gave halves a
// paisa apart: each half is now the half rate on the taxable value, rounded
// on its own, so the two are equal on every line and on the bill.
TEST(BillingArithmetic, CentralAndStateHalvesAreEqual) {
  struct Case {
    const char* name;
    double q, p, g;
    double half;  // CGST and SGST each
  };
  const Case cases[] = {
      {"a tax of 0.05 once split 0.03 + 0.02", 1, 1, 5, 0.03},
      {"a tax of 0.29 once split 0.14 + 0.15 (each half exactly 0.145)", 1, 2.9, 10, 0.15},
      {"a tax of 16.65 once split 8.32 + 8.33", 1, 92.49, 18, 8.32},
      {"a tax of 1.23 once split 0.62 + 0.61", 1, 24.6, 5, 0.62},
      {"an even tax splits as before", 2, 4250, 18, 765},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    InvoiceLineInput in;
    in.item_name = "x";
    in.quantity = c.q;
    in.price = c.p;
    in.gst_rate = c.g;
    const InvoiceLine l = compute_invoice_line(in, false, false).line;
    EXPECT_EQ(l.cgst, c.half);
    EXPECT_EQ(l.sgst, c.half);
    EXPECT_EQ(l.line_total, money::round_paise(l.taxable_amount + 2 * c.half));
  }
  // Forty lines of 1.00 at 5%: each half 0.03, so 1.20 and 1.20 (once 1.20 and 0.80).
  std::vector<ComputedLine> lines;
  InvoiceLineInput one;
  one.item_name = "x";
  one.price = 1;
  one.gst_rate = 5;
  for (int i = 0; i < 40; ++i) lines.push_back(compute_invoice_line(one, false, false));
  const InvoiceTotals t = compute_invoice_totals(lines, 0, 0);
  EXPECT_EQ(t.cgst, 1.2);
  EXPECT_EQ(t.sgst, 1.2);
  EXPECT_EQ(t.total_tax, 2.4);
}

// Exact halves of a paisa go away from zero at every rate, also where the
// binary double of the half lies just below it (771.00 x 2.5% = 19.275, 5.70
// x 5% = 0.285). The named cases are worked by hand; the sweep works every
// taxable value from 0.01 to 2,000.00 out in integer paise, in the test.
TEST(BillingArithmetic, ExactHalvesAtEveryRate) {
  struct Case {
    const char* name;
    double price;
    double rate;
    bool inter_state, includes_tax;
    double taxable, cgst, sgst, igst;
  };
  const Case cases[] = {
      {"771.00 at 5% within the State: 19.275 each", 771, 5, false, false, 771, 19.28, 19.28, 0},
      {"5.70 at 5% across States: 0.285", 5.7, 5, true, false, 5.7, 0, 0, 0.29},
      {"0.30 at 5% within: 0.0075 each rounds to 0.01", 0.3, 5, false, false, 0.3, 0.01, 0.01, 0},
      {"2.50 at 18% across: 0.45 exactly", 2.5, 18, true, false, 2.5, 0, 0, 0.45},
      {"4.25 at 12% within: 0.255 each", 4.25, 12, false, false, 4.25, 0.26, 0.26, 0},
      {"10.25 at 28% across: 2.87 exactly", 10.25, 28, true, false, 10.25, 0, 0, 2.87},
      {"1.25 at 28% within: 0.175 each", 1.25, 28, false, false, 1.25, 0.18, 0.18, 0},
      {"0.05 at 18% within: 0.0045 each rounds to 0", 0.05, 18, false, false, 0.05, 0, 0, 0},
      {"a nil rate: no tax", 99.99, 0, false, false, 99.99, 0, 0, 0},
      // Including tax: 10.50 at 5% is 10.00 taxable (1050 x 100 / 105 paise), each half 2.5% of it, 0.25.
      {"10.50 including 5% within", 10.5, 5, false, true, 10, 0.25, 0.25, 0},
      // 2.36 including 18%: 236 x 100 / 118 = 200 paise taxable, IGST the rest 0.36.
      {"2.36 including 18% across", 2.36, 18, true, true, 2, 0, 0, 0.36},
      // 1.57 including 5%: 157 x 100 / 105 = 149.52... -> 1.50 taxable, IGST 0.07.
      {"1.57 including 5% across", 1.57, 5, true, true, 1.5, 0, 0, 0.07},
      // 12.81 including 28%: 1281 x 100 / 128 = 1000.78... -> 10.01; each half r2(10.01 x 14%) = r2(1.4014) = 1.40.
      {"12.81 including 28% within", 12.81, 28, false, true, 10.01, 1.4, 1.4, 0},
      // -771.00 at 5% (a return line): -19.275 each goes to -19.28.
      {"a negative half goes away from zero too", -771, 5, false, false, -771, -19.28, -19.28, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    InvoiceLineInput in;
    in.item_name = "x";
    in.price = c.price;
    in.gst_rate = c.rate;
    const InvoiceLine l = compute_invoice_line(in, c.inter_state, c.includes_tax).line;
    EXPECT_EQ(l.taxable_amount, c.taxable);
    EXPECT_EQ(l.cgst, c.cgst);
    EXPECT_EQ(l.sgst, c.sgst);
    EXPECT_EQ(l.igst, c.igst);
  }

  // Every taxable value of 0.01 .. 2,000.00 at each rate: CGST = SGST = (t x r + 100) / 200 and
  // IGST = (t x r + 50) / 100 in integer paise (floor division of positive figures: halves up).
  int halves_within = 0, halves_across = 0;
  for (const int rate : {0, 5, 12, 18, 28}) {
    for (int64_t paise = 1; paise <= 200000; ++paise) {
      InvoiceLineInput in;
      in.item_name = "x";
      in.price = static_cast<double>(paise) / 100.0;
      in.gst_rate = rate;
      const int64_t half = (paise * rate + 100) / 200;
      const int64_t whole = (paise * rate + 50) / 100;
      halves_within += (paise * rate) % 200 == 100;
      halves_across += (paise * rate) % 100 == 50;
      const InvoiceLine within = compute_invoice_line(in, false, false).line;
      const InvoiceLine across = compute_invoice_line(in, true, false).line;
      if (within.cgst != half / 100.0 || within.sgst != half / 100.0 || across.igst != whole / 100.0) {
        ADD_FAILURE() << paise << " paise at " << rate << "%: CGST " << within.cgst << " SGST " << within.sgst
                      << " IGST " << across.igst << ", expected " << half << " and " << whole << " paise";
        return;
      }
      // Including tax: taxable = (net x 100 / (100 + r)) rounded; the rest is IGST.
      const int64_t taxable = (paise * 200 + (100 + rate)) / (2 * (100 + rate));
      const InvoiceLine incl = compute_invoice_line(in, true, true).line;
      const int64_t expect_taxable = rate == 0 ? paise : taxable;
      if (incl.taxable_amount != expect_taxable / 100.0 || incl.igst != (paise - expect_taxable) / 100.0) {
        ADD_FAILURE() << paise << " paise including " << rate << "%: taxable " << incl.taxable_amount << " IGST "
                      << incl.igst;
        return;
      }
    }
  }
  EXPECT_GT(halves_within, 10000);  // the sweep does meet exact halves
  EXPECT_GT(halves_across, 1000);
}

// The bill discount scales the taxes by (T - B) / T exactly: a half after
// scaling goes away from zero.
TEST(BillingArithmetic, BillDiscountScalesExactly) {
  // One line of 100.00 at 18% within: CGST = SGST = 9.00. Bill discount 12.50: ratio 87.5 / 100;
  // each tax 9.00 x 0.875 = 7.875 -> 7.88; taxable 87.50; tax 15.76; E 103.26 -> 103, round-off -0.26.
  InvoiceLineInput in;
  in.item_name = "x";
  in.price = 100;
  in.gst_rate = 18;
  const std::vector<ComputedLine> lines{compute_invoice_line(in, false, false)};
  const InvoiceTotals t = compute_invoice_totals(lines, 12.5, 0);
  EXPECT_EQ(t.taxable_amount, 87.5);
  EXPECT_EQ(t.cgst, 7.88);
  EXPECT_EQ(t.sgst, 7.88);
  EXPECT_EQ(t.total_tax, 15.76);
  EXPECT_EQ(t.grand_total, 103);
  EXPECT_EQ(t.round_off, -0.26);
  EXPECT_EQ(t.discount_amount, 12.5);
}

TEST(BillingArithmetic, StatusIsExact) {
  EXPECT_EQ(invoice_status_for(0, 0), "paid");
  EXPECT_EQ(invoice_status_for(0, -5), "paid");
  EXPECT_EQ(invoice_status_for(100, 100), "paid");
  EXPECT_EQ(invoice_status_for(99.999, 100), "partial");  // no tolerance
  EXPECT_EQ(invoice_status_for(0.001, 100), "partial");
  EXPECT_EQ(invoice_status_for(0, 100), "unpaid");
}

TEST(BillingArithmetic, PaidAmountIsHeldWithinTheGrandTotal) {
  EXPECT_EQ(held_paid_amount(700, 559), 559);
  EXPECT_EQ(held_paid_amount(-10, 559), 0);
  EXPECT_EQ(held_paid_amount(300, 559), 300);
  EXPECT_EQ(held_paid_amount(std::numeric_limits<double>::quiet_NaN(), 559), 559);
}

TEST(BillingArithmetic, ProfitOnlyForSales) {
  const InvoiceInput in = decode_input(
      R"({"doc_type":"sale","invoice_date":"d","lines":[{"item_name":"A","price":100,"cost_price":60}]})");
  const ComputedInvoice sale = compute_invoice(in);
  EXPECT_EQ(sale.profit, 40);
  for (const char* doc_type : {"purchase", "estimate", "challan", "Sale", "sale "}) {
    EXPECT_EQ(compute_sale_profit(doc_type, sale.lines, 0), 0) << doc_type;
  }
}

TEST(BillingArithmetic, UsableSplits) {
  struct Case {
    const char* name;
    const char* input;
    std::vector<std::pair<std::string, double>> splits;
    double paid_figure;
  };
  const Case cases[] = {
      {"a blank split is dropped and paid_amount unused",
       R"({"payments":[{"mode":"cash","amount":100},{"mode":"  ","amount":50}],"paid_amount":500})",
       {{"cash", 100}},
       100},
      {"no splits: paid_amount in cash", R"({"paid_amount":200})", {{"cash", 200}}, 200},
      {"the payment mode is trimmed", R"({"paid_amount":100,"payment_mode":" upi "})", {{"upi", 100}}, 100},
      {"a blank payment mode stays empty", R"({"paid_amount":100,"payment_mode":"   "})", {{"", 100}}, 100},
      {"splits of 0 or below are dropped", R"({"payments":[{"mode":"cash","amount":0},{"mode":"upi","amount":-3}],
          "paid_amount":40,"payment_mode":"card"})",
       {{"card", 40}},
       40},
      {"nothing paid", R"({"paid_amount":0})", {}, 0},
      {"a negative paid amount stands alone", R"({"paid_amount":-20})", {}, -20},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    auto json = InJson::parse(c.input);
    json["doc_type"] = "sale";
    json["invoice_date"] = "2024-01-01";
    json["lines"] = InJson::array({{{"item_name", "x"}}});
    const InvoiceInput in = decode_input(json.dump());
    const auto got = usable_splits(in);
    ASSERT_EQ(got.size(), c.splits.size());
    for (size_t i = 0; i < got.size(); ++i) {
      EXPECT_EQ(got[i].mode, c.splits[i].first);
      EXPECT_EQ(got[i].amount, c.splits[i].second);
    }
    EXPECT_EQ(paid_figure(got, in.paid_amount), c.paid_figure);
  }
}

TEST(BillingArithmetic, SplitPortions) {
  // 559 paid by cash 400 and upi 300: ratio 559/700; cash r2(319.428...) = 319.43, upi r2(559 - 319.43).
  EXPECT_EQ(split_portions({{"cash", 400}, {"upi", 300}}, 559, 559), (std::vector<double>{319.43, 239.57}));
  // 1000 with cash 300 and card 200: ratio 1.
  EXPECT_EQ(split_portions({{"cash", 300}, {"card", 200}}, 1000, 500), (std::vector<double>{300, 200}));
  // Nothing stored as paid: no portion.
  EXPECT_EQ(split_portions({{"cash", 300}}, 0, 0), (std::vector<double>{0}));
  // Three splits of 1 against a grand total of 2: r2(0.666...) = 0.67 twice, the last gets r2(2 - 1.34).
  EXPECT_EQ(split_portions({{"a", 1}, {"b", 1}, {"c", 1}}, 2, 2), (std::vector<double>{0.67, 0.67, 0.66}));
}

}  // namespace
}  // namespace ledgora
