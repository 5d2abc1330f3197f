#include "records/ledger_figures.h"

#include <algorithm>
#include <cmath>
#include <optional>

#include "records/queries_sync.h"
#include "records/rows.h"

namespace ledgora {
namespace {

// Within these the stored figure stands (sums of floating amounts differ
// in their last bits).
constexpr double kStockEpsilon = 1e-9;
constexpr double kMoneyEpsilon = 0.0005;
// Below this an amount due counts as settled, as in the payments' status rule.
constexpr double kSettledBelow = 0.005;

// To paise, as the payments' steps write paid amounts and balances.
double to_paise(double x) { return std::round(x * 100.0) / 100.0; }

std::string status_for(double paid, double total) {
  if (total <= 0 || paid >= total - kSettledBelow) return "paid";
  if (paid > kSettledBelow) return "partial";
  return "unpaid";
}

Result<void> variant_stock(db::Connection& conn, const std::string& id, std::set<std::string>& items) {
  auto row = LG_TRY(db::query_optional_row(conn, sql::query_figures_variant, {id},
                                           read_tuple<double, std::optional<std::string>, double>));
  if (!row) return {};
  const auto& [stock, item, moved] = *row;
  if (item) items.insert(*item);
  if (std::fabs(moved - stock) > kStockEpsilon) LG_TRY(db::execute(conn, sql::update_figures_variant_stock, {id, moved}));
  return {};
}

Result<void> item_stock(db::Connection& conn, const std::string& id) {
  auto row = LG_TRY(db::query_optional_row(conn, sql::query_figures_item, {id}, read_tuple<double, double>));
  if (!row) return {};
  const auto& [stock, want] = *row;
  if (std::fabs(want - stock) > kStockEpsilon) LG_TRY(db::execute(conn, sql::update_figures_item_stock, {id, want}));
  return {};
}

Result<void> party_balance(db::Connection& conn, const std::string& id) {
  auto row = LG_TRY(db::query_optional_row(conn, sql::query_figures_party, {id}, read_tuple<double, double>));
  if (!row) return {};
  const auto& [balance, want] = *row;
  if (std::fabs(want - balance) > kMoneyEpsilon) LG_TRY(db::execute(conn, sql::update_figures_party_balance, {id, want}));
  return {};
}

Result<void> invoice_paid(db::Connection& conn, const std::string& id) {
  auto row = LG_TRY(db::query_optional_row(conn, sql::query_figures_invoice, {id},
                                           read_tuple<double, double, std::string, double, double>));
  if (!row) return {};
  const auto& [paid, balance, status, total, allocated] = *row;
  // An allocation counts up to the bill's total.
  const double want_paid = to_paise(std::max(0.0, std::min(allocated, total)));
  const double want_balance = to_paise(total - want_paid);
  const std::string want_status = status_for(want_paid, total);
  if (std::fabs(want_paid - paid) > kMoneyEpsilon || std::fabs(want_balance - balance) > kMoneyEpsilon ||
      want_status != status) {
    LG_TRY(db::execute(conn, sql::update_figures_invoice_paid, {id, want_paid, want_balance, want_status}));
  }
  return {};
}

}  // namespace

Result<void> recompute_figures(db::Connection& conn, const TouchedFigures& touched) {
  std::set<std::string> items = touched.items;
  for (const std::string& id : touched.variants) LG_TRY(variant_stock(conn, id, items));
  for (const std::string& id : items) LG_TRY(item_stock(conn, id));
  for (const std::string& id : touched.invoices) LG_TRY(invoice_paid(conn, id));
  for (const std::string& id : touched.parties) LG_TRY(party_balance(conn, id));
  return {};
}

}  // namespace ledgora
