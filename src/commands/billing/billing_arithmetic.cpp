// GST arithmetic; see billing_arithmetic.h. Every tax and total is worked out
// in exact decimals: the inputs as the decimals they were written as, the
// figures as integer paise, each rounding halves away from zero.
#include "commands/billing/billing_arithmetic.h"

#include <cstdint>
#include <cmath>
#include <optional>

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

// Exact arithmetic on __int128 that gives up (none) beyond 10^36; the
// callers then fall back to the double formula, which only inputs far beyond
// any bill (1e15 rupees, prices with 30 digits) reach.
using Exact = std::optional<__int128>;

Exact mul(Exact a, Exact b) {
  if (!a || !b) return std::nullopt;
  return money::checked_multiply(*a, *b);
}

Exact add(Exact a, Exact b) {
  if (!a || !b) return std::nullopt;
  return money::checked_add(*a, *b);
}

Exact sub(Exact a, Exact b) {
  if (!a || !b) return std::nullopt;
  return money::checked_add(*a, -*b);
}

Exact ten_to(int n) {
  if (n < 0 || n > 38) return std::nullopt;
  return money::power_of_ten(n);
}

Exact rounded(Exact num, Exact den) {
  if (!num || !den || *den == 0) return std::nullopt;
  return money::divide_rounded(*num, *den);
}

// A paise figure back to the stored double; none stays none.
std::optional<double> rupees_of(Exact paise) {
  if (!paise || *paise > INT64_MAX || *paise < INT64_MIN) return std::nullopt;
  return money::from_paise(static_cast<int64_t>(*paise));
}

// The exact paise of a line's figures, or none when an input is out of range.
struct ExactLine {
  double discount, taxable, cgst, sgst, igst, total;
};

std::optional<ExactLine> exact_line(const InvoiceLineInput& input, bool is_inter_state, bool price_includes_tax) {
  const auto p = money::exact_decimal(input.price), q = money::exact_decimal(input.quantity),
             d = money::exact_decimal(input.discount_pct), g = money::exact_decimal(input.gst_rate);
  if (!p || !q || !d || !g) return std::nullopt;
  // gross = p x q at scale gs; discount = gross x d / 100, in paise gross x d / 10^(gs + ds).
  const int gs = p->scale + q->scale;
  const Exact gross = mul(p->units, q->units);
  const Exact discount = rounded(mul(gross, d->units), ten_to(gs + d->scale));
  const Exact net = rounded(sub(mul(gross, 100), mul(discount, ten_to(gs))), ten_to(gs));
  // The rate g = g.units / 10^g.scale per cent.
  const Exact rate_den = ten_to(g->scale);
  Exact taxable = net, cgst = 0, sgst = 0, igst = 0;
  const bool included = price_includes_tax && g->units > 0;
  if (included) taxable = rounded(mul(mul(net, 100), rate_den), add(mul(rate_den, 100), g->units));
  if (is_inter_state) {
    igst = included ? sub(net, taxable) : rounded(mul(net, g->units), mul(rate_den, 100));
  } else {
    // Central and State tax are each half the rate on the same taxable
    // value, each rounded on its own, so the two are always equal.
    cgst = rounded(mul(taxable, g->units), mul(rate_den, 200));
    sgst = cgst;
  }
  const Exact total = add(add(taxable, cgst), add(sgst, igst));
  const auto dv = rupees_of(discount), tv = rupees_of(taxable), cv = rupees_of(cgst), sv = rupees_of(sgst),
             iv = rupees_of(igst), lv = rupees_of(total);
  if (!dv || !tv || !cv || !sv || !iv || !lv) return std::nullopt;
  return ExactLine{*dv, *tv, *cv, *sv, *iv, *lv};
}

// The document totals in exact paise; none when a figure is out of range.
std::optional<InvoiceTotals> exact_totals(const std::vector<ComputedLine>& lines, double bill_discount_amount,
                                          double paid) {
  const auto bill = money::exact_decimal(bill_discount_amount);
  if (!bill) return std::nullopt;
  // Sums of the lines' stored figures, each a whole number of paise.
  Exact taxable_sum = 0, discounts = 0, cgst = 0, sgst = 0, igst = 0;
  // The gross amounts at 18 places: inputs keep at most 9 each.
  constexpr int kGrossScale = 2 * money::kMaxDecimalPlaces;
  Exact gross = 0;
  for (const ComputedLine& c : lines) {
    const InvoiceLine& l = c.line;
    const auto t = money::to_paise(l.taxable_amount), dd = money::to_paise(l.discount_amount),
               cg = money::to_paise(l.cgst), sg = money::to_paise(l.sgst), ig = money::to_paise(l.igst);
    const auto p = money::exact_decimal(l.price), q = money::exact_decimal(l.quantity);
    if (!t || !dd || !cg || !sg || !ig || !p || !q) return std::nullopt;
    taxable_sum = add(taxable_sum, *t);
    discounts = add(discounts, *dd);
    cgst = add(cgst, *cg);
    sgst = add(sgst, *sg);
    igst = add(igst, *ig);
    gross = add(gross, mul(mul(p->units, q->units), ten_to(kGrossScale - p->scale - q->scale)));
  }
  if (!taxable_sum) return std::nullopt;
  // The bill discount in paise at its own scale: bill.units x 100 / 10^bill.scale.
  const Exact bill_den = ten_to(bill->scale);
  const Exact bill_scaled = mul(bill->units, 100);
  // ratio = max(T - max(bill, 0), 0) / T, as ratio_num / ratio_den; 1 when T is 0 or below.
  Exact ratio_num = 1, ratio_den = 1;
  if (*taxable_sum > 0) {
    ratio_den = mul(taxable_sum, bill_den);
    ratio_num = sub(ratio_den, bill->units > 0 ? bill_scaled : Exact(0));
    if (ratio_num && *ratio_num < 0) ratio_num = 0;
  }
  auto scaled = [&](Exact sum) { return rounded(mul(sum, ratio_num), ratio_den); };
  InvoiceTotals out;
  const Exact subtotal = rounded(gross, ten_to(kGrossScale - 2));
  const Exact discount = rounded(add(mul(discounts, bill_den), bill_scaled), bill_den);
  const Exact taxable = scaled(taxable_sum);
  const Exact c = scaled(cgst), s = scaled(sgst), i = scaled(igst);
  const Exact tax = add(i, add(c, s));
  const Exact before_rounding = add(taxable, tax);
  const Exact grand = mul(rounded(before_rounding, 100), 100);
  const Exact round_off = sub(grand, before_rounding);
  const auto subtotal_v = rupees_of(subtotal), discount_v = rupees_of(discount), taxable_v = rupees_of(taxable),
             c_v = rupees_of(c), s_v = rupees_of(s), i_v = rupees_of(i), tax_v = rupees_of(tax),
             round_v = rupees_of(round_off), grand_v = rupees_of(grand);
  if (!subtotal_v || !discount_v || !taxable_v || !c_v || !s_v || !i_v || !tax_v || !round_v || !grand_v) {
    return std::nullopt;
  }
  // The balance: the grand total less the paid amount held within it.
  const auto held = money::exact_decimal(held_paid_amount(paid, *grand_v));
  if (!held) return std::nullopt;
  const Exact held_den = ten_to(held->scale);
  const auto balance_v = rupees_of(rounded(sub(mul(grand, held_den), mul(held->units, 100)), held_den));
  if (!balance_v) return std::nullopt;
  out.subtotal = *subtotal_v;
  out.discount_amount = *discount_v;
  out.taxable_amount = *taxable_v;
  out.cgst = *c_v;
  out.sgst = *s_v;
  out.igst = *i_v;
  out.total_tax = *tax_v;
  out.round_off = *round_v;
  out.grand_total = *grand_v;
  out.balance_amount = *balance_v;
  return out;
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

  if (const std::optional<ExactLine> exact = exact_line(input, is_inter_state, price_includes_tax)) {
    l.discount_amount = exact->discount;
    l.taxable_amount = exact->taxable;
    l.cgst = exact->cgst;
    l.sgst = exact->sgst;
    l.igst = exact->igst;
    l.line_total = exact->total;
    return out;
  }
  // Out of the exact range: the same formula in doubles.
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
    l.cgst = round_paise(l.taxable_amount * (g / 2) / 100);
    l.sgst = l.cgst;
    l.igst = 0;
  }
  l.line_total = round_paise(l.taxable_amount + l.cgst + l.sgst + l.igst);
  return out;
}

InvoiceTotals compute_invoice_totals(const std::vector<ComputedLine>& lines, double bill_discount_amount,
                                     double paid) {
  if (const std::optional<InvoiceTotals> exact = exact_totals(lines, bill_discount_amount, paid)) return *exact;
  // Out of the exact range: the same steps in doubles.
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
