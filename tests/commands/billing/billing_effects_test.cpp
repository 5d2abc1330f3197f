// Stock and balance effects of documents through save_invoice: movements and
// their reasons per document type, the stock checks, variants, godowns,
// batches, the credit limit, and refused saves that leave nothing behind.
#include <gtest/gtest.h>

#include <string>

#include "support/billing_fixture.h"

namespace ledgora {
namespace {

using nlohmann::json;

class Effects : public testing::BillingFixture {
 protected:
  // Everything a save can write, as one comparable text.
  std::string snapshot() {
    const char* parts[] = {
        "SELECT COUNT(*) || ' invoices' FROM invoices",
        "SELECT COUNT(*) || ' lines' FROM invoice_lines",
        "SELECT COUNT(*) || ' movements' FROM stock_movements",
        "SELECT COUNT(*) || ' payments' FROM payments",
        "SELECT COUNT(*) || ' allocations' FROM payment_allocations",
        "SELECT IFNULL(GROUP_CONCAT(doc_type || '=' || next_number, ','), '') FROM doc_counters",
        "SELECT IFNULL(GROUP_CONCAT(name || '=' || stock_qty || '@' || updated_at, ','), '') FROM items",
        "SELECT IFNULL(GROUP_CONCAT(name || '=' || stock_qty || '@' || IFNULL(sync_id, 'NULL'), ','), '') FROM "
        "item_variants",
        "SELECT IFNULL(GROUP_CONCAT(batch_no || '=' || qty || '@' || IFNULL(sync_id, 'NULL'), ','), '') FROM "
        "item_batches",
        "SELECT IFNULL(GROUP_CONCAT(name || '=' || balance || '@' || updated_at, ','), '') FROM parties",
    };
    std::string out;
    for (const char* sql : parts) out += text(sql) + "; ";
    return out;
  }

  std::string sale_line(const std::string& item, double qty, const std::string& extra = "") {
    return R"({"item_id":")" + item + R"(","item_name":"line","quantity":)" + std::to_string(qty) +
           R"(,"price":10)" + extra + "}";
  }

  std::string doc(const std::string& doc_type, const std::string& lines, const std::string& extra = "") {
    return R"({"doc_type":")" + doc_type + R"(","invoice_date":"2024-07-01")" + extra + R"(,"lines":[)" + lines +
           "]}";
  }

  // A save that must be refused with `error` and leave the database as it was.
  void expect_refused(const std::string& input, const std::string& error) {
    const std::string before = snapshot();
    EXPECT_EQ(save_err(input), error);
    EXPECT_EQ(snapshot(), before);
  }

  double stock(const std::string& item) { return f64("SELECT stock_qty FROM items WHERE id = ?1", {item}); }
  double balance(const std::string& party) { return f64("SELECT balance FROM parties WHERE id = ?1", {party}); }
};

TEST_F(Effects, PerDocumentType) {
  struct Case {
    const char* doc_type;
    double stock_change;  // of a line of 4
    const char* reason;   // "" for no movement
    double balance_change;  // grand total 400, paid 100
    const char* payment_type;
  };
  const Case cases[] = {
      {"sale", -4, "sale", 300, "in"},
      {"purchase", 4, "purchase", -300, "out"},
      {"sale_return", 4, "purchase", -300, "out"},
      {"purchase_return", -4, "sale", 300, "in"},
      {"challan", -4, "sale", 0, "in"},
      {"grn", 4, "purchase", 0, "in"},
      {"estimate", 0, "", 0, "in"},
      {"purchase_order", 0, "", 0, "in"},
      {"Sale", 0, "", 0, "in"},
      {"quotation", 0, "", 0, "in"},
  };
  const std::string godown = add_godown("Store");
  for (const Case& c : cases) {
    SCOPED_TRACE(c.doc_type);
    const std::string item = add_item(std::string("Item for ") + c.doc_type, 10);
    add_godown_movement(item, godown, 10);
    const std::string party = add_party("both", std::string("Party for ") + c.doc_type);
    const std::string paid = std::string(c.doc_type) == "purchase_order" ? "0" : "100";
    const json saved = save(doc(c.doc_type, R"({"item_id":")" + item + R"(","item_name":"line","quantity":4,"price":100})",
                                R"(,"party_id":")" + party + R"(","godown_id":")" + godown + R"(","paid_amount":)" +
                                    paid));
    const std::string id = saved["id"];
    EXPECT_EQ(stock(item), 10 + c.stock_change);
    if (*c.reason) {
      EXPECT_EQ(text("SELECT change_qty || '|' || reason || '|' || note || '|' || ref_id || '|' || godown_id || '|' || "
                     "IFNULL(variant_id, 'NULL') || '|' || (created_at = updated_at) FROM stock_movements "
                     "WHERE item_id = ?1 AND ref_id != 'seed'",
                     {item}),
                std::to_string(static_cast<int>(c.stock_change)) + ".0|" + c.reason + "|Invoice stock|" + id + "|" +
                    godown + "|NULL|1");
    } else {
      EXPECT_EQ(i64("SELECT COUNT(*) FROM stock_movements WHERE item_id = ?1 AND ref_id != 'seed'", {item}), 0);
    }
    EXPECT_EQ(balance(party), c.balance_change);
    if (paid != "0") {
      EXPECT_EQ(text("SELECT p.payment_type FROM payments p JOIN payment_allocations a ON a.payment_id = p.id "
                     "WHERE a.invoice_id = ?1",
                     {id}),
                c.payment_type);
    }
  }
}

TEST_F(Effects, StockChecks) {
  const std::string rice = add_item("Rice 1kg", 3);
  expect_refused(doc("sale", sale_line(rice, 5)),
                 "invalid input: Not enough stock for \"Rice 1kg\" (available 3). Turn on Allow negative billing for "
                 "this item to sell beyond stock.");

  // Exactly the stock, and a shortfall within 1e-9, pass.
  save(doc("sale", sale_line(rice, 3)));
  EXPECT_EQ(stock(rice), 0);
  const std::string almost = add_item("Almost", 2.9999999995);
  save(doc("sale", sale_line(almost, 3)));

  // Each line sees the stock the lines before it left: the second line of 2 is refused at 1, and the
  // first line's change goes too.
  const std::string dal = add_item("Dal", 3);
  expect_refused(doc("sale", sale_line(dal, 2) + "," + sale_line(dal, 2)),
                 "invalid input: Not enough stock for \"Dal\" (available 1). Turn on Allow negative billing for this "
                 "item to sell beyond stock.");

  // The available stock in its shortest form.
  const std::string odd = add_item("Odd", 0.1);
  ASSERT_TRUE(db::execute(conn(), "UPDATE items SET stock_qty = stock_qty + 0.2 WHERE id = ?1", {odd}).ok());
  expect_refused(doc("sale", sale_line(odd, 1)),
                 "invalid input: Not enough stock for \"Odd\" (available 0.30000000000000004). Turn on Allow negative "
                 "billing for this item to sell beyond stock.");

  // Allowed to go negative: stock -2 and one movement of -5.
  const std::string loose = add_item("Loose", 3, "product", true);
  const json saved = save(doc("sale", sale_line(loose, 5)));
  EXPECT_EQ(stock(loose), -2);
  EXPECT_EQ(text("SELECT change_qty || '|' || reason || '|' || note FROM stock_movements WHERE item_id = ?1", {loose}),
            "-5.0|sale|Invoice stock");

  // A service never fails for stock and still writes its movement.
  const std::string service = add_item("Repair", 0, "service");
  save(doc("sale", sale_line(service, 4)));
  EXPECT_EQ(stock(service), -4);
  EXPECT_EQ(i64("SELECT COUNT(*) FROM stock_movements WHERE item_id = ?1", {service}), 1);

  // A purchase return is checked like a sale; a purchase and a sale return bring stock in.
  const std::string soap = add_item("Soap", 2);
  expect_refused(doc("purchase_return", sale_line(soap, 4)),
                 "invalid input: Not enough stock for \"Soap\" (available 2). Turn on Allow negative billing for this "
                 "item to sell beyond stock.");
  save(doc("purchase", sale_line(soap, 10)));
  save(doc("sale_return", sale_line(soap, 1)));
  EXPECT_EQ(stock(soap), 13);
  EXPECT_EQ(text("SELECT GROUP_CONCAT(reason) FROM stock_movements WHERE item_id = ?1", {soap}), "purchase,purchase");

  // A missing item on a checked line is a database error; free-text lines move nothing.
  expect_refused(doc("sale", sale_line("no-such-item", 1)), "database error: Query returned no rows");
  save(doc("sale", R"({"item_id":"","item_name":"free"},{"item_name":"free too"})"));
}

TEST_F(Effects, GodownStockCheck) {
  const std::string rice = add_item("Rice 1kg", 10);
  const std::string g = add_godown("G");
  add_godown_movement(rice, g, 1.5);
  expect_refused(doc("sale", sale_line(rice, 2), R"(,"godown_id":")" + g + R"(")"),
                 "invalid input: Not enough stock in godown for \"Rice 1kg\" (available 1.50).");
  // Without a godown the item's own stock of 10 is checked.
  save(doc("sale", sale_line(rice, 2)));
  EXPECT_EQ(stock(rice), 8);
  // An empty godown id is no godown.
  save(doc("sale", sale_line(rice, 2), R"(,"godown_id":"")"));
  EXPECT_EQ(i64("SELECT COUNT(*) FROM stock_movements WHERE godown_id IS NULL"), 2);
}

TEST_F(Effects, Variants) {
  const std::string shirt = add_item("Shirt", 0);
  const std::string red = add_variant(shirt, "Red", 1);
  const std::string blue = add_variant(shirt, "Blue", 5);
  add_variant(shirt, "Old", 7, /*active=*/false);
  const std::string line = sale_line(shirt, 2, R"(,"variant_id":")" + red + R"(")");
  expect_refused(doc("sale", line),
                 "invalid input: Not enough stock for \"Red\" (available 1). Turn on Allow negative billing to sell "
                 "beyond stock.");

  ASSERT_TRUE(db::execute(conn(), "UPDATE items SET allow_negative_stock = 1 WHERE id = ?1", {shirt}).ok());
  const json saved = save(doc("sale", line));
  EXPECT_EQ(f64("SELECT stock_qty FROM item_variants WHERE id = ?1", {red}), -1);
  // Stock is a figure each PC works out: the variants make no new version.
  EXPECT_EQ(i64("SELECT COUNT(*) FROM item_variants WHERE id IN (?1, ?2) AND sync_id IS NULL", {red, blue}), 0);
  EXPECT_EQ(stock(shirt), 4);  // -1 + 5; the inactive variant does not count
  EXPECT_EQ(text("SELECT change_qty || '|' || variant_id || '|' || item_id FROM stock_movements"),
            "-2.0|" + red + "|" + shirt);

  // A variant of a missing item is a database error, even when stock comes in.
  expect_refused(doc("purchase", sale_line("no-such-item", 1, R"(,"variant_id":")" + red + R"(")")),
                 "database error: FOREIGN KEY constraint failed");
}

TEST_F(Effects, BatchesAreUsedByOutgoingSalesAndChallansOnly) {
  const std::string syrup = add_item("Syrup", 100);
  const std::string early = add_batch(syrup, "E", "2025-01-01", 5);
  const std::string late = add_batch(syrup, "L", "2026-01-01", 5);
  auto qty = [&](const std::string& b) { return f64("SELECT qty FROM item_batches WHERE id = ?1", {b}); };

  save(doc("challan", sale_line(syrup, 3)));
  EXPECT_EQ(qty(early), 2);
  save(doc("sale", sale_line(syrup, 4)));
  EXPECT_EQ(qty(early), 0);
  EXPECT_EQ(qty(late), 3);
  const std::string g = add_godown("G");
  add_godown_movement(syrup, g, 10);
  for (const char* other : {"purchase_return", "purchase", "sale_return", "grn"}) {
    save(doc(other, sale_line(syrup, 1), R"(,"godown_id":")" + g + R"(")"));
  }
  EXPECT_EQ(qty(late), 3);
  // A sale of a negative quantity brings stock in and uses no batch.
  save(doc("sale", sale_line(syrup, -1)));
  EXPECT_EQ(qty(late), 3);
  // Variant lines use no batches.
  const std::string v = add_variant(syrup, "Big", 10);
  save(doc("sale", sale_line(syrup, 1, R"(,"variant_id":")" + v + R"(")")));
  EXPECT_EQ(qty(late), 3);
}

TEST_F(Effects, EditReversesInTheEarlierGodownAndGivesBatchesBack) {
  const std::string rice = add_item("Rice", 10);
  const std::string g = add_godown("G");
  add_godown_movement(rice, g, 10);
  const std::string batch = add_batch(rice, "B", "2025-01-01", 10, g);
  const json sale = save(doc("sale", sale_line(rice, 5), R"(,"godown_id":")" + g + R"(")"));
  EXPECT_EQ(f64("SELECT qty FROM item_batches WHERE id = ?1", {batch}), 5);
  const std::string id = sale["id"];

  // The edit names no godown: the reversal finds G through the earlier movement; the new line has none.
  save(R"({"id":")" + id + R"(","doc_type":"sale","invoice_date":"2024-07-01","lines":[)" + sale_line(rice, 1) + "]}");
  EXPECT_EQ(text("SELECT GROUP_CONCAT(change_qty || '|' || reason || '|' || note || '|' || IFNULL(godown_id, 'NULL'), "
                 "';') FROM (SELECT * FROM stock_movements WHERE ref_id = ?1 ORDER BY rowid)",
                 {id}),
            "-5.0|sale|Invoice stock|" + g + ";5.0|adjustment|Reversal|" + g + ";-1.0|sale|Invoice stock|NULL");
  EXPECT_EQ(stock(rice), 9);
  // The reversal gives the 5 back to the batch; the new line takes 1 from it (no godown: any batch).
  EXPECT_EQ(f64("SELECT qty FROM item_batches WHERE id = ?1", {batch}), 9);
}

TEST_F(Effects, ReversalsNeverFailForStock) {
  const std::string flour = add_item("Flour", 0);
  const json purchase = save(doc("purchase", sale_line(flour, 10)));
  save(doc("sale", sale_line(flour, 8)));
  // Editing the purchase down to 1 reverses +10 against a stock of 2 without a check.
  save(R"({"id":")" + purchase["id"].get<std::string>() +
       R"(","doc_type":"purchase","invoice_date":"2024-07-01","lines":[)" + sale_line(flour, 1) + "]}");
  EXPECT_EQ(stock(flour), -7);
}

TEST_F(Effects, PartyBalances) {
  const std::string customer = add_party("customer", "Asha");
  const std::string supplier = add_party("supplier", "Ravi");
  const json sale = save(doc("sale", R"({"item_name":"x","price":1000})",
                             R"(,"party_id":")" + customer + R"(","paid_amount":300)"));
  EXPECT_EQ(balance(customer), 700);
  save(doc("purchase", R"({"item_name":"x","price":500})", R"(,"party_id":")" + supplier + R"(")"));
  EXPECT_EQ(balance(supplier), -500);
  // Reversed by an edit that removes the party.
  save(R"({"id":")" + sale["id"].get<std::string>() +
       R"(","doc_type":"sale","invoice_date":"2024-07-01","lines":[{"item_name":"x","price":1000}]})");
  EXPECT_EQ(balance(customer), 0);
  // Documents without a balance effect.
  for (const char* t : {"challan", "grn", "estimate", "purchase_order"}) {
    save(doc(t, R"({"item_name":"x","price":100})", R"(,"party_id":")" + customer + R"(","godown_id":"g")"));
  }
  EXPECT_EQ(balance(customer), 0);
  // The edit left the sale unpaid: the payment taken at billing went with its paid amount, and never moved
  // the balance either way.
  EXPECT_EQ(count("payments"), 0);
}

TEST_F(Effects, CreditLimit) {
  const std::string party = add_party("customer", "Asha", 9000, 10000);
  const std::string unpaid = doc("sale", R"({"item_name":"x","price":1500})", R"(,"party_id":")" + party + R"(")");
  expect_refused(unpaid,
                 "invalid input: Credit limit exceeded: limit \u20b910000.00, current balance \u20b99000.00, this sale "
                 "adds \u20b91500.00 (total \u20b910500.00)");
  // 600 paid: adds 900, total 9900.
  const json paid = save(doc("sale", R"({"item_name":"x","price":1500})",
                             R"(,"party_id":")" + party + R"(","paid_amount":600)"));
  EXPECT_EQ(balance(party), 9900);
  // Up to the limit passes, and above it by less than 1e-6.
  save(doc("sale", R"({"item_name":"x","price":100})", R"(,"party_id":")" + party + R"(")"));
  EXPECT_EQ(balance(party), 10000);
  ASSERT_TRUE(db::execute(conn(), "UPDATE parties SET balance = 9999.0000005 WHERE id = ?1", {party}).ok());
  save(doc("sale", R"({"item_name":"x","price":1})", R"(,"party_id":")" + party + R"(")"));

  // An edit checks against the balance after its own reversal: 10000.0000005 - 900 + 1000 is over.
  ASSERT_TRUE(db::execute(conn(), "UPDATE parties SET balance = 10000 WHERE id = ?1", {party}).ok());
  expect_refused(R"({"id":")" + paid["id"].get<std::string>() + R"(","doc_type":"sale","party_id":")" + party +
                     R"(","invoice_date":"2024-07-01","paid_amount":400,"lines":[{"item_name":"x","price":1500}]})",
                 "invalid input: Credit limit exceeded: limit \u20b910000.00, current balance \u20b99100.00, this sale "
                 "adds \u20b91100.00 (total \u20b910200.00)");
  // The same edit at the old unpaid part passes.
  save(R"({"id":")" + paid["id"].get<std::string>() + R"(","doc_type":"sale","party_id":")" + party +
       R"(","invoice_date":"2024-07-01","paid_amount":600,"lines":[{"item_name":"x","price":1500}]})");
  EXPECT_EQ(balance(party), 10000);
}

TEST_F(Effects, NoCreditCheck) {
  struct Case {
    const char* name;
    const char* party_type;
    std::optional<double> limit;
    const char* doc_type;
    const char* paid;
  };
  const Case cases[] = {
      {"no limit", "customer", std::nullopt, "sale", "0"},
      {"a limit of 0", "customer", 0, "sale", "0"},
      {"a supplier", "supplier", 100, "sale", "0"},
      {"fully paid", "customer", 100, "sale", "5000"},
      {"a purchase return", "customer", 100, "purchase_return", "0"},
      {"type both is checked", "both", 100, "sale", "0"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string party = add_party(c.party_type, c.name, 0, c.limit);
    const std::string input = doc(c.doc_type, R"({"item_name":"x","price":5000})",
                                  R"(,"party_id":")" + party + R"(","paid_amount":)" + c.paid);
    if (std::string(c.name) == "type both is checked") {
      EXPECT_NE(save_err(input).find("Credit limit exceeded"), std::string::npos);
    } else {
      save(input);
    }
  }
}

TEST_F(Effects, RefusedSaveGivesItsNumberBack) {
  const std::string rice = add_item("Rice", 1);
  save(doc("sale", sale_line(rice, 1)));
  expect_refused(doc("sale", R"({"item_name":"free"},)" + sale_line(rice, 1), R"(,"paid_amount":10)"),
                 "invalid input: Not enough stock for \"Rice\" (available 0). Turn on Allow negative billing for this "
                 "item to sell beyond stock.");
  ASSERT_TRUE(db::execute(conn(), "UPDATE items SET stock_qty = 5").ok());
  EXPECT_EQ(save(doc("sale", sale_line(rice, 1)))["invoice_number"], "INV-0002");
}

}  // namespace
}  // namespace ledgora
