// Item variants through the dispatcher: naming, barcodes, absolute and
// relative stock with their movements, the matrix, deletion, and the item's
// stock rolled up after every command.
#include <nlohmann/json.hpp>

#include "support/catalogue_fixture.h"

namespace ledgora::testing {
namespace {

using nlohmann::json;

// Variants hang on one item that starts with no stock. Saves that should succeed go through
// save(), which also checks the item's rolled-up stock, so a test that calls a command directly
// has to check that stock itself.
class ItemVariantsTest : public CatalogueFixture {
 protected:
  void SetUp() override {
    open_company("clothing");
    item_ = add_item("Kurta", 0);
  }
  // Takes its arguments by value and fills in what the test leaves out. The default name is empty,
  // so a test without a name also exercises naming from size and colour.
  json save(json args) {
    if (!args.contains("itemId")) args["itemId"] = item_;
    if (!args.contains("price")) args["price"] = 100;
    if (!args.contains("name")) args["name"] = "";
    json v = ok("save_item_variant", args.dump());
    expect_rolled_up(args["itemId"]);
    return v;
  }
  // Fills in the same defaults as save(), so that the expected message comes from the argument
  // under test and not from a missing one.
  std::string save_err(json args) {
    if (!args.contains("itemId")) args["itemId"] = item_;
    if (!args.contains("price")) args["price"] = 100;
    if (!args.contains("name")) args["name"] = "";
    return err("save_item_variant", args.dump());
  }
  // The item's own stock equals its active variants' sum whenever it has one.
  void expect_rolled_up(const std::string& item) {
    // Without an active variant the item keeps a stock of its own, and SUM over no rows would be
    // NULL.
    if (count("item_variants", "item_id = ?1 AND is_active = 1", {item}) == 0) return;
    // Compared with a small tolerance, as adding fractions in a different order can change the
    // last bits.
    EXPECT_NEAR(num("SELECT stock_qty FROM items WHERE id = ?1", {item}),
                num("SELECT SUM(stock_qty) FROM item_variants WHERE item_id = ?1 AND is_active = 1", {item}), 1e-9);
  }
  // The filter is a check too: a movement with another note, reason or updated_at drops out of the
  // list and the comparison in the test fails. Row order is the order of writing.
  std::vector<double> movements() {
    std::vector<double> out;
    auto rows = db::query_all_rows(conn(),
                                   "SELECT change_qty FROM stock_movements WHERE note = 'Variant stock' AND "
                                   "reason = 'adjustment' AND updated_at = created_at ORDER BY rowid",
                                   {}, db::f64_0);
    // EXPECT and not ASSERT, because ASSERT returns without a value and compiles only in void
    // functions.
    EXPECT_TRUE(rows.ok());
    if (rows.ok()) out = *rows;
    return out;
  }
  std::string item_;
};

TEST_F(ItemVariantsTest, NamesComeFromSizeAndColourWhenBlank) {
  json v = save({{"name", ""}, {"size", " M "}, {"colour", "Red "}});
  EXPECT_EQ(v["name"], "M \u00B7 Red");
  EXPECT_EQ(v["size"], "M");
  EXPECT_EQ(v["colour"], "Red");
  EXPECT_EQ(v["item_id"], item_);
  EXPECT_EQ(v["is_active"], true);
  EXPECT_EQ(v["id"].get<std::string>().size(), 36u);
  // The composed name is stored, not just put into the answer.
  EXPECT_EQ(text("SELECT name FROM item_variants WHERE id = ?1", {v["id"].get<std::string>()}), "M \u00B7 Red");
  EXPECT_EQ(save({{"name", "   "}, {"size", "L"}})["name"], "L");
  EXPECT_EQ(save({{"colour", "Blue"}})["name"], "Blue");
  // A given name wins over the size, and a blank sku is stored as null rather than as empty text.
  json named = save({{"name", " Festive "}, {"size", " XL"}, {"sku", " "}});
  EXPECT_EQ(named["name"], "Festive");
  EXPECT_EQ(named["size"], "XL");
  EXPECT_EQ(named["sku"], nullptr);
  // Spaces alone count as nothing, so neither a name nor a part to build one from is left.
  EXPECT_EQ(save_err({{"colour", "  "}}), "invalid input: variant needs a name or size/colour");
}

TEST_F(ItemVariantsTest, BarcodesAreUniqueAmongVariantsOnly) {
  exec("UPDATE items SET barcode = '999' WHERE id = ?1", {item_});
  json a = save({{"name", "A"}, {"barcode", " 111 "}});
  EXPECT_EQ(a["barcode"], "111");
  // Passing the id makes this an update; the uniqueness check has to leave out the row being
  // saved, or no variant with a barcode could be saved twice.
  save({{"id", a["id"]}, {"name", "A2"}, {"barcode", "111"}});  // its own barcode
  EXPECT_EQ(save_err({{"name", "B"}, {"barcode", "111"}}), "invalid input: another variant already uses this barcode");
  // Still only the first variant: the refused save left no row behind.
  EXPECT_EQ(count("item_variants"), 1);
  save({{"name", "C"}, {"barcode", "999"}});  // only an item carries it
  save({{"name", "D"}, {"barcode", "   "}});
  save({{"name", "E"}, {"barcode", "   "}});
  // Blank barcodes become NULL, which is why two variants can both go without one and not clash as
  // duplicates.
  EXPECT_EQ(count("item_variants", "barcode IS NULL"), 2);
}

// The argument checks need no company, so they answer first. The first call has a bad price, a bad
// stock and no company and names the price; each following call removes one cause and reveals the
// next.
TEST_F(ItemVariantsTest, PriceIsCheckedBeforeStockEvenWithoutACompany) {
  close_company();
  EXPECT_EQ(save_err({{"name", "X"}, {"price", -1}, {"stockQty", -1}}), "invalid input: variant price cannot be negative");
  EXPECT_EQ(save_err({{"name", "X"}, {"stockQty", -1}}), "invalid input: variant stock cannot be negative");
  EXPECT_EQ(save_err({{"name", "X"}}), "not found: no company is currently open");
}

TEST_F(ItemVariantsTest, AbsoluteStockWritesTheDifferenceAsAMovement) {
  json v = save({{"name", "S"}, {"stockQty", 5}});
  const std::string id = v["id"];
  save({{"id", id}, {"name", "S"}, {"stockQty", 3}});
  save({{"id", id}, {"name", "S"}, {"stockQty", 3}});
  // No stockQty at all means zero, not unchanged: a caller that only wants to rename a variant has
  // to send its present stock along.
  json zeroed = save({{"id", id}, {"name", "S"}});
  EXPECT_EQ(zeroed["stock_qty"], 0.0);
  // From 0 to 5 is +5, from 5 to 3 is -2, and the omitted stock takes off the last 3. The repeated
  // save at 3 has no difference and writes nothing.
  EXPECT_EQ(movements(), (std::vector<double>{5, -2, -3}));
  EXPECT_EQ(count("stock_movements", "variant_id = ?1 AND item_id = ?2", {id, item_}), 3);
  EXPECT_EQ(num("SELECT stock_qty FROM items WHERE id = ?1", {item_}), 0);
}

TEST_F(ItemVariantsTest, ASaveUnderANewIdCreatesAndAnInactiveRowStaysInactive) {
  // An id that is not in the table yet is no error; the new row is created under it.
  json v = save({{"id", "my-own-id"}, {"name", "S"}, {"stockQty", 2}, {"sortOrder", 2}});
  EXPECT_EQ(v["id"], "my-own-id");
  EXPECT_EQ(v["sort_order"], 2);
  exec("UPDATE item_variants SET is_active = 0, sync_id = 'synced' WHERE id = 'my-own-id'");
  // No active variant is left at this point, so the roll-up check inside save() returns early.
  json again = save({{"id", "my-own-id"}, {"name", "S2"}, {"stockQty", 2}});
  EXPECT_EQ(again["is_active"], true);
  // Read from the table itself: the save changes the name and clears sync_id, but does not switch
  // the variant on again.
  EXPECT_EQ(count("item_variants", "id = 'my-own-id' AND is_active = 0 AND name = 'S2' AND sync_id IS NULL"), 1);
  // A sort order with a fraction is refused when the arguments are read, not rounded.
  EXPECT_EQ(err("save_item_variant", json{{"itemId", item_}, {"name", "S"}, {"price", 1}, {"sortOrder", 2.5}}.dump()),
            "invalid args `sortOrder` for command `save_item_variant`: invalid type: floating point `2.5`, expected i64");
}

TEST_F(ItemVariantsTest, AVariantStaysWithItsOwnItem) {
  std::string other = add_item("Other", 7);
  json v = save({{"name", "S"}, {"stockQty", 2}});
  // The item id of an existing variant is not changed by a save. The roll-up check in save() looks
  // at the other item, which has no variants and so passes at once; the lines below check the item
  // that really owns the stock.
  json moved = save({{"id", v["id"]}, {"itemId", other}, {"name", "S"}, {"stockQty", 6}});
  EXPECT_EQ(moved["item_id"], item_);
  EXPECT_EQ(text("SELECT item_id FROM item_variants WHERE id = ?1", {v["id"].get<std::string>()}), item_);
  EXPECT_EQ(count("stock_movements", "item_id = ?1", {other}), 0);
  EXPECT_EQ(num("SELECT stock_qty FROM items WHERE id = ?1", {other}), 7);
  // The new stock of 6 went to the variant's own item, while the other one keeps its 7.
  EXPECT_EQ(num("SELECT stock_qty FROM items WHERE id = ?1", {item_}), 6);
}

TEST_F(ItemVariantsTest, RelativeStockCannotGoBelowZero) {
  json v = save({{"name", "S"}, {"stockQty", 1.5}});
  // A second variant shows that the item gets the sum: 1.5 + 4 before the sale and 0 + 4 after it.
  save({{"name", "M"}, {"stockQty", 4}});
  const std::string id = v["id"];
  EXPECT_EQ(err("adjust_variant_stock", json{{"variantId", id}, {"changeQty", -2}}.dump()),
            "invalid input: variant stock cannot go negative");
  // Taking exactly what is left is allowed. The note is stored with its spaces, unlike names and
  // barcodes, which are trimmed.
  json after = ok("adjust_variant_stock", json{{"variantId", id}, {"changeQty", -1.5}, {"note", " sold "}}.dump());
  EXPECT_EQ(after["stock_qty"], 0.0);
  EXPECT_EQ(after["name"], "S");
  EXPECT_EQ(count("stock_movements", "variant_id = ?1 AND change_qty = -1.5 AND note = ' sold ' AND reason = 'adjustment'",
                  {id}),
            1);
  // A relative change of zero still writes a movement, unlike an absolute save that changes
  // nothing.
  ok("adjust_variant_stock", json{{"variantId", id}, {"changeQty", 0}}.dump());
  EXPECT_EQ(count("stock_movements", "variant_id = ?1 AND change_qty = 0 AND note IS NULL", {id}), 1);
  expect_rolled_up(item_);
  EXPECT_EQ(num("SELECT stock_qty FROM items WHERE id = ?1", {item_}), 4);
  // An unknown variant shows up as the database's own message for a missing row, not as invalid
  // input.
  EXPECT_EQ(err("adjust_variant_stock", R"({"variantId":"nope","changeQty":1})"), "database error: Query returned no rows");
}


// 0.3 - 0.1 - 0.1 - 0.1 is -2.8e-17 in binary floating point: the last sale
// of the stock must still be taken, and leave the variant at 0.
TEST_F(ItemVariantsTest, DecimalStepsThatEmptyTheStockReachZero) {
  json v = save({{"name", "Loose"}, {"stockQty", 0.3}});
  const std::string id = v["id"];
  for (int i = 0; i < 2; ++i) ok("adjust_variant_stock", json{{"variantId", id}, {"changeQty", -0.1}}.dump());
  json last = ok("adjust_variant_stock", json{{"variantId", id}, {"changeQty", -0.1}}.dump());
  // Compared exactly: the tiny remainder must be gone from the answer, and below from the variant
  // and the item too.
  EXPECT_EQ(last["stock_qty"], 0.0);
  EXPECT_EQ(num("SELECT stock_qty FROM item_variants WHERE id = ?1", {id}), 0.0);
  EXPECT_EQ(num("SELECT stock_qty FROM items WHERE id = ?1", {item_}), 0.0);
  // The movements keep the quantities as asked, including the last one; only the resulting stock
  // is set to zero.
  EXPECT_EQ(count("stock_movements", "variant_id = ?1 AND change_qty = -0.1", {id}), 3);
  // The allowance covers rounding only: a real step of 0.1 below zero is still refused.
  EXPECT_EQ(err("adjust_variant_stock", json{{"variantId", id}, {"changeQty", -0.1}}.dump()),
            "invalid input: variant stock cannot go negative");
}
TEST_F(ItemVariantsTest, DeletingAVariantTakesItsStockOut) {
  json s = save({{"name", "S"}, {"stockQty", 2}});
  json m = save({{"name", "M"}, {"stockQty", 3}});
  ok("delete_item_variant", json{{"id", s["id"]}}.dump());
  EXPECT_EQ(num("SELECT stock_qty FROM items WHERE id = ?1", {item_}), 3);
  EXPECT_EQ(count("stock_movements", "variant_id = ?1 AND change_qty = -2 AND reason = 'adjustment' AND note = "
                                     "'Variant stock'",
                  {s["id"].get<std::string>()}),
            1);
  // The last one leaves no variant to roll up: the item loses its stock by itself.
  ok("delete_item_variant", json{{"id", m["id"]}}.dump());
  EXPECT_EQ(num("SELECT stock_qty FROM items WHERE id = ?1", {item_}), 0);
  // Two saves wrote +2 and +3, two deletions -2 and -3, so the history still adds up to the item's
  // stock of zero.
  EXPECT_EQ(count("stock_movements"), 4);
  EXPECT_EQ(num("SELECT SUM(change_qty) FROM stock_movements"), 0);
  // Deleting an unknown id answers null and is not an error.
  EXPECT_EQ(ok("delete_item_variant", R"({"id":"unknown"})"), nullptr);
}

TEST_F(ItemVariantsTest, MatrixCreatesEverySizeAndColourInOrder) {
  // The blank size is dropped and " Blue" is trimmed, which leaves two sizes and two colours.
  // Sizes form the outer loop and colours the inner one, and the sort order counts along from 0 to
  // 3.
  json made = ok("create_variant_matrix",
                 json{{"itemId", item_}, {"sizes", {"S", " ", "M"}}, {"colours", {"Red", " Blue"}}, {"defaultStock", 2},
                      {"defaultPrice", 499}}
                     .dump());
  ASSERT_EQ(made.size(), 4u);
  std::vector<std::pair<std::string, int64_t>> expected = {
      {"S \u00B7 Red", 0}, {"S \u00B7 Blue", 1}, {"M \u00B7 Red", 2}, {"M \u00B7 Blue", 3}};
  for (size_t i = 0; i < 4; ++i) {
    EXPECT_EQ(made[i]["name"], expected[i].first);
    EXPECT_EQ(made[i]["sort_order"], expected[i].second);
    EXPECT_EQ(made[i]["price"], 499.0);
  }
  // One movement of 2 for each of the four variants, which gives the item its 8.
  EXPECT_EQ(movements(), (std::vector<double>{2, 2, 2, 2}));
  EXPECT_EQ(num("SELECT stock_qty FROM items WHERE id = ?1", {item_}), 8);
  json listed = ok("list_item_variants", json{{"itemId", item_}}.dump());
  ASSERT_EQ(listed.size(), 4u);
  EXPECT_EQ(listed[3]["name"], "M \u00B7 Blue");

  json again = ok("create_variant_matrix",
                  json{{"itemId", item_}, {"sizes", {"L"}}, {"colours", {"Red"}}, {"defaultStock", 0}}.dump());
  // The count starts from 0 in every call and does not go on after the 3 of the first matrix. The
  // missing price becomes 0.
  EXPECT_EQ(again[0]["sort_order"], 0);
  EXPECT_EQ(again[0]["price"], 0.0);
  EXPECT_EQ(movements().size(), 4u);  // zero stock: no movement
}

TEST_F(ItemVariantsTest, MatrixChecksComeInOrder) {
  // A null price leaves the argument out altogether, which is how the cases without a default
  // price are made.
  auto matrix = [&](json sizes, json colours, double stock, json price) {
    json args = {{"itemId", item_}, {"sizes", sizes}, {"colours", colours}, {"defaultStock", stock}};
    if (!price.is_null()) args["defaultPrice"] = price;
    return err("create_variant_matrix", args.dump());
  };
  // Each call still breaks a later rule or passes it: the stock is checked first, then the lists,
  // then the price.
  EXPECT_EQ(matrix(json::array(), json::array(), -1, nullptr), "invalid input: default stock cannot be negative");
  EXPECT_EQ(matrix(json::array(), json::array(), 0, -1), "invalid input: add at least one size and one colour");
  // Blank entries are removed before the lists are checked, so a list of spaces counts as empty.
  EXPECT_EQ(matrix({" "}, {"Red"}, 0, nullptr), "invalid input: add at least one size and one colour");
  EXPECT_EQ(matrix({"S"}, {"Red"}, 0, -1), "invalid input: price cannot be negative");
  // Wrong types are reported before any value is checked, and sizes comes before colours although
  // both are wrong. Only the start of the message is compared; rfind with position 0 finds the
  // text there or nowhere.
  EXPECT_EQ(err("create_variant_matrix",
                json{{"itemId", item_}, {"sizes", {"S", 3}}, {"colours", 7}, {"defaultStock", 0}}.dump())
                .rfind("invalid args `sizes` for command `create_variant_matrix`: ", 0),
            0u);
}

TEST_F(ItemVariantsTest, AFailingCombinationLeavesNoneOfTheMatrix) {
  // The last insert of the matrix fails.
  exec("CREATE TEMP TRIGGER fail_last BEFORE INSERT ON item_variants WHEN NEW.name = 'M \u00B7 Blue' "
       "BEGIN SELECT RAISE(ABORT, 'injected failure'); END");
  // A TEMP trigger exists only on the connection that made it, so this relies on the command using
  // the same one.
  EXPECT_EQ(err("create_variant_matrix",
                json{{"itemId", item_}, {"sizes", {"S", "M"}}, {"colours", {"Red", "Blue"}}, {"defaultStock", 3}}.dump()),
            "database error: injected failure");
  // Three combinations with a stock of 3 each went in before the failure. Variants, movements and
  // the item's stock must all be undone together.
  EXPECT_EQ(count("item_variants"), 0);
  EXPECT_EQ(count("stock_movements"), 0);
  EXPECT_EQ(num("SELECT stock_qty FROM items WHERE id = ?1", {item_}), 0);
}

TEST_F(ItemVariantsTest, ListOrdersBySortOrderThenNameWithInactiveOnes) {
  save({{"name", "b"}, {"sortOrder", 1}});
  save({{"name", "a"}, {"sortOrder", 1}});
  save({{"name", "Z"}, {"sortOrder", 0}});
  exec("UPDATE item_variants SET is_active = 0 WHERE name = 'a'");
  json list = ok("list_item_variants", json{{"itemId", item_}}.dump());
  ASSERT_EQ(list.size(), 3u);
  EXPECT_EQ(list[0]["name"], "Z");
  // "a" and "b" share sort order 1, so the name decides. The inactive variant is listed as well,
  // marked by its flag.
  EXPECT_EQ(list[1]["name"], "a");
  EXPECT_EQ(list[1]["is_active"], false);
  EXPECT_EQ(list[2]["name"], "b");
  // An item that does not exist has an empty list, not an error.
  EXPECT_EQ(ok("list_item_variants", R"({"itemId":"none"})"), json::array());
}

}  // namespace
}  // namespace ledgora::testing
