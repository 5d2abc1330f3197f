// Item batches through the dispatcher: saving with its checks, edits of
// unknown ids, the list order and filters, delete; sales taking from the
// batches earliest expiry first; and reversals giving back exactly what
// each document took, checked against the batch books.
#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include "commands/settings/shop_users.h"
#include "support/batch_ledger.h"
#include "support/payments_fixture.h"
#include "support/payments_ledger.h"

namespace ledgora {
namespace {

using nlohmann::json;

// Requests go in as JSON text through `ok`, `err` or `call`, and results are read back either from
// the answer or by SQL on the same connection, so a test can tell what was answered from what was
// stored. The helpers share one item, `rice_`, and build batches and sales of it. Batches are
// addressed by row id in quantity checks and by batch number in list checks.
class Batches : public testing::PaymentsFixture {
 protected:
  void SetUp() override {
    PaymentsFixture::SetUp();
    rice_ = add_item("Rice", 1000);
  }
  // The empty id asks for a new batch. No godown_id key is sent, which stores NULL; tests that
  // need a godown add the key themselves.
  json batch(const std::string& no, const json& expiry = nullptr, double qty = 5) {
    return {{"id", ""}, {"item_id", rice_}, {"batch_no", no}, {"expiry_date", expiry}, {"qty", qty}};
  }
  json save_batch(const json& b) { return ok("save_item_batch", json{{"batch", b}}.dump()); }
  std::string save_batch_err(const json& b) { return err("save_item_batch", json{{"batch", b}}.dump()); }
  // Keeps the order of the answer, so one comparison checks both which batches are listed and how
  // they are sorted.
  std::vector<std::string> listed(const std::string& args = "{}") {
    std::vector<std::string> out;
    for (const json& b : ok("list_item_batches", args)) out.push_back(b["batch_no"]);
    return out;
  }
  // Takes the row id that `add_batch` returns, not the batch number.
  double qty(const std::string& batch) { return f64("SELECT qty FROM item_batches WHERE id = ?1", {batch}); }
  // A sale of `quantity` rice; `extra` is appended to the input.
  std::string sell(double quantity, const std::string& extra = "") {
    // `extra` is raw JSON text that continues the input object, so callers start it with a comma.
    return stock_document("sale", "", {{rice_, quantity, 10}}, 0, extra);
  }
  // Resends the whole sale under its existing id, with one rice line per number: {3, 4} gives two
  // lines of the same item. No godown is sent.
  void edit(const std::string& id, const std::vector<double>& quantities) {
    json input = {{"id", id}, {"doc_type", "sale"}, {"invoice_date", "2024-04-01"}, {"lines", json::array()}};
    for (double q : quantities) {
      input["lines"].push_back({{"item_id", rice_}, {"item_name", "Rice"}, {"quantity", q}, {"price", 10}});
    }
    save(input.dump());
  }

  std::string rice_;
};

TEST_F(Batches, SaveChecksAndStoredForm) {
  struct Case {
    json batch;
    const char* error;
  };
  // Both the number and the item are blank here, and the expected message is about the number, so
  // that check must come first.
  json spaces = batch("   ");
  spaces["item_id"] = "  ";
  json no_item = batch("B1");
  no_item["item_id"] = " ";
  const Case cases[] = {
      {spaces, "invalid input: batch number is required"},
      {no_item, "invalid input: item is required"},
      {batch("B1", nullptr, -1), "invalid input: quantity cannot be negative"},
  };
  for (const Case& c : cases) EXPECT_EQ(save_batch_err(c.batch), c.error) << c.batch;
  json unknown_item = batch("B1");
  unknown_item["item_id"] = "ghost";
  // `rfind(prefix, 0) == 0` means "starts with". The rest of the message is the database's own
  // wording and is left open.
  EXPECT_EQ(save_batch_err(unknown_item).rfind("database error: ", 0), 0u);
  json empty_godown = batch("B1");
  // An empty godown id is not treated as "no godown": it reaches the database and is refused
  // there. Leaving the key out is what gives NULL, as the end of this test shows.
  empty_godown["godown_id"] = "";
  EXPECT_EQ(save_batch_err(empty_godown).rfind("database error: ", 0), 0u);
  EXPECT_EQ(count("item_batches"), 0);

  // A padded number, zero quantity and empty dates are all accepted. The sent item_name is echoed
  // although the item is called Rice.
  json b = batch("  LOT-7  ", "", 0);
  b["mfg_date"] = "";
  b["item_name"] = "as sent";
  const json saved = save_batch(b);
  EXPECT_EQ(saved["batch_no"], "LOT-7");
  EXPECT_EQ(saved["item_name"], "as sent");
  EXPECT_EQ(saved["id"].get<std::string>().size(), 36u);
  // Joining with `||` gives NULL as soon as one part is NULL, so this text also proves that the
  // empty dates were stored as empty strings.
  EXPECT_EQ(text("SELECT batch_no || '|' || mfg_date || '|' || expiry_date || '|' || qty || '|' || "
                 "IFNULL(godown_id, 'NULL') FROM item_batches"),
            "LOT-7|||0.0|NULL");
}

TEST_F(Batches, AnUnknownIdIsNotFoundAndWritesNothing) {
  const json saved = save_batch(batch("B1"));
  // The markers make it visible which columns a later edit touches.
  ASSERT_TRUE(db::execute(conn(), "UPDATE item_batches SET updated_at = 'old', sync_id = 'pushed'").ok());
  json edit = saved;
  edit["qty"] = 9;
  EXPECT_EQ(save_batch(edit)["qty"], 9);
  // The quantity changes to 9 while sync_id keeps its value, so an edit of a batch does not clear
  // the sync mark.
  EXPECT_EQ(text("SELECT qty || '|' || sync_id FROM item_batches"), "9.0|pushed");
  // An id that is not empty always means an edit; without a matching row it must not turn into an
  // insert.
  json ghost = batch("B2");
  ghost["id"] = "no-such-batch";
  EXPECT_EQ(save_batch_err(ghost), "not found: batch not found");
  EXPECT_EQ(count("item_batches"), 1);
  // Deleting an unknown id answers the same null as a real delete, so only the row count tells
  // them apart.
  EXPECT_EQ(call("delete_item_batch", R"({"batchId":"no-such-batch"})"), R"({"ok":null})");
  EXPECT_EQ(call("delete_item_batch", json{{"batchId", saved["id"]}}.dump()), R"({"ok":null})");
  EXPECT_EQ(count("item_batches"), 0);
}

TEST_F(Batches, ListOrderAndFilters) {
  const std::string g = add_godown("Cold room");
  const std::string dal = add_item("Dal", 0);
  // Saved in an order unlike the expected one, so insertion order cannot pass for sorting. Z-gone
  // has quantity 0 and must not be listed at all.
  save_batch(batch("D-late", "2026-01-01"));
  save_batch(batch("C-empty", ""));
  save_batch(batch("B-null"));
  save_batch(batch("A-early", "2025-01-01"));
  save_batch(batch("Z-gone", "2024-01-01", 0));
  json in_godown = batch("G-1", "2025-06-01");
  in_godown["godown_id"] = g;
  in_godown["item_id"] = dal;
  save_batch(in_godown);
  // SQLite sorts NULL before text and the empty string before any date, which puts B-null and
  // C-empty ahead of the dated batches.
  const std::vector<std::string> all{"B-null", "C-empty", "A-early", "G-1", "D-late"};
  EXPECT_EQ(listed(), all);
  // An empty string and a null both count as no filter.
  EXPECT_EQ(listed(R"({"itemId":"","godownId":null})"), all);
  EXPECT_EQ(listed(json{{"itemId", dal}}.dump()), (std::vector<std::string>{"G-1"}));
  EXPECT_EQ(listed(json{{"godownId", g}}.dump()), (std::vector<std::string>{"G-1"}));
  // `batch` sends neither name, so both must have been looked up for the list.
  const json first = ok("list_item_batches", json{{"godownId", g}}.dump())[0];
  EXPECT_EQ(first["item_name"], "Dal");
  EXPECT_EQ(first["godown_name"], "Cold room");
}

TEST_F(Batches, SalesTakeEarliestExpiryFirst) {
  const std::string g = add_godown("Shop");
  add_godown_movement(rice_, g, 100);
  struct Batch {
    const char* no;
    std::optional<std::string> expiry;
    std::optional<std::string> godown;  // "g": the shop
  };
  // The shop's batches are inserted in exactly the reverse of the expected order. Elsewhere has
  // the earliest date of all, so it would be emptied first if the sale's godown were ignored.
  const Batch layout[] = {{"U-empty", std::string(), "g"},         {"U-null", std::nullopt, "g"},
                          {"D-2026", std::string("2026-01-01"), "g"}, {"C-2025", std::string("2025-01-01"), "g"},
                          {"B-2025", std::string("2025-01-01"), "g"}, {"Old", std::string("2001-01-01"), "g"},
                          {"Elsewhere", std::string("2000-01-01"), std::nullopt}};
  std::map<std::string, std::string> ids;
  for (const Batch& b : layout) {
    ids[b.no] = add_batch(rice_, b.no, b.expiry, 2, b.godown ? std::optional<std::string>(g) : std::nullopt);
  }
  // Each sale of 2 from the shop empties the next batch in order: long past first, then by date and batch
  // number, undated last (NULL before empty); the batch of no godown is not a candidate.
  const char* order[] = {"Old", "B-2025", "C-2025", "D-2026", "U-null", "U-empty"};
  // Each batch holds 2 and each sale takes 2, so every pass empties exactly one batch and a wrong
  // choice shows at once.
  for (const char* next : order) {
    sell(2, R"(,"godown_id":")" + g + R"(")");
    EXPECT_EQ(qty(ids[next]), 0) << next;
  }
  EXPECT_EQ(qty(ids["Elsewhere"]), 2);
  // Without a godown every batch competes; beyond all batches nothing fails.
  sell(5);
  // Only these 2 were left. The sale of 5 takes them, and the other 3 come from no batch without
  // an error.
  EXPECT_EQ(qty(ids["Elsewhere"]), 0);
}

TEST_F(Batches, AReversalGivesBackWhatTheDocumentTook) {
  // The sale of 7 takes all 4 of A, which expires first, and then 3 of B, leaving 0 and 3.
  const std::string a = add_batch(rice_, "A", std::string("2025-01-01"), 4);
  const std::string b = add_batch(rice_, "B", std::string("2025-06-01"), 6);
  // Quantities before any sale, by batch id: the starting point the ledger check needs.
  const std::map<std::string, double> opening{{a, 4}, {b, 6}};
  const std::string sale = sell(7);
  EXPECT_EQ(qty(a), 0);
  EXPECT_EQ(qty(b), 3);
  // Edited down to 1: the 7 go back first, then 1 is taken anew (taking 7 again would leave 0 and 2).
  edit(sale, {1});
  EXPECT_EQ(qty(a), 3);
  EXPECT_EQ(qty(b), 6);
  EXPECT_TRUE(testing::batch_quantities_consistent(conn(), opening));
  // Two lines of one item, then a delete: everything comes back.
  edit(sale, {3, 4});
  // The edit gives back the 1 and takes 3 + 4 = 7 from the full 10. Only the sum is checked here,
  // leaving 3.
  EXPECT_EQ(qty(a) + qty(b), 3);
  EXPECT_EQ(call("delete_invoice", json{{"id", sale}}.dump()), R"({"ok":null})");
  EXPECT_EQ(qty(a), 4);
  EXPECT_EQ(qty(b), 6);
  // The delete must also remove the document's take records, not just restore the quantities.
  EXPECT_EQ(count("batch_takes"), 0);
}

TEST_F(Batches, DocumentsWithoutARecordGiveNothingBack) {
  const std::string a = add_batch(rice_, "A", std::nullopt, 10);
  const std::string sale = sell(4);
  // As a document posted before takes were recorded.
  ASSERT_TRUE(db::execute(conn(), "DELETE FROM batch_takes").ok());
  edit(sale, {1});
  // The sale of 4 left 6. With its record gone nothing comes back, so taking 1 leaves 5; had the 4
  // been returned, 9 would be left.
  EXPECT_EQ(qty(a), 5);
  // A batch deleted since is skipped.
  edit(sale, {2});
  // The edit just before recorded a take of 2 from this batch. The next edit has to reverse a take
  // whose batch no longer exists.
  ASSERT_TRUE(db::execute(conn(), "DELETE FROM item_batches").ok());
  edit(sale, {1});
  // Giving back must not recreate the deleted batch.
  EXPECT_EQ(count("item_batches"), 0);
}

TEST_F(Batches, EditedThreeTimesRevokedAndRestored) {
  // A low iteration count keeps password hashing quick. The setting outlives the fixture object,
  // hence the call with 0 at the end of the test.
  commands::set_org_admin_hash_iterations_for_tests(1000);
  ASSERT_TRUE(commands::store_org_admin_credentials("owner@shop.in", "s3cret").ok());
  const std::string g = add_godown("Shop");
  add_godown_movement(rice_, g, 100);
  std::map<std::string, double> opening;
  for (const auto& [no, expiry, q] : std::vector<std::tuple<std::string, std::optional<std::string>, double>>{
           {"A", "2025-01-01", 3}, {"B", "2025-02-01", 3}, {"C", std::nullopt, 3}}) {
    opening[add_batch(rice_, no, expiry, q, g)] = q;
  }
  // This sale takes 2 of A, so the next one, for 4, takes the last 1 of A and 3 of B. Both
  // documents then share batch A, and reversing one must leave the other's share out.
  const std::string other = sell(2, R"(,"godown_id":")" + g + R"(")");
  const std::string sale = sell(4, R"(,"godown_id":")" + g + R"(")");
  // Differs from `edit` by sending the godown, and checks the batch books after every step rather
  // than only at the end.
  auto edit_in_godown = [&](double q) {
    save(json{{"id", sale},
              {"doc_type", "sale"},
              {"invoice_date", "2024-04-01"},
              {"godown_id", g},
              {"lines", {{{"item_id", rice_}, {"item_name", "Rice"}, {"quantity", q}, {"price", 10}}}}}
             .dump());
    EXPECT_TRUE(testing::batch_quantities_consistent(conn(), opening)) << "after an edit to " << q;
  };
  // The free stock is A 1, B 3, C 3 each time the old take is back: 6 takes 1, 3 and 2; 1 takes
  // only from A; 5 takes 1, 3 and 1.
  edit_in_godown(6);
  edit_in_godown(1);
  edit_in_godown(5);
  // The username and password match the credentials stored above, and the base URL stays on the
  // local machine.
  const std::string args = json{{"id", sale}, {"username", "owner@shop.in"}, {"password", "s3cret"},
                                {"apiBaseUrl", "http://127.0.0.1:1"}}
                               .dump();
  EXPECT_EQ(call("revoke_sale_invoice", args), R"({"ok":null})");
  EXPECT_TRUE(testing::batch_quantities_consistent(conn(), opening));
  double left = 0;
  for (const auto& [id, start] : opening) left += qty(id);
  EXPECT_EQ(left, 9 - 2);  // only the other sale's 2 are out
  // Restoring takes the 5 of the last edit again, not the 4 first sold, so 2 of the 9 remain.
  ok("restore_sale_invoice", json{{"id", sale}}.dump());
  EXPECT_TRUE(testing::batch_quantities_consistent(conn(), opening));
  left = 0;
  for (const auto& [id, start] : opening) left += qty(id);
  EXPECT_EQ(left, 9 - 2 - 5);
  EXPECT_TRUE(testing::books_consistent(conn()));
  (void)other;
  commands::set_org_admin_hash_iterations_for_tests(0);
}

}  // namespace
}  // namespace ledgora
