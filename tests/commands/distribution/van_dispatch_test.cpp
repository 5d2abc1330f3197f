// Van dispatches through the dispatcher: loading with its checks and the
// warehouse's running stock, closing with returns, numbering and the list.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "domain/godown_stock.h"
#include "support/billing_fixture.h"

namespace ledgora {
namespace {

using nlohmann::json;

// A dispatch moves stock from a warehouse godown to a van godown, and closing it moves returned
// goods back. Each test starts with 5 soap in the warehouse and an empty van. `create` and `close`
// send the two commands, and `in` reads the stock on either side afterwards. Line ids needed for
// closing come from the answer to the load.
class VanDispatches : public testing::BillingFixture {
 protected:
  void SetUp() override {
    BillingFixture::SetUp();
    warehouse_ = add_godown("Warehouse");
    van_ = add_godown("Van 1");
    // A godown made by the helper is not a van, and loading requires that kind.
    ASSERT_TRUE(db::execute(conn(), "UPDATE godowns SET godown_kind = 'van' WHERE id = ?1", {van_}).ok());
    soap_ = add_item("Soap", 50);
    add_godown_movement(soap_, warehouse_, 5);
  }
  // An empty `from` means the fixture's warehouse; a test can name another source, even a van.
  json dispatch(const json& lines, const std::string& from = "", const std::string& date = "2024-05-01") {
    return {{"warehouse_godown_id", from.empty() ? warehouse_ : from},
            {"van_godown_id", van_},
            {"salesman", "Ravi"},
            {"dispatch_date", date},
            {"lines", lines}};
  }
  static json line(const std::string& item, double qty) { return {{"item_id", item}, {"qty_loaded", qty}}; }
  json create(const json& d) { return ok("create_van_dispatch", json{{"dispatch", d}}.dump()); }
  std::string create_err(const json& d) { return err("create_van_dispatch", json{{"dispatch", d}}.dump()); }
  // The close command expects its data under "input", while loading uses "dispatch".
  json close(const std::string& id, const json& lines) {
    return ok("close_van_dispatch", json{{"input", {{"dispatch_id", id}, {"lines", lines}}}}.dump());
  }
  std::string close_err(const std::string& id, const json& lines) {
    return err("close_van_dispatch", json{{"input", {{"dispatch_id", id}, {"lines", lines}}}}.dump());
  }
  double in(const std::string& godown, const std::string& item) { return *godown_item_stock(conn(), godown, item); }
  // Counts rows only, so it shows added or removed records, not changed values.
  int64_t traces() { return count("van_dispatches") + count("van_dispatch_lines") + count("stock_movements"); }

  std::string warehouse_, van_, soap_;
};

TEST_F(VanDispatches, LoadRefusalsLeaveNothing) {
  const std::string shed = add_godown("Shed");  // kind warehouse
  const int64_t before = traces();
  // Has no lines either, yet the godown message is expected, so that check comes before the one on
  // lines.
  json same = dispatch(json::array());
  same["van_godown_id"] = warehouse_;
  json not_van = dispatch(json::array({line(soap_, 1)}));
  not_van["van_godown_id"] = shed;
  // An unknown van fails in the database look-up, while an unknown warehouse gets a message of its
  // own.
  json no_van = dispatch(json::array({line(soap_, 1)}));
  no_van["van_godown_id"] = "nowhere";
  struct Case {
    json dispatch;
    std::string error;
  };
  // Several rows put a valid line before the bad one, to show that nothing of the good line stays.
  // In the last row, the first 3 of the 5 soap leave 2, which is less than the second 3.
  const Case cases[] = {
      {same, "invalid input: warehouse and van godown must differ"},
      {dispatch(json::array()), "invalid input: add at least one item to load"},
      {dispatch(json::array({line(soap_, 1), line(soap_, 0)})),
       "invalid input: load quantity must be greater than zero"},
      {dispatch(json::array({line(soap_, -2)})), "invalid input: load quantity must be greater than zero"},
      {not_van, "invalid input: selected godown is not marked as a van \u2014 set godown type to Van in Godowns"},
      {no_van, "database error: Query returned no rows"},
      {dispatch(json::array({line(soap_, 1)}), "nowhere"), "invalid input: invalid warehouse godown"},
      {dispatch(json::array({line(soap_, 1), line("ghost", 1)})), "invalid input: unknown item ghost"},
      {dispatch(json::array({line(soap_, 3), line(soap_, 3)})),
       "invalid input: Not enough stock in warehouse for \"Soap\" (available 2.00, need 3.00)"},
  };
  for (const Case& c : cases) EXPECT_EQ(create_err(c.dispatch), c.error) << c.dispatch;
  EXPECT_EQ(traces(), before);
}

TEST_F(VanDispatches, LoadMovesStockAndNumbers) {
  const std::string tea = add_item("Tea", 7);
  add_godown_movement(tea, warehouse_, 4);
  // The soap load exceeds the stock of 5 by 1e-10, which is still accepted as rounding.
  const json d = create(dispatch(json::array({line(tea, 1), line(soap_, 5 + 1e-10)})));
  EXPECT_EQ(d["dispatch_number"], "VD-0001");
  EXPECT_EQ(d["status"], "open");
  EXPECT_EQ(d["closed_at"], nullptr);
  EXPECT_EQ(d["salesman"], "Ravi");
  EXPECT_EQ(d["route_notes"], nullptr);
  EXPECT_EQ(d["warehouse_godown_name"], "Warehouse");
  EXPECT_EQ(d["van_godown_name"], "Van 1");
  ASSERT_EQ(d["lines"].size(), 2u);
  // The tea was sent first, so the lines are sorted in the answer.
  EXPECT_EQ(d["lines"][0]["item_name"], "Soap");  // by item name
  EXPECT_EQ(d["lines"][1]["qty_returned"], 0);
  EXPECT_NEAR(in(warehouse_, soap_), 0, 1e-9);
  EXPECT_NEAR(in(van_, soap_), 5, 1e-9);
  EXPECT_EQ(in(warehouse_, tea), 3);
  // Loading a van does not change the item's total, since the goods are still in stock.
  EXPECT_EQ(f64("SELECT stock_qty FROM items WHERE id = ?1", {soap_}), 50);
  EXPECT_EQ(f64("SELECT stock_qty FROM items WHERE id = ?1", {tea}), 7);
  // Narrowed to the tea, whose quantity of 1 prints exactly. The outgoing movement is written
  // before the incoming one.
  EXPECT_EQ(text("SELECT GROUP_CONCAT(reason || '|' || change_qty || '|' || note, ';') FROM (SELECT * FROM "
                 "stock_movements WHERE ref_id = ?1 AND item_id = ?2 ORDER BY rowid)",
                 {d["id"].get<std::string>(), tea}),
            "dispatch_out|-1.0|Van load;dispatch_in|1.0|Van load");
  // A van may be the source; the count includes closed dispatches.
  const std::string van2 = add_godown("Van 2");
  ASSERT_TRUE(db::execute(conn(), "UPDATE godowns SET godown_kind = 'van' WHERE id = ?1", {van2}).ok());
  // Closing with no lines returns nothing, so the van keeps its soap and can serve as the source
  // of the next load.
  close(d["id"], json::array());
  json from_van = dispatch(json::array({line(soap_, 1)}), van_);
  from_van["van_godown_id"] = van2;
  // The closed dispatch still counts. Counting only open ones would give VD-0001 a second time.
  EXPECT_EQ(create(from_van)["dispatch_number"], "VD-0002");
}

TEST_F(VanDispatches, CloseWithReturns) {
  const std::string tea = add_item("Tea", 7);
  add_godown_movement(tea, warehouse_, 4);
  // Loads all the soap and all the tea, so both start at 0 in the warehouse.
  const json d = create(dispatch(json::array({line(soap_, 5), line(tea, 4)})));
  const std::string id = d["id"];
  // Lines are sorted by item name, which puts the soap at index 0 and the tea at index 1.
  const std::string soap_line = d["lines"][0]["id"];
  const std::string tea_line = d["lines"][1]["id"];
  const int64_t before = traces();
  EXPECT_EQ(close_err(id, json::array({{{"line_id", "elsewhere"}, {"qty_returned", 1}}})),
            "invalid input: unknown dispatch line");
  // The soap return is valid and comes first, but the tea return of 4.1 exceeds the 4 loaded. The
  // whole close is refused, so the soap must not have moved either.
  EXPECT_EQ(close_err(id, json::array({{{"line_id", soap_line}, {"qty_returned", 1}},
                                       {{"line_id", tea_line}, {"qty_returned", 4.1}}})),
            "invalid input: return quantity must be between 0 and loaded quantity");
  EXPECT_EQ(close_err(id, json::array({{{"line_id", tea_line}, {"qty_returned", -1}}})),
            "invalid input: return quantity must be between 0 and loaded quantity");
  EXPECT_EQ(close_err("no-such-dispatch", json::array()), "database error: Query returned no rows");
  // After four refused closes there are no new movements, and the dispatch is still open for the
  // real one below.
  EXPECT_EQ(traces(), before);
  EXPECT_EQ(text("SELECT status FROM van_dispatches WHERE id = ?1", {id}), "open");

  // The whole soap line comes back, none of the tea.
  const json closed = close(id, json::array({{{"line_id", soap_line}, {"qty_returned", 5}},
                                            {{"line_id", tea_line}, {"qty_returned", 0}}}));
  EXPECT_EQ(closed["status"], "closed");
  EXPECT_NE(closed["closed_at"], nullptr);
  EXPECT_EQ(closed["lines"][0]["qty_returned"], 5);
  EXPECT_EQ(closed["lines"][1]["qty_returned"], 0);
  EXPECT_EQ(in(warehouse_, soap_), 5);
  EXPECT_EQ(in(van_, soap_), 0);
  // Goods not returned stay in the van's stock after closing.
  EXPECT_EQ(in(van_, tea), 4);
  // The two movements are the soap leaving the van and entering the warehouse. The tea's return of
  // 0 writes none.
  EXPECT_EQ(i64("SELECT COUNT(*) FROM stock_movements WHERE ref_id = ?1 AND reason = 'dispatch_return' AND note = "
                "'Van return'",
                {id}),
            2);
  // Even a close without lines is refused the second time.
  EXPECT_EQ(close_err(id, json::array()), "invalid input: dispatch is already closed");
}

TEST_F(VanDispatches, ALineNamedTwiceMovesOnlyWhatItRecords) {
  const json d = create(dispatch(json::array({line(soap_, 4)})));
  const std::string l = d["lines"][0]["id"];
  // The last entry wins: 1 is recorded, not 3 or the sum 4, and the movements must agree with that
  // record.
  const json closed = close(d["id"], json::array({{{"line_id", l}, {"qty_returned", 3}},
                                                  {{"line_id", l}, {"qty_returned", 1}}}));
  EXPECT_EQ(closed["lines"][0]["qty_returned"], 1);
  // Of the 4 loaded, 1 goes back: the van keeps 3 and the warehouse has 1 + 1 = 2. Moving both
  // entries would leave 0 and 5.
  EXPECT_EQ(in(van_, soap_), 3);
  EXPECT_EQ(in(warehouse_, soap_), 2);
}

TEST_F(VanDispatches, CloseWithoutLinesAndTheList) {
  // With no dispatches the answer is an empty array, not null.
  EXPECT_EQ(ok("list_van_dispatches"), json::array());
  // Raises the warehouse to 15 soap, enough for the three loads of 2.
  add_godown_movement(soap_, warehouse_, 10);
  const json a = create(dispatch(json::array({line(soap_, 2)}), "", "2024-05-01"));
  const json b = create(dispatch(json::array({line(soap_, 2)}), "", "2024-06-01"));
  const json c = create(dispatch(json::array({line(soap_, 2)}), "", "2024-05-01"));
  // 'z' sorts after any time that begins with a digit, so `c` counts as newer than `a` on the date
  // they share.
  ASSERT_TRUE(db::execute(conn(), "UPDATE van_dispatches SET created_at = 'z' WHERE id = ?1",
                          {c["id"].get<std::string>()})
                  .ok());
  const json closed = close(a["id"], json::array());
  EXPECT_EQ(closed["status"], "closed");
  EXPECT_EQ(i64("SELECT COUNT(*) FROM stock_movements WHERE reason = 'dispatch_return'"), 0);
  // All three loads of 2 are still in the van, including that of the closed dispatch.
  EXPECT_EQ(in(van_, soap_), 6);
  const json list = ok("list_van_dispatches");
  ASSERT_EQ(list.size(), 3u);
  // The latest dispatch date comes first, though `b` was neither created first nor last.
  EXPECT_EQ(list[0]["id"], b["id"]);
  EXPECT_EQ(list[1]["id"], c["id"]);
  // A closed dispatch stays in the list; here it is last because of its date and creation time.
  EXPECT_EQ(list[2]["id"], a["id"]);
  // Sends the data under the wrong key; the message must name the missing "input".
  EXPECT_NE(call("close_van_dispatch", json{{"dispatch", {{"dispatch_id", a["id"]}, {"lines", json::array()}}}}.dump())
                .find("input"),
            std::string::npos);
}

}  // namespace
}  // namespace ledgora
