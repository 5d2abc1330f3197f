// Job work through the dispatcher: creation and its checks, numbering, the
// send against the stock the earlier lines of the order left, the receipt
// and its refusals, cancelling, and the list.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "base/clock.h"
#include "support/manufacturing_fixture.h"

namespace ledgora {
namespace {

using nlohmann::json;

// Drives job work orders by JSON commands and checks both the answers and the rows left in the
// database. An order starts as a draft; sending takes its lines out of stock and receiving puts
// back what returned, while a draft can be cancelled instead. The helpers come in pairs that wrap
// the arguments alike, one for a command that must succeed, one for the text of a refusal. The
// tests share a vendor and a panel with a stock of 10, set up anew for each test, so the numbers
// and stock they expect follow from the calls made earlier in the same test.
class JobWork : public testing::ManufacturingFixture {
 protected:
  void SetUp() override {
    ManufacturingFixture::SetUp();
    vendor_ = add_party("supplier", "Polish Works");
    panel_ = add_kind_item("Panel", "semi", 10);
  }
  static json jline(const std::string& item, double qty) { return {{"item_id", item}, {"qty_sent", qty}}; }
  json create(const json& lines, const json& notes = nullptr) {
    json order = {{"party_id", vendor_}, {"lines", lines}};
    // The key is left out when no notes are passed, so a test can tell an order without notes,
    // answered as null, from one with empty notes, answered as empty text.
    if (!notes.is_null()) order["notes"] = notes;
    return ok("create_job_work_order", json{{"order", order}}.dump());
  }
  // Takes the party as an argument, unlike create, so that a blank or altered vendor id can be
  // tried.
  std::string create_err(const std::string& party, const json& lines) {
    return err("create_job_work_order", json{{"order", {{"party_id", party}, {"lines", lines}}}}.dump());
  }
  json job(const char* cmd, const std::string& id) { return ok(cmd, json{{"jobId", id}}.dump()); }
  std::string job_err(const char* cmd, const std::string& id) { return err(cmd, json{{"jobId", id}}.dump()); }
  json receive(const json& input) { return ok("receive_job_work_order", json{{"input", input}}.dump()); }
  std::string receive_err(const json& input) { return err("receive_job_work_order", json{{"input", input}}.dump()); }
  std::string vendor_, panel_;
};

TEST_F(JobWork, CreateKeepsTheGoodLinesAndNumbers) {
  EXPECT_EQ(create_err("  ", json::array({jline(panel_, 1)})), "invalid input: job worker / vendor is required");
  // Lines with a quantity of 0 or less, or with an empty item id, are dropped before the count;
  // here none of the three is left.
  EXPECT_EQ(create_err(vendor_, json::array({jline(panel_, 0), jline("", 2), jline(panel_, -1)})),
            "invalid input: add at least one item to send");
  // The id is looked up as given: a leading space is not trimmed away, so the vendor is not found.
  EXPECT_EQ(create_err(" " + vendor_, json::array({jline(panel_, 1)})), "not found: vendor not found");
  // An item id of blanks is not dropped like an empty one. It gets as far as the insert, where the
  // foreign key refuses it, and the next check shows that no order row stays behind.
  EXPECT_EQ(create_err(vendor_, json::array({jline("  ", 1)})), "database error: FOREIGN KEY constraint failed");
  EXPECT_EQ(count("job_work_orders"), 0);

  const std::string frame = add_kind_item("Frame", "raw", 4);
  // Of the four lines the first (quantity 0) and the third (no item) are dropped; Frame 2 and
  // Panel 3 stay, in the order given.
  const json j = create(json::array({jline(panel_, 0), jline(frame, 2), jline("", 5), jline(panel_, 3)}), "");
  EXPECT_EQ(j["job_number"], "JW-0001");
  EXPECT_EQ(j["status"], "draft");
  EXPECT_EQ(j["party_name"], "Polish Works");
  EXPECT_EQ(j["notes"], "");
  EXPECT_TRUE(j["sent_date"].is_null());
  EXPECT_EQ(j["processing_charge"], 0);
  ASSERT_EQ(j["lines"].size(), 2u);
  EXPECT_EQ(j["lines"][0]["item_name"], "Frame");
  EXPECT_EQ(j["lines"][1]["qty_sent"], 3);
  // The kept lines are numbered 0 and 1 after the dropping; by their places in the input the
  // highest would be 3.
  EXPECT_EQ(i64("SELECT MAX(sort_order) FROM job_work_lines"), 1);
  // Creating an order moves no stock; that waits for the send.
  EXPECT_EQ(count("stock_movements"), 0);

  // Leaves one cancelled, one draft and one sent order (JW-0001, JW-0003, JW-0002). The next
  // number is still JW-0004, so numbering goes on past orders in any of these states.
  job("cancel_job_work_order", j["id"]);
  const json sent = create(json::array({jline(panel_, 1)}));
  EXPECT_TRUE(create(json::array({jline(panel_, 1)}))["notes"].is_null());
  job("send_job_work_order", sent["id"]);
  EXPECT_EQ(create(json::array({jline(panel_, 1)}))["job_number"], "JW-0004");
  close_company();
  // The blank vendor is refused with the same message when no company is open, so this check comes
  // before the database is needed.
  EXPECT_EQ(create_err(" ", json::array({jline(panel_, 1)})), "invalid input: job worker / vendor is required");
}

TEST_F(JobWork, SendChecksEachLineAgainstWhatTheEarlierLinesLeft) {
  // Two lines of 6 from a stock of 10: the second finds 4.
  const json j = create(json::array({jline(panel_, 6), jline(panel_, 6)}));
  EXPECT_EQ(job_err("send_job_work_order", j["id"]), "invalid input: Not enough \"Panel\" (available 4.00, need 6.00)");
  // The first line did fit, yet its 6 are still in stock: a send that fails on a later line keeps
  // nothing of the earlier ones, and the order stays a draft.
  EXPECT_EQ(stock_of(panel_), 10);
  EXPECT_EQ(count("stock_movements"), 0);
  EXPECT_EQ(text("SELECT status FROM job_work_orders WHERE id = ?1", {j["id"].get<std::string>()}), "draft");

  // 6 and 4 (within 1e-9) both fit; the stock ends at 0.
  const json fits = create(json::array({jline(panel_, 6), jline(panel_, 4 + 5e-10)}));
  const json sent = job("send_job_work_order", fits["id"]);
  EXPECT_EQ(sent["status"], "sent");
  EXPECT_EQ(sent["sent_date"], utc_date_today());
  // The second line takes 5e-10 more than the 4 left, so the stock may end a hair below 0 and is
  // compared with a tolerance.
  EXPECT_NEAR(stock_of(panel_), 0, 1e-9);
  EXPECT_EQ(movements(panel_, "job_work_out"), 2);
  // DISTINCT folds the two movements into one note. It names JW-0002 because the order that failed
  // above had already taken JW-0001.
  EXPECT_EQ(text("SELECT DISTINCT note FROM stock_movements"), "JW JW-0002 sent");
  EXPECT_EQ(i64("SELECT COUNT(*) FROM stock_movements WHERE godown_id IS NULL"), 2);
  EXPECT_EQ(job_err("send_job_work_order", fits["id"]), "invalid input: only draft job work can be sent");
  EXPECT_EQ(job_err("send_job_work_order", "ghost"), "database error: Query returned no rows");

  // Puts the stock back to exactly 10 without a movement, so that 10.01 is over by far more than
  // the tolerance and the two decimals of the message show the gap.
  ASSERT_TRUE(db::execute(conn(), "UPDATE items SET stock_qty = 10 WHERE id = ?1", {panel_}).ok());
  const json over = create(json::array({jline(panel_, 10.01)}));
  EXPECT_EQ(job_err("send_job_work_order", over["id"]),
            "invalid input: Not enough \"Panel\" (available 10.00, need 10.01)");
}

TEST_F(JobWork, ReceiveRecordsWhatCameBack) {
  const std::string frame = add_kind_item("Frame", "raw", 10);
  const json j = create(json::array({jline(panel_, 10), jline(frame, 4)}));
  const std::string id = j["id"], l1 = j["lines"][0]["id"], l2 = j["lines"][1]["id"];
  const json input = {{"job_id", id}, {"lines", json::array({{{"line_id", l1}, {"qty_received", 15}}})}};
  // Still a draft, so nothing has gone out that could come back.
  EXPECT_EQ(receive_err(input), "invalid input: only sent job work can be received");
  job("send_job_work_order", id);

  // A line of another job fails the receipt as a whole.
  const json other = create(json::array({jline(frame, 1)}));
  json bad = {{"job_id", id},
              {"lines", json::array({{{"line_id", l1}, {"qty_received", 3}},
                                     {{"line_id", other["lines"][0]["id"]}, {"qty_received", 1}}})}};
  EXPECT_EQ(receive_err(bad), "not found: job work line not found");
  EXPECT_EQ(stock_of(panel_), 0);
  EXPECT_EQ(text("SELECT status FROM job_work_orders WHERE id = ?1", {id}), "sent");

  // More may come back than was sent (15 against 10), a negative quantity counts as 0, and the
  // date is kept as the text given, without being read as a date.
  json good = {{"job_id", id},
               {"processing_charge", 250.5},
               {"received_date", "sometime"},
               {"lines", json::array({{{"line_id", l1}, {"qty_received", 15}}, {{"line_id", l2}, {"qty_received", -3}}})}};
  const json r = receive(good);
  EXPECT_EQ(r["status"], "received");
  EXPECT_EQ(r["received_date"], "sometime");
  EXPECT_EQ(r["processing_charge"], 250.5);
  EXPECT_EQ(r["lines"][0]["qty_received"], 15);
  EXPECT_EQ(r["lines"][1]["qty_received"], 0);
  EXPECT_EQ(stock_of(panel_), 15);
  // 10 less the 4 sent; the -3 neither adds nor takes, and the next check shows that it writes no
  // movement.
  EXPECT_EQ(stock_of(frame), 6);
  EXPECT_EQ(movements(frame, "job_work_in"), 0);
  EXPECT_EQ(text("SELECT note FROM stock_movements WHERE reason = 'job_work_in'"), "JW JW-0001 received");
  // The first receipt closed the job, so repeating it cannot add the 15 panels a second time.
  EXPECT_EQ(receive_err(good), "invalid input: only sent job work can be received");
  EXPECT_EQ(job_err("cancel_job_work_order", id), "invalid input: only draft job work can be cancelled");
}

TEST_F(JobWork, ReceiveDefaultsAndALineNamedTwice) {
  const json j = create(json::array({jline(panel_, 2)}));
  const std::string id = j["id"], line = j["lines"][0]["id"];
  job("send_job_work_order", id);
  // One line named twice adds up, 1 + 0.5 = 1.5, instead of the last entry winning. A negative
  // charge becomes 0, and a date left out becomes today's in UTC.
  const json r = receive({{"job_id", id},
                          {"processing_charge", -50},
                          {"lines", json::array({{{"line_id", line}, {"qty_received", 1}},
                                                 {{"line_id", line}, {"qty_received", 0.5}}})}});
  EXPECT_EQ(r["processing_charge"], 0);
  EXPECT_EQ(r["received_date"], utc_date_today());
  // What is recorded for the line is what moved into stock for it.
  EXPECT_EQ(r["lines"][0]["qty_received"], 1.5);
  EXPECT_EQ(f64("SELECT SUM(change_qty) FROM stock_movements WHERE reason = 'job_work_in'"), 1.5);

  const json empty = create(json::array({jline(panel_, 1)}));
  job("send_job_work_order", empty["id"]);
  // An empty list of lines is a valid receipt that brings nothing back. An empty date is kept as
  // it is; only a missing one is filled in.
  const json e = receive({{"job_id", empty["id"]}, {"received_date", ""}, {"lines", json::array()}});
  EXPECT_EQ(e["received_date"], "");
  EXPECT_EQ(e["lines"][0]["qty_received"], 0);
  // The lines key itself is required. This job is already received, yet the answer is about the
  // arguments, so they are read before the status is checked. Only the start of the message is
  // compared.
  EXPECT_EQ(err("receive_job_work_order", json{{"input", {{"job_id", id}}}}.dump()).rfind("invalid args `input`", 0),
            0u);
}

TEST_F(JobWork, ListNewestFirstWithMissingRows) {
  EXPECT_EQ(ok("list_job_work_orders"), json::array());
  const json a = create(json::array({jline(panel_, 1)}));
  const json b = create(json::array({jline(panel_, 1)}));
  // Dates the second order back to 2000, so that newest first puts the first one on top and the
  // list cannot pass by following the order of insertion.
  ASSERT_TRUE(db::execute(conn(), "UPDATE job_work_orders SET created_at = '2000-01-01' WHERE id = ?1",
                          {b["id"].get<std::string>()})
                  .ok());
  // With foreign keys enforced SQLite would refuse ids that point at nothing. They are off just
  // for the two updates and on again before the list is read.
  ASSERT_TRUE(db::execute(conn(), "PRAGMA foreign_keys = OFF").ok());
  ASSERT_TRUE(db::execute(conn(), "UPDATE job_work_orders SET party_id = 'gone' WHERE id = ?1",
                          {a["id"].get<std::string>()})
                  .ok());
  ASSERT_TRUE(db::execute(conn(), "UPDATE job_work_lines SET item_id = 'gone' WHERE job_id = ?1",
                          {a["id"].get<std::string>()})
                  .ok());
  ASSERT_TRUE(db::execute(conn(), "PRAGMA foreign_keys = ON").ok());
  const json list = ok("list_job_work_orders");
  ASSERT_EQ(list.size(), 2u);
  EXPECT_EQ(list[0]["id"], a["id"]);
  EXPECT_EQ(list[0]["party_name"], "Vendor");
  EXPECT_EQ(list[0]["lines"][0]["item_name"], "Item");
  EXPECT_TRUE(list[0]["lines"][0]["item_sku"].is_null());
  EXPECT_EQ(job("cancel_job_work_order", b["id"])["status"], "cancelled");
  EXPECT_EQ(job_err("cancel_job_work_order", "ghost"), "database error: Query returned no rows");
}

}  // namespace
}  // namespace ledgora
