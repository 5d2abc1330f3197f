// The GST arithmetic of every document type, as pure functions: an
// InvoiceInput in, computed lines, totals, paid amount, status, profit and
// the payments taken at billing out. Nothing here reads or writes the
// database, and nothing fails.
//
// The lines and totals are worked out exactly: a price, quantity, discount
// or rate is the decimal it was written as (money::exact_decimal), every
// figure a whole number of paise, each rounding halves away from zero.
//   discount = r(p x q x d / 100); net = r(p x q - discount)
//   taxable  = net, or with prices including tax (rate above 0)
//              r(net x 100 / (100 + rate))
//   IGST     = r(taxable x rate / 100), or net - taxable when included
//   CGST = SGST = r(taxable x rate / 2 / 100), each on its own
//   totals: sums of the lines; with a bill discount B on the lines' taxable
//   sum T each of taxable, CGST, SGST, IGST is r(sum x (T - B) / T)
// r(x) rounds the exact value to paise. Inputs beyond the exact range (1e15
// rupees and more) take the same steps in doubles. The profit stays a
// double figure.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "records/billing_records.h"

namespace ledgora::commands {

// A line as computed for saving: the answer's InvoiceLine (id empty until
// saved) and the cost of one unit, which is stored but not answered.
struct ComputedLine {
  InvoiceLine line;
  double cost_price = 0;
};

// The ten document totals, stored in the invoices columns of the same names.
struct InvoiceTotals {
  double subtotal = 0, discount_amount = 0, taxable_amount = 0, cgst = 0, sgst = 0, igst = 0, total_tax = 0,
         round_off = 0, grand_total = 0, balance_amount = 0;
};

// One payment taken at billing: a trimmed, non-empty mode and an amount
// above 0 (or the fallback pair from paid_amount).
struct PaymentSplitUse {
  std::string mode;
  double amount = 0;
};

// Everything a save stores that follows from the input alone.
struct ComputedInvoice {
  std::vector<ComputedLine> lines;
  InvoiceTotals totals;
  double paid_amount = 0;  // stored: the paid figure held within [0, grand_total]
  std::string status;
  double profit = 0;
  std::vector<PaymentSplitUse> splits;  // usable splits, in input order
  std::vector<double> portions;         // the amount recorded per split (0: none)
};

ComputedLine compute_invoice_line(const InvoiceLineInput& input, bool is_inter_state, bool price_includes_tax);

InvoiceTotals compute_invoice_totals(const std::vector<ComputedLine>& lines, double bill_discount_amount,
                                     double paid);

// max(min(paid, grand_total), 0); a paid figure that is not a number gives
// grand_total.
double held_paid_amount(double paid, double grand_total);

// "paid", "partial" or "unpaid", compared exactly.
std::string invoice_status_for(double paid_amount, double grand_total);

// The profit of a "sale" (exactly); 0 for every other type.
double compute_sale_profit(std::string_view doc_type, const std::vector<ComputedLine>& lines,
                           double bill_discount_amount);

// The usable payment splits of an input, or the one pair standing for
// paid_amount when none is usable and paid_amount is above 0.
std::vector<PaymentSplitUse> usable_splits(const InvoiceInput& input);

// The sum of the splits when above 0, else paid_amount.
double paid_figure(const std::vector<PaymentSplitUse>& splits, double paid_amount);

// The portion of the stored paid amount recorded for each split, scaled down
// when the splits exceed the grand total; the last split takes the rest.
std::vector<double> split_portions(const std::vector<PaymentSplitUse>& splits, double grand_total,
                                   double stored_paid);

// All of the above for one input.
ComputedInvoice compute_invoice(const InvoiceInput& input);

}  // namespace ledgora::commands
