// A table's whole road through ledgora-cli, one process per step: a table and
// a kitchen printer, the order with its lines, the ticket, a split, both
// checks billed as cash sales and marked paid; the books still agree, the
// recipe stock is taken once per check and the table is free again.
#include <gtest/gtest.h>

#include <array>
#include <cstdio>
#include <fstream>
#include <sstream>

#include "records/db.h"
#include "schema/company_db.h"
#include "support/payments_ledger.h"
#include "support/restaurant_fixture.h"

namespace ledgora {
namespace {

using nlohmann::json;

// Runs one ledgora-cli with `requests` (one per line) after opening "road";
// answers each reply's "ok" value, failing on an "err".
std::vector<json> run_cli(const std::string& data_dir, const std::vector<json>& requests) {
  // The requests go through a file because popen opens a pipe in one direction only, and here that
  // is the output.
  testing::TempDir tmp;
  const std::string in_path = tmp.path() + "/in.txt";
  {
    std::ofstream in(in_path);
    in << json{{"cmd", "open_company"}, {"args", {{"companyId", "road"}}}}.dump() << "\n";
    // dump without an indent writes no line breaks and escapes those inside strings, so each
    // request stays on one line.
    for (const json& r : requests) in << r.dump() << "\n";
  }
  // The variable is set in front of the command and so holds for this one process. LEDGORA_BIN_DIR
  // is a string literal joined to its neighbours when compiling.
  const std::string cmd = "LEDGORA_DATA_DIR='" + data_dir + "' " LEDGORA_BIN_DIR "/ledgora-cli < '" + in_path + "'";
  std::string out;
  FILE* p = popen(cmd.c_str(), "r");
  std::array<char, 4096> buf;
  size_t n;
  while ((n = fread(buf.data(), 1, buf.size(), p)) > 0) out.append(buf.data(), n);
  // EXPECT is used here because gtest's ASSERT macros only work in functions that return void.
  EXPECT_EQ(pclose(p), 0);
  std::vector<json> answers;
  std::istringstream lines(out);
  for (std::string line; std::getline(lines, line);) {
    json reply = json::parse(line);
    EXPECT_TRUE(reply.contains("ok")) << line;
    // An err reply still adds a null, so the later answers keep their positions.
    answers.push_back(reply.value("ok", json()));
  }
  // One reply more than requests, for the open_company written first. It is dropped below, so that
  // answers[i] belongs to requests[i].
  EXPECT_EQ(answers.size(), requests.size() + 1) << out;
  answers.erase(answers.begin());
  return answers;
}

json request(const std::string& cmd, const json& args) { return {{"cmd", cmd}, {"args", args}}; }

TEST(DiningRoad, TableToSalesThroughTheCli) {
  testing::TempDataDir data;
  testing::FakeLp lp;
  {
    // The block closes this connection before the first CLI process opens the same company.
    auto conn = open_company_db("road");
    ASSERT_TRUE(conn.ok()) << conn.error().display();
    // The dishes hold no stock of their own; their recipes draw on the raw items, which start at
    // 10 for rice and 5 for milk.
    ASSERT_TRUE(conn->execute_batch(
                        "INSERT INTO business_profile (id, name, business_type, created_at, updated_at) "
                        "VALUES (1, 'Road Dhaba', 'restaurant', 't', 't');"
                        "INSERT INTO items (id, name, item_type, sale_price, purchase_price, stock_qty, item_kind, "
                        "allow_negative_stock, created_at, updated_at) VALUES "
                        "('thali', 'Thali', 'service', 150, 0, 0, 'dish', 1, 't', 't'),"
                        "('chai', 'Chai', 'service', 20, 0, 0, 'dish', 1, 't', 't'),"
                        "('rice', 'Rice', 'product', 0, 60, 10, 'raw', 0, 't', 't'),"
                        "('milk', 'Milk', 'product', 0, 50, 5, 'raw', 0, 't', 't');"
                        "INSERT INTO item_recipe_lines (id, menu_item_id, ingredient_item_id, qty, created_at, "
                        "updated_at) VALUES ('r1', 'thali', 'rice', 0.25, 't', 't'), "
                        "('r2', 'chai', 'milk', 0.1, 't', 't');")
                    .ok());
  }
  const std::string dir = data.path();

  // The table's id is chosen here, so the third request can name it without waiting for the second
  // one's answer.
  auto first = run_cli(dir, {request("save_printer_profile",
                                     {{"profile",
                                       {{"name", "Kitchen"}, {"printer_name", "Kitchen 1"}, {"paper_size", "thermal_80"},
                                        {"is_kot", true}}}}),
                             request("save_dining_table", {{"id", "t1"}, {"name", "T1"}}),
                             request("get_or_open_dining_order", {{"tableId", "t1"}})});
  ASSERT_EQ(first.size(), 3u);
  const std::string order = first[2]["id"];

  // Fixed line ids let the split name L3. L1 and L2 come to 2 x 150 + 3 x 20 = 360, and L3 alone
  // to 20.
  json lines = json::array({{{"id", "L1"}, {"item_id", "thali"}, {"item_name", "Thali"}, {"quantity", 2}, {"price", 150}},
                            {{"id", "L2"}, {"item_id", "chai"}, {"item_name", "Chai"}, {"quantity", 3}, {"price", 20}},
                            {{"id", "L3"}, {"item_id", "chai"}, {"item_name", "Chai"}, {"quantity", 1}, {"price", 20}}});
  // The ticket goes out before the split, so all three lines print as one job, with the two Chai
  // lines kept apart.
  auto second = run_cli(dir, {request("save_dining_order_lines", {{"orderId", order}, {"lines", lines}}),
                              request("send_dining_kot", {{"orderId", order}}),
                              request("split_dining_order", {{"orderId", order}, {"lineIds", {"L3"}}})});
  ASSERT_EQ(second.size(), 3u);
  EXPECT_EQ(second[1]["printed"], true);
  ASSERT_EQ(lp.jobs().size(), 1u);
  EXPECT_EQ(lp.jobs()[0], "*** KOT ***\nT1\n----\n2 x Thali\n3 x Chai\n1 x Chai\n----\n\n");
  // The split answers the new check, the one that took L3; the original order keeps its id and the
  // other two lines.
  const std::string check = second[2]["id"];

  // Builds the sale from the item fields alone, with no mention of the dining order. Paying the
  // whole total at once gives the invoice the status paid.
  auto sale = [](const json& sale_lines, double total) {
    json input = {{"doc_type", "sale"}, {"invoice_date", "2026-12-15"}, {"paid_amount", total},
                  {"payment_mode", "cash"}, {"lines", json::array()}};
    for (const json& l : sale_lines) {
      input["lines"].push_back(
          {{"item_id", l["item_id"]}, {"item_name", l["item_name"]}, {"quantity", l["quantity"]}, {"price", l["price"]}});
    }
    return request("save_invoice", {{"input", input}});
  };
  auto third = run_cli(dir, {sale(json::array({lines[0], lines[1]}), 360), sale(json::array({lines[2]}), 20)});
  ASSERT_EQ(third.size(), 2u);
  EXPECT_EQ(third[0]["grand_total"], 360.0);
  EXPECT_EQ(third[0]["status"], "paid");

  // Each check is tied to its own invoice. Both must be closed before the layout is read, since
  // one open check would keep the table occupied.
  auto fourth = run_cli(dir, {request("mark_dining_order_paid", {{"orderId", order}, {"invoiceId", third[0]["id"]}}),
                              request("mark_dining_order_paid", {{"orderId", check}, {"invoiceId", third[1]["id"]}}),
                              request("list_dining_layout", json::object()),
                              request("list_kitchen_sent_queue", json::object())});
  ASSERT_EQ(fourth.size(), 4u);
  EXPECT_EQ(fourth[2]["tables"][0]["floor_status"], "free");
  EXPECT_TRUE(fourth[3].empty());

  // Opened again after the last process has ended, so the checks below read what was really
  // written to the database.
  auto conn = open_company_db("road");
  ASSERT_TRUE(conn.ok());
  EXPECT_TRUE(testing::books_consistent(*conn));
  auto number = [&](const std::string& sql) {
    return *db::query_one_row(*conn, sql, {}, db::f64_0);
  };
  // Sales and marking paid must not both take stock. Once gives 10 - 0.5 = 9.5, twice would give
  // 9.0. The milk covers both checks, 3 chais and 1.
  EXPECT_NEAR(number("SELECT stock_qty FROM items WHERE id = 'rice'"), 9.5, 1e-9);   // 2 thalis x 0.25
  EXPECT_NEAR(number("SELECT stock_qty FROM items WHERE id = 'milk'"), 4.6, 1e-9);   // 4 chais x 0.1
  // Two rows, the original order and the one split off, each with its invoice recorded.
  EXPECT_EQ(number("SELECT COUNT(*) FROM dining_orders WHERE status = 'paid' AND invoice_id IS NOT NULL"), 2);
  EXPECT_TRUE(lp.leftovers().empty());
}

}  // namespace
}  // namespace ledgora
