// The rules of each report on small hand-made tables: the frame's errors,
// the dashboard's failures, limits and orders of the lists, the thresholds
// of the outstanding and godown reports, the kinds and row reads of the
// stock report, and the statement's errors and cut.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "commands/reports/reports_shop.h"

namespace ledgora {
namespace {

using nlohmann::json;

// Calls the report commands on rows chosen to sit just inside or outside a limit, and checks the
// answers or the exact error text. This table pairs each command with arguments it accepts, and
// NoCompany runs them all with nothing open. ReportRules opens a company, fills it through the
// fixture's add helpers and its own direct SQL, and reads each report back through ok or err. The
// range from an empty text to "9" takes in every date used here, because the bounds are compared
// as text and "2024" sorts below "9".
const char* const kEveryReport[][2] = {
    {"dashboard_summary", "{}"},
    {"sales_report", R"({"fromDate":"","toDate":"9"})"},
    {"estimates_report", R"({"fromDate":"","toDate":"9"})"},
    {"tax_report", R"({"fromDate":"","toDate":"9"})"},
    {"party_statement", R"({"partyId":"p","fromDate":"","toDate":"9"})"},
    {"outstanding_parties_report", "{}"},
    {"receivables_ageing_report", "{}"},
    {"stock_report", "{}"},
    {"godown_stock_report", "{}"},
    {"near_expiry_report", "{}"},
};

class NoCompany : public testing::CommandFixture {};

// The arguments are complete, so the missing company is the one thing to complain of. It is also
// reported ahead of the unknown party "p".
TEST_F(NoCompany, EveryReportAsksForAnOpenCompany) {
  for (const auto& [name, args] : kEveryReport) {
    EXPECT_EQ(err(name, args), "not found: no company is currently open") << name;
  }
}

// Writes documents and balances straight into the tables, so a test can choose numbers, open
// amounts and creation times freely.
class ReportRules : public testing::ReportsFixture {
 protected:
  // The open balance is given apart from the grand total and is 0 unless passed; the status is
  // 'unpaid' either way. Without a party the column is NULL. A failed insert ends only this
  // helper, not the test that called it.
  void document(const std::string& id, const std::string& doc_type, const std::string& number,
                const std::string& date, double grand_total, const std::optional<std::string>& party = std::nullopt,
                double balance = 0, const std::string& created_at = "seed") {
    auto r = db::execute(conn(),
                         "INSERT INTO invoices (id, doc_type, invoice_number, party_id, invoice_date, grand_total, "
                         "balance_amount, status, created_at, updated_at) "
                         "VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7, 'unpaid', ?8, 'seed')",
                         {id, doc_type, number, party, date, grand_total, balance, created_at});
    ASSERT_TRUE(r.ok()) << r.error().message;
  }
  // This is the party's own figure. Documents written by the helper above leave it alone, so a
  // test can set it apart from what the invoices add up to.
  void set_balance(const std::string& party, double balance) {
    ASSERT_TRUE(db::execute(conn(), "UPDATE parties SET balance = ?2 WHERE id = ?1", {party, balance}).ok());
  }
  // Gives one field of each row in the order of the report. Values that are not strings come out
  // as their JSON text, null as "null". The key must be present in every row, because reading a
  // missing key of a const json is undefined.
  std::vector<std::string> column(const json& rows, const char* key) {
    std::vector<std::string> out;
    for (const json& r : rows) out.push_back(r[key].is_string() ? r[key].get<std::string>() : r[key].dump());
    return out;
  }
};

TEST_F(ReportRules, AnEmptyCompanyAnswersZeros) {
  json d = ok("dashboard_summary");
  for (const char* key : {"total_sales", "total_purchase", "receivables", "payables", "today_sales"}) EXPECT_EQ(d[key], 0.0) << key;
  for (const char* key : {"invoice_count", "low_stock_count", "receivable_party_count"}) EXPECT_EQ(d[key], 0) << key;
  // All fourteen days are listed even when nothing was sold on them.
  ASSERT_EQ(d["days"].size(), 14u);
  for (const json& day : d["days"]) EXPECT_EQ(day["sales"], 0.0);
  EXPECT_EQ(d["days"][0]["date"], "2024-02-26");  // 13 days before 2024-03-10, across 29 February
  EXPECT_EQ(d["recent_sales"], json::array());
  EXPECT_EQ(d["top_items"], json::array());
  EXPECT_EQ(ok("outstanding_parties_report"), (json{{"parties", json::array()}}));
  EXPECT_EQ(ok("godown_stock_report"), (json{{"rows", json::array()}}));
}

// A figure that cannot be read is an error, never a zero that looks like a fact.
TEST_F(ReportRules, TheDashboardFailsWhenAFigureCannotBeRead) {
  struct Case {
    const char* break_sql;
    const char* message;
  } cases[] = {
      {"DROP TABLE item_variants", "database error: no such table: item_variants"},  // the low-stock count
      {"DROP TABLE payment_allocations; DROP TABLE payments; DROP TABLE parties",
       "database error: no such table: parties"},  // the balances, read before the low-stock count
  };
  // The damage adds up: the second case runs with item_variants already gone. That its error names
  // parties is what shows that the balances are read first.
  for (const Case& c : cases) {
    ASSERT_TRUE(conn().execute_batch(c.break_sql).ok()) << c.break_sql;
    EXPECT_EQ(err("dashboard_summary"), c.message) << c.break_sql;
  }
}

TEST_F(ReportRules, SalesListTheFiftyNewestByDateThenNumberText) {
  for (int i = 0; i < 60; ++i) {
    char date[16];
    // Two sales a day: i = 0 and 1 fall on 1 January, i = 58 and 59 on 30 January.
    std::snprintf(date, sizeof date, "2024-01-%02d", i / 2 + 1);
    document("s" + std::to_string(i), "sale", "INV-" + std::to_string(1000 + i), date, 1);
  }
  // Four numbers on one later date show that ties go by text, not by value: INV-9999 comes before
  // INV-10000 because '9' sorts above '1'.
  document("t1", "sale", "INV-0009", "2024-02-01", 1);
  document("t2", "sale", "INV-0010", "2024-02-01", 1);
  document("t3", "sale", "INV-9999", "2024-02-01", 1);
  document("t4", "sale", "INV-10000", "2024-02-01", 1);
  // Same date as the newest sales, yet it must not take one of their fifty places.
  document("e", "estimate", "EST-1", "2024-02-01", 1);
  json rows = ok("sales_report", R"({"fromDate":"2024-01-01","toDate":"2024-02-01"})");
  ASSERT_EQ(rows.size(), 50u);
  const std::vector<std::string> numbers = column(rows, "invoice_number");
  EXPECT_EQ(std::vector<std::string>(numbers.begin(), numbers.begin() + 4),
            (std::vector<std::string>{"INV-9999", "INV-10000", "INV-0010", "INV-0009"}));
  // The four February sales leave 46 places, which go to INV-1059 down to INV-1014.
  EXPECT_EQ(rows[4]["invoice_number"], "INV-1059");
  EXPECT_EQ(rows[49]["invoice_number"], "INV-1014");  // the 14 oldest sales are left out
  EXPECT_EQ(column(ok("estimates_report", R"({"fromDate":"2024-02-01","toDate":"2024-02-01"})"), "id"),
            std::vector<std::string>{"e"});
  // An empty bound is allowed, but a missing one is an error.
  EXPECT_EQ(err("sales_report", R"({"fromDate":"2024-01-01"})"),
            "invalid args `toDate` for command `sales_report`: command sales_report missing required key toDate");
}

TEST_F(ReportRules, OutstandingThresholdsAndOrder) {
  const std::string exact = add_party("customer", "Exact");
  const std::string above = add_party("customer", "Above");
  const std::string both = add_party("both", "Both");
  const std::string supplier = add_party("supplier", "Supplier");
  const std::string crumbs = add_party("customer", "Crumbs");
  // A balance of exactly 0.01 is not enough to be listed; 0.02 is.
  set_balance(exact, 0.01);
  set_balance(above, 0.02);
  set_balance(both, -50);
  // A large balance does not bring in a party that is only a supplier.
  set_balance(supplier, 900);
  document("open", "sale", "S-1", "2024-01-01", 120, both, 120);
  // Neither this revoked sale nor the purchase below counts as due, so Exact stays off the list in
  // spite of 100 open on each.
  document("revoked", "sale", "S-2", "2024-01-01", 100, exact, 100);
  ASSERT_TRUE(db::execute(conn(), "UPDATE invoices SET deleted_at = 'x' WHERE id = 'revoked'").ok());
  document("purchase", "purchase", "P-1", "2024-01-01", 100, exact, 100);
  // Each amount is below 0.01 but together they make 0.012, so the limit applies to the party's
  // sum and not to the single invoice.
  document("crumb1", "sale", "S-3", "2024-01-01", 1, crumbs, 0.004);
  document("crumb2", "sale", "S-4", "2024-01-01", 1, crumbs, 0.008);

  json parties = ok("outstanding_parties_report")["parties"];
  // The order goes with falling balance: 0.02, then Crumbs, whose balance was never set, then -50.
  EXPECT_EQ(column(parties, "name"), (std::vector<std::string>{"Above", "Crumbs", "Both"}));
  EXPECT_EQ(parties[0]["invoice_due"], 0.0);
  EXPECT_NEAR(parties[1]["invoice_due"].get<double>(), 0.012, 1e-12);  // every open balance counts, however small
  EXPECT_EQ(parties[2]["balance"], -50.0);
  EXPECT_EQ(parties[2]["invoice_due"], 120.0);
}

TEST_F(ReportRules, StockReportKindsAndRowReads) {
  // No kind: the column's default, 'dish' (item_kind is NOT NULL).
  auto item = [&](const std::string& name, const std::string& type, const std::optional<std::string>& kind,
                  bool active = true) {
    const std::string id = add_item(name, 1, type);
    // These checks are EXPECT because ASSERT returns without a value and cannot stand in a lambda
    // that returns the id.
    EXPECT_TRUE(db::execute(conn(), "UPDATE items SET is_active = ?2 WHERE id = ?1", {id, active}).ok());
    if (kind) {
      EXPECT_TRUE(db::execute(conn(), "UPDATE items SET item_kind = ?2 WHERE id = ?1", {id, *kind}).ok());
    }
    return id;
  };
  item("Chai", "product", "dish");
  item("Samosa", "product", std::nullopt);
  item("Flour", "product", "raw");
  item("Gas", "service", "raw");
  item("Delivery", "service", "dish");
  item("Retired", "product", "raw", false);
  item("Widget", "product", "fg");

  auto names = [&](const json& args) { return column(ok("stock_report", args.dump()), "name"); };
  using V = std::vector<std::string>;
  // Without a kind the list holds active products of every kind by name, so the two services and
  // Retired are missing.
  EXPECT_EQ(names(json::object()), (V{"Chai", "Flour", "Samosa", "Widget"}));
  // The kind is trimmed before use. Once a kind is given, services are listed too, hence Delivery.
  EXPECT_EQ(names({{"itemKind", " dish "}}), (V{"Chai", "Delivery", "Samosa"}));
  // The match is case-sensitive, and an unknown kind gives the same list as no kind, not an empty
  // one.
  EXPECT_EQ(names({{"itemKind", "Dish"}}), (V{"Chai", "Flour", "Samosa", "Widget"}));
  EXPECT_EQ(names({{"itemKind", "raw"}}), (V{"Flour", "Gas"}));
  EXPECT_EQ(names({{"itemKind", nullptr}}), (V{"Chai", "Flour", "Samosa", "Widget"}));
  EXPECT_EQ(ok("stock_report", R"({"itemKind":" dish "})")[2]["item_kind"], "dish");  // Samosa: the default kind

  // Columns with a default take it when unreadable; a required one fails the command.
  ASSERT_TRUE(db::execute(conn(), "UPDATE items SET is_veg = 'leafy', wholesale_price = 'cheap' WHERE name = 'Chai'").ok());
  // Chai is first by name. SQLite keeps a text that is no number even in a numeric column, which
  // is how these unreadable values get in.
  json chai = ok("stock_report")[0];
  EXPECT_EQ(chai["is_veg"], 1);
  EXPECT_EQ(chai["wholesale_price"], 0.0);
  ASSERT_TRUE(db::execute(conn(), "UPDATE items SET gst_rate = 'five' WHERE name = 'Chai'").ok());
  // rfind from position 0 tests only the start, so the wording after the prefix is left open.
  EXPECT_EQ(err("stock_report").rfind("database error: ", 0), 0u);
}

TEST_F(ReportRules, StockReportTakesTheVariantsAndTheFirstHundred) {
  const std::string two = add_item("A two variants", 50);
  add_variant(two, "x", 3);
  add_variant(two, "y", 4);
  // 7 is 3 + 4, the two variants together, in place of the 50 the item was added with.
  ASSERT_TRUE(db::execute(conn(), "UPDATE items SET stock_qty = 7 WHERE id = ?1", {two}).ok());  // the roll-up's figure
  const std::string idle = add_item("B idle variant", 9);
  // The variant is added as inactive, so its 100 must not show and the item keeps its own 9.
  add_variant(idle, "z", 100, false);
  // The numbers all have four digits, so text order is also number order. After the A and B items
  // 98 places are left, which run from C1000 to C1097.
  for (int i = 0; i < 150; ++i) add_item("C" + std::to_string(1000 + i), 1);
  json rows = ok("stock_report");
  ASSERT_EQ(rows.size(), 100u);
  EXPECT_EQ(rows[0]["stock_qty"], 7.0);
  EXPECT_EQ(rows[1]["stock_qty"], 9.0);
  EXPECT_EQ(rows[99]["name"], "C1097");
}

TEST_F(ReportRules, GodownSumsAboveTheirThreshold) {
  const std::string north = add_godown("North");
  const std::string south = add_godown("South");
  const std::string a = add_item("Alpha", 0), b = add_item("Beta", 0), c = add_item("Gamma", 0);
  // The limit is applied to the sum for one item in one godown, so Alpha drops out of North here
  // and is still listed in South.
  add_godown_movement(a, north, 0.0005);  // a remainder: left out
  add_godown_movement(b, north, 2);
  add_godown_movement(b, north, -5);      // -3: left out
  add_godown_movement(c, north, 0.002);   // listed
  add_godown_movement(a, south, 4);
  // Alpha gets 50 more with no godown at all; the South row must still say 4.
  ASSERT_TRUE(db::execute(conn(),
                          "INSERT INTO stock_movements (id, item_id, godown_id, change_qty, reason, created_at) "
                          "VALUES ('loose', ?1, NULL, 50, 'purchase', 'seed')",
                          {a})
                  .ok());
  // An empty godownId means every godown, the same as leaving it out.
  json every = ok("godown_stock_report", R"({"godownId":""})");
  EXPECT_EQ(every, ok("godown_stock_report"));
  ASSERT_EQ(every["rows"].size(), 2u);
  // The rows do not go by item name, which would put Alpha's row from South first.
  EXPECT_EQ(every["rows"][0]["item_name"], "Gamma");
  EXPECT_EQ(every["rows"][0]["qty"], 0.002);
  EXPECT_EQ(every["rows"][1]["godown_name"], "South");
  EXPECT_EQ(every["rows"][1]["qty"], 4.0);  // the movement without a godown never counts
  EXPECT_EQ(ok("godown_stock_report", json{{"godownId", south}}.dump())["rows"].size(), 1u);
  // An unknown godown gives an empty list, not an error.
  EXPECT_EQ(ok("godown_stock_report", R"({"godownId":"nowhere"})"), (json{{"rows", json::array()}}));
}

TEST_F(ReportRules, StatementErrorsAndTheOldestTwoHundred) {
  // An unknown party fails the whole command, and an empty id is treated the same way; it does not
  // mean every party.
  EXPECT_EQ(err("party_statement", R"({"partyId":"nobody","fromDate":"","toDate":"9"})"),
            "database error: Query returned no rows");
  EXPECT_EQ(err("party_statement", R"({"partyId":"","fromDate":"","toDate":"9"})"),
            "database error: Query returned no rows");
  const std::string party = add_party("customer", "Many");
  // The first 125 rows are dated 2 January and the rest 1 January, while the creation time falls
  // as i rises. The order of writing is thus the reverse of the order expected, and cannot pass
  // for it. Three digits keep the creation times in order as text.
  for (int i = 0; i < 250; ++i) {
    char created[32];
    std::snprintf(created, sizeof created, "2024-01-01T00:00:%03d", 249 - i);  // later rows created earlier
    document("d" + std::to_string(i), "sale", "N-" + std::to_string(i), i < 125 ? "2024-01-02" : "2024-01-01", 1,
             party, 0, created);
    // Payments mirror the documents in date and creation time, so the same cut must fall at the
    // same index. Odd ones go out and even ones come in.
    ASSERT_TRUE(db::execute(conn(),
                            "INSERT INTO payments (id, payment_type, party_id, amount, mode, payment_date, created_at) "
                            "VALUES (?1, ?2, ?3, ?4, 'cash', ?5, ?6)",
                            {"p" + std::to_string(i), i % 2 ? "out" : "in", party, static_cast<double>(i),
                             i < 125 ? "2024-01-02" : "2024-01-01", std::string(created)})
                    .ok());
  }
  json st = ok("party_statement", json{{"partyId", party}, {"fromDate", "2024-01-01"}, {"toDate", "2024-01-02"}}.dump());
  ASSERT_EQ(st["invoices"].size(), 200u);
  ASSERT_EQ(st["payments"].size(), 200u);
  // 1 January first (d249 was created first), then 2 January by creation: d124 down to d50.
  EXPECT_EQ(st["invoices"][0]["id"], "d249");
  // 1 January fills places 0 to 124 with d249 down to d125. The 75 places left go to d124 down to
  // d50, so the 50 created last, d49 to d0, are cut.
  EXPECT_EQ(st["invoices"][125]["id"], "d124");
  EXPECT_EQ(st["invoices"][199]["id"], "d50");
  EXPECT_EQ(st["payments"][199]["id"], "p50");
  EXPECT_EQ(st["payments"][0]["payment_type"], "out");  // both directions
  // A range that ends before it starts empties both lists, but the party itself is still given.
  json none = ok("party_statement", json{{"partyId", party}, {"fromDate", "2024-01-03"}, {"toDate", "2024-01-02"}}.dump());
  EXPECT_EQ(none["invoices"], json::array());
  EXPECT_EQ(none["payments"], json::array());
  EXPECT_EQ(none["party"]["name"], "Many");
}

}  // namespace
}  // namespace ledgora
