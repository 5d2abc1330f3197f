/*
 * Works out stock, document movements, party balances and payment figures afresh from the
 * underlying rows and describes each disagreement with the stored figures as a line of text. The
 * four checks run one after another on one connection, use SELECT statements only and append to
 * one shared list. A query that fails adds a line of its own and yields no rows, so an error
 * cannot pass for a ledger that holds, and the later checks still run.
 */
#include "support/ledger_invariant.h"

#include <algorithm>
#include <cmath>
#include <map>
#include <optional>
#include <sstream>
#include <tuple>

#include "domain/numbering.h"
#include "records/rows.h"

namespace ledgora::testing {

namespace {

// Sums of doubles pick up tiny errors, such as 0.1 + 0.2 against 0.3, so quantities are not
// compared exactly.
constexpr double kStockTolerance = 1e-6;
// Money is rounded to paise at every step.
constexpr double kMoneyTolerance = 0.006;

// The types in T must follow the order of the SELECT's columns. The caller cannot tell a failed
// query from an empty table by the result; the failure shows only in `out`.
template <class... T>
std::vector<std::tuple<T...>> rows(db::Connection& conn, const char* sql, std::vector<std::string>& out) {
  auto r = db::query_all_rows(conn, sql, {}, read_tuple<T...>);
  if (!r.ok()) {
    out.push_back(std::string("query failed: ") + sql + ": " + r.error().message);
    return {};
  }
  return std::move(r).value();
}

// Prints six significant digits by default, so 1234567.89 reads 1.23457e+06 and two figures
// reported as different can look alike.
std::string num(double v) {
  std::ostringstream s;
  s << v;
  return s.str();
}

// Compares items first, then variants. An item with own movements of 3 and active variants holding
// 5 and 2 must have a stock of 10, both by its movements and by its variants. Movements of an
// inactive variant are left out of the item's sum, but those naming a variant whose row is gone
// still count.
void check_stock(db::Connection& conn, std::vector<std::string>& out) {
  for (auto& [id, name, stock, moved, own_moved, variants, variant_sum] :
       rows<std::string, std::string, double, double, double, int64_t, double>(
           conn,
           "SELECT i.id, i.name, i.stock_qty, "
           "(SELECT COALESCE(SUM(m.change_qty), 0) FROM stock_movements m WHERE m.item_id = i.id AND NOT EXISTS "
           "(SELECT 1 FROM item_variants v WHERE v.id = m.variant_id AND v.is_active = 0)), "
           "(SELECT COALESCE(SUM(m.change_qty), 0) FROM stock_movements m WHERE m.item_id = i.id AND "
           "IFNULL(m.variant_id, '') = ''), "
           "(SELECT COUNT(*) FROM item_variants v WHERE v.item_id = i.id AND v.is_active = 1), "
           "(SELECT COALESCE(SUM(v.stock_qty), 0) FROM item_variants v WHERE v.item_id = i.id AND v.is_active = 1) "
           "FROM items i ORDER BY i.name, i.id",
           out)) {
    if (std::abs(stock - moved) > kStockTolerance) {
      out.push_back("item " + name + " (" + id + "): stock " + num(stock) + ", movements " + num(moved));
    }
    // Asked only of items with an active variant; the others are covered by the movement sum
    // above.
    if (variants > 0 && std::abs(stock - variant_sum - own_moved) > kStockTolerance) {
      out.push_back("item " + name + " (" + id + "): stock " + num(stock) + ", its variants " + num(variant_sum) +
                    " and its own movements " + num(own_moved));
    }
  }
  // Inactive variants are checked here as well, against all their own movements. The item's id
  // stands in for its name when the item row is gone.
  for (auto& [id, item, name, stock, moved] : rows<std::string, std::string, std::string, double, double>(
           conn,
           "SELECT v.id, IFNULL((SELECT i.name FROM items i WHERE i.id = v.item_id), v.item_id), v.name, "
           "COALESCE(v.stock_qty, 0), "
           "(SELECT COALESCE(SUM(m.change_qty), 0) FROM stock_movements m WHERE m.variant_id = v.id) "
           "FROM item_variants v ORDER BY v.item_id, v.name, v.id",
           out)) {
    if (std::abs(stock - moved) > kStockTolerance) {
      out.push_back("variant " + item + " / " + name + " (" + id + "): stock " + num(stock) + ", movements " +
                    num(moved));
    }
  }
}

// Builds each party's expected balance in three passes: the opening balance, then live documents,
// then payments. An opening balance of 100, a sale of 500 and a payment in of 200 must leave 400.
void check_balances(db::Connection& conn, std::vector<std::string>& out) {
  std::map<std::string, std::tuple<std::string, double, double>> parties;  // name, balance, ledger
  for (auto& [id, name, opening, balance] :
       rows<std::string, std::string, double, double>(conn, "SELECT id, name, opening_balance, balance FROM parties",
                                                      out)) {
    // The last figure starts as the opening balance and gathers documents and payments below; the
    // middle one is the stored balance and is not touched again.
    parties[id] = {name, balance, opening};
  }
  for (auto& [party, doc_type, grand_total] : rows<std::string, std::string, double>(
           conn,
           "SELECT party_id, doc_type, grand_total FROM invoices WHERE IFNULL(party_id, '') != '' AND "
           "IFNULL(deleted_at, '') = ''",
           out)) {
    auto it = parties.find(party);
    // A document whose party has no row has no stored balance to compare with.
    if (it == parties.end()) continue;
    // The sign comes from the program's own rules, unlike stock_sign below, which keeps a separate
    // list.
    std::get<2>(it->second) += doc_type_rules(doc_type).balance_sign * grand_total;
  }
  // A payment taken with a document that moves no balance never moved it either.
  for (auto& [party, payment_type, amount] : rows<std::string, std::string, double>(
           conn,
           "SELECT p.party_id, p.payment_type, p.amount FROM payments p WHERE IFNULL(p.party_id, '') != '' AND "
           "IFNULL(p.deleted_at, '') = '' AND NOT (IFNULL(p.notes, '') = 'Invoice payment' AND EXISTS (SELECT 1 "
           "FROM payment_allocations a JOIN invoices i ON i.id = a.invoice_id WHERE a.payment_id = p.id AND "
           "i.doc_type NOT IN ('sale', 'purchase', 'sale_return', 'purchase_return')))",
           out)) {
    auto it = parties.find(party);
    if (it == parties.end()) continue;
    // Any type other than "out" counts as money received and lowers the balance.
    std::get<2>(it->second) += payment_type == "out" ? amount : -amount;
  }
  for (const auto& [id, figures] : parties) {
    const auto& [name, balance, ledger] = figures;
    if (std::abs(balance - ledger) > kMoneyTolerance) {
      out.push_back("party " + name + " (" + id + "): balance " + num(balance) + ", ledger " + num(ledger));
    }
  }
}

// With a total of 100 and settled_below at 0.005, 99.996 is "paid", 50 is "partial" and 0.004 is
// "unpaid". With settled_below at 0, both 99.996 and 0.004 are "partial". A total of zero or less
// is "paid" whatever was paid.
std::string status_for(double paid, double total, double settled_below) {
  if (total <= 0 || paid >= total - settled_below) return "paid";
  if (paid > settled_below) return "partial";
  return "unpaid";
}

// Only allocations from payments that are not deleted count towards a document. The status and the
// balance are judged by the stored paid amount, which is itself checked against the allocations.
void check_documents(db::Connection& conn, std::vector<std::string>& out) {
  for (auto& [id, number, doc_type, total, paid, balance, status, allocated] :
       rows<std::string, std::string, std::string, double, double, double, std::string, double>(
           conn,
           "SELECT i.id, i.invoice_number, i.doc_type, i.grand_total, i.paid_amount, i.balance_amount, "
           "IFNULL(i.status, ''), (SELECT COALESCE(SUM(a.amount), 0) FROM payment_allocations a JOIN payments p ON "
           "p.id = a.payment_id WHERE a.invoice_id = i.id AND IFNULL(p.deleted_at, '') = '') "
           "FROM invoices i WHERE IFNULL(i.deleted_at, '') = '' ORDER BY i.doc_type, i.invoice_number",
           out)) {
    // Allocations of 120 on a total of 100 want a paid amount of 100, and the result never drops
    // below zero.
    const double want_paid = std::max(0.0, std::min(allocated, total));
    // Either reading of a leftover below half a paisa is accepted: 99.996 paid of 100 may be
    // stored as "paid" or "partial".
    const bool status_ok = status == status_for(paid, total, 0.005) || status == status_for(paid, total, 0);
    if (std::abs(paid - want_paid) > kMoneyTolerance || std::abs(balance - (total - paid)) > kMoneyTolerance ||
        !status_ok) {
      out.push_back(doc_type + " " + number + " (" + id + "): total " + num(total) + ", paid " + num(paid) +
                    ", balance " + num(balance) + ", status " + status + ", allocated " + num(allocated));
    }
  }
}

// What a line of each type does to stock, written out here rather than taken
// from the program's table.
double stock_sign(const std::string& doc_type) {
  if (doc_type == "purchase" || doc_type == "sale_return" || doc_type == "grn") return 1;
  if (doc_type == "sale" || doc_type == "purchase_return" || doc_type == "challan") return -1;
  // Other document types want no stock movement, so any net movement they carry is reported.
  return 0;
}

// A live document's own movements add up to its lines, item by item and
// variant by variant; a revoked or deleted one's to nothing.
void check_document_stock(db::Connection& conn, std::vector<std::string>& out) {
  // Both maps sum by the same key, so several lines or movements of one item fold together. A sale
  // with lines of 2 and 3 wants -5, which movements of -2, +2 and -5 also reach.
  std::map<std::tuple<std::string, std::string, std::string>, double> want, moved;  // document, item, variant
  std::map<std::string, std::string> label;
  for (auto& [id, number, doc_type, live] : rows<std::string, std::string, std::string, int64_t>(
           conn, "SELECT id, invoice_number, doc_type, IFNULL(TRIM(deleted_at), '') = '' FROM invoices", out)) {
    // Revoked documents get a label too, so a mismatch can still name them by number.
    label[id] = doc_type + " " + number;
  }
  for (auto& [doc, item, variant, qty, doc_type, live] :
       rows<std::string, std::string, std::string, double, std::string, int64_t>(
           conn,
           "SELECT l.invoice_id, l.item_id, IFNULL(l.variant_id, ''), l.quantity, i.doc_type, "
           "IFNULL(TRIM(i.deleted_at), '') = '' FROM invoice_lines l JOIN invoices i ON i.id = l.invoice_id WHERE "
           "IFNULL(l.item_id, '') != ''",
           out)) {
    if (live) want[{doc, item, variant}] += stock_sign(doc_type) * qty;
  }
  // Takes movements that refer to a present invoice or to one listed as deleted in
  // sync_deleted_rows; movements with any other reference are not judged here.
  for (auto& [doc, item, variant, qty] : rows<std::string, std::string, std::string, double>(
           conn,
           "SELECT m.ref_id, m.item_id, IFNULL(m.variant_id, ''), m.change_qty FROM stock_movements m WHERE "
           "m.ref_id IN (SELECT id FROM invoices) OR m.ref_id IN (SELECT row_key FROM sync_deleted_rows WHERE tbl = "
           "'invoices')",
           out)) {
    moved[{doc, item, variant}] += qty;
  }
  // Movements with no live line behind them must cancel out. try_emplace adds a wanted 0 only
  // where no figure exists, so a revoked sale's -5 needs a +5, and without it the loop below
  // reports -5.
  for (const auto& [key, qty] : moved) want.try_emplace(key, 0.0);
  for (const auto& [key, qty] : want) {
    const auto found = moved.find(key);
    // A line that never produced a movement counts as 0 moved, so it is reported unless it wants
    // 0.
    const double got = found == moved.end() ? 0 : found->second;
    if (std::abs(got - qty) > kStockTolerance) {
      const auto& [doc, item, variant] = key;
      const auto l = label.find(doc);
      out.push_back((l == label.end() ? "deleted document " + doc : l->second) + ": its movements of item " + item +
                    (variant.empty() ? "" : " / " + variant) + " " + num(got) + ", its lines " + num(qty));
    }
  }
}

}  // namespace

std::vector<std::string> ledger_mismatches(db::Connection& conn) {
  std::vector<std::string> out;
  check_stock(conn, out);
  check_document_stock(conn, out);
  check_balances(conn, out);
  check_documents(conn, out);
  return out;
}

std::vector<std::string> ledger_mismatches(const std::string& path) {
  // With create off, a wrong path should give an error line and not a new, empty database. The
  // connection closes on return.
  auto conn = db::Connection::open(path, {.create = false});
  if (!conn.ok()) return {"cannot open " + path + ": " + conn.error().message};
  return ledger_mismatches(*conn);
}

}  // namespace ledgora::testing
