// The bill discount carried into the lines; see line_shares.h.
#include "commands/printing/line_shares.h"

#include <algorithm>
#include <numeric>

#include "domain/money.h"

namespace ledgora::commands {

namespace {

int64_t paise(double amount) { return money::to_paise(amount).value_or(0); }

// Parts of `total` in proportion to `own`, by the largest remainder.
std::vector<int64_t> apportion(const std::vector<int64_t>& own, int64_t total) {
  const int64_t sum = std::accumulate(own.begin(), own.end(), int64_t{0});
  const int64_t take = sum - total;
  std::vector<int64_t> out = own;
  if (take == 0 || sum == 0) return out;
  std::vector<__int128> remainder(own.size(), 0);
  int64_t taken = 0;
  for (size_t i = 0; i < own.size(); ++i) {
    const __int128 exact = static_cast<__int128>(take) * own[i];
    const int64_t part = static_cast<int64_t>(exact / sum);  // toward zero
    remainder[i] = exact % sum;
    out[i] -= part;
    taken += part;
  }
  // The paise left: one each, largest remainder first (in the direction of
  // what is still to take), the earlier line on a tie.
  int64_t left = take - taken;
  const int64_t step = left > 0 ? 1 : -1;
  const bool same_sign = (sum > 0) == (step > 0);
  std::vector<size_t> order(own.size());
  std::iota(order.begin(), order.end(), size_t{0});
  std::stable_sort(order.begin(), order.end(), [&](size_t a, size_t b) {
    return same_sign ? remainder[a] > remainder[b] : remainder[a] < remainder[b];
  });
  for (size_t k = 0; left != 0 && !order.empty(); k = (k + 1) % order.size()) {
    out[order[k]] -= step;
    left -= step;
  }
  return out;
}

}  // namespace

std::vector<LineShare> line_shares(const Invoice& invoice) {
  const size_t n = invoice.lines.size();
  std::vector<int64_t> taxable(n), cgst(n), sgst(n), igst(n);
  for (size_t i = 0; i < n; ++i) {
    const InvoiceLine& l = invoice.lines[i];
    taxable[i] = paise(l.taxable_amount);
    cgst[i] = paise(l.cgst);
    sgst[i] = paise(l.sgst);
    igst[i] = paise(l.igst);
  }
  taxable = apportion(taxable, paise(invoice.taxable_amount));
  cgst = apportion(cgst, paise(invoice.cgst));
  sgst = apportion(sgst, paise(invoice.sgst));
  igst = apportion(igst, paise(invoice.igst));
  std::vector<LineShare> out(n);
  for (size_t i = 0; i < n; ++i) out[i] = LineShare{taxable[i], cgst[i], sgst[i], igst[i]};
  return out;
}

}  // namespace ledgora::commands
