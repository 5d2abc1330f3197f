#include "records/ledger_figures.h"

#include <algorithm>
#include <cmath>
#include <tuple>

#include "domain/money.h"
#include "domain/numbering.h"
#include "records/rows.h"

namespace ledgora {
namespace {

constexpr double kStockEpsilon = 1e-9;
constexpr double kMoneyEpsilon = 0.0005;

// ?1 variant -> its movements' sum.
constexpr const char* kVariantMoved =
    "SELECT COALESCE(SUM(change_qty), 0) FROM stock_movements WHERE variant_id = ?1";
constexpr const char* kVariantStock = "SELECT COALESCE(stock_qty, 0), item_id FROM item_variants WHERE id = ?1";
constexpr const char* kSetVariantStock = "UPDATE item_variants SET stock_qty = ?2 WHERE id = ?1";

// ?1 item -> (stock, active variants, their stock, movements but those of inactive variants).
constexpr const char* kItemFigures =
    "SELECT COALESCE(i.stock_qty, 0), "
    "(SELECT COUNT(*) FROM item_variants v WHERE v.item_id = i.id AND v.is_active = 1), "
    "(SELECT COALESCE(SUM(v.stock_qty), 0) FROM item_variants v WHERE v.item_id = i.id AND v.is_active = 1), "
    "(SELECT COALESCE(SUM(m.change_qty), 0) FROM stock_movements m WHERE m.item_id = i.id AND NOT EXISTS "
    "(SELECT 1 FROM item_variants v WHERE v.id = m.variant_id AND v.is_active = 0)) "
    "FROM items i WHERE i.id = ?1";
constexpr const char* kSetItemStock = "UPDATE items SET stock_qty = ?2 WHERE id = ?1";

constexpr const char* kPartyFigures = "SELECT COALESCE(opening_balance, 0), COALESCE(balance, 0) FROM parties WHERE id = ?1";
// ?1 party -> (doc_type, grand_total) of its live documents.
constexpr const char* kPartyDocuments =
    "SELECT doc_type, COALESCE(grand_total, 0) FROM invoices WHERE party_id = ?1 AND IFNULL(deleted_at, '') = ''";
// ?1 party -> (payment_type, amount) of its payments; one taken with a
// document that moves no balance (an estimate's advance) moved none.
constexpr const char* kPartyPayments =
    "SELECT p.payment_type, COALESCE(p.amount, 0) FROM payments p WHERE p.party_id = ?1 AND "
    "IFNULL(p.deleted_at, '') = '' AND NOT (IFNULL(p.notes, '') = 'Invoice payment' AND EXISTS (SELECT 1 "
    "FROM payment_allocations a JOIN invoices i ON i.id = a.invoice_id WHERE a.payment_id = p.id AND "
    "i.doc_type NOT IN ('sale', 'purchase', 'sale_return', 'purchase_return')))";
constexpr const char* kSetPartyBalance = "UPDATE parties SET balance = ?2 WHERE id = ?1";

// ?1 invoice -> (grand_total, paid, balance, status, allocated by live payments); live documents only.
constexpr const char* kInvoiceFigures =
    "SELECT COALESCE(i.grand_total, 0), COALESCE(i.paid_amount, 0), COALESCE(i.balance_amount, 0), "
    "IFNULL(i.status, ''), (SELECT COALESCE(SUM(a.amount), 0) FROM payment_allocations a JOIN payments p ON "
    "p.id = a.payment_id WHERE a.invoice_id = i.id AND IFNULL(p.deleted_at, '') = '') "
    "FROM invoices i WHERE i.id = ?1 AND IFNULL(i.deleted_at, '') = ''";
constexpr const char* kSetInvoicePaid =
    "UPDATE invoices SET paid_amount = ?2, balance_amount = ?3, status = ?4 WHERE id = ?1";

std::string status_for(double paid, double total) {
  if (total <= 0 || paid >= total - money::kSettledBelow) return "paid";
  if (paid > money::kSettledBelow) return "partial";
  return "unpaid";
}

Result<void> variant_stock(db::Connection& conn, const std::string& id, std::set<std::string>& items) {
  auto stored = LG_TRY(db::query_optional_row(conn, kVariantStock, {id}, read_tuple<double, std::optional<std::string>>));
  if (!stored) return {};
  const auto& [stock, item] = *stored;
  if (item) items.insert(*item);
  const double moved = LG_TRY(db::query_one_row(conn, kVariantMoved, {id}, db::f64_0));
  if (std::fabs(moved - stock) > kStockEpsilon) LG_TRY(db::execute(conn, kSetVariantStock, {id, moved}));
  return {};
}

Result<void> item_stock(db::Connection& conn, const std::string& id) {
  auto row = LG_TRY(db::query_optional_row(conn, kItemFigures, {id}, read_tuple<double, int64_t, double, double>));
  if (!row) return {};
  const auto& [stock, active, variant_sum, moved] = *row;
  // An item with active variants holds their sum, as the roll-up does.
  const double want = active > 0 ? variant_sum : moved;
  if (std::fabs(want - stock) > kStockEpsilon) LG_TRY(db::execute(conn, kSetItemStock, {id, want}));
  return {};
}

Result<void> party_balance(db::Connection& conn, const std::string& id) {
  auto row = LG_TRY(db::query_optional_row(conn, kPartyFigures, {id}, read_tuple<double, double>));
  if (!row) return {};
  const auto& [opening, balance] = *row;
  double want = opening;
  for (const auto& [doc_type, total] :
       LG_TRY(db::query_all_rows(conn, kPartyDocuments, {id}, read_tuple<std::string, double>))) {
    want += doc_type_rules(doc_type).balance_sign * total;
  }
  for (const auto& [type, amount] :
       LG_TRY(db::query_all_rows(conn, kPartyPayments, {id}, read_tuple<std::string, double>))) {
    want += type == "out" ? amount : -amount;
  }
  want = money::round_paise(want);
  if (std::fabs(want - balance) > kMoneyEpsilon) LG_TRY(db::execute(conn, kSetPartyBalance, {id, want}));
  return {};
}

Result<void> invoice_paid(db::Connection& conn, const std::string& id) {
  auto row = LG_TRY(db::query_optional_row(conn, kInvoiceFigures, {id},
                                           read_tuple<double, double, double, std::string, double>));
  if (!row) return {};
  const auto& [total, paid, balance, status, allocated] = *row;
  const double want_paid = money::round_paise(std::max(0.0, std::min(allocated, total)));
  const double want_balance = money::round_paise(total - want_paid);
  const std::string want_status = status_for(want_paid, total);
  if (std::fabs(want_paid - paid) > kMoneyEpsilon || std::fabs(want_balance - balance) > kMoneyEpsilon ||
      want_status != status) {
    LG_TRY(db::execute(conn, kSetInvoicePaid, {id, want_paid, want_balance, want_status}));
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
