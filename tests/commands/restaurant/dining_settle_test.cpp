// Moving, splitting, paying and cancelling orders through the dispatcher:
// moves onto free, empty and busy tables, the free-table list, splits with
// add-ons and voided lines, paid orders taking recipe stock once (also past
// zero), and cancels with and without force.
#include <gtest/gtest.h>

#include "support/restaurant_fixture.h"

namespace ledgora {
namespace {

using nlohmann::json;

class DiningSettle : public testing::RestaurantFixture {
 protected:
  json order(const std::string& id) { return ok("get_dining_order", json{{"orderId", id}}.dump()); }
  json move(const std::string& id, const std::string& to) {
    return ok("move_dining_order", json{{"orderId", id}, {"toTableId", to}}.dump());
  }
  std::string move_err(const std::string& id, const std::string& to) {
    return err("move_dining_order", json{{"orderId", id}, {"toTableId", to}}.dump());
  }
  std::string filled(const std::string& table_id, int lines = 1) {
    const std::string o = order_for(table_id);
    json arr = json::array();
    for (int i = 0; i < lines; ++i) arr.push_back(line("Dish " + std::to_string(i + 1)));
    save_lines(o, arr);
    return o;
  }
};

TEST_F(DiningSettle, MovingOrders) {
  const std::string t1 = table("T1"), t2 = table("T2"), t3 = table("T3");
  const std::string o = filled(t1);
  exec("UPDATE dining_orders SET updated_at = 'before' WHERE id = ?1", {o});
  EXPECT_EQ(move(o, t1)["table_name"], "T1");
  EXPECT_EQ(text("SELECT updated_at FROM dining_orders WHERE id = ?1", {o}), "before");

  const std::string empty_at_t2 = order_for(t2);
  json moved = move(o, t2);
  EXPECT_EQ(moved["table_id"], t2);
  EXPECT_EQ(moved["table_name"], "T2");
  EXPECT_EQ(moved["lines"].size(), 1u);
  EXPECT_EQ(order(empty_at_t2)["status"], "cancelled");

  const std::string busy = filled(t3);
  EXPECT_EQ(move_err(o, t3), "invalid input: destination table already has an open order");
  EXPECT_EQ(move_err(o, "nope"), "not found: destination table not found");
  EXPECT_EQ(move_err("nope", t3), "not found: order not found");
  // An order without live lines may move, onto a free table.
  const std::string t4 = table("T4");
  const std::string bare = order_for(table("T5"));
  EXPECT_EQ(move(bare, t4)["table_id"], t4);

  const std::string p = parcel();
  EXPECT_EQ(move_err(p, t4), "invalid input: only dine-in orders can move tables");
  exec("UPDATE dining_orders SET status = 'paid' WHERE id = ?1", {busy});
  EXPECT_EQ(move_err(busy, t4), "invalid input: order is not open");
}

TEST_F(DiningSettle, FreeTables) {
  const std::string f = floor("F");
  const std::string a = table("A", f, 1), b = table("B", f, 2), c = table("C", f, 3), d = table("D", f, 4);
  const std::string loose1 = table("L1", "", 1), loose2 = table("L2", "", 2);
  filled(b);
  order_for(c);  // open but empty: still free
  filled(loose2);
  auto names = [&](const json& args) {
    std::vector<std::string> out;
    for (const auto& t : ok("list_free_dining_tables", args.dump())) out.push_back(t["name"]);
    return out;
  };
  EXPECT_EQ(names(json{{"excludeTableId", a}}), (std::vector<std::string>{"C", "D"}));
  EXPECT_EQ(names(json{{"floorId", f}}), (std::vector<std::string>{"A", "C", "D"}));
  EXPECT_EQ(names(json::object()), (std::vector<std::string>{"L1"}));
  EXPECT_EQ(names(json{{"floorId", " "}, {"excludeTableId", loose1}}), (std::vector<std::string>{}));
  EXPECT_EQ(names(json{{"floorId", "no-such-floor"}}), (std::vector<std::string>{}));
  json tile = ok("list_free_dining_tables", json{{"floorId", f}}.dump())[1];
  EXPECT_EQ(tile, (json{{"id", c}, {"name", "C"}, {"sort_order", 3}, {"floor_id", f}, {"occupied", false},
                        {"order_id", nullptr}, {"floor_status", "free"}, {"guest_count", 0}, {"guest_total", 0.0},
                        {"bill_total", 0.0}, {"pending_kot", 0}, {"open_checks", 0}}));
  (void)d;
}

TEST_F(DiningSettle, SplittingWithAddOnsAndVoidedLines) {
  const std::string t = table("T1");
  const std::string o = order_for(t);
  json cheese = line("Pizza", 1, 300, 5);
  cheese["addons_json"] = R"([{"name":"Cheese"}])";
  cheese["kot_sent"] = true;
  json arr = json::array({cheese, line("Tea", 2, 20), line("Coffee", 1, 40), line("Gone")});
  json saved = save_lines(o, arr);
  const auto ids = line_ids(saved);
  ok("void_dining_line", json{{"lineId", ids[3]}}.dump());
  ok("set_dining_bill_discount", json{{"orderId", o}, {"amount", 15}}.dump());
  ok("set_dining_customer", json{{"orderId", o}, {"customerName", "Asha"}}.dump());

  const struct {
    json line_ids;
    std::string error;
  } refused[] = {
      {json::array(), "invalid input: select at least one item to split"},
      {json::array({ids[0], ids[1], ids[2]}), "invalid input: keep at least one item on the original check"},
      {json::array({ids[3]}), "invalid input: one or more lines are missing or already voided"},
      {json::array({"other"}), "invalid input: one or more lines are missing or already voided"},
  };
  for (const auto& r : refused) {
    EXPECT_EQ(err("split_dining_order", json{{"orderId", o}, {"lineIds", r.line_ids}}.dump()), r.error) << r.line_ids;
  }
  EXPECT_EQ(count("dining_orders"), 1);
  EXPECT_EQ(err("split_dining_order", json{{"orderId", o}, {"lineIds", json::array({1})}}.dump()).rfind("invalid args `lineIds`", 0), 0u);

  json check = ok("split_dining_order", json{{"orderId", o}, {"lineIds", json::array({ids[0], ids[2]})}}.dump());
  EXPECT_NE(check["id"], o);
  EXPECT_EQ(check["table_id"], t);
  EXPECT_EQ(check["token_no"], nullptr);
  EXPECT_EQ(check["bill_discount"], 0.0);
  EXPECT_EQ(check["customer_name"], nullptr);
  ASSERT_EQ(check["lines"].size(), 2u);
  EXPECT_EQ(check["lines"][0]["id"], ids[0]);
  EXPECT_EQ(check["lines"][0]["addons_json"], R"([{"name":"Cheese"}])");
  EXPECT_EQ(check["lines"][0]["kot_sent"], true);
  EXPECT_EQ(check["lines"][0]["sort_order"], 0);
  json source = order(o);
  ASSERT_EQ(source["lines"].size(), 2u);  // Tea, and the voided line stays behind
  EXPECT_EQ(source["lines"][1]["voided"], true);
  EXPECT_EQ(source["bill_discount"], 15.0);
  EXPECT_EQ(source["customer_name"], "Asha");
  // The table's newest open check is the new one.
  EXPECT_EQ(ok("get_or_open_dining_order", json{{"tableId", t}}.dump())["id"], check["id"]);
  // The same id twice counts twice.
  EXPECT_EQ(err("split_dining_order", json{{"orderId", check["id"]}, {"lineIds", json::array({ids[0], ids[0]})}}.dump()),
            "invalid input: keep at least one item on the original check");
}

TEST_F(DiningSettle, SplittingAParcelDrawsTheNextToken) {
  const std::string p = parcel();
  const auto ids = line_ids(save_lines(p, json::array({line("A"), line("B")})));
  exec("UPDATE dining_orders SET token_no = '4' WHERE id = ?1", {p});
  exec("INSERT INTO dining_orders (id, table_id, order_type, token_no, status, created_at, updated_at) "
       "VALUES ('nine', NULL, 'parcel', '9', 'paid', ?1, ?1)",
       {text("SELECT created_at FROM dining_orders WHERE id = ?1", {p})});
  json check = ok("split_dining_order", json{{"orderId", p}, {"lineIds", json::array({ids[1]})}}.dump());
  EXPECT_EQ(check["token_no"], "10");
  EXPECT_EQ(check["table_name"], "Parcel #10");
  EXPECT_EQ(check["order_type"], "parcel");
}

TEST_F(DiningSettle, PayingTakesRecipeStockOnceEvenPastZero) {
  const std::string flour = add_item("Flour", 0.3, "raw");
  const std::string oil = add_item("Oil", 10, "raw");
  const std::string roti = add_item("Roti", 0, "dish");
  const std::string plain = add_item("Water", 0, "dish");
  exec("INSERT INTO item_recipe_lines (id, menu_item_id, ingredient_item_id, qty, created_at, updated_at) VALUES "
       "('r1', ?1, ?2, 0.1, 't', 't'), ('r2', ?1, ?3, 0.5, 't', 't')",
       {roti, flour, oil});
  const std::string o = order_for(table("T1"));
  json r = line("Roti", 4, 20);
  r["item_id"] = roti;
  json w = line("Water", 1, 0);
  w["item_id"] = plain;
  json voided = line("Roti again", 10, 20);
  voided["item_id"] = roti;
  const auto ids = line_ids(save_lines(o, json::array({r, w, line("No item", 3), voided})));
  ok("void_dining_line", json{{"lineId", ids[3]}}.dump());
  const std::string empty_parcel = parcel();

  EXPECT_EQ(ok("mark_dining_order_paid", json{{"orderId", o}, {"invoiceId", "inv-1"}}.dump()), nullptr);
  json paid = order(o);
  EXPECT_EQ(paid["status"], "paid");
  EXPECT_EQ(paid["invoice_id"], "inv-1");
  // 4 rotis at 0.1 flour each take 0.4 of the 0.3 there was; oil 4 x 0.5.
  EXPECT_NEAR(num("SELECT stock_qty FROM items WHERE id = ?1", {flour}), -0.1, 1e-9);
  EXPECT_NEAR(num("SELECT stock_qty FROM items WHERE id = ?1", {oil}), 8, 1e-9);
  EXPECT_EQ(count("stock_movements", "ref_id = ?1 AND reason = 'sale' AND note = 'Recipe deduct'", {o}), 2);
  EXPECT_EQ(order(empty_parcel)["status"], "cancelled");

  EXPECT_EQ(err("mark_dining_order_paid", json{{"orderId", o}, {"invoiceId", "inv-2"}}.dump()),
            "invalid input: order is not open");
  EXPECT_NEAR(num("SELECT stock_qty FROM items WHERE id = ?1", {oil}), 8, 1e-9);
  EXPECT_EQ(count("stock_movements"), 2);
  EXPECT_EQ(err("mark_dining_order_paid", json{{"orderId", "nope"}, {"invoiceId", "x"}}.dump()),
            "invalid input: order is not open");
  const std::string other = order_for(table("T2"));
  EXPECT_EQ(err("mark_dining_order_paid", json{{"orderId", other}}.dump()).rfind("invalid args `invoiceId`", 0), 0u);
  EXPECT_EQ(order(other)["status"], "open");
}

TEST_F(DiningSettle, Cancelling) {
  const std::string o = order_for(table("T1"));
  json sent = line("Tea");
  sent["kot_sent"] = true;
  save_lines(o, json::array({sent, line("Coffee")}));
  for (const char* force : {"", R"(,"force":null)", R"(,"force":false)"}) {
    EXPECT_EQ(err("cancel_dining_order", R"({"orderId":")" + o + "\"" + force + "}"),
              "invalid input: kitchen already has items — confirm cancel");
  }
  EXPECT_EQ(order(o)["status"], "open");
  EXPECT_EQ(ok("cancel_dining_order", json{{"orderId", o}, {"force", true}}.dump()), nullptr);
  EXPECT_EQ(order(o)["status"], "cancelled");
  EXPECT_EQ(order(o)["lines"].size(), 2u);
  EXPECT_EQ(err("cancel_dining_order", json{{"orderId", o}, {"force", true}}.dump()), "invalid input: order is not open");
  EXPECT_EQ(err("cancel_dining_order", R"({"orderId":"nope"})"), "not found: order not found");
  const std::string unsent = order_for(table("T2"));
  save_lines(unsent, json::array({line("Dosa")}));
  EXPECT_EQ(ok("cancel_dining_order", json{{"orderId", unsent}}.dump()), nullptr);
}

}  // namespace
}  // namespace ledgora
