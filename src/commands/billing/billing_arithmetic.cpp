// GST arithmetic; see billing_arithmetic.h. The order of every operation is
// deliberate: do not reassociate sums or products.
#include "commands/billing/billing_arithmetic.h"

#include <cmath>

#include "base/text.h"
#include "domain/money.h"

namespace ledgora::commands {

namespace {

using money::round_paise;

// 1 when the taxable sum T is 0 or below, else max(T - max(bill, 0), 0) / T.
double bill_discount_ratio(double taxable_sum, double bill_discount_amount) {
  if (taxable_sum <= 0) return 1;
  return std::fmax(taxable_sum - std::fmax(bill_discount_amount, 0.0), 0.0) / taxable_sum;
}

double rounded_taxable_sum(const std::vector<ComputedLine>& lines) {
  double sum = 0;
  for (const ComputedLine& l : lines) sum += l.line.taxable_amount;
  return round_paise(sum);
}

}  // namespace

ComputedLine compute_invoice_line(const InvoiceLineInput& input, bool is_inter_state, bool price_includes_tax) {
  ComputedLine out;
  InvoiceLine& l = out.line;
  l.item_id = input.item_id;
  l.item_name = input.item_name;
  l.hsn_sac = input.hsn_sac;
  l.quantity = input.quantity;
  l.unit = input.unit;
  l.price = input.price;
  l.discount_pct = input.discount_pct;
  l.gst_rate = input.gst_rate;
  l.variant_id = input.variant_id;
  l.variant_name = input.variant_name;
  out.cost_price = input.cost_price;

  const double q = input.quantity, p = input.price, d = input.discount_pct, g = input.gst_rate;
  const double gross = p * q;
  l.discount_amount = round_paise(gross * d / 100);
  const double net = round_paise(gross - l.discount_amount);
  double raw_tax = 0;
  if (price_includes_tax && g > 0) {
    l.taxable_amount = round_paise(net / (g / 100 + 1));
    raw_tax = net - l.taxable_amount;
  } else {
    l.taxable_amount = net;
    raw_tax = g * net / 100;
  }
  if (is_inter_state) {
    l.igst = round_paise(raw_tax);
    l.cgst = 0;
    l.sgst = 0;
  } else {
    // Central and State tax are each half the rate on the same taxable
    // value, each rounded on its own, so the two are always equal.
    l.cgst = round_paise(l.taxable_amount * (g / 2) / 100);
    l.sgst = l.cgst;
    l.igst = 0;
  }
  l.line_total = round_paise(l.taxable_amount + l.cgst + l.sgst + l.igst);
  return out;
}

InvoiceTotals compute_invoice_totals(const std::vector<ComputedLine>& lines, double bill_discount_amount,
                                     double paid) {
  const double taxable_sum = rounded_taxable_sum(lines);
  const double ratio = bill_discount_ratio(taxable_sum, bill_discount_amount);
  double gross = 0, discounts = 0, cgst = 0, sgst = 0, igst = 0;
  for (const ComputedLine& c : lines) {
    gross += c.line.quantity * c.line.price;
    discounts += c.line.discount_amount;
    cgst += c.line.cgst;
    sgst += c.line.sgst;
    igst += c.line.igst;
  }
  InvoiceTotals t;
  t.subtotal = round_paise(gross);
  t.discount_amount = round_paise(round_paise(discounts) + bill_discount_amount);
  t.taxable_amount = round_paise(taxable_sum * ratio);
  t.cgst = round_paise(round_paise(cgst) * ratio);
  t.sgst = round_paise(round_paise(sgst) * ratio);
  t.igst = round_paise(round_paise(igst) * ratio);
  t.total_tax = round_paise(t.igst + (t.cgst + t.sgst));
  const double before_rounding = round_paise(t.taxable_amount + t.total_tax);
  t.grand_total = money::round_rupees(before_rounding);
  t.round_off = round_paise(t.grand_total - before_rounding);
  t.balance_amount = round_paise(t.grand_total - held_paid_amount(paid, t.grand_total));
  return t;
}

double held_paid_amount(double paid, double grand_total) {
  // fmin/fmax pass over a NaN operand: a paid figure that is not a number gives grand_total.
  return std::fmax(std::fmin(paid, grand_total), 0.0);
}

std::string invoice_status_for(double paid_amount, double grand_total) {
  if (grand_total <= 0 || paid_amount >= grand_total) return "paid";
  if (paid_amount > 0) return "partial";
  return "unpaid";
}

double compute_sale_profit(std::string_view doc_type, const std::vector<ComputedLine>& lines,
                           double bill_discount_amount) {
  if (doc_type != "sale") return 0;
  const double ratio = bill_discount_ratio(rounded_taxable_sum(lines), bill_discount_amount);
  double sum = 0;
  for (const ComputedLine& c : lines) sum += c.line.taxable_amount * ratio - c.cost_price * c.line.quantity;
  return round_paise(sum);
}

std::vector<PaymentSplitUse> usable_splits(const InvoiceInput& input) {
  std::vector<PaymentSplitUse> out;
  for (const InvoicePaymentSplit& s : input.payments) {
    if (!(s.amount > 0)) continue;
    std::string mode = trim_unicode(s.mode);
    if (mode.empty()) continue;
    out.push_back({std::move(mode), s.amount});
  }
  if (out.empty() && input.paid_amount > 0) {
    out.push_back({input.payment_mode ? trim_unicode(*input.payment_mode) : std::string("cash"), input.paid_amount});
  }
  return out;
}

double paid_figure(const std::vector<PaymentSplitUse>& splits, double paid_amount) {
  double sum = 0;
  for (const PaymentSplitUse& s : splits) sum += s.amount;
  return sum > 0 ? sum : paid_amount;
}

std::vector<double> split_portions(const std::vector<PaymentSplitUse>& splits, double grand_total,
                                   double stored_paid) {
  std::vector<double> portions(splits.size(), 0.0);
  if (!(stored_paid > 0) || splits.empty()) return portions;
  double total_splits = 0;
  for (const PaymentSplitUse& s : splits) total_splits += s.amount;
  const double ratio = total_splits > 0 && grand_total < total_splits ? grand_total / total_splits : 1;
  double remaining = stored_paid;
  for (size_t k = 0; k < splits.size(); ++k) {
    if (k + 1 == splits.size()) {
      portions[k] = remaining;
      break;
    }
    // fmin passes over a NaN product and keeps the remaining amount.
    const double portion = std::fmin(remaining, round_paise(splits[k].amount * ratio));
    portions[k] = portion;
    remaining = round_paise(remaining - portion);
  }
  return portions;
}

ComputedInvoice compute_invoice(const InvoiceInput& input) {
  ComputedInvoice out;
  out.lines.reserve(input.lines.size());
  for (const InvoiceLineInput& l : input.lines) {
    out.lines.push_back(compute_invoice_line(l, input.is_inter_state, input.price_includes_tax));
  }
  out.splits = usable_splits(input);
  const double paid = paid_figure(out.splits, input.paid_amount);
  out.totals = compute_invoice_totals(out.lines, input.bill_discount_amount, paid);
  out.paid_amount = held_paid_amount(paid, out.totals.grand_total);
  out.status = invoice_status_for(out.paid_amount, out.totals.grand_total);
  out.profit = compute_sale_profit(input.doc_type, out.lines, input.bill_discount_amount);
  out.portions = split_portions(out.splits, out.totals.grand_total, out.paid_amount);
  return out;
}

}  // namespace ledgora::commands
