// The dashboard's totals, read from the documents' day totals that the
// database keeps, equal the sums over the documents themselves after every
// kind of write to a document (a new one, a changed total, type or date, a
// revocation and its restore, a deletion), and on a file whose day totals
// were lost.
#include <nlohmann/json.hpp>

#include <tuple>

#include "records/rows.h"
#include "support/catalogue_fixture.h"

namespace ledgora::testing {
namespace {

// The dashboard's figures worked out from every live document.
constexpr const char* kDocumentsStatement =
    "SELECT COALESCE(SUM(CASE WHEN doc_type = 'sale' THEN grand_total ELSE 0 END), 0), "
    "COALESCE(SUM(CASE WHEN doc_type = 'purchase' THEN grand_total ELSE 0 END), 0), "
    "COALESCE(SUM(CASE WHEN doc_type = 'sale' AND invoice_date = ?1 THEN grand_total ELSE 0 END), 0), COUNT(*) "
    "FROM invoices WHERE IFNULL(deleted_at, '') = ''";

// Seeds five documents and holds the dashboard against kDocumentsStatement, which never touches
// the stored day totals.
class DayTotals : public CatalogueFixture {
 protected:
  void SetUp() override {
    open_company();
    // The last of the dashboard's days is its own today. Taking the date from there, and not from
    // a clock here, makes the seeded sales fall on the day that today_sales counts.
    today_ = ok("dashboard_summary")["days"].back()["date"].get<std::string>();
    doc("s1", "sale", today_, 1180);
    doc("s2", "sale", today_, 250.5);
    doc("s3", "sale", "2024-03-05", 99.99);
    doc("p1", "purchase", "2024-03-05", 500);
    doc("e1", "estimate", today_, 70);
  }
  // The id doubles as the invoice number. The row goes in by plain SQL, so no command has a chance
  // to adjust the day totals; the database has to do it.
  void doc(const std::string& id, const std::string& type, const std::string& date, double total) {
    exec("INSERT INTO invoices (id, doc_type, invoice_number, invoice_date, grand_total, created_at, updated_at) "
         "VALUES (?1, ?2, ?1, ?3, ?4, 't', 't')",
         {id, type, date, total});
  }
  // Reads the same figures by both routes; after names the write that came before, for the failure
  // text.
  void expect_same_as_the_documents(const char* after) {
    auto want = db::query_one_row(conn(), kDocumentsStatement, {today_}, read_tuple<double, double, double, int64_t>);
    ASSERT_TRUE(want.ok()) << want.error().display();
    const auto [sales, purchases, today, count] = want.value();
    const nlohmann::json got = ok("dashboard_summary");
    EXPECT_DOUBLE_EQ(got["total_sales"].get<double>(), sales) << after;
    EXPECT_DOUBLE_EQ(got["total_purchase"].get<double>(), purchases) << after;
    EXPECT_DOUBLE_EQ(got["today_sales"].get<double>(), today) << after;
    EXPECT_EQ(got["invoice_count"].get<int64_t>(), count) << after;
    // Today's sales appear twice in the answer, and both places must agree.
    EXPECT_DOUBLE_EQ(got["days"].back()["sales"].get<double>(), today) << after;
  }
  std::string today_;
};

TEST_F(DayTotals, FollowEveryWriteToTheDocuments) {
  expect_same_as_the_documents("new documents");
  // Fixed figures too, since the comparison alone would pass if both sides were wrong alike. The
  // estimate counts as a document but adds to neither sales nor purchases.
  const nlohmann::json first = ok("dashboard_summary");
  // 1180 + 250.50 today, and 99.99 in March: 1,530.49 of sales; 500 of purchases; five documents.
  EXPECT_DOUBLE_EQ(first["total_sales"].get<double>(), 1530.49);
  EXPECT_DOUBLE_EQ(first["today_sales"].get<double>(), 1430.5);
  EXPECT_EQ(first["invoice_count"].get<int64_t>(), 5);

  exec("UPDATE invoices SET grand_total = 1200 WHERE id = 's1'");
  expect_same_as_the_documents("a changed total");
  // The estimate's 70 now enters the sales: 1200 + 250.50 + 99.99 + 70 = 1,620.49, of which
  // 1,520.50 is today's.
  exec("UPDATE invoices SET doc_type = 'sale' WHERE id = 'e1'");
  expect_same_as_the_documents("an estimate turned sale");
  // 250.50 leaves today for March, so today falls to 1,270 while the total stays.
  exec("UPDATE invoices SET invoice_date = '2024-03-06' WHERE id = 's2'");
  expect_same_as_the_documents("a moved date");
  exec("UPDATE invoices SET deleted_at = '2024-03-09T10:00:00+00:00' WHERE id = 's3'");
  expect_same_as_the_documents("a revoked sale");
  // An empty deleted_at means live, just as NULL does, so the 99.99 must come back.
  exec("UPDATE invoices SET deleted_at = '' WHERE id = 's3'");
  expect_same_as_the_documents("the sale restored");
  exec("UPDATE invoices SET updated_at = 'u2' WHERE id = 'p1'");
  expect_same_as_the_documents("a write that changes no figure");
  exec("DELETE FROM invoices WHERE id = 'p1'");
  expect_same_as_the_documents("a deleted purchase");
  // One statement removes the four documents left, and each must be taken off its own day.
  exec("DELETE FROM invoices");
  const nlohmann::json none = ok("dashboard_summary");
  EXPECT_EQ(none["total_sales"].get<double>(), 0);
  EXPECT_EQ(none["invoice_count"].get<int64_t>(), 0);
}

TEST_F(DayTotals, AFileWithoutTheDayTotalsIsFilledWhenOpened) {
  // The triggers go before the table they keep, so that the insert below does not run into a
  // missing table.
  for (const char* trigger : {"invoice_day_totals_insert", "invoice_day_totals_update", "invoice_day_totals_delete"}) {
    exec(std::string("DROP TRIGGER ") + trigger);
  }
  exec("DROP TABLE invoice_day_totals");
  // Written while nothing keeps the totals, so its 42.25 can only come in when they are worked out
  // again from the documents.
  doc("unseen", "sale", today_, 42.25);
  close_company();
  open_company(std::nullopt);
  expect_same_as_the_documents("after the day totals were made again");
  // One more write shows that the upkeep is back as well as the figures.
  doc("seen", "purchase", today_, 10);
  expect_same_as_the_documents("and kept after that");
}

}  // namespace
}  // namespace ledgora::testing
