// The dates of the reports: both ends of a range, the UTC date of the
// dashboard's today and 14 days against the local date of its month, the
// ageing's and the expiry window's local today, each at its boundary. The
// time zone is Asia/Kolkata (UTC+05:30) unless a case says otherwise.
#include <gtest/gtest.h>

#include <string>

#include "commands/reports/reports_shop.h"

namespace ledgora {
namespace {

using nlohmann::json;

class ReportDates : public testing::ReportsFixture {
 protected:
  std::string sale_on(const std::string& date, double total, const std::string& item_name = "Goods") {
    json input = {{"doc_type", "sale"}, {"invoice_date", date}, {"lines", {{{"item_name", item_name}, {"price", total}}}}};
    return document_json(input).value("id", "");
  }
  // An open sale (or other document) written directly, for dates and balances the commands would not take.
  void open_document(const std::string& id, const std::string& doc_type, const std::string& invoice_date,
                     const std::optional<std::string>& due_date, double balance,
                     const std::optional<std::string>& deleted_at = std::nullopt) {
    auto r = db::execute(conn(),
                         "INSERT INTO invoices (id, doc_type, invoice_number, invoice_date, due_date, grand_total, "
                         "balance_amount, status, created_at, updated_at, deleted_at) "
                         "VALUES (?1, ?2, ?1, ?3, ?4, ?5, ?5, 'unpaid', 'seed', 'seed', ?6)",
                         {id, doc_type, invoice_date, due_date, balance, deleted_at});
    ASSERT_TRUE(r.ok()) << r.error().message;
  }
};

// 02:00 on 1 April in India is still 31 March in UTC.
TEST_F(ReportDates, JustAfterLocalMidnightTheDashboardSplitsItsCalendars) {
  set_now(utc(2024, 3, 31, 20, 30));
  sale_on("2024-04-01", 400, "April goods");
  sale_on("2024-03-31", 300, "March goods");
  sale_on("2024-03-18", 20);  // first day of the 14
  sale_on("2024-03-17", 10);  // the day before

  json d = ok("dashboard_summary");
  EXPECT_EQ(d["today_sales"], 300.0);
  ASSERT_EQ(d["days"].size(), 14u);
  EXPECT_EQ(d["days"][0], (json{{"date", "2024-03-18"}, {"sales", 20.0}, {"purchases", 0.0}}));
  EXPECT_EQ(d["days"][13], (json{{"date", "2024-03-31"}, {"sales", 300.0}, {"purchases", 0.0}}));
  EXPECT_EQ(d["total_sales"], 730.0);  // a sale after the UTC today still counts in the totals
  // The local month is April, and only its first day has passed.
  EXPECT_EQ(d["top_items"], (json{{{"name", "April goods"}, {"quantity", 1.0}, {"amount", 400.0}}}));

  // In UTC itself both calendars say 31 March: the month is March, and the two
  // lines without an item group under their one name.
  set_time_zone("UTC");
  EXPECT_EQ(ok("dashboard_summary")["top_items"], (json{{{"name", "Goods"}, {"quantity", 2.0}, {"amount", 30.0}},
                                                        {{"name", "March goods"}, {"quantity", 1.0}, {"amount", 300.0}}}));
}

TEST_F(ReportDates, ARangeIncludesBothEnds) {
  sale_on("2024-03-17", 1);
  const std::string first = sale_on("2024-03-18", 2);
  const std::string last = sale_on("2024-03-31", 4);
  sale_on("2024-04-01", 8);
  json rows = ok("sales_report", R"({"fromDate":"2024-03-18","toDate":"2024-03-31"})");
  ASSERT_EQ(rows.size(), 2u);
  EXPECT_EQ(rows[0]["id"], last);
  EXPECT_EQ(rows[1]["id"], first);
  EXPECT_EQ(ok("tax_report", R"({"fromDate":"2024-03-18","toDate":"2024-03-31"})")["total"], 6.0);

  struct Case {
    const char* from;
    const char* to;
    double total;
  } cases[] = {
      {"2024-03-18", "2024-03-18", 2},   // one day
      {"2024-03-31", "2024-03-18", 0},   // from after to: nothing
      {"", "2024-03-18", 3},             // empty from: no lower bound
      {"2024-03-18", "", 0},             // empty to: nothing
      {"2024-03", "2024-03-31", 7},      // not parsed: compared as text
  };
  for (const Case& c : cases) {
    json args = {{"fromDate", c.from}, {"toDate", c.to}};
    EXPECT_EQ(ok("tax_report", args.dump())["total"], c.total) << c.from << ".." << c.to;
  }
}

// Today is 31 March 2024 (local); each due date's age in whole days decides its bucket.
TEST_F(ReportDates, AgeingBucketsAtTheirBoundaries) {
  set_now(utc(2024, 3, 31, 6));
  struct Case {
    const char* due;
    double balance;
  } cases[] = {
      {"2024-03-31", 1},     // 0 days:  0-30
      {"2024-03-01", 2},     // 30 days: 0-30
      {"2024-05-01", 4},     // not yet due: 0-30
      {"2024-02-29", 8},     // 31 days: 31-60
      {"2024-01-31", 16},    // 60 days: 31-60
      {"2024-01-30", 32},    // 61 days: 61-90
      {"2024-01-01", 64},    // 90 days: 61-90
      {"2023-12-31", 128},   // 91 days: over 90
      {"soon", 256},         // not a date: in the total only
  };
  int n = 0;
  for (const Case& c : cases) open_document("a" + std::to_string(n++), "sale", "2024-03-31", c.due, c.balance);
  open_document("no-due", "sale", "2024-02-15", "", 512);  // ages from its invoice date: 45 days
  open_document("purchase", "purchase", "2020-01-01", std::nullopt, 1000);
  open_document("return", "sale_return", "2020-01-01", std::nullopt, 1000);
  open_document("revoked", "sale", "2020-01-01", std::nullopt, 1000, "2024-03-01T00:00:00+00:00");

  EXPECT_EQ(ok("receivables_ageing_report"), (json{{"bucket_0_30", 7.0}, {"bucket_31_60", 536.0}, {"bucket_61_90", 96.0},
                                                   {"bucket_90_plus", 128.0}, {"total", 1023.0}}));

  // Late on 31 March in UTC it is already 1 April in India: the ageing follows the local date.
  set_now(utc(2024, 3, 31, 20));
  json next_day = ok("receivables_ageing_report");
  EXPECT_EQ(next_day["bucket_0_30"], 5.0);    // the 30-day one turned 31
  EXPECT_EQ(next_day["bucket_31_60"], 522.0);  // 2 + 8 + 512; the 60-day one turned 61
  EXPECT_EQ(next_day["bucket_61_90"], 48.0);   // 16 + 32; the 90-day one turned 91
  EXPECT_EQ(next_day["bucket_90_plus"], 192.0);
}

TEST_F(ReportDates, ExpiryWindowFromTheLocalToday) {
  set_now(utc(2024, 3, 31, 20));  // 1 April 2024 in India
  const std::string item = add_item("Syrup", 0);
  add_batch(item, "today", "2024-04-01", 1);
  add_batch(item, "in30", "2024-05-01", 1);
  add_batch(item, "in31", "2024-05-02", 1);
  add_batch(item, "long-gone", "2023-02-26", 1);
  add_batch(item, "in1", "2024-04-02", 1);
  add_batch(item, "empty", "", 1);
  add_batch(item, "undated", std::nullopt, 1);
  add_batch(item, "garbled", "next month", 1);
  add_batch(item, "sold-out", "2024-04-01", 0);

  auto listed = [&](const json& args) {
    json r = ok("near_expiry_report", args.dump());
    std::string out = std::to_string(r["within_days"].get<int64_t>()) + ":";
    for (const json& b : r["batches"]) out += " " + b["batch_no"].get<std::string>() + "=" + std::to_string(b["days_left"].get<int64_t>());
    return out;
  };
  EXPECT_EQ(listed(json::object()), "30: long-gone=-400 today=0 in1=1 in30=30");
  EXPECT_EQ(listed({{"withinDays", nullptr}}), "30: long-gone=-400 today=0 in1=1 in30=30");
  EXPECT_EQ(listed({{"withinDays", 0}}), "1: long-gone=-400 today=0 in1=1");
  EXPECT_EQ(listed({{"withinDays", -5}}), "1: long-gone=-400 today=0 in1=1");
  EXPECT_EQ(listed({{"withinDays", 31}}), "31: long-gone=-400 today=0 in1=1 in30=30 in31=31");
  EXPECT_EQ(err("near_expiry_report", R"({"withinDays":2.5})"),
            "invalid args `withinDays` for command `near_expiry_report`: invalid type: floating point `2.5`, expected i64");
}

}  // namespace
}  // namespace ledgora
