// seed_sample_data: the choice by business type, the retail sample, and the
// distributor and manufacturing samples; every run all or nothing.
#include <nlohmann/json.hpp>

#include "base/uuid.h"
#include "domain/numbering.h"
#include "support/catalogue_fixture.h"

namespace ledgora::testing {
namespace {

using nlohmann::json;

// Runs seed_sample_data in newly opened shops and compares the rows it leaves with figures worked
// out by hand. The shop's business type selects the sample, and the tests tell the samples apart
// by an SKU or a row count. Rows with a fixed identity are found by computing the same stable id
// from company_id_ and a key, so a company has to be open before such a lookup. Counts taken
// before and after a run show whether a failed or repeated run left anything behind.
class SampleDataTest : public CatalogueFixture {
 protected:
  void seed() { EXPECT_EQ(ok("seed_sample_data"), nullptr); }
  double stock_of_sku(const std::string& sku) { return num("SELECT stock_qty FROM items WHERE sku = ?1", {sku}); }
  // Sum of the movements of an item (by SKU) in a godown (by key).
  double godown_stock(const std::string& sku, const std::string& godown_key) {
    // COALESCE turns the null sum of an item with no movements in that godown into 0, so the
    // tables of expected stock can simply say 0.
    return num("SELECT COALESCE(SUM(m.change_qty), 0) FROM stock_movements m JOIN items i ON i.id = m.item_id "
               "WHERE i.sku = ?1 AND m.godown_id = ?2",
               {sku, stable_seed_id(company_id_, godown_key)});
  }
  std::string next_sale_number(const std::string& prefix = "INV") {
    auto n = ledgora::next_document_number(conn(), "sale", prefix);
    EXPECT_TRUE(n.ok());
    // A failed call is already reported by the check above. The empty string avoids reading a
    // value that is not there and lets the test run on to its end.
    return n.ok() ? *n : "";
  }
  // One total for comparing before and after. It shows that something changed but not where, and a
  // table missing from the sum goes unnoticed, so a table that a sample starts to fill belongs
  // here too. Godowns and units are not included, and the test of failing runs counts them
  // separately.
  int64_t business_rows() {
    return count("parties") + count("items") + count("invoices") + count("invoice_lines") + count("payments") +
           count("stock_movements") + count("item_batches") + count("schemes") + count("stock_transfers") +
           count("van_dispatches") + count("bom_lines") + count("work_centers") + count("production_orders") +
           count("job_work_orders") + count("doc_counters") + count("item_variants") + count("item_categories");
  }
};

// The sale explains the stock: 100 - 2 = 98 notebooks and 200 - 5 = 195 pens. It is paid in full,
// so the customer's balance is 0 and the payment and its allocation both carry the invoice's 171.
// Of the 21 in tax, half (10.5) is CGST.
TEST_F(SampleDataTest, RetailSampleRowsAndFigures) {
  open_company("retail");
  seed();
  EXPECT_EQ(count("parties", "name = 'Demo Customer' AND party_type = 'customer' AND balance = 0 AND gstin = "
                             "'29AAAAA0000A1Z5' AND state_code = '29' AND notes = 'Sample party'"),
            1);
  EXPECT_EQ(stock_of_sku("NB-A4"), 98);
  EXPECT_EQ(stock_of_sku("PEN-BL"), 195);
  EXPECT_EQ(count("items", "opening_stock IN (100, 200) AND unit_id = ?1", {stable_seed_id(company_id_, "unit-pcs")}), 2);
  // The invoice date is compared with the day in the row's own created_at and not with the clock,
  // so a run across midnight does not fail on that account.
  EXPECT_EQ(count("invoices", "invoice_number = 'INV-0001' AND doc_type = 'sale' AND grand_total = 171 AND "
                              "paid_amount = 171 AND balance_amount = 0 AND status = 'paid' AND profit = 40 AND "
                              "cgst = 10.5 AND total_tax = 21 AND invoice_date = ?1",
                  {text("SELECT substr(created_at, 1, 10) FROM invoices")}),
            1);
  // The lines must add up to the invoice's grand total.
  EXPECT_EQ(num("SELECT SUM(line_total) FROM invoice_lines"), 171);
  EXPECT_EQ(count("stock_movements", "reason = 'opening' AND note = 'Sample opening' AND ref_id IS NULL"), 2);
  EXPECT_EQ(count("stock_movements", "reason = 'sale' AND note = 'Sample sale' AND ref_id = (SELECT id FROM invoices)"),
            2);
  EXPECT_EQ(count("payments", "payment_type = 'in' AND amount = 171 AND mode = 'cash' AND notes = "
                              "'Sample invoice payment'"),
            1);
  EXPECT_EQ(count("payment_allocations", "amount = 171 AND invoice_id = (SELECT id FROM invoices)"), 1);
  EXPECT_EQ(count("items", "sync_id IS NOT NULL"), 0);
  // The seeded sale has used up INV-0001 in the shop's numbering, so the shop's own first sale
  // does not collide with it.
  EXPECT_EQ(next_sale_number(), "INV-0002");
}

// Each run adds a customer, two items, a payment and an invoice under the next free number. The
// unit has a stable id made from the company and a key, so the second run finds the same one and
// adds none.
TEST_F(SampleDataTest, RetailSampleIsNotIdempotentButItsUnitIs) {
  open_company("retail");
  seed();
  seed();
  EXPECT_EQ(count("parties", "name = 'Demo Customer'"), 2);
  EXPECT_EQ(count("items"), 4);
  EXPECT_EQ(count("invoices", "invoice_number IN ('INV-0001', 'INV-0002')"), 2);
  EXPECT_EQ(count("payments"), 2);
  EXPECT_EQ(count("item_units", "id = ?1", {stable_seed_id(company_id_, "unit-pcs")}), 1);
}

TEST_F(SampleDataTest, TheSaleTakesTheShopsPrefix) {
  open_company("retail");
  // Set before the seed runs, since the sale must take its prefix from the profile as it stands
  // then.
  exec("UPDATE business_profile SET invoice_prefix = 'BILL'");
  seed();
  EXPECT_EQ(count("invoices", "invoice_number = 'BILL-0001'"), 1);
}

// The type is matched after trimming and without regard to case. An empty type, one without a
// sample of its own such as "wholesale", and a shop with no profile all get the retail sample.
TEST_F(SampleDataTest, TheBusinessTypeChoosesTheSample) {
  struct Case {
    std::optional<std::string> type;
    std::string marker;  // a SKU the sample writes; empty: refused
  } cases[] = {{"  Distributor ", "RICE-25"}, {"MANUFACTURING", "CAB-STD"}, {"retail", "NB-A4"},
               {"", "NB-A4"},             {"wholesale", "NB-A4"},      {std::nullopt, "NB-A4"},
               {" Clothing", ""},         {"RESTAURANT", ""}};
  int n = 0;
  for (const Case& c : cases) {
    open_company(c.type, "type" + std::to_string(n++));
    std::string line = call("seed_sample_data");
    // An empty marker stands for two outcomes. The restaurant is refused and nothing is written,
    // while clothing succeeds and is recognised by its 18 variants, not by an SKU.
    if (c.type && *c.type == "RESTAURANT") {
      EXPECT_EQ(line, R"({"err":"invalid input: sample retail data cannot be loaded into a restaurant shop"})");
      EXPECT_EQ(business_rows(), 0);
    } else if (c.marker.empty()) {
      EXPECT_EQ(line, R"({"ok":null})");
      EXPECT_EQ(count("item_variants"), 18) << *c.type;
    } else {
      EXPECT_EQ(line, R"({"ok":null})");
      EXPECT_EQ(count("items", "sku = ?1", {c.marker}), 1) << c.type.value_or("<no profile>");
    }
  }
  // The loop leaves its last company open, so it has to be closed before this refusal can be seen.
  close_company();
  EXPECT_EQ(err("seed_sample_data"), "not found: no company is currently open");
}

// Failing at the last statement is the hardest case, because all the earlier rows have been
// written by then. If a sample gets a new last statement, its trigger has to move with it, or the
// test stops covering the end of the run.
TEST_F(SampleDataTest, AFailingLastStatementLeavesNothingOfTheRun) {
  struct Case {
    std::string type;
    std::string trigger;  // fails the seed's last statement
  } cases[] = {
      {"retail", "BEFORE INSERT ON payments"},
      {"distributor", "BEFORE INSERT ON stock_movements WHEN NEW.reason = 'dispatch_return' AND NEW.change_qty > 0"},
      {"manufacturing", "BEFORE INSERT ON payments WHEN NEW.payment_type = 'in'"},
      {"clothing", "BEFORE INSERT ON payments"},
  };
  for (const Case& c : cases) {
    open_company(c.type, "fail-" + c.type);
    // Compared with the counts before the run and not with zero, because a new shop may already
    // have rows of its own, such as the default godown.
    const int64_t before = business_rows();
    const int64_t godowns = count("godowns"), units = count("item_units");
    // RAISE(ABORT) undoes only the statement that fired the trigger and leaves the transaction
    // open. The earlier rows disappear only if the command rolls back itself. A TEMP trigger lives
    // with the connection and is not stored in the shop's database file.
    exec("CREATE TEMP TRIGGER fail_last " + c.trigger + " BEGIN SELECT RAISE(ABORT, 'injected failure'); END");
    EXPECT_EQ(err("seed_sample_data"), "database error: injected failure") << c.type;
    EXPECT_EQ(business_rows(), before) << c.type;
    EXPECT_EQ(count("godowns"), godowns) << c.type;
    EXPECT_EQ(count("item_units"), units) << c.type;
    // A transaction left open here would swallow whatever the connection does next.
    EXPECT_FALSE(conn().in_transaction());
  }
}

TEST_F(SampleDataTest, DistributorSampleStockByGodown) {
  open_company("distributor");
  const std::string main = stable_seed_id(company_id_, "godown-main");
  // The main godown exists before the seed runs. The new name shows that the sample uses that
  // godown as it finds it and does not overwrite it.
  exec("UPDATE godowns SET name = 'Our Main' WHERE id = ?1", {main});
  seed();
  EXPECT_EQ(text("SELECT name FROM godowns WHERE id = ?1", {main}), "Our Main");
  EXPECT_EQ(count("godowns", "godown_kind = 'van' AND name = 'Van 1 \u2014 Route A'"), 1);
  // The stock on the item must equal its three godowns together: DET-CTN has 183 + 40 + 15 = 238,
  // RICE-25 has 108 + 40 = 148.
  struct Row {
    const char* sku;
    double stock, main, branch, van;
  } rows[] = {{"RICE-25", 148, 108, 40, 0},
              {"OIL-15L", 100, 100, 0, 0},
              {"DET-CTN", 238, 183, 40, 15},
              {"BISC-MR", 150, 150, 0, 0}};
  for (const Row& r : rows) {
    EXPECT_EQ(stock_of_sku(r.sku), r.stock) << r.sku;
    EXPECT_EQ(godown_stock(r.sku, "godown-main"), r.main) << r.sku;
    EXPECT_EQ(godown_stock(r.sku, "godown-branch"), r.branch) << r.sku;
    EXPECT_EQ(godown_stock(r.sku, "godown-van"), r.van) << r.sku;
  }
  EXPECT_EQ(count("stock_movements"), 15);
  EXPECT_EQ(num("SELECT balance FROM parties WHERE name = 'Metro Traders'"), 8400);
  // The salesman is compared with the one on the van dispatch by subquery, so the two must agree
  // whatever the name is.
  EXPECT_EQ(count("invoices", "doc_type = 'sale' AND balance_amount = 4200 AND status = 'partial' AND salesman = "
                              "(SELECT salesman FROM van_dispatches)"),
            1);
  EXPECT_EQ(count("invoices", "doc_type = 'grn' AND source_doc_id = (SELECT id FROM invoices WHERE doc_type = "
                              "'purchase_order')"),
            1);
  EXPECT_EQ(count("invoices", "doc_type = 'challan' AND party_gstin IS NULL AND grand_total = 780"), 1);
  EXPECT_EQ(count("item_batches", "godown_id = ?1", {main}), 3);
  // The sale's part payment is a payment allocated to it.
  EXPECT_EQ(count("payments", "amount = 210 AND payment_type = 'in'"), 1);
  EXPECT_EQ(count("payment_allocations", "amount = 210 AND invoice_id = (SELECT id FROM invoices WHERE doc_type = "
                                         "'sale')"),
            1);
  EXPECT_EQ(next_sale_number(), "INV-0002");

  // Unlike the retail sample, a second run adds nothing here, because the sample's own items are
  // recognised.
  const int64_t rows_after = business_rows();
  seed();
  EXPECT_EQ(business_rows(), rows_after);
}

// An item with the SKU RICE-25 tells the seed that the sample is already there. The match respects
// case, so "rice-25" does not stop it. In the second shop the user's own RICE-25 does, and the run
// succeeds without adding an item.
TEST_F(SampleDataTest, DistributorMarkerIsTheExactSku) {
  open_company("distributor");
  add_item("Old rice", 0, "dish", ", sku", ", 'rice-25'");
  seed();
  EXPECT_EQ(count("items", "sku = 'RICE-25'"), 1);

  open_company("distributor", "shop2");
  add_item("My rice", 0, "dish", ", sku", ", 'RICE-25'");
  seed();
  EXPECT_EQ(count("items"), 1);
}

// These two samples use fixed document numbers, where the retail one takes the next free number. A
// shop that already has INV-0001 gets the unique constraint's error, and the items written before
// it are rolled back, leaving only the shop's own invoice.
TEST_F(SampleDataTest, AFixedNumberThatIsTakenFailsTheWholeSample) {
  for (const std::string type : {"distributor", "manufacturing"}) {
    open_company(type, "taken-" + type);
    exec("INSERT INTO invoices (id, doc_type, invoice_number, invoice_date, created_at, updated_at) "
         "VALUES ('mine', 'sale', 'INV-0001', '2026-01-01', 't', 't')");
    EXPECT_EQ(err("seed_sample_data"),
              "database error: UNIQUE constraint failed: invoices.doc_type, invoices.invoice_number")
        << type;
    EXPECT_EQ(count("items"), 0) << type;
    EXPECT_EQ(count("invoices"), 1) << type;
  }
}

TEST_F(SampleDataTest, ManufacturingSampleStockAndLowStock) {
  open_company("manufacturing");
  seed();
  // The opening stock is in the factory (the shop's default godown, whose
  // name a new shop already gives as "Main Store"); the purchase of 50 steel
  // sheets went to the raw-material store.
  struct Row {
    // The stock column is again the sum of the godowns: 80 + 50 = 130 steel sheets.
    const char* sku;
    double stock, main, raw;
  } rows[] = {{"STEEL-SHT", 130, 80, 50},
              {"PAINT-BLK", 25, 25, 0},
              {"FAST-M6", 8, 8, 0},
              {"CAB-STD", 3, 3, 0},
              {"PANEL-PN", 0, 0, 0}};
  for (const Row& r : rows) {
    EXPECT_EQ(stock_of_sku(r.sku), r.stock) << r.sku;
    EXPECT_EQ(godown_stock(r.sku, "godown-main"), r.main) << r.sku;
    EXPECT_EQ(godown_stock(r.sku, "godown-raw"), r.raw) << r.sku;
  }
  EXPECT_EQ(count("godowns", "is_default = 1 AND id = ?1", {stable_seed_id(company_id_, "godown-main")}), 1);
  // The finished item has a stable id, which lets other tests name it without a lookup by SKU.
  EXPECT_EQ(text("SELECT id FROM items WHERE sku = 'CAB-STD'"), stable_seed_id(company_id_, "mfg-cab-std"));
  // Only two items are at or below their alert: the fasteners with 8 in stock and the panel with
  // 0. They come back in name order.
  json low = ok("low_stock_items");
  ASSERT_EQ(low.size(), 2u);
  EXPECT_EQ(low[0]["name"], "M6 Fastener Pack");
  EXPECT_EQ(low[1]["name"], "Painted Side Panel");
  EXPECT_EQ(count("parties", "balance = 0"), 3);
  EXPECT_EQ(count("invoices", "balance_amount = 0 AND status = 'paid'"), 2);
  EXPECT_EQ(count("bom_lines"), 4);
  EXPECT_EQ(count("bom_operations", "work_center_id = ?1", {stable_seed_id(company_id_, "wc-assembly")}), 2);
  // The order's worker must be the one on its first operation. The second operation has no worker
  // yet, as the check below this one shows.
  EXPECT_EQ(count("production_orders", "order_number = 'MO-0001' AND status = 'draft' AND std_material_cost = 11042 "
                                       "AND worker_name = (SELECT worker_name FROM production_order_operations "
                                       "WHERE sort_order = 0)"),
            1);
  EXPECT_EQ(count("production_order_operations", "sort_order = 1 AND worker_name IS NULL"), 1);
  EXPECT_EQ(count("job_work_orders", "job_number = 'JW-0001' AND processing_charge = 2500"), 1);
  EXPECT_EQ(count("payments", "payment_type = 'out' AND amount = 26550 AND mode = 'bank'"), 1);
  EXPECT_EQ(count("payments", "payment_type = 'in' AND amount = 9912 AND mode = 'upi'"), 1);
  EXPECT_EQ(count("stock_movements"), 6);

  // A second run adds no rows, as with the distributor sample.
  const int64_t rows_after = business_rows();
  seed();
  EXPECT_EQ(business_rows(), rows_after);

  open_company("manufacturing", "shop2");
  // The marker here is the SKU CAB-STD, also matched by case. "cab-std" does not count, so the
  // sample's five items join this one and make 6.
  add_item("Cabinet", 0, "fg", ", sku", ", 'cab-std'");
  seed();
  EXPECT_EQ(count("items"), 6);
}

// The first things a new manufacturing shop does with its sample: a new
// order for one cabinet from the default godown issues its materials, and a
// transfer out of the default godown finds the steel there.
TEST_F(SampleDataTest, ManufacturingSampleRoadFromTheDefaultGodown) {
  open_company("manufacturing");
  seed();
  // The orders below address godowns and items by stable id, so these keys must stay the same as
  // those the seed uses.
  const std::string main = stable_seed_id(company_id_, "godown-main"), raw = stable_seed_id(company_id_, "godown-raw");
  const std::string cabinet = stable_seed_id(company_id_, "mfg-cab-std"), steel = stable_seed_id(company_id_, "mfg-steel-sheet");
  ok("create_production_order",
     json{{"order", {{"finished_item_id", cabinet}, {"qty_planned", 1}, {"order_date", "2024-01-01"}, {"godown_id", main}}}}
         .dump());
  // The sample's order holds MO-0001, so the new one is found under the next number.
  const std::string order = text("SELECT id FROM production_orders WHERE order_number = 'MO-0002'");
  const json issued = ok("issue_production_materials", json{{"orderId", order}}.dump());
  EXPECT_EQ(issued["materials_issued"], true);
  // One cabinet: two panels of 1 sheet + 2 % scrap, and one fastener pack.
  EXPECT_NEAR(godown_stock("STEEL-SHT", "godown-main"), 80 - 2.04, 1e-9);
  // 8 packs less the one issued. The tolerance is there because quantities with scrap, such as
  // 2.04, have no exact binary form.
  EXPECT_NEAR(godown_stock("FAST-M6", "godown-main"), 7, 1e-9);

  // Moves 10 of the remaining 77.96 sheets, so the raw-material store goes from the 50 purchased
  // to 60.
  ok("create_stock_transfer", json{{"transfer",
                                    {{"from_godown_id", main},
                                     {"to_godown_id", raw},
                                     {"transfer_date", "2024-01-01"},
                                     {"lines", json::array({{{"item_id", steel}, {"qty", 10}}})}}}}
                                  .dump());
  EXPECT_NEAR(godown_stock("STEEL-SHT", "godown-raw"), 60, 1e-9);

  // The sample's own order is for ten cabinets: its fasteners are short, as Inventory shows.
  const std::string sample_order = text("SELECT id FROM production_orders WHERE order_number = 'MO-0001'");
  // The 7.00 available depends on the order issued above, which took one of the 8 packs. Run
  // before that step, the message would say 8.00.
  EXPECT_EQ(err("issue_production_materials", json{{"orderId", sample_order}}.dump()),
            "invalid input: Not enough \"M6 Fastener Pack\" (available 7.00, need 10.00)");
}

}  // namespace
}  // namespace ledgora::testing
