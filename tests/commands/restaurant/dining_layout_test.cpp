// Floors, tables and the floor layout through the dispatcher: the active
// floor, the tiles' states and sums, the clean-up of empty orders, saving
// with the next sort order, and deleting floors and tables with their orders.
#include <gtest/gtest.h>

#include <cstdint>
#include <iterator>
#include <limits>

#include "base/uuid.h"
#include "support/restaurant_fixture.h"

namespace ledgora {
namespace {

using nlohmann::json;

// Behaviour is driven through dispatcher commands, while exec plants states directly in the
// tables: fixed dates, a missing floor, a second open check on one table. Each layout call may
// itself write, since it cancels orders without live lines. An order therefore needs a saved line
// before the layout is read if it is to count as a check.
class FloorLayout : public testing::RestaurantFixture {
 protected:
  // Without an argument floorId is absent altogether, which is the case where the command picks
  // the active floor itself.
  json layout(const json& args = json::object()) { return ok("list_dining_layout", args.dump()); }
  // Keeps the order of the answer, so comparing with a list checks sorting as well as membership.
  std::vector<std::string> shown(const json& l) {
    std::vector<std::string> out;
    for (const auto& t : l["tables"]) out.push_back(t["name"]);
    return out;
  }
};

TEST_F(FloorLayout, EmptyCompanyAndTablesWithoutFloors) {
  EXPECT_EQ(layout(), (json{{"floors", json::array()}, {"active_floor_id", nullptr}, {"tables", json::array()}}));
  // Three ways to have no usable floor: NULL, an empty string, and an id that matches no floor.
  // With no floor active the first two are still listed, but T3 is left out because its floor_id
  // names something.
  exec("INSERT INTO dining_tables (id, name, sort_order, floor_id, created_at, updated_at) VALUES "
       "('a', 'T1', 1, NULL, 't', 't'), ('b', 'T2', 2, '', 't', 't'), ('c', 'T3', 3, 'ghost', 't', 't')");
  json l = layout();
  EXPECT_EQ(shown(l), (std::vector<std::string>{"T1", "T2"}));
  EXPECT_EQ(l["tables"][0]["floor_id"], nullptr);
  EXPECT_EQ(l["tables"][1]["floor_id"], "");
  // Compares the whole object, so a key added, dropped or renamed in the tile fails here.
  EXPECT_EQ(l["tables"][0], (json{{"id", "a"}, {"name", "T1"}, {"sort_order", 1}, {"floor_id", nullptr},
                                  {"occupied", false}, {"order_id", nullptr}, {"floor_status", "free"},
                                  {"guest_count", 0}, {"guest_total", 0.0}, {"bill_total", 0.0},
                                  {"pending_kot", 0}, {"open_checks", 0}}));
}

TEST_F(FloorLayout, ActiveFloor) {
  // Terrace is created first but sorts second, so Ground as the default shows that the sort order
  // decides and not the order of creation.
  const std::string terrace = floor("Terrace", 2);
  const std::string ground = floor("Ground", 1);
  table("G1", ground);
  table("R1", terrace);
  const struct {
    json floor_id;
    // Null, an unknown id and an empty string all fall back to the first floor, while spaces
    // around a valid id are trimmed off.
    std::string active;
  } cases[] = {{nullptr, ground}, {"nope", ground}, {" " + terrace + " ", terrace}, {terrace, terrace}, {"", ground}};
  for (const auto& c : cases) {
    json l = layout(json{{"floorId", c.floor_id}});
    EXPECT_EQ(l["active_floor_id"], c.active) << c.floor_id;
    // There are two tables on two floors, so a size of one means the tiles are limited to the
    // active floor.
    EXPECT_EQ(l["tables"].size(), 1u);
  }
  json l = layout();
  EXPECT_EQ(l["floors"][0]["name"], "Ground");
  EXPECT_EQ(l["floors"][0]["table_count"], 1);
}

TEST_F(FloorLayout, TileStatesSumsAndCleanUp) {
  const std::string f = floor("Main");
  // Sort orders 1 to 4 fix the positions of the tiles, which the checks below address by index.
  const std::string empty = table("Empty", f, 1);
  const std::string pending = table("Pending", f, 2);
  const std::string ready = table("Ready", f, 3);
  const std::string seated = table("Seated", f, 4);
  // An open order without lines and one with only a voided line: both cancelled, table free.
  const std::string e1 = order_for(empty);
  // Inserted directly because opening the table again would hand back its open order instead of
  // making a second one.
  exec("INSERT INTO dining_orders (id, table_id, order_type, status, created_at, updated_at) "
       "VALUES ('e2', ?1, 'dine_in', 'open', '2020-01-01', 't')",
       {empty});
  exec("INSERT INTO dining_order_lines (id, order_id, item_name, voided, created_at, updated_at) "
       "VALUES ('v', 'e2', 'Gone', 1, 't', 't')");

  // Two checks, the newer with an unsent line: kot_pending with both sums.
  const std::string older = order_for(pending);
  json one = line("Dosa", 2, 100, 5);
  one["kot_sent"] = true;
  save_lines(older, json::array({one}));
  ok("set_dining_bill_discount", json{{"orderId", older}, {"amount", 10}}.dump());
  ok("set_dining_guest_count", json{{"orderId", older}, {"guestCount", 2}}.dump());
  // The dates 2000 and 2030 settle which check is newer whatever the clock says. The tile's
  // order_id must be that of the newer one, 'n'.
  exec("UPDATE dining_orders SET created_at = '2000-01-01' WHERE id = ?1", {older});
  // The discount of 1000 far exceeds this check's bill of 20. Its share of bill_total stops at 0;
  // subtracting it in full would give 200 - 980 = -780.
  exec("INSERT INTO dining_orders (id, table_id, order_type, status, guest_count, bill_discount, created_at, "
       "updated_at) VALUES ('n', ?1, 'dine_in', 'open', 3, 1000, '2030-01-01', 't')",
       {pending});
  save_lines("n", json::array({line("Tea", 1, 20, 0)}));

  const std::string r = order_for(ready);
  json sent = line("Idli", 1, 50, 0);
  sent["kot_sent"] = true;
  save_lines(r, json::array({sent}));
  save_lines(order_for(seated), json::array({line("Vada", 1, 30, 0)}));
  // Marks the line as sent without sending a ticket, so the tile must turn to bill_ready on the
  // stored flag alone.
  exec("UPDATE dining_order_lines SET kot_sent = 1 WHERE item_name = 'Vada'");
  exec("UPDATE dining_orders SET status = 'paid' WHERE id = ?1", {r});  // no open check: free again
  const std::string r2 = order_for(ready);
  save_lines(r2, json::array({sent}));

  json tiles = layout()["tables"];
  ASSERT_EQ(tiles.size(), 4u);
  // The clean-up takes effect within the same call: the tile is already free in the answer that
  // cancelled its orders.
  EXPECT_EQ(tiles[0]["floor_status"], "free");
  // One status per order comes back, so this also shows that both rows are kept as cancelled and
  // not deleted.
  EXPECT_EQ(text("SELECT group_concat(status) FROM (SELECT status FROM dining_orders WHERE table_id = ?1 "
                 "ORDER BY id)",
                 {empty}),
            "cancelled,cancelled");
  (void)e1;
  // 2 x 100 at 5 % less 10 is 200; the newer check's discount beyond its bill adds nothing.
  EXPECT_EQ(tiles[1]["floor_status"], "kot_pending");
  EXPECT_EQ(tiles[1]["open_checks"], 2);
  EXPECT_EQ(tiles[1]["order_id"], "n");
  // The two checks' guests are added up: 2 set by command and 3 inserted with the row.
  EXPECT_EQ(tiles[1]["guest_count"], 5);
  // This sum leaves out tax and discounts: 2 x 100 plus 1 x 20 is 220.
  EXPECT_EQ(tiles[1]["guest_total"], 220.0);
  EXPECT_EQ(tiles[1]["bill_total"], 200.0);
  EXPECT_EQ(tiles[1]["pending_kot"], 1);
  EXPECT_EQ(tiles[2]["floor_status"], "bill_ready");
  // The paid check on the same table is passed over in favour of the one opened after it.
  EXPECT_EQ(tiles[2]["order_id"], r2);
  EXPECT_EQ(tiles[3]["floor_status"], "bill_ready");
  // Pending, Ready and Seated count as occupied; Empty does not, its orders having been cancelled.
  EXPECT_EQ(layout()["floors"][0]["occupied_count"], 3);
}

// Regression: the guests of a table's checks were added in signed 64-bit
// arithmetic, so two huge counts showed as -2.
TEST_F(FloorLayout, GuestCountsAddUpWithoutWrapping) {
  constexpr int64_t kMost = std::numeric_limits<int64_t>::max();
  const struct {
    // The guests of two checks on one table and the count the tile shows. A sum past the 64-bit
    // maximum stays at the maximum, while kMost - 1 plus 1 reaches it exactly.
    int64_t first, second, shown;
  } cases[] = {
      {2, 3, 5},
      {kMost, 0, kMost},
      {kMost, 1, kMost},
      {kMost, kMost, kMost},
      {kMost - 1, 1, kMost},
  };
  const std::string f = floor("Main");
  for (size_t n = 0; n < std::size(cases); ++n) {
    // The case number is also the sort order, so tiles[i] belongs to cases[i].
    const std::string t = table("T" + std::to_string(n), f, static_cast<int64_t>(n));
    for (const int64_t guests : {cases[n].first, cases[n].second}) {
      const std::string id = new_uuid_v4();
      exec("INSERT INTO dining_orders (id, table_id, order_type, status, created_at, updated_at) "
           "VALUES (?1, ?2, 'dine_in', 'open', '2024-01-01', 't')",
           {id, t});
      // Without a line the layout would cancel the order, and its guests would drop out of the
      // sum.
      save_lines(id, json::array({line("Tea", 1, 20, 0)}));
      ok("set_dining_guest_count", json{{"orderId", id}, {"guestCount", guests}}.dump());
    }
  }
  json tiles = layout()["tables"];
  ASSERT_EQ(tiles.size(), std::size(cases));
  for (size_t i = 0; i < std::size(cases); ++i) {
    EXPECT_EQ(tiles[i]["open_checks"], 2) << i;
    // Read as int64_t so that the comparison is exact; a double cannot tell kMost from its
    // neighbours.
    EXPECT_EQ(tiles[i]["guest_count"].get<int64_t>(), cases[i].shown) << i;
  }
}

TEST_F(FloorLayout, SavingFloorsAndTables) {
  EXPECT_EQ(err("save_dining_floor", R"({"name":"  "})"), "invalid input: floor name is required");
  // The raw string passes the two characters \t on to the JSON parser, which turns them into a
  // tab, so a tab alone counts as blank too.
  EXPECT_EQ(err("save_dining_table", R"({"name":"\t"})"), "invalid input: table name is required");
  json l = ok("save_dining_floor", R"({"name":" Ground "})");
  ASSERT_EQ(l["floors"].size(), 1u);
  const std::string ground = l["floors"][0]["id"];
  EXPECT_EQ(ground.size(), 36u);
  EXPECT_EQ(l["floors"][0]["name"], "Ground");
  EXPECT_EQ(l["floors"][0]["sort_order"], 1);
  // A blank id counts as none, so a new floor with a generated id is made. The reply makes the
  // saved floor active, which is how its id is read two lines down.
  l = ok("save_dining_floor", R"({"id":"  ","name":"Terrace","sortOrder":7})");
  ASSERT_EQ(l["floors"].size(), 2u);
  const std::string terrace = l["active_floor_id"];
  EXPECT_EQ(terrace.size(), 36u);
  // An existing floor saved without a sort order moves after every floor.
  l = ok("save_dining_floor", json{{"id", ground}, {"name", "Ground floor"}}.dump());
  EXPECT_EQ(l["floors"][1]["id"], ground);
  EXPECT_EQ(l["floors"][1]["sort_order"], 8);
  EXPECT_EQ(l["active_floor_id"], ground);
  EXPECT_EQ(count("dining_floors"), 2);

  l = ok("save_dining_table", json{{"name", "T1"}, {"floorId", terrace}, {"sortOrder", 4}}.dump());
  EXPECT_EQ(l["active_floor_id"], terrace);
  l = ok("save_dining_table", json{{"name", "G1"}, {"floorId", ground}}.dump());
  EXPECT_EQ(l["tables"][0]["sort_order"], 5);  // the largest over every floor, plus one
  const std::string g1 = l["tables"][0]["id"];
  l = ok("save_dining_table", json{{"id", g1}, {"name", "G1"}, {"floorId", " "}}.dump());
  // IFNULL makes the result tell NULL from an empty string: a blank floorId must be stored as
  // NULL. Terrace then comes first in the reply, 7 sorting before Ground's 8.
  EXPECT_EQ(text("SELECT IFNULL(floor_id, 'null') FROM dining_tables WHERE id = ?1", {g1}), "null");
  EXPECT_EQ(l["active_floor_id"], terrace);  // no requested floor: the first one
  // rfind with position 0 tests for a prefix, leaving the wording after it free.
  EXPECT_EQ(err("save_dining_floor", R"({"name":"X","sortOrder":2.5})").rfind("invalid args `sortOrder`", 0), 0u);

  close_company();
  // The name is checked before the company is looked up, so a blank name is still the error
  // reported with no company open.
  EXPECT_EQ(err("save_dining_floor", R"({"name":" "})"), "invalid input: floor name is required");
  EXPECT_EQ(err("list_dining_layout"), "not found: no company is currently open");
}

TEST_F(FloorLayout, DeletingTakesTablesOrdersAndLines) {
  const std::string ground = floor("Ground", 1);
  const std::string upper = floor("Upper", 2);
  const std::string g1 = table("G1", ground);
  const std::string u1 = table("U1", upper);
  const std::string loose = table("Loose");
  save_lines(order_for(g1), json::array({line("Dosa")}));
  const std::string paid = order_for(g1);
  // A paid order gets no protection: deleting the floor takes the table's orders whatever their
  // status.
  exec("UPDATE dining_orders SET status = 'paid' WHERE id = ?1", {paid});
  save_lines(order_for(u1), json::array({line("Tea")}));

  json l = ok("delete_dining_floor", json{{"floorId", ground}}.dump());
  EXPECT_EQ(l["active_floor_id"], upper);
  EXPECT_EQ(count("dining_tables", "id = ?1", {g1}), 0);
  EXPECT_EQ(count("dining_orders"), 1);
  EXPECT_EQ(count("dining_order_lines", "item_name = 'Dosa'"), 0);
  EXPECT_EQ(count("dining_order_lines"), 1);
  // An unknown floor id is no error; nothing is deleted and the layout is answered as usual.
  EXPECT_EQ(ok("delete_dining_floor", R"({"floorId":"nope"})")["floors"].size(), 1u);

  l = ok("delete_dining_table", json{{"tableId", u1}}.dump());
  EXPECT_EQ(l["active_floor_id"], upper);
  EXPECT_EQ(count("dining_orders"), 0);
  EXPECT_EQ(count("dining_order_lines"), 0);
  // This table had no floor, so the answer falls back to the first one.
  l = ok("delete_dining_table", json{{"tableId", loose}}.dump());
  EXPECT_EQ(l["active_floor_id"], upper);
  EXPECT_EQ(count("dining_tables"), 0);
  EXPECT_EQ(err("delete_dining_table", "{}").rfind("invalid args `tableId` for command `delete_dining_table`: ", 0), 0u);
}

}  // namespace
}  // namespace ledgora
