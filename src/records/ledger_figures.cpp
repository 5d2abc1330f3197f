#include "records/ledger_figures.h"

#include <algorithm>
#include <cmath>
#include <map>
#include <optional>

#include "base/clock.h"
#include "base/uuid.h"
#include "records/doc_types.h"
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

Result<void> settle_document_stock(db::Connection& conn, const std::string& document_id, TouchedFigures& touched) {
  using Key = std::pair<std::string, std::string>;  // item, variant ('' for none)
  std::map<Key, double> want;
  auto doc = LG_TRY(db::query_optional_row(conn, sql::query_figures_document, {document_id},
                                           read_tuple<std::string, int64_t>));
  std::string doc_type;
  if (doc) {
    doc_type = std::get<0>(*doc);
    const StockDirection direction = doc_type_rules(doc_type).stock;
    if (std::get<1>(*doc) != 0 && direction != StockDirection::None) {
      const double sign = direction == StockDirection::In ? 1.0 : -1.0;
      for (auto& [item, variant, qty] : LG_TRY(db::query_all_rows(conn, sql::query_figures_document_lines, {document_id},
                                                                   read_tuple<std::string, std::string, double>))) {
        want[{item, variant}] += sign * qty;
      }
    }
  }
  struct Moved {
    double qty = 0;
    std::optional<std::string> godown;
  };
  std::map<Key, Moved> moved;
  for (auto& [item, variant, qty, godown] :
       LG_TRY(db::query_all_rows(conn, sql::query_figures_document_moves, {document_id},
                                 read_tuple<std::string, std::string, double, std::optional<std::string>>))) {
    moved[{item, variant}] = {qty, godown};
  }
  for (const auto& [key, m] : moved) want.try_emplace(key, 0.0);
  std::optional<std::string> doc_godown;
  bool godown_read = false;
  const std::string now = now_rfc3339();
  for (const auto& [key, qty] : want) {
    const auto found = moved.find(key);
    const double diff = qty - (found == moved.end() ? 0.0 : found->second.qty);
    if (std::fabs(diff) <= kStockEpsilon) continue;
    std::optional<std::string> godown;
    if (found != moved.end()) {
      godown = found->second.godown;
    } else {
      if (!godown_read && doc) {
        doc_godown = LG_TRY(db::query_one_row(conn, sql::query_figures_document_godown, {document_id},
                                              db::optional_text0));
        godown_read = true;
      }
      godown = doc_godown;
    }
    const auto& [item, variant] = key;
    // Into stock reads as a purchase, out of it as a sale; a step back as an adjustment.
    const bool forward = doc && qty != 0.0 && (diff > 0) == (qty > 0);
    const std::string reason = forward ? std::string(stock_reason(diff > 0 ? StockDirection::In : StockDirection::Out))
                                       : std::string("adjustment");
    const db::Param godown_param = godown && !godown->empty() ? db::Param(*godown) : db::Param();
    const db::Param variant_param = variant.empty() ? db::Param() : db::Param(variant);
    LG_TRY(db::execute(conn, sql::insert_figures_stock_movement,
                       {new_uuid_v4(), item, godown_param, variant_param, diff, reason, document_id,
                        std::string(forward ? "Invoice stock" : "Reversal"), now}));
    touched.items.insert(item);
    if (!variant.empty()) touched.variants.insert(variant);
  }
  return {};
}

Result<void> recompute_figures(db::Connection& conn, const TouchedFigures& touched_in) {
  TouchedFigures touched = touched_in;
  for (const std::string& id : touched_in.documents) LG_TRY(settle_document_stock(conn, id, touched));
  std::set<std::string> items = touched.items;
  for (const std::string& id : touched.variants) LG_TRY(variant_stock(conn, id, items));
  for (const std::string& id : items) LG_TRY(item_stock(conn, id));
  for (const std::string& id : touched.invoices) LG_TRY(invoice_paid(conn, id));
  for (const std::string& id : touched.parties) LG_TRY(party_balance(conn, id));
  return {};
}

}  // namespace ledgora
