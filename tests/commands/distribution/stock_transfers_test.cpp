// Stock transfers through the dispatcher: the input checks and their order,
// godown and item look-ups, the running stock of the source across lines,
// the movements and numbering, and the list order.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "domain/godown_stock.h"
#include "support/billing_fixture.h"

namespace ledgora {
namespace {

using nlohmann::json;

// Transfers run between two godowns made afresh for each test, with stock put into the source by
// direct movements. The item's own stock of 100 is separate from the stock in either godown: a new
// godown holds nothing until a movement is added. Results are checked in the answer, in the
// movement rows and through the domain's stock function.
class Transfers : public testing::BillingFixture {
 protected:
  void SetUp() override {
    BillingFixture::SetUp();
    from_ = add_godown("Warehouse");
    to_ = add_godown("Branch");
    rice_ = add_item("Rice", 100);
  }
  // The notes key is sent only when notes are given, so the default tests an absent key rather
  // than a null one.
  static json transfer(const std::string& from, const std::string& to, const json& lines,
                       const json& notes = nullptr, const std::string& date = "2024-05-01") {
    json t = {{"from_godown_id", from}, {"to_godown_id", to}, {"transfer_date", date}, {"lines", lines}};
    if (!notes.is_null()) t["notes"] = notes;
    return t;
  }
  static json line(const std::string& item, double qty) { return {{"item_id", item}, {"qty", qty}}; }
  json create(const json& t) { return ok("create_stock_transfer", json{{"transfer", t}}.dump()); }
  std::string create_err(const json& t) { return err("create_stock_transfer", json{{"transfer", t}}.dump()); }
  // Asks the domain function directly, so the figure does not rest on what the command answered.
  double stock_in(const std::string& godown) { return *godown_item_stock(conn(), godown, rice_); }
  // Every row a failed transfer could have left.
  int64_t traces() { return count("stock_transfers") + count("stock_transfer_lines") + count("stock_movements"); }

  std::string from_, to_, rice_;
};

TEST_F(Transfers, RefusalsLeaveNothing) {
  add_godown_movement(rice_, from_, 2.5);
  // Taken after the movement above, so it holds that one row and any later difference comes from a
  // failed transfer.
  const int64_t before = traces();
  struct Case {
    json transfer;
    std::string error;
  };
  // The rows also fix the order of the checks. The first has equal (empty) godown ids and no
  // lines, and is refused for the godowns. In the row with "ghost" second, the valid rice line
  // comes first, so a transfer written line by line would leave traces unless it is undone.
  const Case cases[] = {
      {transfer("", "", json::array()), "source and destination godown must differ"},
      {transfer(from_, from_, json::array({line(rice_, 1)})), "source and destination godown must differ"},
      {transfer(from_, to_, json::array()), "add at least one item to transfer"},
      // No database check runs before every quantity passes.
      {transfer(from_, to_, json::array({line("ghost", 1), line(rice_, 0)})),
       "transfer quantity must be greater than zero"},
      {transfer(from_, to_, json::array({line(rice_, -1)})), "transfer quantity must be greater than zero"},
      {transfer("nowhere", to_, json::array({line(rice_, 1)})), "invalid godown selected"},
      {transfer(from_, "nowhere", json::array({line(rice_, 1)})), "invalid godown selected"},
      {transfer(from_, to_, json::array({line(rice_, 1), line("ghost", 1)})), "unknown item ghost"},
      {transfer(from_, to_, json::array({line(rice_, 4)})),
       "Not enough stock in source godown for \"Rice\" (available 2.50, need 4.00)"},
      {transfer(to_, from_, json::array({line(rice_, 1)})),
       "Not enough stock in source godown for \"Rice\" (available 0.00, need 1.00)"},
  };
  for (const Case& c : cases) EXPECT_EQ(create_err(c.transfer), "invalid input: " + c.error) << c.transfer;
  EXPECT_EQ(traces(), before);
  // Stock may be negative, and the message then reports it as it is instead of as 0.
  add_godown_movement(rice_, to_, -3);
  EXPECT_EQ(create_err(transfer(to_, from_, json::array({line(rice_, 1)}))),
            "invalid input: Not enough stock in source godown for \"Rice\" (available -3.00, need 1.00)");
}

TEST_F(Transfers, LinesOfOneItemDrawOnTheRunningStock) {
  add_godown_movement(rice_, from_, 10);
  const int64_t before = traces();
  // The first line takes 6 of the 10, so the second finds only 4. Checking each line against the
  // opening stock would let both through.
  EXPECT_EQ(create_err(transfer(from_, to_, json::array({line(rice_, 6), line(rice_, 6)}))),
            "invalid input: Not enough stock in source godown for \"Rice\" (available 4.00, need 6.00)");
  // The first line could have been filled on its own, but the transfer is refused as a whole.
  EXPECT_EQ(traces(), before);
  EXPECT_EQ(stock_in(from_), 10);

  // Within 1e-9 of the stock passes.
  const json t = create(transfer(from_, to_, json::array({line(rice_, 6), line(rice_, 4 + 5e-10)})));
  // The refused attempt used up no number.
  EXPECT_EQ(t["transfer_number"], "ST-0001");
  EXPECT_EQ(t["lines"].size(), 2u);
  // The lines add up to 10 + 5e-10, so the source ends a hair below 0 and an exact comparison
  // would fail.
  EXPECT_NEAR(stock_in(from_), 0, 1e-9);
  EXPECT_NEAR(stock_in(to_), 10, 1e-9);
  // A transfer only shifts stock between godowns; the item's total stays untouched.
  EXPECT_EQ(f64("SELECT stock_qty FROM items WHERE id = ?1", {rice_}), 100);
}

TEST_F(Transfers, MovementsAnswerAndNumbering) {
  add_godown_movement(rice_, from_, 20);
  const std::string dal = add_item("Dal", 0);
  add_godown_movement(dal, from_, 20);
  const json t = create(transfer(from_, to_, json::array({line(rice_, 5), line(dal, 2)}), "Refill"));
  EXPECT_EQ(t["from_godown_name"], "Warehouse");
  EXPECT_EQ(t["to_godown_name"], "Branch");
  EXPECT_EQ(t["notes"], "Refill");
  // Rice was sent first, so the answer is sorted and not in the order sent.
  EXPECT_EQ(t["lines"][0]["item_name"], "Dal");  // by item name
  EXPECT_EQ(t["lines"][1]["item_name"], "Rice");
  EXPECT_EQ(stock_in(from_), 15);
  EXPECT_EQ(stock_in(to_), 5);
  const std::string id = t["id"];
  // Each line writes an outgoing movement and then an incoming one, in the order the lines were
  // sent, not the sorted order of the answer. The last field is 1 when the movement belongs to the
  // source godown.
  EXPECT_EQ(text("SELECT GROUP_CONCAT(reason || '|' || change_qty || '|' || IFNULL(note, 'NULL') || '|' || "
                 "(godown_id = ?2), ';') FROM (SELECT * FROM stock_movements WHERE ref_id = ?1 ORDER BY rowid)",
                 {id, from_}),
            "transfer_out|-5.0|Refill|1;transfer_in|5.0|Refill|0;transfer_out|-2.0|Refill|1;transfer_in|2.0|Refill|0");
  const json plain = create(transfer(from_, to_, json::array({line(rice_, 1)})));
  EXPECT_EQ(plain["transfer_number"], "ST-0002");
  EXPECT_EQ(plain["notes"], nullptr);
  // Without notes, both movements of the line store NULL rather than an empty text.
  EXPECT_EQ(i64("SELECT COUNT(*) FROM stock_movements WHERE ref_id = ?1 AND note IS NULL",
                {plain["id"].get<std::string>()}),
            2);

  // The count of every row decides, four digits at least.
  ASSERT_TRUE(db::execute(conn(),
                          "WITH RECURSIVE n(k) AS (SELECT 1 UNION ALL SELECT k + 1 FROM n WHERE k < 9997) "
                          "INSERT INTO stock_transfers (id, transfer_number, from_godown_id, to_godown_id, "
                          "transfer_date, created_at, updated_at) SELECT 'x' || k, 'X', ?1, ?2, '2000-01-01', 't', "
                          "'t' FROM n",
                          {from_, to_})
                  .ok());
  // Two transfers plus 9997 inserted rows make 9999, so the next is 10000 and the number grows to
  // five digits. The inserted rows all carry the number 'X', so the result cannot come from
  // reading earlier numbers.
  EXPECT_EQ(create(transfer(from_, to_, json::array({line(rice_, 1)})))["transfer_number"], "ST-10000");
}

TEST_F(Transfers, ListNewestFirst) {
  add_godown_movement(rice_, from_, 20);
  const json older = create(transfer(from_, to_, json::array({line(rice_, 1)}), nullptr, "2024-05-01"));
  const json later = create(transfer(from_, to_, json::array({line(rice_, 1)}), nullptr, "2024-06-01"));
  const json same_day = create(transfer(from_, to_, json::array({line(rice_, 1)}), nullptr, "2024-05-01"));
  // Transfers made in quick succession may get equal or nearly equal times. Fixed values settle
  // the tie on the shared date: 'b' sorts after 'a', so in a newest-first list `same_day` precedes
  // `older`.
  ASSERT_TRUE(db::execute(conn(), "UPDATE stock_transfers SET created_at = 'b' WHERE id = ?1",
                          {same_day["id"].get<std::string>()})
                  .ok());
  ASSERT_TRUE(db::execute(conn(), "UPDATE stock_transfers SET created_at = 'a' WHERE id = ?1",
                          {older["id"].get<std::string>()})
                  .ok());
  const json list = ok("list_stock_transfers");
  // Stops the test before the indexed reads below if a row is missing.
  ASSERT_EQ(list.size(), 3u);
  // The transfer date decides first: this one was created second but has the latest date.
  EXPECT_EQ(list[0]["id"], later["id"]);
  EXPECT_EQ(list[1]["id"], same_day["id"]);
  EXPECT_EQ(list[2]["id"], older["id"]);
  EXPECT_EQ(list[0]["lines"].size(), 1u);
  EXPECT_EQ(list[0]["lines"][0]["item_name"], "Rice");
}

}  // namespace
}  // namespace ledgora
