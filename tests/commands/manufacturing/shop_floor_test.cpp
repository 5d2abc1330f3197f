// The shop floor through the dispatcher: operation steps and their
// refusals, the list of open operations, the barcode scan (issue,
// issue_complete, receive) with its refusals, and the dashboard.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "base/clock.h"
#include "support/manufacturing_fixture.h"

namespace ledgora {
namespace {

using nlohmann::json;

// Takes orders for one kind of chair through operation steps, barcode scans and the dashboard, and
// checks the order that each command returns as well as the stock. A chair needs 2 wood at 10, 1
// glue at 1 and 4 nails at 0.5, and has the operations Cut and Paint; the quantities and costs
// expected in the tests follow from these figures. Materials have to be issued before a scan can
// receive the finished chair. Some tests change the BOM or the stock by SQL between two commands
// to reach states that the commands alone would not give.
class ShopFloor : public testing::ManufacturingFixture {
 protected:
  void SetUp() override {
    ManufacturingFixture::SetUp();
    chair_ = add_kind_item("Chair", "fg", 0, 0, "FG-1");
    wood_ = add_kind_item("Wood", "raw", 100, 10, "W-1");
    glue_ = add_kind_item("Glue", "raw", 100, 1, "G-1");
    nail_ = add_kind_item("Nail", "raw", 100, 0.5, "N-1");
    add_bom_line(chair_, wood_, 2, 0, 0);
    add_bom_line(chair_, glue_, 1, 0, 1);
    add_bom_line(chair_, nail_, 4, 0, 2);
    add_bom_operation(chair_, "Cut", 0, 5);
    add_bom_operation(chair_, "Paint", 1, 5);
  }
  // A null worker leaves the key out altogether, while an empty string is sent. The two have
  // different effects: an absent name keeps the worker already on the operation, an empty one
  // replaces it.
  json op_step(const char* cmd, const std::string& op, const json& worker = nullptr) {
    json args = {{"operationId", op}};
    if (!worker.is_null()) args["workerName"] = worker;
    return ok(cmd, args.dump());
  }
  std::string op_err(const char* cmd, const std::string& op) { return err(cmd, json{{"operationId", op}}.dump()); }
  // The rejected quantity goes out as null unless a test gives one, while the refusal helper
  // leaves the key out. The command has to take both forms.
  json scan(const std::string& order, const std::string& code, const json& rejected = nullptr) {
    return ok("scan_production_barcode", json{{"orderId", order}, {"barcode", code}, {"qtyRejected", rejected}}.dump());
  }
  std::string scan_err(const std::string& order, const std::string& code) {
    return err("scan_production_barcode", json{{"orderId", order}, {"barcode", code}}.dump());
  }
  std::string chair_, wood_, glue_, nail_;
};

TEST_F(ShopFloor, OperationSteps) {
  const json o = create_order(chair_, 5, "2024-05-01", std::nullopt, std::string("Ravi"));
  const std::string cut = o["operations"][0]["id"], paint = o["operations"][1]["id"];
  json after = op_step("start_production_operation", cut);
  // Starting one operation moves the whole order to in_progress, but no material is issued by it.
  EXPECT_EQ(after["status"], "in_progress");
  EXPECT_EQ(after["materials_issued"], false);
  EXPECT_EQ(after["operations"][0]["status"], "started");
  EXPECT_EQ(after["operations"][0]["worker_name"], "Ravi");  // absent keeps the copied worker
  EXPECT_EQ(op_err("start_production_operation", cut), "invalid input: only pending operations can be started");

  // Paint is completed while still pending and before Cut, so neither a start nor the order of the
  // operations is required. The start time that was never recorded is filled with the completion
  // time.
  after = op_step("complete_production_operation", paint, "");
  EXPECT_EQ(after["operations"][1]["worker_name"], "");
  EXPECT_EQ(after["operations"][1]["started_at"], after["operations"][1]["completed_at"]);
  after = op_step("complete_production_operation", cut, "Mala");
  EXPECT_EQ(after["operations"][0]["worker_name"], "Mala");
  EXPECT_NE(after["operations"][0]["started_at"], nullptr);
  EXPECT_EQ(after["status"], "in_progress");  // every operation done, the order still open
  EXPECT_EQ(op_err("complete_production_operation", cut),
            "invalid input: only pending or started operations can be completed");
  EXPECT_EQ(op_err("start_production_operation", paint), "invalid input: only pending operations can be started");
  // An unknown operation id comes back as the database's own no-row error and not as a "not found"
  // message, so a caller has to match this text.
  EXPECT_EQ(op_err("start_production_operation", "ghost"), "database error: Query returned no rows");

  // The operation itself was never started, so what refuses it here is the state of its cancelled
  // order. Starting and completing each have their own message for this.
  const json other = create_order(chair_, 1);
  ok("cancel_production_order", json{{"orderId", other["id"]}}.dump());
  EXPECT_EQ(op_err("start_production_operation", other["operations"][0]["id"]),
            "invalid input: cannot start operations on this order");
  EXPECT_EQ(op_err("complete_production_operation", other["operations"][0]["id"]),
            "invalid input: cannot complete operations on this order");
}

TEST_F(ShopFloor, ListShowsOpenOrdersStartedFirst) {
  const json late = create_order(chair_, 1, "2024-06-01");
  const json early = create_order(chair_, 1, "2024-05-01");
  // The cancelled order has the earliest date of the three, so its operations would be easy to see
  // if the list let them in.
  const json closed = create_order(chair_, 1, "2024-04-01");
  ok("cancel_production_order", json{{"orderId", closed["id"]}}.dump());
  op_step("start_production_operation", late["operations"][1]["id"]);
  op_step("complete_production_operation", early["operations"][0]["id"]);
  std::vector<std::string> seen;
  for (const json& op : ok("list_shop_floor_operations")) {
    seen.push_back(op["order_number"].get<std::string>() + " " + op["name"].get<std::string>() + " " +
                   op["status"].get<std::string>());
    EXPECT_EQ(op["finished_item_name"], "Chair");
  }
  // The status comes first: started, then pending, then completed. Within pending the earlier
  // order date leads, so MO-0002 from May stands before MO-0001 from June. A completed operation
  // stays listed while its order is open.
  EXPECT_EQ(seen, (std::vector<std::string>{"MO-0001 Paint started", "MO-0002 Paint pending", "MO-0001 Cut pending",
                                            "MO-0002 Cut completed"}));
}

TEST_F(ShopFloor, ScanIssuesEachComponentThenReceives) {
  const std::string id = create_order(chair_, 5)["id"];
  // Nothing has been issued yet, so the finished good's own barcode is recognised but turned down.
  EXPECT_EQ(scan_err(id, "FG-1"), "invalid input: issue materials (scan components) before receiving FG");
  // Blanks around the scanned code are ignored. One scan issues the full need of that component: 5
  // chairs at 2 wood are 10, costing 100 at 10 each.
  const json first = scan(id, "  W-1 ");
  EXPECT_EQ(first["action"], "issue");
  EXPECT_EQ(first["message"], "Issued material: Wood");
  EXPECT_EQ(first["order"]["status"], "in_progress");
  ASSERT_EQ(first["order"]["lines"].size(), 3u);
  EXPECT_EQ(first["order"]["lines"][0]["qty_issued"], 10);
  // The first scan puts lines for all three components on the order. Those not yet scanned stand
  // at 0 issued and already have ids.
  EXPECT_EQ(first["order"]["lines"][1]["qty_issued"], 0);
  EXPECT_FALSE(first["order"]["lines"][2]["id"].get<std::string>().empty());
  EXPECT_EQ(first["order"]["material_cost"], 100);
  EXPECT_EQ(stock_of(wood_), 90);
  // A component is issued by scan once per order, so a repeated scan cannot take the stock a
  // second time.
  EXPECT_EQ(scan_err(id, "W-1"), "invalid input: \"Wood\" already issued on this MO");

  EXPECT_EQ(scan(id, "G-1")["action"], "issue");
  const json last = scan(id, "N-1");
  // The last open component changes the action to issue_complete and marks the materials as
  // issued, which is what allows the finished good to be received.
  EXPECT_EQ(last["action"], "issue_complete");
  EXPECT_EQ(last["order"]["materials_issued"], true);
  // Wood 100, then 5 glue at 1 and 20 nails at 0.5.
  EXPECT_EQ(last["order"]["material_cost"], 100 + 5 + 10);

  // Of the 5 planned chairs 2 are rejected, so 3 go into stock and the order is completed. Any
  // further scan on it is refused.
  const json received = scan(id, "FG-1", 2);
  EXPECT_EQ(received["action"], "receive");
  EXPECT_EQ(received["message"], "Received finished good: Chair");
  EXPECT_EQ(received["order"]["status"], "completed");
  EXPECT_EQ(stock_of(chair_), 3);
  EXPECT_EQ(scan_err(id, "W-1"), "invalid input: this MO is closed");
}

TEST_F(ShopFloor, ScanRefusals) {
  const std::string id = create_order(chair_, 5)["id"];
  // A real item with a valid barcode that the chair does not use, to tell "not on this BOM" from
  // "no such item".
  add_kind_item("Paint", "raw", 5, 1, "P-1");
  EXPECT_EQ(scan_err(id, " \t"), "invalid input: scan a barcode first");
  EXPECT_EQ(scan_err(id, " nothing "), "invalid input: No item for barcode nothing");
  // Barcodes are compared with their case, so w-1 does not find W-1. The message above quotes the
  // code after trimming.
  EXPECT_EQ(scan_err(id, "w-1"), "invalid input: No item for barcode w-1");
  EXPECT_EQ(scan_err(id, "P-1"), "invalid input: scanned item is not on this MO BOM");
  EXPECT_EQ(scan_err("ghost", "W-1"), "database error: Query returned no rows");
  // The order needs 10 wood, so 8 in stock is too little. The scan refuses instead of issuing what
  // there is, and gives both figures with two decimals.
  ASSERT_TRUE(db::execute(conn(), "UPDATE items SET stock_qty = 8 WHERE id = ?1", {wood_}).ok());
  EXPECT_EQ(scan_err(id, "W-1"), "invalid input: Not enough \"Wood\" (available 8.00, need 10.00)");
  // The order already exists when the BOM is changed, and the refusal follows the new quantity, so
  // the need is taken from the BOM at the time of the scan.
  ASSERT_TRUE(db::execute(conn(), "UPDATE bom_lines SET qty = 0 WHERE component_item_id = ?1", {glue_}).ok());
  EXPECT_EQ(scan_err(id, "G-1"), "invalid input: component qty is zero");
  // Neither count can be negative, so a sum of 0 means both tables are empty. No refused scan left
  // a movement or an order line, and the order is still a draft.
  EXPECT_EQ(count("stock_movements") + count("production_order_lines"), 0);
  EXPECT_EQ(text("SELECT status FROM production_orders WHERE id = ?1", {id}), "draft");
  // The empty barcode is refused before the company database is needed, so the message is the same
  // with no company open.
  close_company();
  EXPECT_EQ(scan_err(id, "  "), "invalid input: scan a barcode first");
}

TEST_F(ShopFloor, IssueTopsUpWhatAScanIssuedBefore) {
  const std::string id = create_order(chair_, 5)["id"];
  // At 0.8 a chair the scan issues 4 wood for 40. The BOM then goes back to 2, the need becomes
  // 10, and the full issue adds only the 6 that are lacking, for 60. Issuing all 10 again would
  // leave 86 in stock instead of 90.
  ASSERT_TRUE(db::execute(conn(), "UPDATE bom_lines SET qty = 0.8 WHERE component_item_id = ?1", {wood_}).ok());
  scan(id, "W-1");  // 4 of wood
  ASSERT_TRUE(db::execute(conn(), "UPDATE bom_lines SET qty = 2 WHERE component_item_id = ?1", {wood_}).ok());
  const json o = ok("issue_production_materials", json{{"orderId", id}}.dump());
  EXPECT_EQ(o["lines"][0]["qty_issued"], 10);
  EXPECT_EQ(o["lines"][0]["qty_required"], 10);
  EXPECT_EQ(stock_of(wood_), 90);
  EXPECT_EQ(o["material_cost"], 40 + 60 + 5 + 10);
}

TEST_F(ShopFloor, DashboardCountsOpenOrdersTodayAndLowStock) {
  EXPECT_EQ(ok("manufacturing_dashboard"), (json{{"open_mo_count", 0}, {"in_progress_count", 0},
                                                 {"today_produced_qty", 0}, {"low_raw_count", 0},
                                                 {"open_orders", json::array()}, {"low_raw_items", json::array()}}));
  // Seventeen drafts dated 1 to 17 May, with the day padded to two digits so that the dates also
  // sort as text. They are more than the 15 orders the dashboard lists.
  for (int i = 0; i < 17; ++i) create_order(chair_, 1, "2024-05-" + std::string(i < 9 ? "0" : "") + std::to_string(i + 1));
  // The earliest date of all. Issuing its materials puts it in progress, yet it still counts as
  // open, which gives 17 + 1 = 18 open orders, and it leads the list.
  const json running = create_order(chair_, 1, "2024-01-01");
  ok("issue_production_materials", json{{"orderId", running["id"]}}.dump());
  // 4 planned less 1 rejected adds 3 to today's output, and the next order, with both pieces
  // rejected, adds nothing. Rejected pieces are therefore not counted as produced.
  ok("complete_production_order", json{{"orderId", create_order(chair_, 4)["id"]}, {"qtyRejected", 1}}.dump());
  ok("complete_production_order", json{{"orderId", create_order(chair_, 2)["id"]}, {"qtyRejected", 2}}.dump());
  // Completed on another UTC day: not today's.
  const json old = create_order(chair_, 7);
  ok("complete_production_order", json{{"orderId", old["id"]}}.dump());
  ASSERT_TRUE(db::execute(conn(), "UPDATE production_orders SET completed_at = '2000-01-01T23:30:00+00:00' WHERE id = ?1",
                          {old["id"].get<std::string>()})
                  .ok());
  ok("cancel_production_order", json{{"orderId", create_order(chair_, 1)["id"]}}.dump());

  ASSERT_TRUE(db::execute(conn(), "UPDATE items SET low_stock_alert = stock_qty WHERE id = ?1", {glue_}).ok());
  // An alert of 1000 is above any stock here, so wood and glue count as low. The nails have no
  // alert level and must stay out however little is left.
  ASSERT_TRUE(db::execute(conn(), "UPDATE items SET low_stock_alert = 1000").ok() &&
              db::execute(conn(), "UPDATE items SET low_stock_alert = NULL WHERE id = ?1", {nail_}).ok());
  // The blanks and the capital in " Semi " do not keep this item out of the low list. Its stock of
  // -2 is below even an alert of 0.
  const std::string semi = add_kind_item("frame", " Semi ", -2, 0);
  ASSERT_TRUE(db::execute(conn(), "UPDATE items SET low_stock_alert = 0 WHERE id = ?1", {semi}).ok());
  // Stock 0 against an alert of 5 would be low, but an inactive item is left out.
  const std::string inactive = add_kind_item("Old", "raw", 0, 0);
  ASSERT_TRUE(db::execute(conn(), "UPDATE items SET low_stock_alert = 5, is_active = 0 WHERE id = ?1", {inactive}).ok());

  const json d = ok("manufacturing_dashboard");
  EXPECT_EQ(d["open_mo_count"], 18);
  EXPECT_EQ(d["in_progress_count"], 1);
  EXPECT_EQ(d["today_produced_qty"], 3);
  ASSERT_EQ(d["open_orders"].size(), 15u);
  EXPECT_EQ(d["open_orders"][0]["order_date"], "2024-01-01");
  EXPECT_EQ(d["open_orders"][1]["order_date"], "2024-05-01");
  EXPECT_EQ(d["open_orders"][1]["lines"].size(), 3u);  // the BOM preview
  std::vector<std::string> low;
  for (const json& i : d["low_raw_items"]) low.push_back(i["name"]);
  // Sorted by name without regard to case: by plain byte order the lowercase frame would come
  // last.
  EXPECT_EQ(low, (std::vector<std::string>{"frame", "Glue", "Wood"}));  // the chair is fg
  EXPECT_EQ(d["low_raw_count"], 3);
  EXPECT_EQ(d["low_raw_items"][0]["stock_qty"], -2);
}

// 20:00 UTC is 01:30 the next day in India: dates written by the commands
// are UTC dates.
TEST_F(ShopFloor, DatesAreUtcDates) {
  const char* old_tz = getenv("TZ");
  // Copied before the variable is changed, because setenv may invalidate the text that getenv
  // pointed to. From then on the pointer only tells whether TZ was set at all.
  const std::string saved = old_tz ? old_tz : "";
  setenv("TZ", "Asia/Kolkata", 1);
  // The C library picks up the new zone with this call. A command that used local time would now
  // write 2 May.
  tzset();
  const TimePoint t = *parse_rfc3339("2024-05-01T20:00:00+00:00");
  // The clock stands still at this moment for all the commands below, so completing the order and
  // asking for today's output fall on the same date.
  set_clock_for_tests([t] { return t; });
  ok("complete_production_order", json{{"orderId", create_order(chair_, 2)["id"]}}.dump());
  const json d = ok("manufacturing_dashboard");
  const std::string vendor = add_party("supplier", "Polish Works");
  const json job = ok("create_job_work_order",
                      json{{"order", {{"party_id", vendor}, {"lines", {{{"item_id", wood_}, {"qty_sent", 1}}}}}}}.dump());
  const json sent = ok("send_job_work_order", json{{"jobId", job["id"]}}.dump());
  // Received with an empty list of lines, as the date written on the order is all that is checked
  // here.
  const json received = ok("receive_job_work_order", json{{"input", {{"job_id", job["id"]}, {"lines", json::array()}}}}.dump());
  // Clock and time zone belong to the whole process and would carry over into later tests, so both
  // are put back before the results are compared.
  set_clock_for_tests({});
  if (old_tz) setenv("TZ", saved.c_str(), 1);
  else unsetenv("TZ");
  tzset();
  EXPECT_EQ(d["today_produced_qty"], 2);
  EXPECT_EQ(sent["sent_date"], "2024-05-01");
  EXPECT_EQ(received["received_date"], "2024-05-01");
}

}  // namespace
}  // namespace ledgora
