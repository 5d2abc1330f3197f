// Production orders through the dispatcher: creation (checks, numbering,
// standard costs, the BOM preview, copied operations), the material issue
// from total or godown stock, the output receipt, completion in one step,
// cancellation, and every refusal of a closed order.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "domain/godown_stock.h"
#include "support/manufacturing_fixture.h"

namespace ledgora {
namespace {

using nlohmann::json;

// Runs production orders by JSON commands on a small BOM and checks the answers against the stock,
// movements and rows in the database. An order goes from draft to in progress when its materials
// are issued and to completed when the output is received; completing does both in one step, and
// cancelling gives issued materials back. The tests share a chair made of 1 wood and 0.5 glue,
// with 100 of each material in stock. The step helpers send an order's id with a command and
// return either the answer or the refusal, and the expected order numbers follow from how many
// orders the test made before.
class Production : public testing::ManufacturingFixture {
 protected:
  void SetUp() override {
    // The base set-up must come first, since the items and BOM lines are added with its helpers.
    // One chair needs 12.5 of wood and 0.5 x 2 = 1 of glue, 13.5 of material in all, which the
    // cost checks build on.
    ManufacturingFixture::SetUp();
    chair_ = add_kind_item("Chair", "fg", 0, 0, "FG-1");
    wood_ = add_kind_item("Wood", "raw", 100, 12.5, "RAW-1");
    glue_ = add_kind_item("Glue", "raw", 100, 2, "RAW-2");
    add_bom_line(chair_, wood_, 1, 0, 0);
    add_bom_line(chair_, glue_, 0.5, 0, 1);
  }
  json step(const char* cmd, const std::string& order_id) { return ok(cmd, json{{"orderId", order_id}}.dump()); }
  std::string step_err(const char* cmd, const std::string& order_id, const json& extra = json::object()) {
    // The extra arguments are copied and the order id is set last, so it wins over an orderId
    // among them.
    json args = extra;
    args["orderId"] = order_id;
    return err(cmd, args.dump());
  }
  std::string create_err(const json& order) { return err("create_production_order", json{{"order", order}}.dump()); }
  std::string chair_, wood_, glue_;
};

TEST_F(Production, CreateChecksInOrder) {
  const std::string raw = wood_;
  const std::string dish = add_kind_item("Thali", "dish");
  const std::string ops_only = add_kind_item("Stool", "fg");
  // The stool has an operation but no component lines, which still counts as having no BOM.
  add_bom_operation(ops_only, "Cut", 0, 5);
  struct Case {
    json order;
    std::string error;
  };
  // Fills in the fields the arguments require, so that a case fails by its content and not for a
  // missing key.
  auto order = [](const std::string& item, double qty) {
    return json{{"finished_item_id", item}, {"qty_planned", qty}, {"order_date", "2024-05-01"}};
  };
  // Everything else in this order is valid, so the godown alone can be the reason for the refusal.
  json bad_godown = order(chair_, 1);
  bad_godown["godown_id"] = "nowhere";
  const std::vector<Case> cases = {
      {order("  ", 1), "invalid input: finished good is required"},
      {order(chair_, 0), "invalid input: quantity must be positive"},
      {order(chair_, -2), "invalid input: quantity must be positive"},
      {order("ghost", 1), "not found: finished good not found"},
      {order(raw, 1), "invalid input: production order finished good must be fg or semi"},
      {order(dish, 1), "invalid input: production order finished good must be fg or semi"},
      {order(ops_only, 1), "invalid input: add a BOM for this finished good before creating a production order"},
      {bad_godown, "invalid input: invalid godown selected"},
  };
  for (const Case& c : cases) EXPECT_EQ(create_err(c.order), c.error) << c.order;
  // Neither count can be below 0, so a sum of 0 means that no refusal left an order or a copied
  // operation behind.
  EXPECT_EQ(count("production_orders") + count("production_order_operations"), 0);
  // Without order_date the arguments cannot be read at all, which gives a different kind of error
  // from the checks above.
  EXPECT_EQ(err("create_production_order", json{{"order", {{"finished_item_id", chair_}, {"qty_planned", 1}}}}.dump())
                .rfind("invalid args `order`", 0),
            0u);
  // A blank finished good is refused before the company is needed; an order that passes this check
  // then fails for want of an open company.
  close_company();
  EXPECT_EQ(create_err(order(" ", 1)), "invalid input: finished good is required");
  EXPECT_EQ(create_err(order(chair_, 1)), "not found: no company is currently open");
}

TEST_F(Production, CreateStoresStandardCostsPreviewAndOperations) {
  // Material 12.5 + 1 = 13.5 a unit; labour 2 + nested 1; overhead 0.5.
  const std::string frame = add_kind_item("Frame", "semi");
  // The frame has no price of its own here, so its share of the chair's cost comes through its
  // BOM: 0.5 glue at 2 adds 1 of material.
  add_bom_line(frame, glue_, 0.5);
  ok("save_bom_costing", json{{"finishedItemId", frame}, {"labourPerUnit", 1}, {"overheadPerUnit", 0}}.dump());
  ok("save_bom_costing", json{{"finishedItemId", chair_}, {"labourPerUnit", 2}, {"overheadPerUnit", 0.5}}.dump());
  add_bom_line(chair_, frame, 1, 0, 2);
  const std::string saw = add_work_center("Saw");
  // Saved in the reverse of their sort order (2, then 1), so that finding Cut first below shows
  // the operations are sorted and not listed as they were added.
  add_bom_operation(chair_, "sand", 2, 3);
  add_bom_operation(chair_, "Cut", 1, 5, saw);

  const json o = create_order(chair_, 10, "2024-05-01", std::string(), std::string("Ravi"));
  EXPECT_EQ(o["order_number"], "MO-0001");
  EXPECT_EQ(o["status"], "draft");
  // 14.5 of material a chair makes 145 for 10. Labour is (2 + 1) x 10 = 30 with the frame's share,
  // overhead 0.5 x 10 = 5.
  EXPECT_EQ(o["std_material_cost"], 10 * (12.5 + 1.0 + 0.5 * 2));
  EXPECT_EQ(o["std_labour_cost"], 30);
  EXPECT_EQ(o["std_overhead_cost"], 5);
  // No costs were given, so labour and overhead start from the standard ones, while the material
  // cost stays 0 until something is issued.
  EXPECT_EQ(o["labour_cost"], 30);
  EXPECT_EQ(o["overhead_cost"], 5);
  EXPECT_EQ(o["material_cost"], 0);
  EXPECT_TRUE(o["godown_id"].is_null());
  EXPECT_TRUE(o["godown_name"].is_null());
  EXPECT_EQ(o["materials_issued"], false);
  // Two lines and not three: the frame is replaced by its own components, and its glue is merged
  // with the chair's.
  ASSERT_EQ(o["lines"].size(), 2u);
  // A draft's lines are worked out from the BOM for the answer and not stored, hence the empty id
  // here and the count of 0 stored lines below.
  EXPECT_EQ(o["lines"][0], (json{{"id", ""}, {"component_item_id", wood_}, {"component_name", "Wood"},
                                 {"qty_per_unit", 1}, {"scrap_pct", 0}, {"qty_required", 10}, {"qty_issued", 0}}));
  EXPECT_EQ(o["lines"][1]["qty_required"], 10);  // glue: 0.5 direct + 0.5 through the frame
  ASSERT_EQ(o["operations"].size(), 2u);
  EXPECT_EQ(o["operations"][0]["name"], "Cut");
  EXPECT_EQ(o["operations"][0]["work_center_name"], "Saw");
  // The worker named on the order is passed on to its operations.
  EXPECT_EQ(o["operations"][0]["worker_name"], "Ravi");
  EXPECT_EQ(o["operations"][1]["status"], "pending");
  EXPECT_EQ(count("production_order_lines"), 0);

  // Given costs win, 0 included; negative ones are 0.
  json given = {{"finished_item_id", chair_}, {"qty_planned", 1}, {"order_date", "2024-05-02"},
                {"labour_cost", 0},           {"overhead_cost", -3}};
  const json second = ok("create_production_order", json{{"order", given}}.dump());
  EXPECT_EQ(second["order_number"], "MO-0002");
  EXPECT_EQ(second["labour_cost"], 0);
  EXPECT_EQ(second["overhead_cost"], 0);
  step("cancel_production_order", second["id"]);
  // The cancelled MO-0002 keeps its number, and the list below still shows it. This order shares
  // its date with MO-0001, which tests the rule for equal dates.
  EXPECT_EQ(create_order(chair_, 1)["order_number"], "MO-0003");

  // Latest order date first; within a date the later created first.
  std::vector<std::string> numbers;
  for (const json& x : ok("list_production_orders")) numbers.push_back(x["order_number"]);
  EXPECT_EQ(numbers, (std::vector<std::string>{"MO-0002", "MO-0003", "MO-0001"}));
}

TEST_F(Production, IssueFromTotalStockThenReceive) {
  const json o = create_order(chair_, 4);
  const std::string id = o["id"];
  json issued = step("issue_production_materials", id);
  EXPECT_EQ(issued["status"], "in_progress");
  EXPECT_EQ(issued["materials_issued"], true);
  // 4 chairs take 4 wood at 12.5 and 2 glue at 2, so 50 + 4 = 54.
  EXPECT_EQ(issued["material_cost"], 4 * 12.5 + 2 * 2);
  EXPECT_EQ(stock_of(wood_), 96);
  EXPECT_EQ(stock_of(glue_), 98);
  EXPECT_EQ(text("SELECT note FROM stock_movements WHERE item_id = ?1", {wood_}), "MO MO-0001");
  EXPECT_EQ(i64("SELECT COUNT(*) FROM stock_movements WHERE godown_id IS NULL AND reason = 'production_issue'"), 2);
  EXPECT_EQ(issued["lines"][0]["qty_issued"], 4);
  // Issuing turns the preview into stored lines, which now have ids.
  EXPECT_FALSE(issued["lines"][0]["id"].get<std::string>().empty());

  // Issuing again changes nothing.
  const json again = step("issue_production_materials", id);
  // A repeated issue is answered as a success, not refused, and keeps the first time of issue. The
  // single wood movement shows that no stock was taken twice.
  EXPECT_EQ(again["materials_issued_at"], issued["materials_issued_at"]);
  EXPECT_EQ(movements(wood_, "production_issue"), 1);

  // Just over the 4 planned, and by more than the tolerance for rounding. The refusal leaves the
  // order open, so the receipt after it succeeds.
  EXPECT_EQ(step_err("receive_production_output", id, {{"qtyRejected", 4.001}}),
            "invalid input: rejected qty cannot exceed planned qty");
  const json done = ok("receive_production_output", json{{"orderId", id}, {"qtyRejected", 1}, {"qcNotes", "scratch"}}.dump());
  EXPECT_EQ(done["status"], "completed");
  // What is produced is the planned quantity less the rejected, 4 - 1 = 3, and that is what enters
  // stock.
  EXPECT_EQ(done["qty_produced"], 3);
  EXPECT_EQ(done["qty_rejected"], 1);
  EXPECT_EQ(done["qc_notes"], "scratch");
  EXPECT_EQ(stock_of(chair_), 3);
  EXPECT_EQ(done["lines"].size(), 2u);  // the stored lines stay
}

TEST_F(Production, IssueFromAGodownChecksItsLedgerAndNothingMovesWhenShort) {
  const std::string store = add_godown("Store");
  // The store's ledger gets 3 wood and 1 glue while the items were set up with 100 each, so the
  // shortage below shows that an order with a godown is checked against that godown.
  add_godown_movement(wood_, store, 3);
  add_godown_movement(glue_, store, 1);
  const std::string id = create_order(chair_, 2, "2024-05-01", store)["id"];
  // Glue needs 1 and has exactly 1; wood needs 2 and has 3 ... then 5 are planned.
  const std::string big = create_order(chair_, 5, "2024-05-01", store)["id"];
  // Both materials are short, wood with 3 of 5 and glue with 1 of 2.5; the message names the wood,
  // the first line.
  EXPECT_EQ(step_err("issue_production_materials", big),
            "invalid input: Not enough \"Wood\" (available 3.00, need 5.00)");
  // These are the two movements the test added itself; the failed issue wrote none.
  EXPECT_EQ(count("stock_movements"), 2);
  const json issued = step("issue_production_materials", id);
  EXPECT_EQ(issued["godown_name"], "Store");
  EXPECT_EQ(*godown_item_stock(conn(), store, wood_), 1);
  EXPECT_NEAR(*godown_item_stock(conn(), store, glue_), 0, 1e-12);
  EXPECT_EQ(i64("SELECT COUNT(*) FROM stock_movements WHERE godown_id = ?1 AND reason = 'production_issue'", {store}),
            2);

  // Equal to the stock (wood), or short by no more than 1e-9 (glue), is issued.
  add_godown_movement(glue_, store, 0.5 - 5e-10);
  const std::string fine = create_order(chair_, 1, "2024-05-01", store)["id"];
  EXPECT_EQ(step("issue_production_materials", fine)["materials_issued"], true);
}

TEST_F(Production, AReadFailureOfTheIssuedQuantityFailsTheIssue) {
  // A stored line whose issued quantity cannot be read as a number: taking it
  // for 0 would issue the whole need again.
  const std::string id = create_order(chair_, 2)["id"];
  // SQLite can hold text in a numeric column, which makes such a row possible. The order and item
  // ids are real ones, so the row meets its foreign keys.
  ASSERT_TRUE(db::execute(conn(),
                          "INSERT INTO production_order_lines (id, order_id, component_item_id, qty_per_unit, "
                          "qty_required, qty_issued) VALUES ('l1', ?1, ?2, 1, 2, 'two')",
                          {id, wood_})
                  .ok());
  EXPECT_EQ(step_err("issue_production_materials", id).rfind("database error: ", 0), 0u);
  // The scan reads it the same way.
  EXPECT_EQ(step_err("scan_production_barcode", id, {{"barcode", "RAW-1"}}).rfind("database error: ", 0), 0u);
  // The glue has no stored line and enough stock, yet it is not issued either: the failure stops
  // the issue as a whole.
  EXPECT_EQ(stock_of(wood_), 100);
  EXPECT_EQ(count("stock_movements"), 0);
}

TEST_F(Production, CompleteIssuesFirstAndAllOrNothing) {
  const std::string saw = add_work_center("Saw");
  add_bom_operation(chair_, "Cut", 0, 5, saw);
  add_bom_operation(chair_, "Paint", 1, 5);
  // 200 chairs need 200 wood, of which there are 100, and 100 glue, which is just there, so the
  // wood alone stops the order.
  const json o = create_order(chair_, 200);
  EXPECT_EQ(step_err("complete_production_order", o["id"]),
            "invalid input: Not enough \"Wood\" (available 100.00, need 200.00)");
  // The failed completion leaves no half-way state: the order is still a draft, with no movement
  // and no stored line.
  EXPECT_EQ(text("SELECT status FROM production_orders WHERE id = ?1", {o["id"].get<std::string>()}), "draft");
  EXPECT_EQ(count("stock_movements") + count("production_order_lines"), 0);

  const json small = create_order(chair_, 10);
  const std::string op = small["operations"][0]["id"];
  ok("start_production_operation", json{{"operationId", op}}.dump());
  // Kept to show later that completing the order does not overwrite the start of an operation
  // already under way.
  const std::string started = text("SELECT started_at FROM production_order_operations WHERE id = ?1", {op});
  // Receiving on its own does not issue the materials; completing, the next step, does so first.
  EXPECT_EQ(step_err("receive_production_output", small["id"]),
            "invalid input: issue materials before receiving finished goods");
  const json done = step("complete_production_order", small["id"]);
  EXPECT_EQ(done["status"], "completed");
  EXPECT_EQ(done["materials_issued"], true);
  EXPECT_EQ(movements(wood_, "production_issue") + movements(glue_, "production_issue"), 2);
  EXPECT_EQ(movements(chair_, "production_receipt"), 1);
  EXPECT_EQ(stock_of(chair_), 10);
  EXPECT_EQ(done["operations"][0]["started_at"], started);
  // Paint was never started, so it gets the completion time as its start as well. The order
  // carries the same time, so one timestamp serves the whole step.
  EXPECT_EQ(done["operations"][1]["started_at"], done["operations"][1]["completed_at"]);
  EXPECT_EQ(done["operations"][1]["completed_at"], done["completed_at"]);

  // All rejected: completed with nothing produced and no receipt.
  const json none = ok("complete_production_order", json{{"orderId", create_order(chair_, 2)["id"]},
                                                          {"qtyRejected", 2 + 1e-10}}
                                                         .dump());
  EXPECT_EQ(none["qty_produced"], 0);
  EXPECT_EQ(movements(chair_, "production_receipt"), 1);
}

TEST_F(Production, CancelReturnsWhatWasIssued) {
  // Nothing was issued, so there is nothing to return, and a cancelled order no longer shows the
  // preview lines a draft has.
  const json draft = step("cancel_production_order", create_order(chair_, 2)["id"]);
  EXPECT_EQ(draft["status"], "cancelled");
  EXPECT_EQ(draft["lines"], json::array());
  EXPECT_EQ(count("stock_movements"), 0);

  const std::string id = create_order(chair_, 3)["id"];
  step("issue_production_materials", id);
  // Wood goes from 97 back to 100 and glue from 98.5. The return is written as movements with a
  // reason of their own, and the order's material cost and issued mark are reset.
  const json c = step("cancel_production_order", id);
  EXPECT_EQ(c["lines"], json::array());
  EXPECT_EQ(c["material_cost"], 0);
  EXPECT_EQ(c["materials_issued"], false);
  EXPECT_EQ(stock_of(wood_), 100);
  EXPECT_EQ(stock_of(glue_), 100);
  EXPECT_EQ(text("SELECT note FROM stock_movements WHERE reason = 'production_issue_reverse' AND item_id = ?1", {wood_}),
            "Cancel MO MO-0002");
}

TEST_F(Production, ClosedOrdersRefuseEveryStep) {
  // One order for each way of closing; both must give the same refusals below.
  const json done = step("complete_production_order", create_order(chair_, 1)["id"]);
  const json cancelled = step("cancel_production_order", create_order(chair_, 1)["id"]);
  for (const json& o : {done, cancelled}) {
    const std::string id = o["id"];
    EXPECT_EQ(step_err("issue_production_materials", id),
              "invalid input: only draft or in-progress orders can issue materials");
    EXPECT_EQ(step_err("receive_production_output", id),
              "invalid input: only draft or in-progress orders can receive output");
    EXPECT_EQ(step_err("complete_production_order", id),
              "invalid input: only draft or in-progress orders can be completed");
    EXPECT_EQ(step_err("cancel_production_order", id),
              "invalid input: only draft or in-progress orders can be cancelled");
    EXPECT_EQ(step_err("scan_production_barcode", id, {{"barcode", "RAW-1"}}), "invalid input: this MO is closed");
  }
  // The one chair comes from the completed order; the refused receipts and completions added none.
  EXPECT_EQ(stock_of(chair_), 1);
  for (const char* cmd : {"issue_production_materials", "receive_production_output", "complete_production_order",
                          "cancel_production_order"}) {
    EXPECT_EQ(step_err(cmd, "ghost"), "database error: Query returned no rows") << cmd;
  }

  // A finished good whose lines were all deleted after creation.
  const std::string id = create_order(chair_, 1)["id"];
  // Draft orders store no lines, so issuing reads the BOM as it stands at that moment. Lines
  // marked as deleted no longer count, and the order that was valid when created cannot be issued.
  ASSERT_TRUE(db::execute(conn(), "UPDATE bom_lines SET deleted_at = 'now'").ok());
  EXPECT_EQ(step_err("issue_production_materials", id), "invalid input: BOM is empty — cannot issue materials");
}

}  // namespace
}  // namespace ledgora
