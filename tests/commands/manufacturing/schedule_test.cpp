// The production schedule through the dispatcher: entries (checks, revive on
// save, soft delete, the range list), capacities, the suggestion from open
// orders (and its full rollback), and the capacity load report.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "base/clock.h"
#include "support/manufacturing_fixture.h"

namespace ledgora {
namespace {

using nlohmann::json;

// Drives the scheduling commands by name with JSON arguments, then checks the reply, the exact
// error text and the rows left behind. In the helpers, ok stands for a call that has to succeed
// and gives its reply, err for one that has to fail and gives its message. Results are mostly read
// back through the list and report commands, with direct SQL for row counts and created_at. A
// second fixture derives from this one and adds a chair with two operations, so that suggestions
// have something to lay out.
class Schedule : public testing::ManufacturingFixture {
 protected:
  // Only the four basic fields are filled. A test that needs an id, an order or a work centre adds
  // the key itself, so an absent key and an empty one stay different cases. Dates are plain text,
  // which lets malformed ones through to the command.
  static json entry(const std::string& title, const std::string& start, const std::string& end, double minutes = 0) {
    return {{"title", title}, {"start_date", start}, {"end_date", end}, {"planned_minutes", minutes}};
  }
  json save(const json& e) { return ok("save_schedule_entry", json{{"entry", e}}.dump()); }
  std::string save_err(const json& e) { return err("save_schedule_entry", json{{"entry", e}}.dump()); }
  // A null bound goes out as JSON null and leaves that side of the range open. The reply's order
  // is kept, so a comparison with the result checks the sorting as well as the filter.
  std::vector<std::string> titles(const json& from = nullptr, const json& to = nullptr) {
    std::vector<std::string> out;
    for (const json& e : ok("list_schedule_entries", json{{"fromDate", from}, {"toDate", to}}.dump())) {
      out.push_back(e["title"]);
    }
    return out;
  }
  json report(const std::string& from, const std::string& to) {
    return ok("capacity_load_report", json{{"fromDate", from}, {"toDate", to}}.dump());
  }
  std::string report_err(const std::string& from, const std::string& to) {
    return err("capacity_load_report", json{{"fromDate", from}, {"toDate", to}}.dump());
  }
  void capacity(const std::string& wc, double hours) {
    ok("save_work_center_capacity", json{{"workCenterId", wc}, {"hoursPerDay", hours}}.dump());
  }
};

// Each refusal is matched on its full text. The third case has two bad dates, 2024-02-30 and x,
// and the message names the first, so the start date is checked before the end. The fourth quotes
// the date with its leading blank, exactly as it was sent.
TEST_F(Schedule, EntryChecksInOrder) {
  json bad_order = entry("T", "2024-01-01", "2024-01-01");
  bad_order["order_id"] = "ghost";
  json bad_wc = entry("T", "2024-01-01", "2024-01-01");
  bad_wc["work_center_id"] = "ghost";
  // An empty order id is not taken as no order. It gets past the lookup that refuses "ghost" and
  // is stopped by the foreign key instead, hence the database error in its case.
  json empty_order = entry("T", "2024-01-01", "2024-01-01");
  empty_order["order_id"] = "";
  struct Case {
    json entry;
    std::string error;
  };
  const std::vector<Case> cases = {
      {entry("  ", "2024-01-01", "2024-01-01"), "invalid input: title is required"},
      {entry("T", "2024-01-01", "2024-01-01", -0.5), "invalid input: planned minutes cannot be negative"},
      {entry("T", "2024-02-30", "x"), "invalid input: invalid date '2024-02-30' (use YYYY-MM-DD)"},
      {entry("T", "2024-01-02", " 01/03/2024"), "invalid input: invalid date ' 01/03/2024' (use YYYY-MM-DD)"},
      {entry("T", "2024-01-02", "2024-01-01"), "invalid input: end date cannot be before start date"},
      {bad_order, "invalid input: linked production order not found"},
      {bad_wc, "invalid input: work center not found"},
      {empty_order, "database error: FOREIGN KEY constraint failed"},
  };
  for (const Case& c : cases) EXPECT_EQ(save_err(c.entry), c.error) << c.entry;
  EXPECT_EQ(count("schedule_entries"), 0);
  // With no company open, the date and hours checks still give their own messages, so they run
  // before the command needs the database. Moving them behind it would change these answers.
  close_company();
  EXPECT_EQ(save_err(entry("T", "2024-01-02", "2024-01-01")), "invalid input: end date cannot be before start date");
  EXPECT_EQ(err("save_work_center_capacity", json{{"workCenterId", "w"}, {"hoursPerDay", 0}}.dump()),
            "invalid input: hours per day must be between 0 and 24");
  EXPECT_EQ(report_err("2024-13-01", "2024-01-01"), "invalid input: invalid date '2024-13-01' (use YYYY-MM-DD)");
}

TEST_F(Schedule, SaveCreatesUpdatesAndRevives) {
  // The title is trimmed but the start date keeps its leading blank. Since the list sorts dates as
  // text, that blank decides where this entry appears further down.
  const json a = save(entry("  Cut ", " 2024-01-10", "2024-01-20", 0));
  EXPECT_EQ(a["title"], "Cut");
  EXPECT_EQ(a["start_date"], " 2024-01-10");  // stored as sent
  EXPECT_EQ(a["id"].get<std::string>().size(), 36u);
  json named = entry("Own id", "2024-01-05", "2024-01-05");
  // A caller may choose the id, and the blanks around it are dropped before it becomes the key. An
  // id of blanks alone must not end up as the key.
  named["id"] = "  my-entry ";
  EXPECT_EQ(save(named)["id"], "my-entry");
  json blank = entry("Blank", "2024-01-05", "2024-01-05");
  blank["id"] = " ";
  EXPECT_NE(save(blank)["id"], " ");

  // Read before the delete, so that the later save can be shown to bring back the same row: a
  // fresh row would be stamped with its own creation time.
  const std::string created = text("SELECT created_at FROM schedule_entries WHERE id = 'my-entry'");
  EXPECT_EQ(ok("delete_schedule_entry", json{{"id", "my-entry"}}.dump()), nullptr);
  // A deleted entry is out of reach for a second delete, although its row is still there for a
  // save under the same id to find.
  EXPECT_EQ(err("delete_schedule_entry", json{{"id", "my-entry"}}.dump()), "not found: schedule entry not found");
  // By start date as text (the blank sorts first), then title.
  EXPECT_EQ(titles(), (std::vector<std::string>{"Cut", "Blank"}));
  named["title"] = "Back";
  const json back = save(named);
  EXPECT_EQ(back["created_at"], created);
  EXPECT_EQ(back["title"], "Back");
  // Back and Blank share the start date 2024-01-05, so the title decides between them.
  EXPECT_EQ(titles(), (std::vector<std::string>{"Cut", "Back", "Blank"}));
}

// An entry is listed when its end is not before the lower bound and its start is not after the
// upper one. From 2024-01-20, b still counts because it ends on that day, while A, which ended on
// the 11th, drops out.
TEST_F(Schedule, ListBoundsAreTextAndOverlap) {
  save(entry("b", "2024-01-10", "2024-01-20"));
  save(entry("A", "2024-01-10", "2024-01-11"));
  save(entry("later", "2024-02-01", "2024-02-01"));
  EXPECT_EQ(titles(), (std::vector<std::string>{"A", "b", "later"}));
  EXPECT_EQ(titles("2024-01-20", nullptr), (std::vector<std::string>{"b", "later"}));
  // A blank sorts before a digit as text, so this lower bound shuts nothing out. The upper bound
  // still works and removes the entry that starts in February.
  EXPECT_EQ(titles(" ", "2024-01-10"), (std::vector<std::string>{"A", "b"}));
  EXPECT_EQ(titles("2024-01-21", "2024-01-31"), std::vector<std::string>{});
  // A range turned the wrong way round gives an empty list here, whereas the load report refuses
  // it with an error.
  EXPECT_EQ(titles("2024-03-01", "2024-01-01"), std::vector<std::string>{});
}

TEST_F(Schedule, CapacitiesDefaultToEightAndKeepOneRow) {
  const std::string saw = add_work_center("saw");
  const std::string idle = ok("save_work_center", json{{"name", "Idle"}, {"isActive", false}}.dump())["id"];
  add_work_center("Assembly");
  // Zero is refused and 24 is accepted below, so the range leaves out its lower end and includes
  // its upper one. 24.01 is just past the limit.
  for (double bad : {0.0, -1.0, 24.01}) {
    EXPECT_EQ(err("save_work_center_capacity", json{{"workCenterId", saw}, {"hoursPerDay", bad}}.dump()),
              "invalid input: hours per day must be between 0 and 24");
  }
  EXPECT_EQ(err("save_work_center_capacity", json{{"workCenterId", "ghost"}, {"hoursPerDay", 8}}.dump()),
            "not found: work center not found");
  EXPECT_EQ(ok("save_work_center_capacity", json{{"workCenterId", saw}, {"hoursPerDay", 24}}.dump()),
            (json{{"work_center_id", saw}, {"work_center_name", "saw"}, {"hours_per_day", 24}}));
  // No filter is needed yet, as saw holds the single capacity row at this point.
  const std::string created = text("SELECT created_at FROM work_center_capacities");
  capacity(saw, 0.25);
  capacity(idle, 4);
  // Three saves have succeeded, two for saw and one for the idle centre, and two rows exist.
  // Saving again changes a centre's row in place, and its created_at stays that of the first save.
  EXPECT_EQ(count("work_center_capacities"), 2);
  EXPECT_EQ(text("SELECT created_at FROM work_center_capacities WHERE work_center_id = ?1", {saw}), created);
  const json list = ok("list_work_center_capacities");
  // Three centres exist but the inactive one is left out, even though it has a stored capacity.
  // Assembly has no row of its own, so its 8 hours are the default filled in by the list.
  ASSERT_EQ(list.size(), 2u);
  EXPECT_EQ(list[0]["work_center_name"], "Assembly");
  EXPECT_EQ(list[0]["hours_per_day"], 8);
  EXPECT_EQ(list[1]["hours_per_day"], 0.25);
}

// Gives each test a chair with two operations. Cutting takes 6 minutes a piece at a saw that runs
// 2 hours a day, and Assembly takes 3 minutes a piece with no work centre, so both the capacity
// path and the path without a centre are used.
class Suggest : public Schedule {
 protected:
  void SetUp() override {
    // This override replaces the base setup, so it has to call it itself, and first, because the
    // lines after it already run commands.
    Schedule::SetUp();
    chair_ = add_kind_item("Chair", "fg");
    const std::string wood = add_kind_item("Wood", "raw", 1000);
    add_bom_line(chair_, wood, 1);
    saw_ = add_work_center("Saw");
    capacity(saw_, 2);
    add_bom_operation(chair_, "Cutting", 0, 6, saw_);
    add_bom_operation(chair_, "Assembly", 1, 3);
  }
  std::string chair_, saw_;
};

TEST_F(Suggest, LaysOperationsBackToBackPerOrder) {
  // 20 chairs at 6 minutes make 120 minutes, exactly the saw's 2 hours. Cutting therefore ends on
  // the day it starts, and Assembly begins the day after. A day count that rounded a full day up
  // would show here.
  const json o = create_order(chair_, 20, "2024-03-04");
  create_order(chair_, 2.5, "2024-03-04");
  // The cancelled order has the earliest date, so it would come first in the result if it were
  // counted. Four entries, two for each of the other orders, show that it is not.
  const json done = create_order(chair_, 1, "2024-03-01");
  ok("cancel_production_order", json{{"orderId", done["id"]}}.dump());
  const json s = ok("suggest_schedule_from_open_mos");
  ASSERT_EQ(s.size(), 4u);
  EXPECT_EQ(s[0]["title"], "MO-0001 · Cutting");
  EXPECT_EQ(s[0]["start_date"], "2024-03-04");
  EXPECT_EQ(s[0]["end_date"], "2024-03-04");
  EXPECT_EQ(s[0]["planned_minutes"], 120);
  EXPECT_EQ(s[0]["work_center_name"], "Saw");
  EXPECT_EQ(s[0]["order_number"], "MO-0001");
  // The operation is named in the title, while the link to an operation stays null.
  EXPECT_TRUE(s[0]["operation_id"].is_null());
  EXPECT_EQ(s[0]["notes"], "Suggested from BOM · Chair × 20");
  EXPECT_EQ(s[1]["title"], "MO-0001 · Assembly");
  EXPECT_EQ(s[1]["start_date"], "2024-03-05");
  EXPECT_TRUE(s[1]["work_center_id"].is_null());
  EXPECT_EQ(s[2]["start_date"], "2024-03-04");  // each order starts on its own date
  EXPECT_EQ(s[2]["notes"], "Suggested from BOM · Chair × 2.5");
  // Orders that already have entries are passed over, so a second call adds nothing instead of
  // doubling the plan.
  EXPECT_EQ(ok("suggest_schedule_from_open_mos"), json::array());

  // Once its entries are deleted the order is suggested again; a long
  // operation spans whole days at the centre's hours (3 h, 500 min: 3 days).
  for (const json& e : s) {
    // Only the first order's entries are removed. The other order keeps its own and must stay out
    // of the next suggestion, which is why two entries are expected and not four.
    if (e["order_id"] == o["id"]) ok("delete_schedule_entry", json{{"id", e["id"]}}.dump());
  }
  capacity(saw_, 3);
  // The order was created while Cutting stood at 6 minutes. The planned 500, 20 pieces at 25,
  // shows that the estimate is read from the BOM when the suggestion is made. The three days run
  // from 4 to 6 March, so Assembly starts on the 7th.
  ASSERT_TRUE(db::execute(conn(), "UPDATE bom_operations SET estimated_minutes = 25 WHERE name = 'Cutting'").ok());
  const json again = ok("suggest_schedule_from_open_mos");
  ASSERT_EQ(again.size(), 2u);
  EXPECT_EQ(again[0]["end_date"], "2024-03-06");
  EXPECT_EQ(again[0]["planned_minutes"], 500);
  EXPECT_EQ(again[1]["start_date"], "2024-03-07");
}

TEST_F(Suggest, OddOrdersAndCapacities) {
  const std::string plain = add_kind_item("Stool", "fg");
  add_bom_line(plain, text("SELECT id FROM items WHERE name = 'Wood'"), 1);
  create_order(plain, 3, "someday");  // no operations: one entry on the date as written
  // This order has operations to lay out in days, which needs a real date, so today takes the
  // place of the unreadable one. The stool has no operations and keeps its text untouched.
  create_order(chair_, 1, "not a date");
  capacity(saw_, 0.25);  // taken as half an hour a day
  ASSERT_TRUE(db::execute(conn(), "UPDATE bom_operations SET estimated_minutes = 31 WHERE name = 'Cutting'").ok());
  ASSERT_TRUE(db::execute(conn(), "UPDATE bom_operations SET estimated_minutes = 0 WHERE name = 'Assembly'").ok());
  const json s = ok("suggest_schedule_from_open_mos");
  ASSERT_EQ(s.size(), 3u);  // by order date as text: "not a date" before "someday"
  const std::string today = utc_date_today();
  EXPECT_EQ(s[0]["title"], "MO-0002 · Cutting");
  EXPECT_EQ(s[0]["start_date"], today);
  EXPECT_NE(s[0]["end_date"], today);  // 31 minutes at 30 a day: two days
  // An operation of no minutes still gets an entry, and it takes up one day, so start and end are
  // the same.
  EXPECT_EQ(s[1]["planned_minutes"], 0);
  EXPECT_EQ(s[1]["start_date"], s[1]["end_date"]);
  EXPECT_EQ(s[2]["title"], "MO-0001 · Stool");
  EXPECT_EQ(s[2]["start_date"], "someday");
  EXPECT_EQ(s[2]["end_date"], "someday");
  EXPECT_EQ(s[2]["planned_minutes"], 0);
  EXPECT_EQ(s[2]["notes"], "Suggested from open MO (no BOM ops)");
}

TEST_F(Suggest, AnOperationBeyondTheCalendarFailsCleanly) {
  // A billion pieces at a billion minutes is 1e18 minutes, far more days than a calendar date can
  // hold. The command has to answer with an error and leave no entry behind.
  create_order(chair_, 1e9, "2024-01-01");
  ASSERT_TRUE(db::execute(conn(), "UPDATE bom_operations SET estimated_minutes = 1e9").ok());
  EXPECT_EQ(err("suggest_schedule_from_open_mos"), "invalid input: date out of range");
  EXPECT_EQ(count("schedule_entries"), 0);
}

TEST_F(Suggest, ADanglingWorkCentreRollsBackTheWholeSuggestion) {
  create_order(chair_, 1, "2024-01-01");
  const std::string stool = add_kind_item("Stool", "fg");
  add_bom_line(stool, text("SELECT id FROM items WHERE name = 'Wood'"), 1);
  // The BOM takes a centre id that matches no work centre. The foreign key on the schedule entry
  // is what refuses it, so the failure comes while the suggestion is being written.
  add_bom_operation(stool, "Turn", 0, 5, std::string("no-such-centre"));
  create_order(stool, 1, "2024-02-01");
  EXPECT_EQ(err("suggest_schedule_from_open_mos"), "database error: FOREIGN KEY constraint failed");
  // The chair's order is sound and has the earlier date, yet none of its entries remain. The
  // suggestion is saved as a whole or not at all.
  EXPECT_EQ(count("schedule_entries"), 0);
}

TEST_F(Schedule, LoadReportSpreadsEntriesOverTheirDays) {
  const std::string saw = add_work_center("Saw");
  const std::string assembly = add_work_center("assembly");
  const std::string idle = ok("save_work_center", json{{"name", "Idle"}, {"isActive", false}}.dump())["id"];
  // With nothing planned, the report still has a row for each active centre. The idle one is left
  // out.
  EXPECT_EQ(report("2024-05-01", "2024-05-01").size(), 2u);
  // 600 minutes over three days, both ends counted, come to 200 a day. The first report below
  // begins on the second day and still shows 200, so the share is worked out over the entry's
  // whole length and not over the part inside the range.
  json spread = entry("Spread", "2024-05-01", "2024-05-03", 600);
  spread["work_center_id"] = saw;
  save(spread);
  json heavy = entry("Heavy", "2024-05-02", "2024-05-02", 500);
  heavy["work_center_id"] = assembly;
  save(heavy);
  // Two entries of 999 minutes that must not be counted, one at an inactive centre and one with no
  // centre. Either would stand out at once in the planned minutes of 2 May.
  json off = entry("Off", "2024-05-02", "2024-05-02", 999);
  off["work_center_id"] = idle;
  save(off);
  save(entry("Nowhere", "2024-05-02", "2024-05-02", 999));

  const json rows = report("2024-05-02", "2024-05-10");
  // Nine days by two centres. Rows go by date and then by centre name without regard to case, so
  // assembly has the even positions and Saw the odd ones: row 3 is Saw on 3 May.
  ASSERT_EQ(rows.size(), 18u);
  // No capacity was saved for this centre, so 8 hours apply: 480 minutes available against 500
  // planned leaves 20 over.
  EXPECT_EQ(rows[0], (json{{"date", "2024-05-02"}, {"work_center_id", assembly}, {"work_center_name", "assembly"},
                           {"available_minutes", 480}, {"planned_minutes", 500}, {"overload_minutes", 20}}));
  EXPECT_EQ(rows[1]["planned_minutes"], 200);
  EXPECT_EQ(rows[1]["overload_minutes"], 0);
  EXPECT_EQ(rows[3]["planned_minutes"], 200);
  EXPECT_EQ(rows[3]["date"], "2024-05-03");
  EXPECT_EQ(rows[5]["planned_minutes"], 0);

  // Dates with blanks around them are read as the dates they are.
  const json trimmed = report(" 2024-05-01", "2024-05-03 ");
  ASSERT_EQ(trimmed.size(), 6u);
  EXPECT_EQ(trimmed[1]["planned_minutes"], 200);
  EXPECT_EQ(trimmed[5]["planned_minutes"], 200);
  EXPECT_EQ(trimmed[0]["date"], "2024-05-01");
}

TEST_F(Schedule, LoadReportRange) {
  // Both ends count: 31 days of January, 29 of February in a leap year and 2 of March make 62. One
  // more day is refused.
  EXPECT_EQ(report("2024-01-01", "2024-03-02"), json::array());  // 62 days, no active centre
  EXPECT_EQ(report_err("2024-01-01", "2024-03-03"), "invalid input: capacity report range cannot exceed 62 days");
  EXPECT_EQ(report_err("2024-01-02", "2024-01-01"), "invalid input: end date cannot be before start date");
  // The report needs both dates, unlike the entry list where null means open. Only the start of
  // the message is compared.
  EXPECT_EQ(err("capacity_load_report", json{{"fromDate", "2024-01-01"}, {"toDate", nullptr}}.dump())
                .rfind("invalid args `toDate`", 0),
            0u);
  const std::string wc = add_work_center("Saw");
  capacity(wc, 0.25);
  const json rows = report("2024-01-01", "2024-03-02");
  ASSERT_EQ(rows.size(), 62u);
  EXPECT_EQ(rows[61]["date"], "2024-03-02");
  // The report takes a quarter of an hour as it is, 15 minutes, whereas the suggestion counts the
  // same capacity as half an hour a day.
  EXPECT_EQ(rows[0]["available_minutes"], 15);
  // The last day a four-digit year can write: walking through the range must not fail on the day
  // after it.
  EXPECT_EQ(report("9999-12-31", "9999-12-31").size(), 1u);
}

}  // namespace
}  // namespace ledgora
