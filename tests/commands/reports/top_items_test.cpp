// The dashboard's best sellers of a window of dates, read from the month
// totals that the database keeps, equal the grouping of the window's lines
// (the statement that reads every line): the same groups with the same sums,
// for dates well formed or not, inside and outside the window, after every
// kind of write to documents and lines, after a received change set, and on
// a file whose totals were lost. Amounts are binary fractions, so sums come
// out the same in any order.
#include <nlohmann/json.hpp>

#include <algorithm>
#include <tuple>
#include <vector>

#include "base/clock.h"
#include "records/queries_reports.h"
#include "records/rows.h"
#include "records/sync_changes.h"
#include "support/catalogue_fixture.h"

namespace ledgora::testing {
namespace {

using nlohmann::json;
// (name, quantity, amount) of every group, sorted. The lines of one item may
// carry different names; "Dal (1 kg)" is read as "Dal", its group's other name.
using Groups = std::vector<std::tuple<std::string, double, double>>;

// Every line of the window's live sales, grouped by item (or name).
constexpr const char* kLinesStatement =
    "SELECT l.item_name, COALESCE(SUM(l.quantity), 0), COALESCE(SUM(l.line_total), 0) "
    "FROM invoice_lines l INNER JOIN invoices i ON i.id = l.invoice_id "
    "WHERE i.doc_type = 'sale' AND IFNULL(i.deleted_at,'') = '' "
    "AND i.invoice_date >= ?1 AND i.invoice_date <= ?2 "
    "GROUP BY COALESCE(l.item_id, l.item_name) "
    "ORDER BY SUM(l.quantity) DESC, SUM(l.line_total) DESC";

struct Window {
  const char* from;
  const char* to;
};
const Window kWindows[] = {{"2024-03-01", "2024-03-10"}, {"2024-03-01", "2024-03-31"}, {"2024-03-01", "2024-03-01"},
                           {"2024-02-01", "2024-02-29"}, {"2024-04-01", "2024-04-30"}};

class TopItems : public CatalogueFixture {
 protected:
  void SetUp() override {
    open_company();
    rice_ = add_item("Rice");
    dal_ = add_item("Dal");
    oil_ = add_item("Oil");
    sale("s1", "2024-03-05", {{rice_, "Rice", 2, 100.5}, {rice_, "Rice", 1, 50.25}, {"", "Tea", 3, 30}});
    sale("s2", "2024-03-10", {{rice_, "Rice", 1, 50.25}, {dal_, "Dal", 4, 80}});
    sale("s3", "2024-03-11", {{oil_, "Oil", 9, 900}});             // after the first window
    sale("s4", "2024-03-00", {{dal_, "Dal", 5, 100}});             // well formed, before any window
    sale("s5", "2024-03-1", {{oil_, "Oil", 1.5, 15.75}});          // text between 03-01 and 03-10
    sale("s6", "2024-03-05 ", {{"", "Tea", 2, 20}});              // text after 03-05, inside
    sale("s7", "2024-02-29", {{rice_, "Rice", 7, 350}});
    sale("s8", "2024-03-07", {{dal_, "Dal", 6, 120}}, "estimate");
    sale("s9", "2024-03-08", {{oil_, "Oil", 2, 200}}, "purchase");
    sale("s10", "2024-03-09", {{rice_, "Rice", 10, 500}});
    exec("UPDATE invoices SET deleted_at = '2024-03-09T10:00:00+00:00' WHERE id = 's10'");
    sale("s11", "2024-03-02", {{"", "Biscuit", 1, 10}, {dal_, "Dal (1 kg)", 1, 20}});
  }

  struct Line {
    std::string item_id, name;
    double quantity, total;
  };
  void sale(const std::string& id, const std::string& date, const std::vector<Line>& lines,
            const std::string& type = "sale") {
    exec("INSERT INTO invoices (id, doc_type, invoice_number, invoice_date, created_at, updated_at) "
         "VALUES (?1, ?2, ?1, ?3, 't', 't')",
         {id, type, date});
    int n = 0;
    for (const Line& l : lines) add_line(id + "-" + std::to_string(++n), id, l);
  }
  void add_line(const std::string& id, const std::string& invoice, const Line& l) {
    exec("INSERT INTO invoice_lines (id, invoice_id, item_id, item_name, quantity, line_total) "
         "VALUES (?1, ?2, NULLIF(?3, ''), ?4, ?5, ?6)",
         {id, invoice, l.item_id, l.name, l.quantity, l.total});
  }

  Groups read(const std::string& sql, const db::Params& params) {
    auto rows = db::query_all_rows(conn(), sql, params, read_tuple<std::string, double, double>);
    EXPECT_TRUE(rows.ok()) << rows.error().display();
    Groups out;
    if (!rows.ok()) return out;
    for (auto& [name, q, a] : *rows) out.emplace_back(name == "Dal (1 kg)" ? "Dal" : name, q, a);
    std::sort(out.begin(), out.end());
    return out;
  }
  Groups from_lines(const Window& w) { return read(kLinesStatement, {std::string(w.from), std::string(w.to)}); }
  Groups from_totals(const Window& w) {
    std::string sql = sql::query_dashboard_top_items;
    sql = sql.substr(0, sql.rfind(" LIMIT 5"));  // every group, not only the best five
    const std::string month = std::string(w.to).substr(0, 7);
    return read(sql, {std::string(w.from), std::string(w.to), month, month + "-00", month + "-99"});
  }
  void expect_same_as_the_lines(const std::string& when) {
    for (const Window& w : kWindows) {
      EXPECT_EQ(from_totals(w), from_lines(w)) << when << ", " << w.from << " to " << w.to;
    }
  }

  std::string rice_, dal_, oil_;
};

TEST_F(TopItems, EqualTheWindowsLines) {
  expect_same_as_the_lines("as filled");
  // Worked by hand for 03-01 to 03-10: s1, s2, s5, s6 and s11 count.
  const Groups want = {{"Biscuit", 1, 10}, {"Dal", 5, 100}, {"Oil", 1.5, 15.75}, {"Rice", 4, 201}, {"Tea", 5, 50}};
  EXPECT_EQ(from_totals(kWindows[0]), want);
  // The five best, best first.
  auto top = db::query_all_rows(conn(), sql::query_dashboard_top_items,
                                {std::string("2024-03-01"), std::string("2024-03-10"), std::string("2024-03"),
                                 std::string("2024-03-00"), std::string("2024-03-99")},
                                read_tuple<std::string, double, double>);
  ASSERT_TRUE(top.ok());
  ASSERT_EQ(top->size(), 5u);
  EXPECT_EQ(std::get<1>((*top)[0]), 5.0);
  EXPECT_EQ(std::get<2>((*top)[0]), 100.0);  // Dal before Tea: equal quantities, the larger amount first
  EXPECT_EQ(std::get<0>((*top)[1]), "Tea");
  EXPECT_EQ(std::get<0>((*top)[2]), "Rice");
}

TEST_F(TopItems, FollowEveryWriteToDocumentsAndLines) {
  // Revoked and restored; "" counts as live as NULL does.
  exec("UPDATE invoices SET deleted_at = '2024-03-06T00:00:00+00:00' WHERE id = 's1'");
  expect_same_as_the_lines("s1 revoked");
  exec("UPDATE invoices SET deleted_at = '' WHERE id IN ('s1', 's10')");
  expect_same_as_the_lines("s1 and s10 restored");
  // Dates moved into and out of the month, and between odd and well formed.
  exec("UPDATE invoices SET invoice_date = '2024-02-15' WHERE id = 's2'");
  exec("UPDATE invoices SET invoice_date = '2024-03-03' WHERE id = 's7'");
  exec("UPDATE invoices SET invoice_date = '2024-03-04' WHERE id = 's5'");
  exec("UPDATE invoices SET invoice_date = '2024-03-0x' WHERE id = 's3'");
  expect_same_as_the_lines("dates moved");
  // An estimate that becomes a sale, a sale that becomes a return.
  exec("UPDATE invoices SET doc_type = 'sale' WHERE id = 's8'");
  exec("UPDATE invoices SET doc_type = 'sale_return' WHERE id = 's11'");
  expect_same_as_the_lines("types changed");
  // Lines changed in every column that counts, moved, added and taken away.
  exec("UPDATE invoice_lines SET quantity = 2.25, line_total = 60.5 WHERE id = 's1-1'");
  exec("UPDATE invoice_lines SET item_id = ?1, item_name = 'Oil' WHERE id = 's1-2'", {oil_});
  exec("UPDATE invoice_lines SET item_name = 'Green tea' WHERE id = 's6-1'");
  exec("UPDATE invoice_lines SET item_id = NULL WHERE id = 's8-1'");
  exec("UPDATE invoice_lines SET invoice_id = 's9' WHERE id = 's2-2'");
  exec("UPDATE invoice_lines SET invoice_id = 's1' WHERE id = 's7-1'");
  add_line("s1-9", "s1", {dal_, "Dal", 0.5, 10.25});
  exec("DELETE FROM invoice_lines WHERE id = 's1-3'");
  exec("UPDATE invoice_lines SET price = 99 WHERE id = 's1-1'");  // a column that does not count
  expect_same_as_the_lines("lines changed");
  // A document deleted with its lines; one whose lines were there first.
  exec("DELETE FROM invoices WHERE id = 's1'");
  ASSERT_EQ(count("invoice_lines", "invoice_id = 's1'"), 0);
  expect_same_as_the_lines("s1 deleted");
  exec("PRAGMA foreign_keys = OFF");
  add_line("late-1", "late", {rice_, "Rice", 3, 150});
  add_line("late-2", "late", {"", "Tea", 1, 10});
  exec("PRAGMA foreign_keys = ON");
  sale("late", "2024-03-06", {});
  expect_same_as_the_lines("lines before their document");
  // Every group of a month emptied, then filled again.
  exec("DELETE FROM invoices WHERE invoice_date LIKE '2024-03%'");
  expect_same_as_the_lines("March emptied");
  EXPECT_EQ(from_totals(kWindows[1]), Groups{});
  sale("again", "2024-03-02", {{rice_, "Rice", 0.25, 12.5}});
  expect_same_as_the_lines("March again");
}

TEST_F(TopItems, FollowAReceivedChangeSet) {
  // Received stamps lie within the bound of this PC's clock.
  const std::string t1 = format_rfc3339(now() - std::chrono::hours(2)), t2 = format_rfc3339(now() - std::chrono::hours(1));
  auto invoice = [&](const std::string& stamp, const std::string& date, json lines) {
    return json{{"id", "peer-1"}, {"doc_type", "sale"}, {"invoice_number", "P-1"}, {"invoice_date", date},
                {"created_at", t1}, {"updated_at", stamp}, {"lines", std::move(lines)}};
  };
  json first = {{"invoices", json::array({invoice(t1, "2024-03-04", json::array({
      json{{"id", "peer-1-a"}, {"item_id", rice_}, {"item_name", "Rice"}, {"quantity", 4}, {"line_total", 200}},
      json{{"id", "peer-1-b"}, {"item_name", "Tea"}, {"quantity", 1}, {"line_total", 10}}}))})}};
  auto applied = apply_change_set(conn(), first);
  ASSERT_TRUE(applied.ok()) << applied.error().display();
  ASSERT_EQ(count("invoice_lines", "invoice_id = 'peer-1'"), 2);
  expect_same_as_the_lines("after a new sale from a peer");
  // The same sale, edited on the peer: other lines, another date.
  json second = {{"invoices", json::array({invoice(t2, "2024-03-09", json::array({
      json{{"id", "peer-1-c"}, {"item_id", oil_}, {"item_name", "Oil"}, {"quantity", 8}, {"line_total", 400}}}))})}};
  applied = apply_change_set(conn(), second);
  ASSERT_TRUE(applied.ok()) << applied.error().display();
  ASSERT_EQ(text("SELECT invoice_date FROM invoices WHERE id = 'peer-1'"), "2024-03-09");
  expect_same_as_the_lines("after the peer's edit");
}

TEST_F(TopItems, AFileWithoutTheTotalsIsFilledWhenOpened) {
  for (const char* trigger : {"sale_item_totals_line_insert", "sale_item_totals_line_update",
                              "sale_item_totals_line_delete", "sale_item_totals_doc_insert",
                              "sale_item_totals_doc_update", "sale_item_totals_doc_delete"}) {
    exec(std::string("DROP TRIGGER ") + trigger);
  }
  exec("DROP TABLE sale_item_totals");
  sale("unseen", "2024-03-03", {{oil_, "Oil", 6, 66}});
  close_company();
  open_company(std::nullopt);
  expect_same_as_the_lines("after the totals were made again");
  sale("seen", "2024-03-04", {{oil_, "Oil", 1, 11}});
  expect_same_as_the_lines("and kept after that");
}

}  // namespace
}  // namespace ledgora::testing
