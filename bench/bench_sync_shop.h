// A shop's history for the sync benchmarks: 500 parties, 300 items with an
// opening stock each, then sales written one by one as the counter writes
// them (the bill, its two lines, its two stock movements; every fifth sale
// also a payment against it with its allocation), each row stamped by the
// clock. Also the figures the shop's rows give, worked out here on their
// own, to check what an apply left.
#pragma once

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <string>

#include "base/clock.h"
#include "records/db.h"

namespace bench_shop {

using namespace ledgora;

constexpr int kParties = 500, kItems = 300;
// Rows a sale writes on average: the bill, two lines, two movements and a
// fifth of a payment with its allocation.
constexpr double kRowsPerSale = 5.4;

inline double paise(double x) { return std::round(x * 100.0) / 100.0; }

struct ShopWriter {
  db::Connection& conn;
  std::string prefix;  // of this writer's document numbers and ids
  bool pay_every_fifth = true;
  int64_t sales = 0, payments = 0;

  void exec(const char* sql, const db::Params& params) {
    auto r = db::execute(conn, sql, params);
    if (!r.ok()) std::fprintf(stderr, "shop: %s\n", r.error().message.c_str());
  }

  void parties_and_items() {
    for (int p = 1; p <= kParties; ++p) {
      const std::string at = now_rfc3339();
      exec("INSERT INTO parties (id, party_type, name, phone, opening_balance, balance, created_at, updated_at) "
           "VALUES (?1, 'customer', ?2, ?3, ?4, ?4, ?5, ?5)",
           {"p" + std::to_string(p), "Party " + std::to_string(p), "98" + std::to_string(p), (p % 10) * 12.5, at});
    }
    for (int i = 1; i <= kItems; ++i) {
      const std::string at = now_rfc3339();
      const std::string id = "i" + std::to_string(i);
      exec("INSERT INTO items (id, name, sku, hsn_sac, gst_rate, sale_price, purchase_price, stock_qty, "
           "opening_stock, created_at, updated_at) VALUES (?1, ?2, ?3, '1006', 5, ?4, 80, 1000, 1000, ?5, ?5)",
           {id, "Item " + std::to_string(i), "SKU" + std::to_string(i), price(i), at});
      exec("INSERT INTO stock_movements (id, item_id, change_qty, reason, note, created_at, updated_at) VALUES "
           "(?1, ?2, 1000, 'opening', 'Opening stock', ?3, ?3)",
           {prefix + "open-" + id, id, at});
    }
  }

  static double price(int item) { return 100 + (item % 7) * 2.5; }

  struct Sale {
    std::string id, party;
    double total = 0;
  };

  // One sale of two lines to a party, and every fifth sale a payment of it.
  Sale sell() {
    const int64_t n = ++sales;
    const std::string id = prefix + "inv" + std::to_string(n);
    const std::string party = "p" + std::to_string(1 + (n * 7) % kParties);
    const int items[2] = {static_cast<int>(1 + (n * 11) % kItems), static_cast<int>(1 + (n * 13 + 5) % kItems)};
    const double qty[2] = {1, static_cast<double>(1 + n % 3)};
    double taxable = 0, tax = 0;
    double line_taxable[2], line_half_tax[2];
    for (int k = 0; k < 2; ++k) {
      line_taxable[k] = paise(qty[k] * price(items[k]));
      line_half_tax[k] = paise(line_taxable[k] * 0.025);
      taxable += line_taxable[k];
      tax += 2 * line_half_tax[k];
    }
    taxable = paise(taxable);
    tax = paise(tax);
    const double total = paise(taxable + tax);
    const bool paid = pay_every_fifth && n % 5 == 0;
    const std::string at = now_rfc3339();
    exec("INSERT INTO invoices (id, doc_type, invoice_number, party_id, party_name, invoice_date, subtotal, "
         "taxable_amount, cgst, sgst, total_tax, grand_total, paid_amount, balance_amount, status, created_at, "
         "updated_at) VALUES (?1, 'sale', ?2, ?3, 'Party', '2026-12-05', ?4, ?4, ?5, ?5, ?6, ?7, ?8, ?9, ?10, ?11, "
         "?11)",
         {id, prefix + "S-" + std::to_string(n), party, taxable, paise(tax / 2), tax, total, paid ? total : 0.0,
          paid ? 0.0 : total, std::string(paid ? "paid" : "unpaid"), at});
    for (int k = 0; k < 2; ++k) {
      const std::string item = "i" + std::to_string(items[k]);
      exec("INSERT INTO invoice_lines (id, invoice_id, item_id, item_name, quantity, price, gst_rate, "
           "taxable_amount, cgst, sgst, line_total) VALUES (?1, ?2, ?3, 'Item', ?4, ?5, 5, ?6, ?7, ?7, ?8)",
           {id + "-l" + std::to_string(k), id, item, qty[k], price(items[k]), line_taxable[k], line_half_tax[k],
            paise(line_taxable[k] + 2 * line_half_tax[k])});
      exec("INSERT INTO stock_movements (id, item_id, change_qty, reason, ref_id, note, created_at, updated_at) "
           "VALUES (?1, ?2, ?3, 'sale', ?4, 'Invoice stock', ?5, ?5)",
           {id + "-m" + std::to_string(k), item, -qty[k], id, at});
    }
    if (paid) pay(id, party, total);
    return {id, party, total};
  }

  void pay(const std::string& invoice, const std::string& party, double amount) {
    const std::string id = prefix + "pay" + std::to_string(++payments);
    const std::string at = now_rfc3339();
    exec("INSERT INTO payments (id, payment_type, party_id, party_name, amount, mode, payment_date, created_at, "
         "updated_at) VALUES (?1, 'in', ?2, 'Party', ?3, 'cash', '2026-12-06', ?4, ?4)",
         {id, party, amount, at});
    exec("INSERT INTO payment_allocations (id, payment_id, invoice_id, amount) VALUES (?1, ?2, ?3, ?4)",
         {id + "-a", id, invoice, amount});
  }
};

// The shop with sales until it holds about `rows` rows, in transactions of
// a hundred sales.
inline void write_shop(db::Connection& conn, int64_t rows) {
  ShopWriter w{conn, "", true};
  (void)conn.execute_batch("BEGIN");
  w.parties_and_items();
  const int64_t sales = static_cast<int64_t>((static_cast<double>(rows) - kParties - 2 * kItems) / kRowsPerSale);
  for (int64_t s = 0; s < sales; ++s) {
    w.sell();
    if (s % 100 == 99) (void)conn.execute_batch("COMMIT; BEGIN");
  }
  (void)conn.execute_batch("COMMIT");
}

// Stored figures that differ from what the rows give: each party's balance
// (opening, + its live sales, - its live payments in) and each item's stock
// (its movements), counted here by their own sums.
inline int64_t figure_mismatches(db::Connection& conn) {
  const int64_t parties = db::query_one_row(
      conn,
      "SELECT COUNT(*) FROM parties p WHERE ABS(p.balance - (p.opening_balance + (SELECT COALESCE(SUM(grand_total), "
      "0) FROM invoices i WHERE i.party_id = p.id AND i.doc_type = 'sale' AND IFNULL(i.deleted_at, '') = '') - "
      "(SELECT COALESCE(SUM(amount), 0) FROM payments y WHERE y.party_id = p.id AND IFNULL(y.deleted_at, '') = "
      "''))) > 0.001", {}, db::i64_0).value_or(-1);
  const int64_t items = db::query_one_row(
      conn,
      "SELECT COUNT(*) FROM items t WHERE ABS(t.stock_qty - (SELECT COALESCE(SUM(change_qty), 0) FROM "
      "stock_movements m WHERE m.item_id = t.id)) > 1e-6", {}, db::i64_0).value_or(-1);
  return parties + items;
}

}  // namespace bench_shop
