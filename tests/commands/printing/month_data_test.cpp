// load_month_export_data on the open company's connection: the month's
// bounds, revoked and unbalanced documents, the discount and profit figures,
// and parties and items by name.
#include <gtest/gtest.h>

#include "commands/printing/export_fixture.h"
#include "commands/printing/month_data.h"

namespace ledgora {
namespace {

using commands::load_month_export_data;
using commands::MonthExportData;

// Adds documents, parties and items to the fixture's database, loads a date range through the same
// connection and checks the result. The range is May 2024 unless a test names another, and a
// test's rows must be in place before it calls load. The numbers helper cuts the result down to
// document numbers, so one comparison covers both which documents came back and in what order.
class MonthData : public testing::ExportFixture {
 protected:
  MonthExportData load(const std::string& from = "2024-05-01", const std::string& to = "2024-06-01") {
    auto r = load_month_export_data(conn(), from, to);
    // The streamed error text is evaluated only when the check fails, so error() is not touched on
    // a good result. A failed load is recorded here and yields an empty result.
    EXPECT_TRUE(r.ok()) << r.error().message;
    return r.ok() ? std::move(r).value() : MonthExportData{};
  }
  static std::vector<std::string> numbers(const MonthExportData& d) {
    std::vector<std::string> out;
    for (const auto& i : d.invoices) out.push_back(i.invoice_number);
    return out;
  }
};

TEST_F(MonthData, TheMonthRunsFromItsFirstDayToTheNextMonthsFirst) {
  add_plain_doc("sale", "INV-0001", "2024-04-30", 10, 0, 10);
  add_plain_doc("sale", "INV-0002", "2024-05-01", 10, 0, 10);
  add_plain_doc("sale", "INV-0004", "2024-05-31", 10, 0, 10);
  // Added after INV-0004 with the same date but expected before it, so documents of one day do not
  // come back in the order they were added.
  add_plain_doc("estimate", "EST-0001", "2024-05-31", 10, 0, 10);
  // The upper bound is exclusive: a document dated on it belongs to June.
  add_plain_doc("sale", "INV-0005", "2024-06-01", 10, 0, 10);
  EXPECT_EQ(numbers(load()), (std::vector<std::string>{"INV-0002", "EST-0001", "INV-0004"}));
}

TEST_F(MonthData, GoldenBooksGiveTheirFiguresAndLines) {
  add_golden_books();
  const MonthExportData d = load();
  EXPECT_EQ(numbers(d), (std::vector<std::string>{"PUR-0001", "INV-0001", "SR-0001"}));
  EXPECT_TRUE(d.unbalanced_bills.empty());
  const auto& sale = d.invoices[1];
  EXPECT_EQ(sale.party_name, "Corner \"Best\" Store");
  EXPECT_EQ(sale.party_gstin, "");
  EXPECT_DOUBLE_EQ(sale.line_discount, 0);
  // The lines come to 600 + 400 = 1000 and this discount leaves 900; 900 / 1000 is the 0.9 in the
  // profit below.
  EXPECT_DOUBLE_EQ(sale.bill_discount, 100);
  EXPECT_DOUBLE_EQ(sale.profit, 100);  // 600 x 0.9 + 400 x 0.9 - 800
  EXPECT_DOUBLE_EQ(d.invoices[0].line_discount, 25);
  EXPECT_DOUBLE_EQ(d.invoices[0].profit, 0);  // a purchase, whatever it stores
  ASSERT_EQ(d.lines.size(), 4u);
  EXPECT_EQ(d.lines[1].invoice_number, "INV-0001");
  EXPECT_EQ(d.lines[1].item_name, "Rice 5kg");
  EXPECT_EQ(d.lines[2].item_name, "Tea");
  EXPECT_EQ(d.lines[2].hsn_sac, "");
  EXPECT_EQ(d.lines[2].unit, "");
  EXPECT_DOUBLE_EQ(d.lines[2].cost_price, 300);
  ASSERT_EQ(d.parties.size(), 2u);
  EXPECT_EQ(d.parties[0].name, "Corner \"Best\" Store");  // by name
  EXPECT_DOUBLE_EQ(d.parties[1].opening_balance, -250.5);
  ASSERT_EQ(d.items.size(), 3u);
  EXPECT_EQ(d.items[1].name, "Service, repair");
  EXPECT_DOUBLE_EQ(d.items[2].wholesale_min_qty, 10);
}

TEST_F(MonthData, UnbalancedDocumentsAreListedWithoutTheirLines) {
  testing::DocRow off{.doc_type = "sale", .number = "INV-0007", .date = "2024-05-02"};
  // 0.06 out, so it is listed. PUR-0003, 118 against 118.04, is 0.04 out and passes, which pins
  // the tolerance between the two.
  off.taxable = 100, off.grand_total = 100.06;
  add_doc(off, {{.item_name = "Left out", .taxable = 100}});
  add_plain_doc("purchase", "PUR-0003", "2024-05-03", 100, 18, 118.04);
  add_plain_doc("purchase", "PUR-0002", "2024-05-01", 100, 18, 117);
  const MonthExportData d = load();
  EXPECT_EQ(d.unbalanced_bills, (std::vector<std::string>{"purchase PUR-0002", "sale INV-0007"}));
  EXPECT_EQ(numbers(d), (std::vector<std::string>{"PUR-0003"}));
  EXPECT_TRUE(d.lines.empty());
}

TEST_F(MonthData, SaleWithoutLinesAndExcessLineDiscount) {
  add_plain_doc("sale", "INV-0001", "2024-05-01", 50, 0, 50);
  testing::DocRow sale{.doc_type = "sale", .number = "INV-0002", .date = "2024-05-01"};
  // The stored discount of 90 less the line's 100 would be -10; the bill discount is expected to
  // stop at 0.
  sale.discount = 90, sale.taxable = 500, sale.grand_total = 500;
  add_doc(sale, {{.item_name = "A", .discount = 100, .taxable = 500, .cost = 100}});
  const MonthExportData d = load();
  EXPECT_DOUBLE_EQ(d.invoices[0].line_discount, 0);
  EXPECT_DOUBLE_EQ(d.invoices[0].profit, 0);
  EXPECT_DOUBLE_EQ(d.invoices[1].line_discount, 100);
  EXPECT_DOUBLE_EQ(d.invoices[1].bill_discount, 0);
  EXPECT_DOUBLE_EQ(d.invoices[1].profit, 400);  // share 1
}

TEST_F(MonthData, AnEmptyMonthStillListsPartiesAndItems) {
  add_golden_books();
  const MonthExportData d = load("2024-07-01", "2024-08-01");
  EXPECT_TRUE(d.invoices.empty());
  EXPECT_TRUE(d.lines.empty());
  EXPECT_TRUE(d.unbalanced_bills.empty());
  EXPECT_EQ(d.parties.size(), 2u);
  EXPECT_EQ(d.items.size(), 3u);
}

TEST_F(MonthData, AStockThatIsNotANumberFailsTheLoad) {
  add_export_item("Odd", std::nullopt, 0, 0, 0, 0, 0, 0);
  // The column accepts the text, so the update succeeds and the failure surfaces only when the
  // load reads the item.
  ASSERT_TRUE(db::execute(conn(), "UPDATE items SET stock_qty = 'lots'").ok());
  auto r = load_month_export_data(conn(), "2024-05-01", "2024-06-01");
  ASSERT_FALSE(r.ok());
  EXPECT_EQ(r.error().kind, ErrorKind::Database);
}

}  // namespace
}  // namespace ledgora
