// Each sample shop's stored figures against its ledger: the figures the
// samples show, and the movements, payments and allocations behind them,
// right after seeding and after the first things a new user does with them.
#include <gtest/gtest.h>

#include <string>

#include "base/uuid.h"
#include "support/catalogue_fixture.h"
#include "support/ledger_invariant.h"
#include "support/restaurant_fixture.h"

namespace ledgora {
namespace {

using nlohmann::json;

// These tests seed a fresh company of one shop type, run commands on it, and after each step have
// ledger_mismatches compare the stored figures with the rows behind them. Fixed amounts are
// checked as well, because a sample can agree with its own ledger and still hold the wrong
// numbers. The steps of a test share one company database and build on each other: ids are read
// before the rows they hang on are deleted, and a later step uses the stock and documents left by
// an earlier one. The restaurant case at the end makes the same check for a dish sold through a
// dining order.
class SampleLedger : public testing::CatalogueFixture {
 protected:
  // Gathers all the mismatches into one message, so a failure lists them together with the step
  // that caused them. EXPECT rather than ASSERT lets the later steps run too.
  void expect_ledger_holds(const std::string& when) {
    std::string wrong;
    for (const std::string& m : testing::ledger_mismatches(conn())) wrong += "\n  " + m;
    EXPECT_TRUE(wrong.empty()) << when << ":" << wrong;
  }
  // The query has no ORDER BY, so the answer is only definite while the company holds a single
  // document of that type.
  std::string invoice_id(const std::string& doc_type) {
    return text("SELECT id FROM invoices WHERE doc_type = ?1", {doc_type});
  }
  // Sums over all documents of the type. COALESCE turns the NULL that SUM gives over no rows into
  // 0, so a type without allocations reads as 0.
  double allocated(const std::string& doc_type) {
    return num("SELECT COALESCE(SUM(a.amount), 0) FROM payment_allocations a JOIN invoices i ON i.id = a.invoice_id "
               "WHERE i.doc_type = ?1",
               {doc_type});
  }
  // What a new user tries first: the sale deleted, then a payment of 10 against nothing.
  void first_steps(const std::string& type) {
    // The party is found through the sale, so this has to run before the sale is deleted.
    const std::string party = text("SELECT party_id FROM invoices WHERE doc_type = 'sale'");
    ok("delete_invoice", json{{"id", invoice_id("sale")}}.dump());
    expect_ledger_holds(type + " sample, its sale deleted");
    // The input has no allocations, so the 10 belongs to the party but names no invoice. The sale
    // it might have paid has just been deleted.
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
  // The command answers JSON null on success, not a count as the single seeds do.
  EXPECT_EQ(ok("seed_sample_data"), nullptr);
  expect_ledger_holds("retail sample");
  // The paid amount stored on the invoice and the sum of its allocations are kept in different
  // tables. Both must be 171, and a party balance of 0 shows that nothing is left owing.
  EXPECT_EQ(num("SELECT paid_amount FROM invoices"), 171);
  EXPECT_EQ(allocated("sale"), 171);
  EXPECT_EQ(num("SELECT balance FROM parties"), 0);
  // A repeat must not upset the figures, and it must leave a sale behind for first_steps to
  // delete.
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
  // The shirt style is seeded with 72 pieces over its variants and the sample sale takes one,
  // which leaves 71.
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
  // Of the 8400 owed, 4200 is the opening balance, so the other 4200 has to come from the
  // documents.
  EXPECT_EQ(num("SELECT balance FROM parties WHERE name = 'Metro Traders'"), 8400);
  EXPECT_EQ(num("SELECT opening_balance FROM parties WHERE name = 'Metro Traders'"), 4200);
  EXPECT_EQ(allocated("sale"), 210);
  // These documents take no payment in the sample, so the whole total must still stand as their
  // balance. The subtraction gives 0 whatever the total is, and the type is printed to tell the
  // three apart.
  for (const char* type : {"purchase_order", "grn", "challan"}) {
    EXPECT_EQ(num("SELECT balance_amount - grand_total FROM invoices WHERE doc_type = ?1", {type}), 0) << type;
  }
  first_steps("distributor");
}

// One company goes through a day of trade. The ledger is checked after each step, so a mismatch
// points to the command that brought it in.
TEST_F(SampleLedger, DistributorDayAfterSeeding) {
  open_company("distributor");
  EXPECT_EQ(ok("seed_sample_data"), nullptr);
  // Seed ids are worked out from the company id and a key, so the godowns need no lookup. The
  // items and parties below are found by sku or name instead.
  const std::string main = stable_seed_id(company_id_, "godown-main");
  const std::string branch = stable_seed_id(company_id_, "godown-branch");
  const std::string van = stable_seed_id(company_id_, "godown-van");
  const std::string rice = text("SELECT id FROM items WHERE sku = 'RICE-25'");
  const std::string oil = text("SELECT id FROM items WHERE sku = 'OIL-15L'");
  const std::string metro = text("SELECT id FROM parties WHERE name = 'Metro Traders'");
  const std::string sunrise = text("SELECT id FROM parties WHERE name LIKE 'Sunrise%'");
  // The item id ties the line to its stock. The name is the same filler text for each line.
  auto line = [](const std::string& item, double qty, double price) {
    return json{{"item_id", item}, {"item_name", "Line"}, {"quantity", qty}, {"price", price}};
  };
  // 12 at 2100 is 25200 before any tax, so the 1000 paid leaves the sale partly open. The answer
  // is kept because the last step deletes this sale by its id.
  const json sale = ok("save_invoice", json{{"input",
                                             {{"doc_type", "sale"},
                                              {"party_id", metro},
                                              {"invoice_date", "2024-04-01"},
                                              {"godown_id", main},
                                              {"paid_amount", 1000},
                                              {"lines", {line(rice, 12, 2100)}}}}}
                                           .dump());
  expect_ledger_holds("a sale of rice from the main warehouse");
  // Metro Traders now has two sales, so the allocation says which one the 4200 pays.
  ok("save_payment", json{{"input",
                           {{"payment_type", "in"},
                            {"party_id", metro},
                            {"amount", 4200},
                            {"mode", "upi"},
                            {"payment_date", "2024-04-02"},
                            {"allocations", {{{"invoice_id", text("SELECT id FROM invoices WHERE invoice_number = "
                                                                  "'INV-0001'")},
                                              {"amount", 4200}}}}}}}
                         .dump());
  expect_ledger_holds("the sample sale paid off");
  // The receipt names the purchase order as its source. It also brings 30 of the oil into the main
  // warehouse before the van is loaded from there.
  ok("save_invoice", json{{"input",
                           {{"doc_type", "grn"},
                            {"party_id", sunrise},
                            {"invoice_date", "2024-04-02"},
                            {"godown_id", main},
                            {"source_doc_id", text("SELECT id FROM invoices WHERE doc_type = 'purchase_order'")},
                            {"lines", {line(oil, 30, 1650)}}}}}
                         .dump());
  expect_ledger_holds("the rest of the purchase order received");
  ok("create_stock_transfer",
     json{{"transfer",
           {{"from_godown_id", branch}, {"to_godown_id", main}, {"transfer_date", "2024-04-02"},
            {"lines", {{{"item_id", rice}, {"qty", 15}}}}}}}
         .dump());
  expect_ledger_holds("branch rice back to the main warehouse");
  // The answer carries the ids of the dispatch and of its lines, and closing needs both.
  const json d = ok("create_van_dispatch", json{{"dispatch",
                                                 {{"warehouse_godown_id", main},
                                                  {"van_godown_id", van},
                                                  {"salesman", "Ravi"},
                                                  {"dispatch_date", "2024-04-02"},
                                                  {"lines", {{{"item_id", oil}, {"qty_loaded", 4}}}}}}}
                                               .dump());
  // One of the 4 loaded comes back, so 3 have left the stock for good.
  ok("close_van_dispatch",
     json{{"input", {{"dispatch_id", d["id"]}, {"lines", {{{"line_id", d["lines"][0]["id"]}, {"qty_returned", 1}}}}}}}
         .dump());
  expect_ledger_holds("a van loaded and back");
  // The sale is undone last, after other payments and stock movements have followed it for the
  // same party and the same item.
  ok("delete_invoice", json{{"id", sale["id"]}}.dump());
  expect_ledger_holds("the new sale deleted");
}

TEST_F(SampleLedger, Manufacturing) {
  open_company("manufacturing");
  EXPECT_EQ(ok("seed_sample_data"), nullptr);
  expect_ledger_holds("manufacturing sample");
  EXPECT_EQ(allocated("purchase"), 26550);
  EXPECT_EQ(allocated("sale"), 9912);
  // ABS keeps a customer's balance from cancelling a supplier's: 100 and -100 would add up to 0,
  // but their absolute values give 200.
  EXPECT_EQ(num("SELECT SUM(ABS(balance)) FROM parties"), 0);
  // The purchase goes first, while the sale made in the same sample still stands. first_steps then
  // deletes the sale.
  ok("delete_invoice", json{{"id", invoice_id("purchase")}}.dump());
  expect_ledger_holds("manufacturing sample, its purchase deleted");
  first_steps("manufacturing");
}

TEST_F(SampleLedger, ManufacturingProductionAndJobWork) {
  open_company("manufacturing");
  EXPECT_EQ(ok("seed_sample_data"), nullptr);
  const std::string panel = text("SELECT id FROM items WHERE sku = 'PANEL-PN'");
  const std::string steel = text("SELECT id FROM items WHERE sku = 'STEEL-SHT'");
  // Inside the order object the fields are snake_case, while top-level arguments such as orderId
  // and qtyRejected are camelCase.
  const json order = ok("create_production_order",
                        json{{"order", {{"finished_item_id", panel}, {"qty_planned", 4}, {"order_date", "2024-04-01"}}}}
                            .dump());
  ok("issue_production_materials", json{{"orderId", order["id"]}}.dump());
  expect_ledger_holds("materials issued for panels");
  // One of the 4 planned panels is rejected, so the completion is not simply the planned quantity.
  ok("complete_production_order", json{{"orderId", order["id"]}, {"qtyRejected", 1}}.dump());
  expect_ledger_holds("panels produced");
  // This order is cancelled only after its materials were issued, so the cancellation has stock
  // movements to account for.
  const json cancelled = ok("create_production_order", json{{"order", {{"finished_item_id", panel},
                                                                       {"qty_planned", 2},
                                                                       {"order_date", "2024-04-01"}}}}
                                                           .dump());
  ok("issue_production_materials", json{{"orderId", cancelled["id"]}}.dump());
  ok("cancel_production_order", json{{"orderId", cancelled["id"]}}.dump());
  expect_ledger_holds("an order cancelled after its issue");
  const json job = ok("create_job_work_order",
                      json{{"order", {{"party_id", text("SELECT id FROM parties WHERE name = 'ProCoat Jobbers'")},
                                      {"lines", {{{"item_id", steel}, {"qty_sent", 5}}}}}}}
                          .dump());
  ok("send_job_work_order", json{{"jobId", job["id"]}}.dump());
  expect_ledger_holds("steel sent for job work");
  // 4 of the 5 sheets sent come back, so the books are checked with one still outstanding.
  ok("receive_job_work_order",
     json{{"input", {{"job_id", job["id"]}, {"lines", {{{"line_id", job["lines"][0]["id"]}, {"qty_received", 4}}}}}}}
         .dump());
  expect_ledger_holds("job work received");
}

TEST_F(SampleLedger, RestaurantSeeds) {
  open_company("restaurant");
  ok("seed_restaurant_menu");
  ok("seed_restaurant_raw_stock");
  expect_ledger_holds("restaurant seeds");
  ok("seed_restaurant_raw_stock");
  expect_ledger_holds("restaurant raw stock seeded again");
}

// The base class brings the helpers for tables and dining orders. It is not the SampleLedger
// fixture, so the test below collects the mismatches itself.
class RestaurantLedger : public testing::RestaurantFixture {};

TEST_F(RestaurantLedger, ARecipeDishSoldAtATable) {
  const json flour =
      ok("save_item", json{{"item", {{"name", "Flour"}, {"item_kind", "raw"}, {"opening_stock", 5}}}}.dump());
  const json roti = ok("save_item", json{{"item", {{"name", "Roti"}, {"item_kind", "dish"}}}}.dump());
  // Each roti uses 0.1 of flour, and this recipe is the only link between the dish and the raw
  // stock.
  ok("save_item_recipe_line", json{{"menuItemId", roti["id"]}, {"ingredientItemId", flour["id"]}, {"qty", 0.1}}.dump());
  const std::string order = order_for(table("T1"));
  json l = line("Roti", 6, 20);
  l["item_id"] = roti["id"];
  save_lines(order, json::array({l}));
  // The invoice line carries a name but no item id, so the flour can only be traced through the
  // dining order, whose line does have the id. 6 at 20 is 120, paid in full.
  const json sale = ok("save_invoice", json{{"input",
                                             {{"doc_type", "sale"},
                                              {"invoice_date", "2024-04-01"},
                                              {"paid_amount", 120},
                                              {"lines", {{{"item_name", "Roti"}, {"quantity", 6}, {"price", 20}}}}}}}
                                           .dump());
  ok("mark_dining_order_paid", json{{"orderId", order}, {"invoiceId", sale["id"]}}.dump());
  std::string wrong;
  for (const std::string& m : testing::ledger_mismatches(conn())) wrong += "\n  " + m;
  EXPECT_TRUE(wrong.empty()) << wrong;
  // 6 roti at 0.1 take 0.6 from the 5 in stock and leave 4.4. Taking the flour twice would leave
  // 3.8. The tolerance is there because 0.1 has no exact binary form.
  EXPECT_NEAR(num("SELECT stock_qty FROM items WHERE id = ?1", {flour["id"].get<std::string>()}), 4.4, 1e-9);
}

}  // namespace
}  // namespace ledgora
