// Figures after an apply move by the difference between what each received
// row adds and what its stored version added: a party's balance in exact
// paise, an item's stock by its own movements and its active variants'.
// Each case starts from books whose stored figures hold, applies one change
// set, and compares the figures with values worked out by hand; the ledger
// invariant must hold after it.
#include <gtest/gtest.h>

#include <cctype>
#include <string>
#include <string_view>
#include <vector>

#include "base/clock.h"
#include "records/json.h"
#include "records/rows.h"
#include "records/sync_changes.h"
#include "schema/company_db.h"
#include "support/ledger_invariant.h"
#include "support/test_env.h"

namespace ledgora {
namespace {

using nlohmann::json;

struct Figure {
  const char* sql;  // one row, one number
  std::string id;
  double want;
};

struct FigureCase {
  const char* name;
  std::vector<const char*> books;  // ?1, where there is one, is a stamp before the change set's
  // The change set; its rows are stamped after the books.
  json (*changes)(const std::string& stamp);
  std::vector<Figure> figures;
};

constexpr const char* kBalance = "SELECT balance FROM parties WHERE id = ?1";
constexpr const char* kStock = "SELECT stock_qty FROM items WHERE id = ?1";
constexpr const char* kVariantStock = "SELECT stock_qty FROM item_variants WHERE id = ?1";

constexpr const char* kPartyA =
    "INSERT INTO parties (id, party_type, name, opening_balance, balance, created_at, updated_at) VALUES ('A', "
    "'customer', 'Asha', 100, 600, ?1, ?1)";
constexpr const char* kPartyB =
    "INSERT INTO parties (id, party_type, name, opening_balance, balance, created_at, updated_at) VALUES ('B', "
    "'customer', 'Bala', 0, 0, ?1, ?1)";
// A sale of 500 to A (its balance above counts it).
constexpr const char* kSaleToA =
    "INSERT INTO invoices (id, doc_type, invoice_number, party_id, invoice_date, grand_total, balance_amount, "
    "status, created_at, updated_at) VALUES ('S', 'sale', 'S-1', 'A', '2026-12-01', 500, 500, 'unpaid', ?1, ?1)";

json sale(const std::string& stamp, const char* party, double total, json extra = json::object()) {
  json row = {{"id", "S"},           {"doc_type", "sale"},     {"invoice_number", "S-1"}, {"party_id", party},
              {"invoice_date", "2026-12-01"}, {"grand_total", total}, {"balance_amount", total},
              {"status", "unpaid"},  {"created_at", stamp},   {"updated_at", stamp},    {"lines", json::array()}};
  for (auto it = extra.begin(); it != extra.end(); ++it) row[it.key()] = it.value();
  return row;
}

// The item with variants: its own movement of 10, V1 active with 5, V2
// active with 3: 18 in all.
const std::vector<const char*> kItemWithVariants = {
    "INSERT INTO items (id, name, stock_qty, created_at, updated_at) VALUES ('I', 'Shirt', 18, ?1, ?1)",
    "INSERT INTO item_variants (id, item_id, name, stock_qty, is_active, created_at, updated_at) VALUES ('V1', "
    "'I', 'S', 5, 1, ?1, ?1)",
    "INSERT INTO item_variants (id, item_id, name, stock_qty, is_active, created_at, updated_at) VALUES ('V2', "
    "'I', 'M', 3, 1, ?1, ?1)",
    "INSERT INTO stock_movements (id, item_id, change_qty, reason, created_at, updated_at) VALUES ('m0', 'I', 10, "
    "'opening', ?1, ?1)",
    "INSERT INTO stock_movements (id, item_id, variant_id, change_qty, reason, created_at, updated_at) VALUES "
    "('m1', 'I', 'V1', 5, 'opening', ?1, ?1)",
    "INSERT INTO stock_movements (id, item_id, variant_id, change_qty, reason, created_at, updated_at) VALUES "
    "('m2', 'I', 'V2', 3, 'opening', ?1, ?1)"};

std::vector<const char*> with(std::vector<const char*> a, const std::vector<const char*>& b) {
  a.insert(a.end(), b.begin(), b.end());
  return a;
}

const FigureCase kCases[] = {
    // A: 100 + 500 -> 100 once the sale is Bala's; B: 0 + 300.
    {"a sale moved to another party and cut to 300",
     {kPartyA, kPartyB, kSaleToA},
     [](const std::string& t) { return json{{"invoices", {sale(t, "B", 300)}}}; },
     {{kBalance, "A", 100}, {kBalance, "B", 300}}},
    // 100 + 500 - 200 = 400 before; revoked: 100 - 200 = -100 (the payment stays with Asha).
    {"a revoke takes the bill and leaves its payment with the party",
     {kPartyA,
      "INSERT INTO invoices (id, doc_type, invoice_number, party_id, invoice_date, grand_total, paid_amount, "
      "balance_amount, status, created_at, updated_at) VALUES ('S', 'sale', 'S-1', 'A', '2026-12-01', 500, 200, "
      "300, 'partial', ?1, ?1)",
      "INSERT INTO payments (id, payment_type, party_id, amount, mode, payment_date, created_at, updated_at) "
      "VALUES ('P', 'in', 'A', 200, 'cash', '2026-12-01', ?1, ?1)",
      "INSERT INTO payment_allocations (id, payment_id, invoice_id, amount) VALUES ('P-a', 'P', 'S', 200)",
      "UPDATE parties SET balance = 400 WHERE id = 'A'"},
     [](const std::string& t) {
       return json{{"invoices", {sale(t, "A", 500, {{"deleted_at", t}, {"paid_amount", 200}})}}};
     },
     {{kBalance, "A", -100}}},
    // The estimate and its advance of 300 move nothing: 100. Converted: 100 + 1000 - 300 = 800.
    {"an estimate's advance counts once the estimate becomes a sale",
     {kPartyA,
      "INSERT INTO invoices (id, doc_type, invoice_number, party_id, invoice_date, grand_total, paid_amount, "
      "balance_amount, status, created_at, updated_at) VALUES ('E', 'estimate', 'EST-1', 'A', '2026-12-01', 1000, "
      "300, 700, 'partial', ?1, ?1)",
      "INSERT INTO payments (id, payment_type, party_id, amount, mode, payment_date, notes, created_at, updated_at) "
      "VALUES ('P', 'in', 'A', 300, 'cash', '2026-12-01', 'Invoice payment', ?1, ?1)",
      "INSERT INTO payment_allocations (id, payment_id, invoice_id, amount) VALUES ('P-a', 'P', 'E', 300)",
      "UPDATE parties SET balance = 100 WHERE id = 'A'"},
     [](const std::string& t) {
       return json{{"invoices", {sale(t, "A", 1000, {{"source_doc_id", "E"}})}}};
     },
     {{kBalance, "A", 800}}},
    // 600 with an opening balance of 100; the opening becomes 150: 650.
    {"an opening balance edited elsewhere moves the balance by the difference",
     {kPartyA, kSaleToA},
     [](const std::string& t) {
       return json{{"parties", {{{"id", "A"}, {"party_type", "customer"}, {"name", "Asha"}, {"opening_balance", 150},
                                 {"balance", 0}, {"created_at", t}, {"updated_at", t}}}}};
     },
     {{kBalance, "A", 650}}},
    // 30 sales of 0.10 each to Bala: exactly 3.00, however the tenths add up in binary.
    {"thirty sales of ten paise come to exactly three rupees",
     {kPartyB},
     [](const std::string& t) {
       json rows = json::array();
       for (int i = 0; i < 30; ++i) {
         json row = sale(t, "B", 0.1);
         row["id"] = "S" + std::to_string(i);
         row["invoice_number"] = "S-" + std::to_string(i);
         rows.push_back(row);
       }
       return json{{"invoices", rows}};
     },
     {{kBalance, "B", 3.0}}},
    // 18 - V1's 5 once V1 is turned off elsewhere: 13; V1 keeps its 5.
    {"a variant turned off elsewhere leaves its item's stock",
     kItemWithVariants,
     [](const std::string& t) {
       return json{{"item_variants", {{{"id", "V1"}, {"item_id", "I"}, {"name", "S"}, {"is_active", 0},
                                       {"stock_qty", 99}, {"created_at", t}, {"updated_at", t}}}}};
     },
     {{kStock, "I", 13}, {kVariantStock, "V1", 5}}},
    // V2 gets 4 more and the item 2 of its own: V2 7, the item 18 + 4 + 2 = 24.
    {"received adjustments move a variant, its item and the item's own stock",
     kItemWithVariants,
     [](const std::string& t) {
       return json{{"stock_movements",
                    {{{"id", "m3"}, {"item_id", "I"}, {"variant_id", "V2"}, {"change_qty", 4}, {"reason", "adjustment"},
                      {"created_at", t}, {"updated_at", t}},
                     {{"id", "m4"}, {"item_id", "I"}, {"change_qty", 2}, {"reason", "adjustment"},
                      {"created_at", t}, {"updated_at", t}}}}};
     },
     {{kStock, "I", 24}, {kVariantStock, "V2", 7}}},
    // A sale of 2 of the item's own stock and 1 of V1: the item 18 - 3 = 15, V1 4.
    {"a received sale moves the item's own stock and its variant's",
     with(kItemWithVariants, {kPartyA, "UPDATE parties SET balance = 100 WHERE id = 'A'"}),
     [](const std::string& t) {
       json row = sale(t, "A", 300);
       row["lines"] = {{{"id", "l1"}, {"item_id", "I"}, {"item_name", "Shirt"}, {"quantity", 2}, {"price", 100}},
                       {{"id", "l2"}, {"item_id", "I"}, {"variant_id", "V1"}, {"item_name", "Shirt S"},
                        {"quantity", 1}, {"price", 100}}};
       return json{{"invoices", {row}}};
     },
     {{kStock, "I", 15}, {kVariantStock, "V1", 4}, {kBalance, "A", 400}}},
};

class LedgerFigures : public ::testing::TestWithParam<FigureCase> {};

TEST_P(LedgerFigures, MoveByTheDifferenceOfWhatArrived) {
  const FigureCase& c = GetParam();
  testing::TempDataDir dir;
  db::Connection conn = std::move(open_company_db("figures")).value();
  const std::string before = now_rfc3339();
  for (const char* sql : c.books) {
    const bool stamped = std::string_view(sql).find("?1") != std::string_view::npos;
    auto r = db::execute(conn, sql, stamped ? db::Params{before} : db::Params{});
    ASSERT_TRUE(r.ok()) << sql << ": " << r.error().message;
  }
  ASSERT_EQ(testing::ledger_mismatches(conn), std::vector<std::string>{}) << "the books before";
  auto applied = apply_change_set(conn, c.changes(now_rfc3339()));
  ASSERT_TRUE(applied.ok()) << applied.error().message;
  EXPECT_TRUE(applied->blocked.empty()) << applied->blocked.front().reason;
  for (const Figure& f : c.figures) {
    auto got = db::query_one_row(conn, f.sql, {f.id}, db::f64_0);
    ASSERT_TRUE(got.ok()) << f.sql << " " << f.id;
    EXPECT_EQ(*got, f.want) << f.sql << " " << f.id;
  }
  EXPECT_EQ(testing::ledger_mismatches(conn), std::vector<std::string>{});
}

INSTANTIATE_TEST_SUITE_P(Applies, LedgerFigures, ::testing::ValuesIn(kCases),
                         [](const ::testing::TestParamInfo<FigureCase>& info) {
                           std::string name;
                           for (const char* p = info.param.name; *p; ++p) {
                             name += std::isalnum(static_cast<unsigned char>(*p)) ? *p : '_';
                           }
                           return name;
                         });

}  // namespace
}  // namespace ledgora
