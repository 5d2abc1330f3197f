// Worked cases of the GST arithmetic, shared by the pure arithmetic test and
// the save test (which compares every field of the saved document). Every
// expected figure is worked out by hand in the comment above its case;
// r2(x) is x rounded to paise, halves away from zero.
#pragma once

#include <string>
#include <vector>

namespace ledgora::testing {

struct WorkedLine {
  double discount_amount, taxable_amount, cgst, sgst, igst, line_total;
};

struct WorkedCase {
  const char* name;
  const char* input;  // an InvoiceInput as JSON, without a party
  std::vector<WorkedLine> lines;
  double subtotal, discount_amount, taxable_amount, cgst, sgst, igst, total_tax, round_off, grand_total,
      paid_amount, balance_amount, profit;
  const char* status;
  std::vector<double> portions;  // recorded per usable split
};

inline const std::vector<WorkedCase>& worked_cases() {
  static const std::vector<WorkedCase> cases = {
      // A: gross 3 x 99.99 = 299.97; discount r2(29.997) = 30.00; net 269.97; CGST and SGST each
      //    r2(269.97 x 9 / 100) = r2(24.2973) = 24.30 (one tax of 48.59 split once gave 24.30 + 24.29);
      //    total 318.57.
      // B: 250; tax 12.50; 6.25 + 6.25; total 262.50.
      // T = 519.97, ratio = 499.97 / 519.97 = 0.9615362...; subtotal 549.97; discount 30 + 20 = 50.00;
      // taxable r2(519.97 x ratio) = 499.97; CGST and SGST each r2(30.55 x ratio) = r2(29.3749) = 29.37;
      // tax 58.74; E 558.71 -> 559, round-off 0.29;
      // paid 300, balance 259, partial; profit r2((269.97r - 210) + (250r - 180)) = r2(49.586 + 60.384) = 109.97.
      {"worked example 1: line and bill discounts within the state",
       R"({"doc_type":"sale","invoice_date":"2024-04-01","bill_discount_amount":20,"paid_amount":300,
           "lines":[{"item_name":"A","quantity":3,"price":99.99,"discount_pct":10,"gst_rate":18,"cost_price":70},
                    {"item_name":"B","quantity":1,"price":250,"gst_rate":5,"cost_price":180}]})",
       {{30.00, 269.97, 24.30, 24.30, 0, 318.57}, {0, 250.00, 6.25, 6.25, 0, 262.50}},
       549.97, 50.00, 499.97, 29.37, 29.37, 0, 58.74, 0.29, 559, 300, 259.00, 109.97, "partial", {300}},

      // 2 x 118 = 236 including 18%: taxable r2(236 / 1.18) = 200.00, tax 36.00 all IGST; total 236.
      // E 236, no round-off; nothing paid; profit 200 - 2 x 150 = -100.
      {"worked example 2: prices including tax across states",
       R"({"doc_type":"sale","invoice_date":"2024-04-02","is_inter_state":true,"price_includes_tax":true,
           "lines":[{"item_name":"Kettle","quantity":2,"price":118,"gst_rate":18,"cost_price":150}]})",
       {{0, 200.00, 0, 0, 36.00, 236.00}},
       236, 0, 200, 0, 0, 36, 36, 0, 236, 0, 236, -100, "unpaid", {}},

      // 1000 less 10% = 900 including 12%: taxable r2(900 / 1.12) = r2(803.5714) = 803.57;
      // CGST and SGST each r2(803.57 x 6 / 100) = r2(48.2142) = 48.21 (a tax of 96.43 split once gave
      // 48.22 + 48.21); total 899.99; E 899.99 -> 900, round-off 0.01.
      // A purchase: no profit; paid 900 by bank, status paid.
      {"worked example 3: prices including tax within the state",
       R"({"doc_type":"purchase","invoice_date":"2024-04-03","price_includes_tax":true,
           "payments":[{"mode":"bank","amount":900}],
           "lines":[{"item_name":"Chair","quantity":1,"price":1000,"discount_pct":10,"gst_rate":12}]})",
       {{100.00, 803.57, 48.21, 48.21, 0, 899.99}},
       1000, 100, 803.57, 48.21, 48.21, 0, 96.42, 0.01, 900, 900, 0, 0, "paid", {900}},

      // Lines whose one tax, split in two, once gave halves a paisa apart; each half on its own is equal.
      // A: 3 x 33.33 = 99.99, discount r2(7.49925) = 7.50, net 92.49; CGST = SGST = r2(92.49 x 9 / 100)
      //    = r2(8.3241) = 8.32 (once 8.32 + 8.33 of a tax of 16.65); total 109.13.
      // B: CGST = SGST = r2(1 x 2.5 / 100) = r2(0.025) = 0.03 (once 0.03 + 0.02 of 0.05); total 1.06.
      // C: CGST = SGST = r2(2.90 x 5 / 100) = r2(0.145) = 0.15, the exact half away from zero (once 0.14 + 0.15
      //    of 0.29); total 3.20.
      // subtotal 99.99 + 1 + 2.9 = 103.89; discount 7.50; taxable 96.39; CGST 8.32 + 0.03 + 0.15 = 8.50; SGST 8.50;
      // tax 17.00; E 113.39 -> 113, round-off -0.39 (negative); profit 96.39 (no cost).
      {"odd paise in the tax split and a negative round-off",
       R"({"doc_type":"sale","invoice_date":"2024-04-04",
           "lines":[{"item_name":"A","quantity":3,"price":33.33,"discount_pct":7.5,"gst_rate":18},
                    {"item_name":"B","price":1,"gst_rate":5},
                    {"item_name":"C","price":2.9,"gst_rate":10}]})",
       {{7.50, 92.49, 8.32, 8.32, 0, 109.13}, {0, 1.00, 0.03, 0.03, 0, 1.06}, {0, 2.90, 0.15, 0.15, 0, 3.20}},
       103.89, 7.50, 96.39, 8.50, 8.50, 0, 17.00, -0.39, 113, 0, 113, 96.39, "unpaid", {}},

      // Including tax: 2 x 59 = 118 at 18% -> taxable 100, tax 18 (9 + 9); 105 at 5% -> 100, tax 5 (2.5 + 2.5).
      // T = 200, bill discount 23: ratio 177 / 200 = 0.885; subtotal 223; discount 23; taxable 177;
      // CGST r2(11.5 x 0.885) = r2(10.1775) = 10.18, SGST 10.18; tax 20.36; E 197.36 -> 197, round-off -0.36.
      // Splits cash 100 + upi 200 = 300 > 197: paid 197, balance 0, paid; split ratio 197 / 300:
      // cash min(197, r2(65.666...)) = 65.67, upi the rest r2(197 - 65.67) = 131.33.
      // Profit r2((100 x 0.885 - 2 x 40) + (100 x 0.885 - 70)) = r2(8.5 + 18.5) = 27.
      {"prices including tax with a bill discount and splits above the total",
       R"({"doc_type":"sale","invoice_date":"2024-04-05","price_includes_tax":true,"bill_discount_amount":23,
           "payments":[{"mode":"cash","amount":100},{"mode":" upi ","amount":200}],
           "lines":[{"item_name":"Oil","quantity":2,"price":59,"gst_rate":18,"cost_price":40},
                    {"item_name":"Tea","price":105,"gst_rate":5,"cost_price":70}]})",
       {{0, 100, 9, 9, 0, 118}, {0, 100, 2.5, 2.5, 0, 105}},
       223, 23, 177, 10.18, 10.18, 0, 20.36, -0.36, 197, 197, 0, 27, "paid", {65.67, 131.33}},

      // Each half of 25% on 1.00 is exactly 0.125: r2 gives 0.13 (away from zero, not to even), so
      // CGST 0.13 and SGST 0.13. With 0.24 untaxed: E = r2(1.24 + 0.26) = 1.50 -> 2 (away from zero),
      // round-off 0.50.
      {"halves round away from zero",
       R"({"doc_type":"sale","invoice_date":"2024-04-06",
           "lines":[{"item_name":"Sweet","price":1,"gst_rate":25},{"item_name":"Bag","price":0.24}]})",
       {{0, 1, 0.13, 0.13, 0, 1.26}, {0, 0.24, 0, 0, 0, 0.24}},
       1.24, 0, 1.24, 0.13, 0.13, 0, 0.26, 0.50, 2, 0, 2, 1.24, "unpaid", {}},

      // A return of one 100.50 item (quantity -1): T = -100.50 is not above 0, so the bill discount of 10
      // only enters the discount; E = -100.50 -> -101 (away from zero), round-off -0.50; a grand total
      // below 0 is "paid"; balance -101; profit -100.50.
      {"a negative half rupee rounds away from zero",
       R"({"doc_type":"sale","invoice_date":"2024-04-07","bill_discount_amount":10,
           "lines":[{"item_name":"Returned","quantity":-1,"price":100.5}]})",
       {{0, -100.5, 0, 0, 0, -100.5}},
       -100.5, 10, -100.5, 0, 0, 0, 0, -0.5, -101, 0, -101, -100.5, "paid", {}},

      // Bill discount 150 on a taxable 100.50: ratio max(100.50 - 150, 0) / 100.50 = 0; everything but the
      // discount is 0; discount 150; grand total 0 is "paid"; profit r2(0 - 10) = -10. The paid 50 is held
      // to the grand total: 0 recorded, no payment.
      {"a bill discount larger than the taxable total",
       R"({"doc_type":"sale","invoice_date":"2024-04-08","bill_discount_amount":150,"paid_amount":50,
           "lines":[{"item_name":"Lamp","price":100.5,"cost_price":10}]})",
       {{0, 100.5, 0, 0, 0, 100.5}},
       100.5, 150, 0, 0, 0, 0, 0, 0, 0, 0, 0, -10, "paid", {0}},

      // A negative bill discount keeps the ratio at 1 and lowers the discount to -5; 100 unpaid.
      // A negative paid figure counts as 0.
      {"a negative bill discount",
       R"({"doc_type":"sale","invoice_date":"2024-04-09","bill_discount_amount":-5,"paid_amount":-20,
           "lines":[{"item_name":"Pen","price":100}]})",
       {{0, 100, 0, 0, 0, 100}},
       100, -5, 100, 0, 0, 0, 0, 0, 100, 0, 100, 100, "unpaid", {}},
  };
  return cases;
}

}  // namespace ledgora::testing
