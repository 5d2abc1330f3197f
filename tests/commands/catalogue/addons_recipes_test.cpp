// Add-ons and recipe lines through the dispatcher, and the recipe stock
// deduction of a paid dining order.
#include <nlohmann/json.hpp>

#include "commands/catalogue/recipes.h"
#include "support/catalogue_fixture.h"

namespace ledgora::testing {
namespace {

using nlohmann::json;

// Sends add-on and recipe commands as JSON and checks both the answers and the rows behind them,
// then calls the stock deduction directly. The three fixtures build on each other: one opens a
// restaurant company, the next adds a dish with two raw ingredients, and the last adds order lines
// and a stock reader. A recipe line ties a dish to an ingredient with a quantity per portion, and
// the deduction multiplies that by the portions of an order.
class AddonsTest : public CatalogueFixture {
 protected:
  void SetUp() override { open_company("restaurant"); }
};

TEST_F(AddonsTest, SaveTrimsChecksAndUpdatesInPlace) {
  // The price is wrong as well, so this message shows that the name is checked first.
  EXPECT_EQ(err("save_item_addon", R"({"itemId":"d1","name":"  ","price":-1})"), "invalid input: addon name is required");
  EXPECT_EQ(err("save_item_addon", R"({"itemId":"d1","name":"Cheese","price":-0.01})"),
            "invalid input: addon price cannot be negative");
  // A price of 0 is allowed; only a negative one is refused. The fields left out come back as sort
  // order 0 and active.
  json a = ok("save_item_addon", R"({"itemId":"d1","name":"  Extra cheese ","price":0})");
  EXPECT_EQ(a, json({{"id", a["id"]}, {"item_id", "d1"}, {"name", "Extra cheese"}, {"price", 0.0}, {"sort_order", 0},
                     {"is_active", true}}));
  // A recognisable value, so the count below can tell that the update kept the creation time.
  exec("UPDATE item_addons SET created_at = 'c0'");
  json b = ok("save_item_addon", json{{"id", a["id"]}, {"itemId", "d2"}, {"name", "Cheese"}, {"price", 30},
                                      {"sortOrder", 4}}.dump());
  EXPECT_EQ(b["item_id"], "d2");  // as sent; the row stays with d1
  EXPECT_EQ(count("item_addons", "item_id = 'd1' AND name = 'Cheese' AND price = 30 AND sort_order = 4 AND "
                                 "created_at = 'c0' AND updated_at != 'c0'"),
            1);
  // A blank id means a new add-on, and names need not be unique: the renamed Cheese and two Olives
  // make three rows.
  ok("save_item_addon", R"({"id":"   ","itemId":"d1","name":"Olives","price":20})");
  ok("save_item_addon", R"({"itemId":"d1","name":"Olives","price":20})");
  EXPECT_EQ(count("item_addons"), 3);
}

TEST_F(AddonsTest, ListOrdersBySortOrderThenNameAndDeleteIsHard) {
  ok("save_item_addon", R"({"itemId":"d1","name":"b","price":1})");
  ok("save_item_addon", R"({"itemId":"d1","name":"a","price":1})");
  json first = ok("save_item_addon", R"({"itemId":"d1","name":"z","price":1,"sortOrder":-1})");
  json list = ok("list_item_addons", R"({"itemId":"d1"})");
  ASSERT_EQ(list.size(), 3u);
  // The sort order of -1 puts z first; a and b share 0 and fall back to the name, although b was
  // saved earlier.
  EXPECT_EQ(list[0]["name"], "z");
  EXPECT_EQ(list[1]["name"], "a");
  EXPECT_EQ(list[2]["name"], "b");
  EXPECT_EQ(ok("delete_item_addon", json{{"id", first["id"]}}.dump()), nullptr);
  EXPECT_EQ(ok("delete_item_addon", R"({"id":"unknown"})"), nullptr);
  EXPECT_EQ(ok("list_item_addons", R"({"itemId":"d1"})").size(), 2u);
  EXPECT_EQ(ok("list_item_addons", R"({"itemId":"none"})"), json::array());
}

// Each test starts with one dish and two raw items, with 5 and 2 in stock; the deduction tests
// rely on these amounts.
class RecipesTest : public CatalogueFixture {
 protected:
  void SetUp() override {
    open_company("restaurant");
    dish_ = add_item("Paneer Tikka", 0, "dish");
    paneer_ = add_item("Paneer", 5, "raw");
    oil_ = add_item("Oil", 2, "raw");
  }
  // Without an id the key is left out of the arguments altogether, not sent as null.
  json save(const std::string& dish, const std::string& ingredient, double qty,
            std::optional<std::string> id = std::nullopt) {
    json args = {{"menuItemId", dish}, {"ingredientItemId", ingredient}, {"qty", qty}};
    if (id) args["id"] = *id;
    return ok("save_item_recipe_line", args.dump());
  }
  std::string save_err(const std::string& dish, const std::string& ingredient, double qty) {
    return err("save_item_recipe_line",
               json{{"menuItemId", dish}, {"ingredientItemId", ingredient}, {"qty", qty}}.dump());
  }
  std::string dish_, paneer_, oil_;
};

// Several of the calls break more than one rule, so the message that comes back shows which check
// runs first. A blank dish beats a negative quantity, and a missing dish is reported before a
// missing ingredient.
TEST_F(RecipesTest, ChecksComeInOrder) {
  // Odd case and blanks in the kind must not matter: this dish and the RAW salt form a valid line
  // at the end.
  std::string soup = add_item("Soup", 0, "  DISH ");
  std::string salt = add_item("Salt", 0, "RAW");
  std::string cabinet = add_item("Cabinet", 0, "fg");
  EXPECT_EQ(save_err(" ", paneer_, -1), "invalid input: menu and ingredient items are required");
  EXPECT_EQ(save_err(dish_, paneer_, 0), "invalid input: recipe qty must be positive");
  EXPECT_EQ(save_err("same", "same", 1), "invalid input: a dish cannot be its own ingredient");
  EXPECT_EQ(save_err("missing", "also-missing", 1), "not found: menu item not found");
  EXPECT_EQ(save_err(paneer_, oil_, 1), "invalid input: recipes can only be linked to menu dishes");
  EXPECT_EQ(save_err(dish_, "missing", 1), "not found: ingredient not found");
  EXPECT_EQ(save_err(dish_, cabinet, 1),
            "invalid input: 'Cabinet' must be a raw-stock ingredient \u2014 add it under Raw stock first");
  EXPECT_EQ(save(soup, salt, 0.01)["ingredient_name"], "Salt");
  // With the company closed this check still gives its own message, so it runs before the database
  // is needed.
  close_company();
  EXPECT_EQ(save_err("same", "same", 1), "invalid input: a dish cannot be its own ingredient");
}

TEST_F(RecipesTest, OneLinePerDishAndIngredient) {
  json first = save(dish_, paneer_, 0.25);
  EXPECT_EQ(first, json({{"id", first["id"]}, {"menu_item_id", dish_}, {"ingredient_item_id", paneer_},
                         {"ingredient_name", "Paneer"}, {"qty", 0.25}}));
  // The pair of dish and ingredient decides which line is updated. An existing pair keeps its line
  // and id, even when another id is sent, as on the next line.
  EXPECT_EQ(save(dish_, paneer_, 0.3)["id"], first["id"]);
  EXPECT_EQ(save(dish_, paneer_, 0.35, "other-id")["id"], first["id"]);
  EXPECT_EQ(count("item_recipe_lines"), 1);
  EXPECT_DOUBLE_EQ(num("SELECT qty FROM item_recipe_lines"), 0.35);

  // For a new pair with an unknown id, the line is created under the id sent.
  json oil_line = save(dish_, oil_, 0.1, "line-b");
  EXPECT_EQ(oil_line["id"], "line-b");
  // Line A saved by its id with the ingredient of line B updates B.
  save(dish_, oil_, 0.2, first["id"].get<std::string>());
  EXPECT_DOUBLE_EQ(num("SELECT qty FROM item_recipe_lines WHERE id = 'line-b'"), 0.2);
  EXPECT_EQ(text("SELECT ingredient_item_id FROM item_recipe_lines WHERE id = ?1", {first["id"].get<std::string>()}),
            paneer_);
  // Line A moved to an ingredient the dish does not use yet.
  std::string rice = add_item("Rice", 0, "raw");
  // No line has this pair yet, so the id is used and line A changes its ingredient in place. That
  // leaves two lines, rice and oil.
  save(dish_, rice, 1, first["id"].get<std::string>());
  EXPECT_EQ(text("SELECT ingredient_item_id FROM item_recipe_lines WHERE id = ?1", {first["id"].get<std::string>()}),
            rice);
  EXPECT_EQ(count("item_recipe_lines", "sync_id IS NULL"), 2);
}

TEST_F(RecipesTest, ListJoinsNamesAndPutsMissingIngredientsFirst) {
  save(dish_, paneer_, 1);
  save(dish_, oil_, 1);
  std::string gone = add_item("Ghee", 0, "raw");
  save(dish_, gone, 1);
  // The recipe line outlives its item, so the list must still return it, with "Ingredient"
  // standing in for the lost name.
  exec("DELETE FROM items WHERE id = ?1", {gone});
  json list = ok("list_item_recipe_lines", json{{"menuItemId", dish_}}.dump());
  ASSERT_EQ(list.size(), 3u);
  EXPECT_EQ(list[0]["ingredient_name"], "Ingredient");
  EXPECT_EQ(list[1]["ingredient_name"], "Oil");
  EXPECT_EQ(list[2]["ingredient_name"], "Paneer");
  ok("delete_item_recipe_line", json{{"id", list[1]["id"]}}.dump());
  EXPECT_EQ(ok("delete_item_recipe_line", R"({"id":"unknown"})"), nullptr);
  EXPECT_EQ(ok("list_item_recipe_lines", json{{"menuItemId", dish_}}.dump()).size(), 2u);
  EXPECT_EQ(ok("list_item_recipe_lines", R"({"menuItemId":"none"})"), json::array());
}

class RecipeDeductionTest : public RecipesTest {
 protected:
  // Writes the order line straight to its table, without an order behind it. An item of nullopt is
  // stored as NULL, for a line not tied to the catalogue.
  void line(const std::string& order, const std::optional<std::string>& item, double qty, int voided = 0) {
    exec("INSERT INTO dining_order_lines (id, order_id, item_id, item_name, quantity, voided, created_at, updated_at) "
         "VALUES (lower(hex(randomblob(8))), ?1, ?2, 'x', ?3, ?4, 't', 't')",
         {order, item, qty, voided});
  }
  double stock(const std::string& id) { return num("SELECT stock_qty FROM items WHERE id = ?1", {id}); }
};

TEST_F(RecipeDeductionTest, PortionsTimesRecipeLeaveRawStock) {
  // Less than the order needs: 2 portions of 0.25 take 0.5, so the stock ends at -0.25. A shortage
  // does not stop the deduction.
  exec("UPDATE items SET stock_qty = 0.25 WHERE id = ?1", {paneer_});
  save(dish_, paneer_, 0.25);
  save(dish_, oil_, 1);
  // Set in the table because save_item_recipe_line refuses a quantity of 0.
  exec("UPDATE item_recipe_lines SET qty = 0 WHERE ingredient_item_id = ?1", {oil_});  // a zero line deducts nothing
  line("o1", dish_, 2);
  line("o1", dish_, 3, 1);           // voided
  line("o1", std::nullopt, 4);       // no item
  line("o1", dish_, 0);              // no quantity
  ASSERT_TRUE(commands::deduct_recipe_stock_for_order(conn(), "o1").ok());
  EXPECT_DOUBLE_EQ(stock(paneer_), -0.25);
  EXPECT_EQ(count("stock_movements", "item_id = ?1 AND change_qty = -0.5 AND reason = 'sale' AND note = 'Recipe deduct' "
                                     "AND ref_id = 'o1' AND variant_id IS NULL",
                  {paneer_}),
            1);
  // One movement in all, so neither the zero oil line nor the voided, itemless and empty order
  // lines left a row.
  EXPECT_EQ(count("stock_movements"), 1);
}

TEST_F(RecipeDeductionTest, EachUseOfAnIngredientHasItsOwnMovementAndGoneIngredientsAreSkipped) {
  std::string naan = add_item("Naan", 0, "dish");
  std::string ghee = add_item("Ghee", 1, "raw");
  save(dish_, oil_, 0.1);
  save(naan, oil_, 0.05);
  save(dish_, paneer_, 0.2);
  save(naan, ghee, 0.5);
  // Changed only after the lines were saved, as a non-raw ingredient would be refused then. The
  // deduction looks at the kind again and leaves this stock at 5.
  exec("UPDATE items SET item_kind = 'dish' WHERE id = ?1", {paneer_});  // no longer raw
  exec("DELETE FROM items WHERE id = ?1", {ghee});                     // gone
  exec("UPDATE item_recipe_lines SET qty = 0 WHERE ingredient_item_id = ?1", {ghee});
  line("o2", dish_, 1);
  line("o2", naan, 2);
  ASSERT_TRUE(commands::deduct_recipe_stock_for_order(conn(), "o2").ok());
  // One portion of the dish takes 0.1 and two naan take 2 x 0.05. The two uses stay separate
  // movements and are not merged into one of 0.2.
  EXPECT_DOUBLE_EQ(stock(oil_), 2 - 0.1 - 0.1);
  EXPECT_EQ(count("stock_movements", "item_id = ?1", {oil_}), 2);
  EXPECT_DOUBLE_EQ(stock(paneer_), 5);
  EXPECT_EQ(count("stock_movements"), 2);
  // An order without lines is no error.
  ASSERT_TRUE(commands::deduct_recipe_stock_for_order(conn(), "empty-order").ok());
}

TEST_F(RecipeDeductionTest, AFailurePartWayLeavesNoStockChanged) {
  std::string rice = add_item("Rice", 10, "raw");
  save(dish_, paneer_, 1);
  save(dish_, oil_, 1);
  save(dish_, rice, 1);
  line("o3", dish_, 1);
  // Fails only the movement for oil, one of three ingredients. ABORT undoes the failing statement
  // but leaves the transaction open, so anything deducted before it is still pending.
  exec("CREATE TEMP TRIGGER fail_oil BEFORE INSERT ON stock_movements WHEN NEW.item_id = '" + oil_ +
       "' BEGIN SELECT RAISE(ABORT, 'injected failure'); END");
  // The caller owns the transaction: it is this ROLLBACK that takes back whatever was deducted
  // before the failure.
  exec("BEGIN");
  auto r = commands::deduct_recipe_stock_for_order(conn(), "o3");
  exec("ROLLBACK");
  ASSERT_FALSE(r.ok());
  EXPECT_EQ(r.error().display(), "database error: injected failure");
  EXPECT_DOUBLE_EQ(stock(paneer_), 5);
  EXPECT_DOUBLE_EQ(stock(oil_), 2);
  EXPECT_EQ(count("stock_movements"), 0);
}

}  // namespace
}  // namespace ledgora::testing
