// Each sample shop's stored figures against its ledger: the figures the
// samples show, and the movements, payments and allocations behind them,
// right after seeding and after the first things a new user does with them.
#include <gtest/gtest.h>

#include <string>

#include "support/catalogue_fixture.h"
#include "support/ledger_invariant.h"

namespace ledgora {
namespace {

using nlohmann::json;

class SampleLedger : public testing::CatalogueFixture {
 protected:
  void expect_ledger_holds(const std::string& when) {
    std::string wrong;
    for (const std::string& m : testing::ledger_mismatches(conn())) wrong += "\n  " + m;
    EXPECT_TRUE(wrong.empty()) << when << ":" << wrong;
  }
  std::string invoice_id(const std::string& doc_type) {
    return text("SELECT id FROM invoices WHERE doc_type = ?1", {doc_type});
  }
  double allocated(const std::string& doc_type) {
    return num("SELECT COALESCE(SUM(a.amount), 0) FROM payment_allocations a JOIN invoices i ON i.id = a.invoice_id "
               "WHERE i.doc_type = ?1",
               {doc_type});
  }
  // What a new user tries first: the sale deleted, then a payment of 10 against nothing.
  void first_steps(const std::string& type) {
    const std::string party = text("SELECT party_id FROM invoices WHERE doc_type = 'sale'");
    ok("delete_invoice", json{{"id", invoice_id("sale")}}.dump());
    expect_ledger_holds(type + " sample, its sale deleted");
    ok("save_payment", json{{"input",
                             {{"payment_type", "in"},
                              {"party_id", party},
                              {"amount", 10},
                              {"mode", "cash"},
                              {"payment_date", "2024-04-01"}}}}
                           .dump());
    expect_ledger_holds(type + " sample, a payment after");
  }
};

TEST_F(SampleLedger, Retail) {
  open_company("retail");
  EXPECT_EQ(ok("seed_sample_data"), nullptr);
  expect_ledger_holds("retail sample");
  EXPECT_EQ(num("SELECT paid_amount FROM invoices"), 171);
  EXPECT_EQ(allocated("sale"), 171);
  EXPECT_EQ(num("SELECT balance FROM parties"), 0);
  EXPECT_EQ(ok("seed_sample_data"), nullptr);
  expect_ledger_holds("retail sample seeded twice");
  first_steps("retail");
}

TEST_F(SampleLedger, Clothing) {
  open_company("clothing");
  EXPECT_EQ(ok("seed_sample_data"), nullptr);
  expect_ledger_holds("clothing sample");
  EXPECT_EQ(num("SELECT paid_amount FROM invoices"), 4092);
  EXPECT_EQ(allocated("sale"), 4092);
  EXPECT_EQ(num("SELECT stock_qty FROM items WHERE name LIKE '%Shirt%'"), 71);
  // The styles seeded again: the variants go back to their sample stock, by movements.
  EXPECT_EQ(ok("seed_clothing_styles"), 0);
  expect_ledger_holds("clothing styles seeded again");
  first_steps("clothing");
}

TEST_F(SampleLedger, Distributor) {
  open_company("distributor");
  EXPECT_EQ(ok("seed_sample_data"), nullptr);
  expect_ledger_holds("distributor sample");
  EXPECT_EQ(num("SELECT stock_qty FROM items WHERE sku = 'RICE-25'"), 148);
  EXPECT_EQ(num("SELECT stock_qty FROM items WHERE sku = 'DET-CTN'"), 238);
  EXPECT_EQ(num("SELECT balance FROM parties WHERE name = 'Metro Traders'"), 8400);
  EXPECT_EQ(num("SELECT opening_balance FROM parties WHERE name = 'Metro Traders'"), 4200);
  EXPECT_EQ(allocated("sale"), 210);
  for (const char* type : {"purchase_order", "grn", "challan"}) {
    EXPECT_EQ(num("SELECT balance_amount - grand_total FROM invoices WHERE doc_type = ?1", {type}), 0) << type;
  }
  first_steps("distributor");
}

TEST_F(SampleLedger, Manufacturing) {
  open_company("manufacturing");
  EXPECT_EQ(ok("seed_sample_data"), nullptr);
  expect_ledger_holds("manufacturing sample");
  EXPECT_EQ(allocated("purchase"), 26550);
  EXPECT_EQ(allocated("sale"), 9912);
  EXPECT_EQ(num("SELECT SUM(ABS(balance)) FROM parties"), 0);
  ok("delete_invoice", json{{"id", invoice_id("purchase")}}.dump());
  expect_ledger_holds("manufacturing sample, its purchase deleted");
  first_steps("manufacturing");
}

TEST_F(SampleLedger, RestaurantSeeds) {
  open_company("restaurant");
  ok("seed_restaurant_menu");
  ok("seed_restaurant_raw_stock");
  expect_ledger_holds("restaurant seeds");
  ok("seed_restaurant_raw_stock");
  expect_ledger_holds("restaurant raw stock seeded again");
}

}  // namespace
}  // namespace ledgora
