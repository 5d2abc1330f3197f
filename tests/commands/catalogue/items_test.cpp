// Items through the dispatcher: the record's JSON form, saving with its
// checks, listing and searching, the low-stock list, deleting, adjusting.
#include <nlohmann/json.hpp>

#include "support/catalogue_fixture.h"

namespace ledgora::testing {
namespace {

using nlohmann::json;

// Sends the item commands to the dispatcher as JSON and checks both the reply and the rows left in
// the database. The helpers wrap a record in the `item` argument of save_item and expect either a
// result or an error text. Tests open a company before they touch data, and the ones about
// argument checks or a missing company run without one on purpose. Where a state is awkward to
// reach by command, such as a known timestamp or a rolled-up stock, the test writes it by SQL and
// then looks at what a command makes of it.
class ItemsTest : public CatalogueFixture {
 protected:
  json save(const json& item) { return ok("save_item", json{{"item", item}}.dump()); }
  std::string save_err(const json& item) { return err("save_item", json{{"item", item}}.dump()); }
  std::vector<std::string> names(const json& list) {
    std::vector<std::string> out;
    for (const auto& i : list) out.push_back(i["name"]);
    return out;
  }
  // Inserts the row directly instead of going through save_item_variant, so a caller that needs
  // the parent item's stock to agree with its variants sets items.stock_qty itself.
  void add_variant(const std::string& item, double stock, int active, const std::string& name = "V") {
    exec("INSERT INTO item_variants (id, item_id, name, stock_qty, is_active, created_at, updated_at) "
         "VALUES (lower(hex(randomblob(16))), ?1, ?2, ?3, ?4, 't', 't')",
         {item, name, stock, active});
  }
};

// Only the name is sent, with blanks around it that must be trimmed. Every other value in the
// expected record is therefore a default, and a change of default has to be made here too.
TEST_F(ItemsTest, AnItemWithOnlyANameTakesEveryDefault) {
  open_company();
  json item = save({{"name", "  Pen  "}});
  EXPECT_EQ(item["id"].get<std::string>().size(), 36u);
  // The id is generated, so it is copied from the reply. Only its length of 36 characters is
  // checked, above.
  json expected = {{"id", item["id"]},
                   {"item_type", "product"},
                   {"name", "Pen"},
                   {"sku", nullptr},
                   {"barcode", nullptr},
                   {"hsn_sac", nullptr},
                   {"category_id", nullptr},
                   {"unit_id", nullptr},
                   {"gst_rate", 0.0},
                   {"sale_price", 0.0},
                   {"purchase_price", 0.0},
                   {"mrp", nullptr},
                   {"price_includes_tax", false},
                   {"stock_qty", 0.0},
                   {"low_stock_alert", nullptr},
                   {"opening_stock", 0.0},
                   {"allow_negative_stock", false},
                   {"wholesale_price", 0.0},
                   {"wholesale_min_qty", 0.0},
                   {"is_veg", 1},
                   {"image_path", nullptr},
                   {"item_kind", "dish"},
                   {"is_active", true}};
  // The whole object is compared, so a field added to, dropped from or renamed in the record fails
  // here. Key order does not count in this comparison because nlohmann::json sorts its keys. That
  // is why the next check reads the raw reply: 14 characters of framing and 8 of the id make its
  // 22.
  EXPECT_EQ(item, expected);
  // Keys in record order.
  EXPECT_EQ(call("list_items").substr(0, 22), "{\"ok\":[{\"id\":\"" + item["id"].get<std::string>().substr(0, 8));
  // An opening stock of zero writes no movement.
  EXPECT_EQ(count("stock_movements"), 0);
}

// These refusals come from decoding the argument, hence "invalid args", where the checks on
// decoded values answer "invalid input". A null is not the same as a key left out: `id` and
// `item_kind` may be absent but may not be null. is_veg is an integer and is_active a boolean, and
// neither is converted from the other's form.
TEST_F(ItemsTest, BadFieldValuesRefuseTheRecordBeforeTheBody) {
  open_company();
  struct Case {
    json item;
    std::string reason;
  } cases[] = {
      {{{"name", "A"}, {"id", nullptr}}, "invalid type: null, expected a string"},
      {{{"name", "A"}, {"item_kind", nullptr}}, "invalid type: null, expected a string"},
      {{{"name", "A"}, {"is_veg", 1.5}}, "invalid type: floating point `1.5`, expected i64"},
      {{{"name", "A"}, {"is_active", 1}}, "invalid type: integer `1`, expected a boolean"},
      {{{"sale_price", 5}}, "missing field `name`"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(save_err(c.item), "invalid args `item` for command `save_item`: " + c.reason) << c.item.dump();
  }
  // Nullable fields such as mrp and barcode do accept null. The unknown key `salePrice` is ignored
  // without an error, so sale_price keeps its default of 0 instead of becoming 9.
  EXPECT_EQ(save({{"name", "A"}, {"mrp", nullptr}, {"barcode", nullptr}, {"salePrice", 9}})["sale_price"], 0.0);
  // The one row is from the save just above, so the five refused records left nothing.
  EXPECT_EQ(count("items"), 1);
}

// No company is open during the table of cases, so getting a check's message at all shows that the
// checks come before the company lookup. Cases with two faults fix the order: the blank name wins
// over the negative price, the price over the opening stock, and the opening stock over the MRP. A
// wholesale price and its minimum quantity must be both set or both zero.
TEST_F(ItemsTest, ChecksRunInOrderAndBeforeAnyCompanyIsNeeded) {
  struct Case {
    json item;
    std::string error;
  } cases[] = {
      {{{"name", "   "}, {"sale_price", -1}}, "item name is required"},
      {{{"name", "A"}, {"sale_price", -1}, {"opening_stock", -1}}, "prices cannot be negative"},
      {{{"name", "A"}, {"wholesale_price", -1}}, "prices cannot be negative"},
      {{{"name", "A"}, {"wholesale_min_qty", -1}}, "wholesale min qty cannot be negative"},
      {{{"name", "A"}, {"wholesale_price", 90}, {"wholesale_min_qty", 0}},
       "min qty for wholesale is required when wholesale price is set"},
      {{{"name", "A"}, {"wholesale_price", 0}, {"wholesale_min_qty", 10}},
       "wholesale price is required when min qty for wholesale is set"},
      {{{"name", "A"}, {"opening_stock", -1}, {"mrp", -1}}, "opening stock cannot be negative"},
      {{{"name", "A"}, {"mrp", -1}}, "MRP cannot be negative"},
      {{{"name", "A"}, {"low_stock_alert", -0.5}}, "low stock alert cannot be negative"},
  };
  for (const Case& c : cases) EXPECT_EQ(save_err(c.item), "invalid input: " + c.error) << c.item.dump();
  // A record that passes all the checks gets as far as needing a company, and fails only there.
  EXPECT_EQ(save_err({{"name", "A"}}), "not found: no company is currently open");

  open_company();
  // The accepted side of the wholesale rule: price and minimum quantity are both above zero.
  EXPECT_EQ(save({{"name", "W"}, {"wholesale_price", 90}, {"wholesale_min_qty", 10}})["wholesale_price"], 90.0);
  EXPECT_EQ(save({{"name", "M"}, {"mrp", nullptr}, {"low_stock_alert", nullptr}})["mrp"], nullptr);
}

// Manufacturing takes fg, raw or semi, and the other types here, as well as a shop without a
// profile, take dish or raw. The business type is matched after trimming and without regard to
// case, so "  Manufacturing " counts. The kind is trimmed too, and " semi " is stored as "semi",
// but its case matters: "FG" and "Dish" are refused.
TEST_F(ItemsTest, AllowedKindsFollowTheBusinessType) {
  struct Case {
    std::optional<std::string> business_type;
    json kind;  // null: key left out
    std::string expected;  // the stored kind, or the error
  } cases[] = {
      {"  Manufacturing ", "dish", "invalid input: item kind must be fg, raw, or semi for manufacturing"},
      {"manufacturing", "FG", "invalid input: item kind must be fg, raw, or semi for manufacturing"},
      {"manufacturing", "fg", "fg"},
      {"manufacturing", " semi ", "semi"},
      {"manufacturing", "raw", "raw"},
      {"retail", "fg", "invalid input: item kind must be dish or raw"},
      {"retail", "Dish", "invalid input: item kind must be dish or raw"},
      {"retail", nullptr, "dish"},
      {"restaurant", "raw", "raw"},
      {std::nullopt, "fg", "invalid input: item kind must be dish or raw"},
      {std::nullopt, nullptr, "dish"},
  };
  int n = 0;
  for (const Case& c : cases) {
    // Each case gets a company of its own, kinds0 to kinds10, because the business type belongs to
    // the shop and not to the item.
    open_company(c.business_type, "kinds" + std::to_string(n++));
    json item = {{"name", "Thing"}};
    // A null kind in the table means the key is not sent. Sending the null itself would be refused
    // while decoding, before the rule under test is reached.
    if (!c.kind.is_null()) item["item_kind"] = c.kind;
    // Uses call() and not save(), since a case may end either way. The result is then the stored
    // kind or the error text, and one comparison serves both.
    auto line = json::parse(call("save_item", json{{"item", item}}.dump()));
    std::string got = line.contains("ok") ? line["ok"]["item_kind"].get<std::string>() : line["err"].get<std::string>();
    EXPECT_EQ(got, c.expected) << c.business_type.value_or("<no profile>") << " " << c.kind.dump();
  }
}

// A new item's opening stock becomes its stock and one 'opening' movement. From then on both
// figures are out of reach of save_item, so that the stock cannot drift away from the movements
// that explain it.
TEST_F(ItemsTest, OpeningStockIsRecordedOnceAndAnEditNeverMovesStock) {
  open_company();
  json item = save({{"name", "Rice"}, {"opening_stock", 12}, {"sale_price", 50}});
  const std::string id = item["id"];
  EXPECT_EQ(item["stock_qty"], 12.0);
  EXPECT_EQ(num("SELECT opening_stock FROM items WHERE id = ?1", {id}), 12);
  EXPECT_EQ(count("stock_movements", "item_id = ?1 AND change_qty = 12 AND reason = 'opening' AND "
                                     "note = 'Opening stock' AND variant_id IS NULL AND updated_at IS NULL",
                  {id}),
            1);
  // Plants recognisable values, so that the checks after the edit can tell a kept column from a
  // rewritten one: created_at and sync_id must survive, updated_at must not.
  exec("UPDATE items SET created_at = 'c0', updated_at = 'u0', sync_id = 's0' WHERE id = ?1", {id});

  // The edit sends 50 as opening stock and 999 as stock, and both must be ignored: the reply still
  // says 12 for each. The is_veg of 7 comes back as 1.
  json edited = save({{"id", id}, {"name", " Basmati Rice "}, {"opening_stock", 50}, {"stock_qty", 999},
                      {"sale_price", 55}, {"is_veg", 7}});
  EXPECT_EQ(edited["name"], "Basmati Rice");
  EXPECT_EQ(edited["stock_qty"], 12.0);
  EXPECT_EQ(edited["opening_stock"], 12.0);
  EXPECT_EQ(edited["sale_price"], 55.0);
  EXPECT_EQ(edited["is_veg"], 1);
  EXPECT_EQ(text("SELECT created_at || '/' || sync_id FROM items WHERE id = ?1", {id}), "c0/s0");
  EXPECT_NE(text("SELECT updated_at FROM items WHERE id = ?1", {id}), "u0");
  // Still only the opening movement: the edit added none.
  EXPECT_EQ(count("stock_movements"), 1);

  // Zero is kept as it is, so the normalising of is_veg to 1 does not swallow an explicit 0.
  EXPECT_EQ(save({{"id", id}, {"name", "Rice"}, {"is_veg", 0}})["is_veg"], 0);
  json empty = save({{"name", "Blank codes"}, {"sku", ""}, {"barcode", ""}});
  EXPECT_EQ(empty["sku"], "");
  EXPECT_EQ(empty["barcode"], "");
}

TEST_F(ItemsTest, AFailedSaveWritesNothing) {
  open_company();
  // An id that matches no row is an error. It is not taken as a request to create an item under
  // that id.
  EXPECT_EQ(save_err({{"id", "no-such-item"}, {"name", "Ghost"}}), "database error: Query returned no rows");
  // With an opening stock of 4 this save would write a movement as well as the item. The counts
  // below show that neither remains after the foreign key refuses the category.
  EXPECT_EQ(save_err({{"name", "Lost"}, {"category_id", ""}, {"opening_stock", 4}}),
            "database error: FOREIGN KEY constraint failed");
  EXPECT_EQ(save_err({{"name", "Lost"}, {"unit_id", "unit-nope"}}), "database error: FOREIGN KEY constraint failed");
  EXPECT_EQ(count("items"), 0);
  EXPECT_EQ(count("stock_movements"), 0);
  save({{"name", "One"}, {"barcode", "123"}, {"sku", "S"}});
  // Neither barcode nor SKU is unique, so a second item with the same codes is accepted.
  save({{"name", "Two"}, {"barcode", "123"}, {"sku", "S"}});
  EXPECT_EQ(count("items", "barcode = '123'"), 2);
}

// The list reports the figure held on the item row and does not replace it with a sum of inactive
// variants.
TEST_F(ItemsTest, ListsShowTheEffectiveStock) {
  open_company();
  std::string with = add_item("A with variants", 10);
  add_variant(with, 2, 1);
  add_variant(with, 3, 1);
  exec("UPDATE items SET stock_qty = 5 WHERE id = ?1", {with});  // the roll-up's figure: its variants' 2 + 3
  // Both variants are inactive, so the item keeps its own 10, not 5 (2 + 3) and not 0.
  std::string inactive = add_item("B inactive variants", 10);
  add_variant(inactive, 2, 0);
  add_variant(inactive, 3, 0);
  add_item("C plain", 10);
  json list = ok("list_items");
  ASSERT_EQ(list.size(), 3u);
  EXPECT_EQ(list[0]["stock_qty"], 5.0);
  EXPECT_EQ(list[1]["stock_qty"], 10.0);
  EXPECT_EQ(list[2]["stock_qty"], 10.0);
}

// The search text is trimmed, ignores case and looks in name, SKU and barcode. "ab" starts the
// name Abacus and the barcode ab123 of Zed, so these two come first. Cabbage and Mango (SKU XABX)
// only contain it and follow. Within each group the order is by name, which is why Zed stands
// before Cabbage.
TEST_F(ItemsTest, SearchPutsPrefixMatchesFirstAndOrdersByName) {
  open_company();
  add_item("Cabbage");
  add_item("Zed", 0, "dish", ", barcode", ", 'ab123'");
  add_item("Mango", 0, "dish", ", sku", ", 'XABX'");
  add_item("Abacus");
  add_item("Other");
  std::vector<std::string> expected = {"Abacus", "Zed", "Cabbage", "Mango"};
  EXPECT_EQ(names(ok("list_items", R"({"search":"  ab  "})")), expected);
  // None of the five items contains a percent sign, yet all are found: it acts as a wildcard in
  // the match.
  EXPECT_EQ(ok("list_items", R"({"search":"%"})").size(), 5u);
  std::vector<std::string> by_name = {"Abacus", "Cabbage", "Mango", "Other", "Zed"};
  // A search of nothing but white space counts as no search, so the list is in plain name order.
  EXPECT_EQ(names(ok("list_items", R"({"search":" \t "})")), by_name);
  // Compares the raw replies, so a null search must give exactly what a missing one gives.
  EXPECT_EQ(call("list_items", R"({"search":null})"), call("list_items", "{}"));
}

// The filter knows only raw and dish, trimmed but in exact case. With another value, such as "Raw"
// or "fg", it is dropped and the full list comes back, not an empty one.
TEST_F(ItemsTest, KindFilterKeepsOnlyRawOrDish) {
  open_company();
  add_item("apple", 0, "raw");
  add_item("Banana", 0, "dish");
  add_item("Cog", 0, "fg");
  std::vector<std::string> raw = {"apple"}, dish = {"Banana"}, all = {"Banana", "Cog", "apple"};
  EXPECT_EQ(names(ok("list_items", R"({"itemKind":"raw"})")), raw);
  EXPECT_EQ(names(ok("list_items", R"({"itemKind":" dish "})")), dish);
  EXPECT_EQ(names(ok("list_items", R"({"itemKind":"Raw"})")), all);  // byte order: capitals first
  EXPECT_EQ(names(ok("list_items", R"({"itemKind":"fg"})")), all);
  // Banana contains an "a" as well, so only the kind filter keeps it out: search and filter apply
  // together.
  EXPECT_EQ(names(ok("list_items", R"({"search":"a","itemKind":"raw"})")), raw);
}

TEST_F(ItemsTest, BrowseStopsAt500AndSearchAt100) {
  open_company();
  // Makes 501 items, one more than the browse limit, so that a missing limit would show. All the
  // names contain "Item", so the search below has more than its 100 matches too.
  exec("WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < 501) "
       "INSERT INTO items (id, name, created_at, updated_at) SELECT 'id' || i, 'Item ' || i, 't', 't' FROM n");
  EXPECT_EQ(ok("list_items").size(), 500u);
  EXPECT_EQ(ok("list_items", R"({"search":"item"})").size(), 100u);
}

// The alert is inclusive: 5 against 5 is listed, 5.01 is not. An item without an alert stays out
// even at -3, and so does a service at 0, while an inactive product is still listed.
TEST_F(ItemsTest, LowStockListsProductsAtOrBelowTheirAlert) {
  open_company();
  // The last two arguments are pieces of SQL, the extra column names and their values. Each begins
  // with a comma and both must list the same number of entries.
  add_item("At alert", 5, "dish", ", low_stock_alert", ", 5");
  add_item("Above alert", 5.01, "dish", ", low_stock_alert", ", 5");
  add_item("No alert", -3);
  add_item("Service", 0, "dish", ", low_stock_alert, item_type", ", 5, 'service'");
  add_item("Inactive", 1, "dish", ", low_stock_alert, is_active", ", 2, 0");
  std::string styled = add_item("Style", 0, "dish", ", low_stock_alert", ", 5");
  // The stock of 6 is above the alert of 5, so the item stays out of the list. The update below is
  // needed because add_variant leaves the item row alone.
  add_variant(styled, 6, 1);
  exec("UPDATE items SET stock_qty = 6 WHERE id = ?1", {styled});  // its variants' stock, as the roll-up keeps it
  std::vector<std::string> expected = {"At alert", "Inactive"};
  EXPECT_EQ(names(ok("low_stock_items")), expected);
}

TEST_F(ItemsTest, DeleteIsRefusedWhileMovementsNameTheItemAndTakesItsVariants) {
  open_company();
  // The opening stock writes a movement that refers to the item, and the foreign key on it is what
  // refuses the delete.
  std::string stocked = save({{"name", "Stocked"}, {"opening_stock", 5}})["id"];
  EXPECT_EQ(err("delete_item", json{{"id", stocked}}.dump()), "database error: FOREIGN KEY constraint failed");
  EXPECT_EQ(count("items", "id = ?1", {stocked}), 1);

  std::string plain = save({{"name", "Plain"}})["id"];
  ok("save_item_variant", json{{"itemId", plain}, {"name", "S"}, {"price", 1}}.dump());
  // A second item with a variant, to show that the delete takes only the variants of the item it
  // names.
  std::string other = save({{"name", "Other"}})["id"];
  ok("save_item_variant", json{{"itemId", other}, {"name", "M"}, {"price", 1}}.dump());
  EXPECT_EQ(ok("delete_item", json{{"id", plain}}.dump()), nullptr);
  EXPECT_EQ(count("items", "id = ?1", {plain}), 0);
  EXPECT_EQ(count("item_variants", "item_id = ?1", {plain}), 0);
  EXPECT_EQ(count("item_variants", "item_id = ?1", {other}), 1);
  // Deleting an id that does not exist succeeds and does nothing, unlike saving under one.
  EXPECT_EQ(ok("delete_item", R"({"id":"nothing"})"), nullptr);
}

TEST_F(ItemsTest, AdjustStockHasNoLowerBoundAndRecordsEveryChange) {
  open_company();
  std::string id = add_item("Rice", 3);
  // 3 - 5 leaves -2, which is accepted. The note is stored with its blanks, where save_item trims
  // an item's name.
  EXPECT_EQ(ok("adjust_stock", json{{"itemId", id}, {"changeQty", -5}, {"note", "  damaged  "}}.dump()), nullptr);
  EXPECT_EQ(num("SELECT stock_qty FROM items WHERE id = ?1", {id}), -2);
  EXPECT_EQ(count("stock_movements",
                  "item_id = ?1 AND change_qty = -5 AND reason = 'adjustment' AND note = '  damaged  ' AND "
                  "variant_id IS NULL AND godown_id IS NULL AND updated_at IS NULL",
                  {id}),
            1);
  // Another planted value: an adjustment must leave updated_at untouched.
  exec("UPDATE items SET updated_at = 'u0' WHERE id = ?1", {id});
  // A change of zero is still recorded as a movement, with a null note because none was sent.
  ok("adjust_stock", json{{"itemId", id}, {"changeQty", 0}}.dump());
  EXPECT_EQ(text("SELECT updated_at FROM items WHERE id = ?1", {id}), "u0");  // stock is a figure, not a version
  EXPECT_EQ(count("stock_movements", "change_qty = 0 AND note IS NULL"), 1);

  // An unknown item is refused by the foreign key of the movement. The final count of 2 shows that
  // neither of the failed calls left a row.
  EXPECT_EQ(err("adjust_stock", R"({"itemId":"ghost","changeQty":1})"), "database error: FOREIGN KEY constraint failed");
  EXPECT_EQ(err("adjust_stock", json{{"itemId", id}, {"changeQty", "5"}}.dump()),
            "invalid args `changeQty` for command `adjust_stock`: invalid type: string \"5\", expected f64");
  EXPECT_EQ(count("stock_movements"), 2);
}

// Saving the variant brings the item to 4, and 10 adjusted on the item itself make 14. The
// variant's later change of 1 must add to that and give 15. A roll-up that wrote the variants' sum
// over the item's figure would give 5 and lose the 10.
TEST_F(ItemsTest, AnAdjustmentOfAVariantItemOutsideItsVariantsStaysInItsStock) {
  open_company();
  std::string id = save({{"name", "Shirt"}})["id"];
  json v = ok("save_item_variant", json{{"itemId", id}, {"name", "M"}, {"price", 1}, {"stockQty", 4}}.dump());
  ok("adjust_stock", json{{"itemId", id}, {"changeQty", 10}}.dump());
  EXPECT_EQ(num("SELECT stock_qty FROM items WHERE id = ?1", {id}), 14);
  EXPECT_EQ(ok("list_items")[0]["stock_qty"], 14.0);
  ok("adjust_variant_stock", json{{"variantId", v["id"]}, {"changeQty", 1}}.dump());
  EXPECT_EQ(num("SELECT stock_qty FROM items WHERE id = ?1", {id}), 15);  // 10 of its own + the variant's 5
}

// Command arguments are in camelCase, while the fields inside a record, such as `sale_price`, are
// in snake_case. A required key in the wrong form is reported as missing.
TEST_F(ItemsTest, TopLevelKeysAreCamelCase) {
  open_company();
  EXPECT_EQ(err("list_item_variants", R"({"item_id":"x"})"),
            "invalid args `itemId` for command `list_item_variants`: command list_item_variants missing required key "
            "itemId");
  // An optional key in snake_case counts as absent.
  add_item("Flour", 0, "raw");
  add_item("Naan", 0, "dish");
  // Both items come back, so the misspelt filter had no effect. Had it been read, only Flour would
  // be listed.
  EXPECT_EQ(ok("list_items", R"({"item_kind":"raw"})").size(), 2u);
}

TEST_F(ItemsTest, EveryCommandNeedsAnOpenCompany) {
  for (const char* name : {"list_items", "low_stock_items"}) {
    EXPECT_EQ(err(name), "not found: no company is currently open") << name;
  }
  // The arguments are complete, so the refusal can only be about the company and not about a
  // missing key.
  EXPECT_EQ(err("delete_item", R"({"id":"x"})"), "not found: no company is currently open");
  EXPECT_EQ(err("adjust_stock", R"({"itemId":"x","changeQty":1})"), "not found: no company is currently open");
}

}  // namespace
}  // namespace ledgora::testing
