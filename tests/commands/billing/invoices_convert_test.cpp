// convert_estimate_to_sale through the dispatcher: the new sale's header,
// lines, totals and number, its effects, and the refusals that leave the
// estimate and the sale series as they were.
#include <gtest/gtest.h>

#include <string>

#include "support/payments_fixture.h"
#include "support/payments_ledger.h"

namespace ledgora {
namespace {

using nlohmann::json;

// Drives convert_estimate_to_sale with estimates saved by the tests themselves, then compares the
// answer, the stored rows and the error texts with worked figures. A test saves an estimate,
// converts it by id and reads balance, stock, payments or movements back through the fixture.
// Refusals go through one helper that compares snapshots of the books taken around the failing
// call. Sales and conversions within a test draw on one number series, so the order of the saves
// decides the INV numbers expected later.
class ConvertEstimate : public testing::PaymentsFixture {
 protected:
  json convert(const std::string& id) { return ok("convert_estimate_to_sale", json{{"estimateId", id}}.dump()); }
  std::string convert_err(const std::string& id) {
    return err("convert_estimate_to_sale", json{{"estimateId", id}}.dump());
  }
  // Works on a copy, always sets the type, and fills in the date only when the caller gave none.
  // The id it returns is what convert() and expect_refused() take.
  std::string estimate(const json& input) {
    json full = input;
    full["doc_type"] = "estimate";
    if (!full.contains("invoice_date")) full["invoice_date"] = "2024-03-15";
    return save(full.dump())["id"];
  }
  // A refused conversion: the error, and nothing changed.
  void expect_refused(const std::string& id, const std::string& error) {
    // Taken after the estimate is already saved, so the comparison covers the refused call alone.
    const std::string before = books_snapshot();
    EXPECT_EQ(convert_err(id), error);
    EXPECT_EQ(books_snapshot(), before);
  }
};

TEST_F(ConvertEstimate, TheSaleTakesTheEstimatesHeaderAndLines) {
  const std::string x = add_item("Basmati", 10);
  const std::string y = add_item("Dal", 10);
  const std::string party = add_party("customer", "Asha");
  const std::string id = estimate({{"party_id", party},
                                   {"party_name", "Asha"},
                                   {"party_gstin", "29ABCDE1234F1Z5"},
                                   {"due_date", "2024-03-30"},
                                   {"notes", "N"},
                                   {"terms", "T"},
                                   {"salesman", "S"},
                                   {"template_id", "tpl"},
                                   {"lines",
                                    {{{"item_id", x}, {"item_name", "Basmati"}, {"hsn_sac", "1006"}, {"quantity", 2},
                                      {"unit", "KG"}, {"price", 100}, {"gst_rate", 18}, {"cost_price", 60}},
                                     {{"item_id", y}, {"item_name", "Dal"}, {"quantity", 1}, {"price", 50},
                                      {"gst_rate", 18}}}}});
  // The estimate names the party but adds nothing to its balance, so the 295 checked further down
  // comes from the conversion alone.
  ASSERT_EQ(balance(party), 0);

  json sale = convert(id);
  EXPECT_EQ(sale["id"].get<std::string>().size(), 36u);
  EXPECT_NE(sale["id"], id);
  ASSERT_EQ(sale["lines"].size(), 2u);
  // Generated ids cannot be written as literals. With them removed, the whole object is compared,
  // so a missing or an extra field fails the test too.
  for (json& line : sale["lines"]) line.erase("id");
  // 2 x 100 gives 200 taxable; 18% of that is 36, split evenly into 18 cgst and 18 sgst, for a
  // line total of 236. Fields the estimate left out come back as 0.0 or null.
  EXPECT_EQ(sale["lines"][0], (json{{"item_id", x}, {"item_name", "Basmati"}, {"hsn_sac", "1006"}, {"quantity", 2.0},
                                    {"unit", "KG"}, {"price", 100.0}, {"discount_pct", 0.0},
                                    {"discount_amount", 0.0}, {"gst_rate", 18.0}, {"taxable_amount", 200.0},
                                    {"cgst", 18.0}, {"sgst", 18.0}, {"igst", 0.0}, {"line_total", 236.0},
                                    {"variant_id", nullptr}, {"variant_name", nullptr}}));
  // 1 x 50 at 18% is 9 of tax, 4.5 to each half, so the line comes to 59.
  EXPECT_EQ(sale["lines"][1]["taxable_amount"], 50.0);
  EXPECT_EQ(sale["lines"][1]["cgst"], 4.5);
  EXPECT_EQ(sale["lines"][1]["sgst"], 4.5);
  EXPECT_EQ(sale["lines"][1]["line_total"], 59.0);
  sale.erase("id");
  sale.erase("lines");
  // The header sums the two lines: 200 + 50 = 250 taxable, 18 + 4.5 = 22.5 for each tax half, and
  // 250 + 45 = 295. That is already a whole amount, so round_off stays 0. The second line has no
  // cost_price and takes nothing off the profit.
  EXPECT_EQ(sale, (json{{"doc_type", "sale"},
                        {"invoice_number", "INV-0001"},
                        {"party_id", party},
                        {"party_name", "Asha"},
                        {"party_gstin", "29ABCDE1234F1Z5"},
                        {"invoice_date", "2024-03-15"},
                        {"due_date", "2024-03-30"},
                        {"is_inter_state", false},
                        {"subtotal", 250.0},
                        {"discount_amount", 0.0},
                        {"taxable_amount", 250.0},
                        {"cgst", 22.5},
                        {"sgst", 22.5},
                        {"igst", 0.0},
                        {"total_tax", 45.0},
                        {"round_off", 0.0},
                        {"grand_total", 295.0},
                        {"paid_amount", 0.0},
                        {"balance_amount", 295.0},
                        {"profit", 130.0},  // 250 taxable less 2 x 60 of cost
                        {"status", "unpaid"},
                        {"notes", "N"},
                        {"terms", "T"},
                        {"salesman", "S"},
                        {"template_id", "tpl"},
                        {"godown_id", nullptr},
                        {"source_doc_id", id},  // the estimate it was made from
                        {"deleted_at", nullptr}}));
  // Only the conversion moves the books: the party owes the full 295, and the stocks of 10 fall by
  // the line quantities 2 and 1.
  EXPECT_EQ(balance(party), 295);
  EXPECT_EQ(stock(x), 8);
  EXPECT_EQ(stock(y), 9);
  EXPECT_EQ(err("get_invoice", json{{"id", id}}.dump()), "not found: invoice");
  // The missing header alone makes get_invoice fail, so lines left behind under the estimate's id
  // would show only in this direct count.
  EXPECT_EQ(i64("SELECT COUNT(*) FROM invoice_lines WHERE invoice_id = ?1", {id}), 0);
  EXPECT_EQ(count("payments"), 0);
  EXPECT_TRUE(testing::books_consistent(conn()));
}

TEST_F(ConvertEstimate, StoredPricesAreWithoutTaxAndNoBillDiscountApplies) {
  // Both the tax-inclusive flag and the bill discount of 50 are set here to show that neither has
  // an effect on the sale.
  const std::string id = estimate({{"price_includes_tax", true},
                                   {"bill_discount_amount", 50},
                                   {"lines", {{{"item_name", "Thali"}, {"price", 118}, {"gst_rate", 18}}}}});
  json sale = convert(id);
  // The price of 118 is taken as the taxable amount, with tax added on top: 118 x 18% = 21.24, so
  // the line comes to 139.24. The bill is rounded to 139, and round_off holds the difference of
  // -0.24.
  EXPECT_EQ(sale["lines"][0]["taxable_amount"], 118.0);
  EXPECT_EQ(sale["lines"][0]["line_total"], 139.24);
  EXPECT_EQ(sale["discount_amount"], 0.0);
  EXPECT_EQ(sale["grand_total"], 139.0);
  EXPECT_EQ(sale["round_off"], -0.24);
}

TEST_F(ConvertEstimate, NumbersFollowTheSaleSeries) {
  // Uses up INV-0001, so the conversion has to continue a series already begun. The sale saved
  // after it gets INV-0003, which shows that the conversion also moved the counter on.
  sale("", 100);
  const std::string est = estimate({{"lines", {{{"item_name", "A"}, {"price", 10}}}}});
  EXPECT_EQ(invoice(est)["invoice_number"], "EST-0001");
  EXPECT_EQ(convert(est)["invoice_number"], "INV-0002");
  EXPECT_EQ(invoice(sale("", 100))["invoice_number"], "INV-0003");
}

TEST_F(ConvertEstimate, Refusals) {
  const std::string rice = add_item("Rice 1kg", 1);
  const std::string party = add_party("customer", "Asha", 0, 100);
  expect_refused("nope", "not found: invoice");
  expect_refused(sale("", 10), "invalid input: document is not an estimate");
  expect_refused(document("purchase", "", 10), "invalid input: document is not an estimate");

  // A conversion removes its estimate, so repeating it finds no document and cannot bill the same
  // estimate twice.
  const std::string converted = estimate({{"lines", {{{"item_name", "A"}, {"price", 10}}}}});
  convert(converted);
  expect_refused(converted, "not found: invoice");

  // The number a refused conversion would have taken is given back.
  const std::string over_limit = estimate({{"party_id", party}, {"lines", {{{"item_name", "A"}, {"price", 295}}}}});
  // The line has no tax rate, so the sale adds exactly 295 to a balance of 0, above the party's
  // limit of 100.
  expect_refused(over_limit,
                 "invalid input: Credit limit exceeded: limit \u20b9100.00, current balance \u20b90.00, this sale "
                 "adds \u20b9295.00 (total \u20b9295.00)");
  const std::string short_stock =
      estimate({{"lines", {{{"item_id", rice}, {"item_name", "Rice"}, {"quantity", 2}, {"price", 10}}}}});
  // An estimate for 2 can be saved with only 1 in stock; the shortage is refused at conversion.
  // The message names the item as it is in the item list, "Rice 1kg", and not by the line's text
  // "Rice".
  expect_refused(short_stock,
                 "invalid input: Not enough stock for \"Rice 1kg\" (available 1). Turn on Allow negative billing for "
                 "this item to sell beyond stock.");
  // The plain sale above took number 1 and the one successful conversion number 2. The refusals in
  // between used none, so this sale is number 3.
  EXPECT_EQ(invoice(sale("", 10))["invoice_number"], "INV-0003");
}

TEST_F(ConvertEstimate, TheAdvanceGoesWithTheSale) {
  const std::string party = add_party("customer", "Asha", 0, 250);
  const std::string id = estimate({{"party_id", party}, {"party_name", "Asha"}, {"paid_amount", 80},
                                   {"lines", {{{"item_name", "A"}, {"price", 300}}}}});
  // Even with 80 paid in advance, the estimate leaves the party's balance at 0.
  ASSERT_EQ(balance(party), 0);
  // The credit check still weighs the whole sale: 300 is above the limit of 250.
  expect_refused(id,
                 "invalid input: Credit limit exceeded: limit \u20b9250.00, current balance \u20b90.00, this sale "
                 "adds \u20b9300.00 (total \u20b9300.00)");
  // Without a limit the same estimate converts. It can be reused because the refusal left it in
  // place.
  ASSERT_TRUE(db::execute(conn(), "UPDATE parties SET credit_limit = NULL").ok());

  json sale = convert(id);
  // 300 less the advance of 80 leaves 220 open, which makes the status partial and is also all
  // that the party's balance takes on.
  EXPECT_EQ(sale["paid_amount"], 80.0);
  EXPECT_EQ(sale["balance_amount"], 220.0);
  EXPECT_EQ(sale["status"], "partial");
  EXPECT_EQ(balance(party), 220);
  EXPECT_EQ(count("payments"), 1);
  // The allocation must point to the new sale's id, since the estimate's id no longer leads to a
  // document.
  EXPECT_EQ(text("SELECT invoice_id FROM payment_allocations"), sale["id"]);
  EXPECT_EQ(text("SELECT notes FROM payments"), "Invoice payment");
  EXPECT_EQ(err("get_invoice", json{{"id", id}}.dump()), "not found: invoice");
  EXPECT_TRUE(testing::books_consistent(conn()));

  // The advance is now the sale's own payment: deleting the sale takes it along.
  ok("delete_invoice", json{{"id", sale["id"]}}.dump());
  EXPECT_EQ(count("payments"), 0);
  // The balance goes from 220 back to 0, so both the 300 billed and the 80 paid are undone.
  EXPECT_EQ(balance(party), 0);
}

TEST_F(ConvertEstimate, StockComesFromTheEstimatesGodown) {
  const std::string rice = add_item("Rice 1kg", 10);
  const std::string godown = add_godown("Back store");
  add_godown_movement(rice, godown, 5);
  // 6 is within the item's total stock of 10 but above the 5 in the godown, so only the godown
  // check can refuse it.
  const std::string too_many = estimate(
      {{"godown_id", godown}, {"lines", {{{"item_id", rice}, {"item_name", "Rice"}, {"quantity", 6}, {"price", 10}}}}});
  expect_refused(too_many, "invalid input: Not enough stock in godown for \"Rice 1kg\" (available 5.00).");

  const std::string id = estimate(
      {{"godown_id", godown}, {"lines", {{{"item_id", rice}, {"item_name", "Rice"}, {"quantity", 2}, {"price", 10}}}}});
  json sale = convert(id);
  EXPECT_EQ(sale["godown_id"], godown);  // kept, so that a reversal or a restore moves the same godown
  // The movement is recorded under the new sale's id. change_qty is a real number, so SQLite joins
  // it into the text as "-2.0".
  EXPECT_EQ(text("SELECT godown_id || ' ' || change_qty || ' ' || reason FROM stock_movements WHERE ref_id = ?1",
                 {sale["id"].get<std::string>()}),
            godown + " -2.0 sale");
  // The item's total drops from 10 to 8: the sale of 2 counts against it as well as against the
  // godown.
  EXPECT_EQ(stock(rice), 8);
}

}  // namespace
}  // namespace ledgora
