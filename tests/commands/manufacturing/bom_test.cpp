// Bills of materials through the dispatcher: each module's shop refusal, the
// checks of a line and their order, kinds, the edit that keeps the stored
// finished good, soft deletes, lists and summaries, and operations.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "support/manufacturing_fixture.h"

namespace ledgora {
namespace {

using nlohmann::json;

// The three items cover the kinds a BOM line tells apart: a fg item can only be the finished good,
// a raw item only the component, and a semi item can be either. That is why seat_ appears on both
// sides in the tests below.
class Bom : public testing::ManufacturingFixture {
 protected:
  // The base set-up runs first because the items are added through its helpers.
  void SetUp() override {
    ManufacturingFixture::SetUp();
    chair_ = add_kind_item("Chair", "fg");
    seat_ = add_kind_item("Seat", "semi");
    wood_ = add_kind_item("Wood", "raw");
  }
  // Holds just the three required arguments. Tests add optional keys such as sortOrder, scrapPct
  // or notes to the returned object, and adding an id turns the save into an edit.
  static json line(const std::string& fg, const std::string& comp, double qty) {
    return {{"finishedItemId", fg}, {"componentItemId", comp}, {"qty", qty}};
  }
  // These hold item ids, not names, so they can go straight into command arguments.
  std::string chair_, seat_, wood_;
};

// The ids are mostly made up ("x") and one order date is just "d", yet each call must answer with
// its module's shop message. So the shop check has to come before any lookup or check of values.
TEST_F(Bom, EveryCommandRefusesAShopThatIsNotManufacturing) {
  const std::string bom = "invalid input: BOM is only available for manufacturing shops";
  const std::string prod = "invalid input: Production orders are only available for manufacturing shops";
  const std::string job = "invalid input: Job work is only available for manufacturing shops";
  const std::string sched = "invalid input: Scheduling is only available for manufacturing shops";
  struct Case {
    const char* cmd;
    json args;
    std::string error;
  };
  // Each row needs arguments that decode: a missing required key would be answered with an
  // "invalid args" error before the command body, and so the shop check, is reached.
  const std::vector<Case> cases = {
      {"list_bom_summaries", json::object(), bom},
      {"list_bom_lines", {{"finishedItemId", "x"}}, bom},
      {"save_bom_line", line(chair_, wood_, 1), bom},
      {"delete_bom_line", {{"id", "x"}}, bom},
      {"get_bom_costing", {{"finishedItemId", "x"}}, bom},
      {"save_bom_costing", {{"finishedItemId", "x"}, {"labourPerUnit", 1}, {"overheadPerUnit", 1}}, bom},
      {"list_bom_operations", {{"finishedItemId", "x"}}, bom},
      {"save_bom_operation", {{"finishedItemId", "x"}, {"name", "Cut"}}, bom},
      {"delete_bom_operation", {{"id", "x"}}, bom},
      {"list_work_centers", json::object(), job},
      {"save_work_center", {{"name", "Saw"}}, job},
      {"delete_work_center", {{"id", "x"}}, job},
      {"list_work_center_capacities", json::object(), sched},
      {"save_work_center_capacity", {{"workCenterId", "x"}, {"hoursPerDay", 8}}, sched},
      {"list_schedule_entries", json::object(), sched},
      {"save_schedule_entry",
       {{"entry", {{"title", "T"}, {"start_date", "2024-01-01"}, {"end_date", "2024-01-01"}, {"planned_minutes", 0}}}},
       sched},
      {"delete_schedule_entry", {{"id", "x"}}, sched},
      {"capacity_load_report", {{"fromDate", "2024-01-01"}, {"toDate", "2024-01-02"}}, sched},
      {"suggest_schedule_from_open_mos", json::object(), sched},
      {"list_production_orders", json::object(), prod},
      {"create_production_order", {{"order", {{"finished_item_id", "x"}, {"qty_planned", 1}, {"order_date", "d"}}}},
       prod},
      {"issue_production_materials", {{"orderId", "x"}}, prod},
      {"receive_production_output", {{"orderId", "x"}}, prod},
      {"complete_production_order", {{"orderId", "x"}}, prod},
      {"cancel_production_order", {{"orderId", "x"}}, prod},
      {"scan_production_barcode", {{"orderId", "x"}, {"barcode", "123"}}, prod},
      {"list_shop_floor_operations", json::object(), prod},
      {"start_production_operation", {{"operationId", "x"}}, prod},
      {"complete_production_operation", {{"operationId", "x"}}, prod},
      {"manufacturing_dashboard", json::object(), prod},
      {"list_job_work_orders", json::object(), job},
      {"create_job_work_order", {{"order", {{"party_id", "p"}, {"lines", {{{"item_id", "i"}, {"qty_sent", 1}}}}}}},
       job},
      {"send_job_work_order", {{"jobId", "x"}}, job},
      {"receive_job_work_order", {{"input", {{"job_id", "x"}, {"lines", json::array()}}}}, job},
      {"cancel_job_work_order", {{"jobId", "x"}}, job},
  };
  // Guards against a row being dropped unnoticed. Adding a command means adding its row and
  // raising this number.
  EXPECT_EQ(cases.size(), 35u);
  // Covers no type at all, another type, and a text that merely begins with the right word, so a
  // prefix match in the shop check would fail here.
  for (const char* type : {"", "retail", "manufacturing shop"}) {
    set_business_type(type);
    for (const Case& c : cases) EXPECT_EQ(err(c.cmd, c.args.dump()), c.error) << c.cmd << " / " << type;
  }
  // Any case and blanks pass.
  set_business_type("  MANUFACTURING ");
  EXPECT_TRUE(ok("list_bom_summaries").is_array());
}

// A value of the wrong JSON type or a missing required key is reported under the name of the
// argument, before the command does any work.
TEST_F(Bom, ArgumentsAreDecodedBeforeTheBody) {
  struct Case {
    const char* cmd;
    json args;
    const char* key;
  };
  // sortOrder must be a whole JSON number: 2.5 is not rounded and the text "3" is not parsed.
  json frac = line(chair_, wood_, 1);
  frac["sortOrder"] = 2.5;
  json text_sort = line(chair_, wood_, 1);
  text_sort["sortOrder"] = "3";
  // The key is the outermost argument. A job work order without its lines is therefore reported as
  // a bad "order", not as a missing "lines".
  const std::vector<Case> cases = {
      {"save_bom_line", frac, "sortOrder"},
      {"save_bom_line", text_sort, "sortOrder"},
      {"save_bom_line", {{"componentItemId", wood_}}, "finishedItemId"},
      {"save_bom_line", {{"finishedItemId", chair_}, {"componentItemId", wood_}, {"qty", nullptr}}, "qty"},
      {"save_work_center", {{"name", "Saw"}, {"isActive", 1}}, "isActive"},
      {"save_work_center_capacity", {{"workCenterId", "w"}, {"hoursPerDay", nullptr}}, "hoursPerDay"},
      {"receive_production_output", {{"orderId", "o"}, {"qtyRejected", "2"}}, "qtyRejected"},
      {"scan_production_barcode", {{"orderId", "o"}}, "barcode"},
      {"save_schedule_entry", {{"entry", "tomorrow"}}, "entry"},
      {"create_job_work_order", {{"order", {{"party_id", "p"}}}}, "order"},
  };
  for (const Case& c : cases) {
    const std::string e = err(c.cmd, c.args.dump());
    // rfind with position 0 can match only at the start, so this is a starts-with test. The
    // decoder's own wording after the command name is left open.
    EXPECT_EQ(e.rfind(std::string("invalid args `") + c.key + "` for command `" + c.cmd + "`", 0), 0u) << e;
  }
  // For an optional argument null is accepted and gives 0 here, unlike the null qty above, which
  // is refused because qty is required.
  json null_sort = line(chair_, wood_, 1);
  null_sort["sortOrder"] = nullptr;
  EXPECT_EQ(ok("save_bom_line", null_sort.dump())["sort_order"], 0);
}

// A dish is a kind that neither side of a BOM line accepts, so it is tried once as finished good
// and once as component.
TEST_F(Bom, LineChecksInOrder) {
  add_kind_item("Thali", "dish");
  const std::string dish = text("SELECT id FROM items WHERE name = 'Thali'");
  struct Case {
    json args;
    std::string error;
  };
  // Some rows break two rules to show which check answers first. A blank component with qty 0 gets
  // the blank message, and the chair as its own component gets the self message although a fg item
  // is no valid component either. Ids are compared untrimmed: the chair's id plus a blank passes
  // the self check and then fails the lookup.
  const std::vector<Case> cases = {
      {line(" ", wood_, 1), "invalid input: finished good and component are required"},
      {line(chair_, "", 0), "invalid input: finished good and component are required"},
      {line(chair_, wood_, 0), "invalid input: BOM qty must be positive"},
      {line(chair_, chair_, 1), "invalid input: a product cannot be its own component"},
      {line("ghost", wood_, 1), "not found: finished good not found"},
      {line(wood_, seat_, 1), "invalid input: BOM finished good must be a finished product (fg) or semi-finished (semi) item"},
      {line(dish, wood_, 1), "invalid input: BOM finished good must be a finished product (fg) or semi-finished (semi) item"},
      {line(chair_, chair_ + " ", 1), "not found: component not found"},
      {line(chair_, dish, 1), "invalid input: BOM components must be raw materials (raw) or semi-finished (semi) items"},
      {line(seat_, chair_, 1), "invalid input: BOM components must be raw materials (raw) or semi-finished (semi) items"},
  };
  for (const Case& c : cases) EXPECT_EQ(err("save_bom_line", c.args.dump()), c.error) << c.args;
  // The refusals must leave no row behind, not just return an error.
  EXPECT_EQ(count("bom_lines"), 0);

  // The argument checks answer before the company is looked at.
  close_company();
  EXPECT_EQ(err("save_bom_line", line(chair_, "", 1).dump()),
            "invalid input: finished good and component are required");
  EXPECT_EQ(err("save_bom_line", line(chair_, wood_, 1).dump()), "not found: no company is currently open");
}

// Scrap is held within 0 to 100 rather than refused: -5 is stored as 0 and 150 as 100.
TEST_F(Bom, SaveClampsScrapAndRefusesASecondLiveLine) {
  json a = line(chair_, wood_, 2.5);
  a["scrapPct"] = -5;
  // Notes are stored exactly as given, blanks included, whereas operation and work centre names
  // are trimmed.
  a["notes"] = "  oak ";
  const json saved = ok("save_bom_line", a.dump());
  EXPECT_EQ(saved["scrap_pct"], 0);
  EXPECT_EQ(saved["qty"], 2.5);
  EXPECT_EQ(saved["notes"], "  oak ");
  EXPECT_EQ(saved["component_name"], "Wood");
  EXPECT_EQ(saved["component_kind"], "raw");
  // The key must be present with a null value, since operator[] on a const json cannot add a
  // missing one.
  EXPECT_TRUE(saved["unit_name"].is_null());
  // A UUID in text form has 32 hex digits and 4 hyphens, 36 characters.
  EXPECT_EQ(saved["id"].get<std::string>().size(), 36u);

  json b = line(chair_, seat_, 1);
  b["scrapPct"] = 150;
  EXPECT_EQ(ok("save_bom_line", b.dump())["scrap_pct"], 100);

  // A second line for the same pair is neither merged nor added. Once the first is deleted the
  // pair is free again, and the next save makes a new row with its own id.
  EXPECT_EQ(err("save_bom_line", line(chair_, wood_, 1).dump()),
            "invalid input: this component is already on the BOM — edit the existing line");
  ok("delete_bom_line", json{{"id", saved["id"]}}.dump());
  const json again = ok("save_bom_line", line(chair_, wood_, 1).dump());
  EXPECT_NE(again["id"], saved["id"]);
  // Deleting an id that does not exist succeeds and returns null, so a repeated delete does no
  // harm.
  EXPECT_EQ(ok("delete_bom_line", json{{"id", "no-such-line"}}.dump()), nullptr);
}

TEST_F(Bom, EditKeepsTheStoredFinishedGoodAndChecksAgainstIt) {
  const std::string id = add_bom_line(seat_, wood_, 1);
  const std::string cushion = add_kind_item("Cushion", "raw");
  // The finished good given with an edit is checked but never written ...
  json edit = line(chair_, cushion, 3);
  // With the id set, this request names the chair while the stored line belongs to the seat.
  edit["id"] = id;
  const json saved = ok("save_bom_line", edit.dump());
  EXPECT_EQ(saved["finished_item_id"], seat_);
  EXPECT_EQ(saved["component_item_id"], cushion);
  EXPECT_EQ(saved["qty"], 3);
  // ... so the component must differ from the stored one: the seat as its
  // own component is refused, and nothing changes.
  json self = line(chair_, seat_, 1);
  // Chair with seat would be a valid line by itself, so the refusal can only come from comparing
  // the component with the stored finished good.
  self["id"] = id;
  EXPECT_EQ(err("save_bom_line", self.dump()), "invalid input: a product cannot be its own component");
  EXPECT_EQ(text("SELECT component_item_id FROM bom_lines WHERE id = ?1", {id}), cushion);
  // The costing must still answer. Had the seat become its own component, the walk would have met
  // a cycle and been refused. The cushion was added without a price, so 3 of them cost 0.
  EXPECT_EQ(ok("get_bom_costing", json{{"finishedItemId", seat_}}.dump())["material_per_unit"], 0);

  // An unknown id writes nothing and is not found; a deleted line stays deleted.
  json ghost = line(chair_, wood_, 1);
  // An unknown id must not fall back to creating a line.
  ghost["id"] = "no-such-line";
  EXPECT_EQ(err("save_bom_line", ghost.dump()), "not found: BOM line not found");
  ok("delete_bom_line", json{{"id", id}}.dump());
  json revive = line(seat_, wood_, 4);
  revive["id"] = id;
  // The edit reaches the deleted row and returns its new qty, but does not clear the deletion, so
  // the list below stays empty.
  EXPECT_EQ(ok("save_bom_line", revive.dump())["qty"], 4);
  EXPECT_EQ(ok("list_bom_lines", json{{"finishedItemId", seat_}}.dump()), json::array());
}

// Lines sort by sort order and then by name. Wood was added first but has 2, so it comes last.
// Axle and bolt tie at 1, and the name puts Axle ahead although bolt was added before it.
TEST_F(Bom, ListsOrderLinesAndSummariseActiveFinishedGoods) {
  const std::string bolt = add_kind_item("bolt", "raw");
  const std::string axle = add_kind_item("Axle", "raw");
  add_bom_line(chair_, wood_, 1, 0, 2);
  add_bom_line(chair_, bolt, 1, 0, 1);
  add_bom_line(chair_, axle, 1, 0, 1);
  std::vector<std::string> names;
  for (const json& l : ok("list_bom_lines", json{{"finishedItemId", chair_}}.dump())) names.push_back(l["component_name"]);
  EXPECT_EQ(names, (std::vector<std::string>{"Axle", "bolt", "Wood"}));
  EXPECT_EQ(ok("list_bom_lines", json{{"finishedItemId", "nothing"}}.dump()), json::array());

  // The stool is left out for being inactive and the Apron for its kind. " FG " still counts as
  // fg, so the kind is matched without regard to case or outer blanks.
  const std::string stool = add_kind_item("stool", "fg");
  ASSERT_TRUE(db::execute(conn(), "UPDATE items SET is_active = 0 WHERE id = ?1", {stool}).ok());
  add_kind_item("Bench", " FG ");
  add_kind_item("Apron", "dish");
  // Only name and line count are kept, so the comparison does not depend on generated ids. Items
  // without lines must still appear, with a count of 0.
  json got = json::array();
  for (const json& s : ok("list_bom_summaries")) {
    got.push_back({{"name", s["finished_item_name"]}, {"lines", s["line_count"]}});
  }
  const json expected = json::array({json{{"name", "Bench"}, {"lines", 0}}, json{{"name", "Chair"}, {"lines", 3}},
                                     json{{"name", "Seat"}, {"lines", 0}}});
  EXPECT_EQ(got, expected);
}

TEST_F(Bom, OperationsTrimClampAndReadTheirWorkCentre) {
  const std::string saw = add_work_center("Saw");
  EXPECT_EQ(err("save_bom_operation", json{{"finishedItemId", chair_}, {"name", "   "}}.dump()),
            "invalid input: finished good and operation name are required");
  EXPECT_EQ(err("save_bom_operation", json{{"finishedItemId", " "}, {"name", "Cut"}}.dump()),
            "invalid input: finished good and operation name are required");
  const json cut = ok("save_bom_operation", json{{"finishedItemId", chair_},
                                                 {"name", "  Cut "},
                                                 {"estimatedMinutes", -10},
                                                 {"workCenterId", saw},
                                                 {"sortOrder", 2}}
                                                .dump());
  EXPECT_EQ(cut["name"], "Cut");
  EXPECT_EQ(cut["estimated_minutes"], 0);
  EXPECT_EQ(cut["work_center_name"], "Saw");
  // An empty work centre id is stored as null, meaning no work centre.
  const json glue =
      ok("save_bom_operation", json{{"finishedItemId", chair_}, {"name", "glue"}, {"workCenterId", ""}}.dump());
  EXPECT_TRUE(glue["work_center_id"].is_null());
  EXPECT_TRUE(glue["work_center_name"].is_null());
  const json paint = ok("save_bom_operation",
                        json{{"finishedItemId", chair_}, {"name", "Paint"}, {"workCenterId", "nowhere"}}.dump());
  // An unknown work centre id is not refused: it is stored as given and only the looked-up name is
  // null.
  EXPECT_EQ(paint["work_center_id"], "nowhere");
  EXPECT_TRUE(paint["work_center_name"].is_null());
  // Unlike save_bom_line, this command does not look up the finished good itself, so an unknown
  // one surfaces as the database's foreign key error.
  EXPECT_EQ(err("save_bom_operation", json{{"finishedItemId", "ghost"}, {"name", "Cut"}}.dump()),
            "database error: FOREIGN KEY constraint failed");
  EXPECT_EQ(err("save_bom_operation", json{{"finishedItemId", chair_}, {"name", "Cut"}, {"id", "ghost"}}.dump()),
            "not found: operation not found");

  // Edit keeps the finished good; delete hides the operation.
  const json edited = ok("save_bom_operation",
                         json{{"finishedItemId", seat_}, {"name", "Sand"}, {"id", cut["id"]}, {"sortOrder", 1}}.dump());
  EXPECT_EQ(edited["finished_item_id"], chair_);
  // An edit replaces the whole row apart from the finished good. This one left out workCenterId,
  // so the link to the saw is cleared.
  EXPECT_TRUE(edited["work_center_id"].is_null());
  ok("delete_bom_operation", json{{"id", paint["id"]}}.dump());
  std::vector<std::string> names;
  for (const json& o : ok("list_bom_operations", json{{"finishedItemId", chair_}}.dump())) names.push_back(o["name"]);
  // Paint is hidden by its delete, and the edited Cut shows up once, under its new name Sand.
  EXPECT_EQ(names, (std::vector<std::string>{"glue", "Sand"}));
}

TEST_F(Bom, WorkCentresSaveWholeDeleteAndDetach) {
  EXPECT_EQ(err("save_work_center", json{{"name", "  "}}.dump()), "invalid input: work center name is required");
  // A blank id counts as none and creates a work centre. Empty notes stay an empty text, distinct
  // from the null that left-out notes give below.
  const json saw = ok("save_work_center", json{{"name", " saw "}, {"notes", ""}, {"isActive", false}, {"id", ""}}.dump());
  EXPECT_EQ(saw["name"], "saw");
  EXPECT_EQ(saw["notes"], "");
  EXPECT_EQ(saw["is_active"], false);
  // Left-out fields go back to their defaults instead of keeping the stored values: notes become
  // null and the inactive work centre is active again. A caller must send every field it wants to
  // keep.
  const json again = ok("save_work_center", json{{"name", "Saw"}, {"id", saw["id"]}}.dump());
  EXPECT_TRUE(again["notes"].is_null());
  EXPECT_EQ(again["is_active"], true);
  EXPECT_EQ(err("save_work_center", json{{"name", "X"}, {"id", "ghost"}}.dump()), "not found: work center not found");
  add_work_center("assembly");
  std::vector<std::string> names;
  for (const json& w : ok("list_work_centers")) names.push_back(w["name"]);
  // Names sort without regard to case. A plain byte comparison would put the capital S of Saw
  // before assembly.
  EXPECT_EQ(names, (std::vector<std::string>{"assembly", "Saw"}));

  const std::string id = saw["id"];
  const std::string op = add_bom_operation(chair_, "Cut", 0, 5, id);
  ok("save_work_center_capacity", json{{"workCenterId", id}, {"hoursPerDay", 6}}.dump());
  // The two kinds of dependent rows are treated differently: the operation survives without a work
  // centre, while the capacity row goes.
  EXPECT_EQ(ok("delete_work_center", json{{"id", id}}.dump()), nullptr);
  // The count is 1 only if the operation still exists and its link has been cleared, so one query
  // checks both.
  EXPECT_EQ(i64("SELECT COUNT(*) FROM bom_operations WHERE id = ?1 AND work_center_id IS NULL", {op}), 1);
  EXPECT_EQ(count("work_center_capacities"), 0);
  EXPECT_EQ(ok("delete_work_center", json{{"id", "ghost"}}.dump()), nullptr);
}

}  // namespace
}  // namespace ledgora
