// export_month_workbook through the dispatcher, the file read back with
// `unzip -p`: the month argument and its refusals, the five sheets with
// their cells, formats, widths, autofilters and frozen rows, and the cases
// that write no file.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <map>
#include <regex>

#include "commands/printing/export_fixture.h"
#include "platform/process.h"

namespace ledgora {
namespace {

using nlohmann::json;

// One part of the XLSX file (a zip) as text.
std::string xlsx_part(const std::string& file, const std::string& part) {
  // The -p option sends the part's bytes to standard output without file names, so the captured
  // output is the XML itself. The unzip tool has to be installed for these tests.
  auto r = platform::run_process({"unzip", "-p", file, part});
  EXPECT_TRUE(r.ok() && r->succeeded()) << part;
  // When the process could not be run the result is empty text, in which the callers' patterns
  // find nothing.
  return r.ok() ? r->out : std::string();
}

// The cells of one sheet by reference ("B7"): text cells as their shared
// string, number cells as their value text, each with its style index.
struct Cell {
  std::string value;
  bool text = false;
  // Index into the workbook's cell formats, 0 when the cell names none. Tests compare indexes with
  // each other, not with fixed numbers, because the writer assigns them.
  int style = 0;
};

// Reads the shared string table first, because a text cell stores only an index into it. The sheet
// number counts from 1. For example, <c r="B7" s="3"><v>1</v></c> becomes B7 with value "1" and
// style 3, while a cell with t="s" and value 0 takes the first shared string.
std::map<std::string, Cell> sheet_cells(const std::string& file, int sheet) {
  std::vector<std::string> strings;
  const std::string shared = xlsx_part(file, "xl/sharedStrings.xml");
  // Allows attributes on the t element, such as the one that preserves spaces. The entries must be
  // collected without gaps, since their position is the index that cells refer to. XML entities
  // stay as written.
  static const std::regex si(R"re(<si><t(?: [^>]*)?>([^<]*)</t></si>)re");
  for (auto it = std::sregex_iterator(shared.begin(), shared.end(), si); it != std::sregex_iterator(); ++it) {
    strings.push_back((*it)[1]);
  }
  std::map<std::string, Cell> out;
  const std::string xml = xlsx_part(file, "xl/worksheets/sheet" + std::to_string(sheet) + ".xml");
  // Groups: 1 the reference, 3 the style number, 4 the shared-string mark, 5 the value. The first
  // alternative takes a formatted cell without a value. A cell holding a formula element does not
  // match and would be missing from the map.
  static const std::regex c(R"re(<c r="([A-Z]+[0-9]+)"( s="([0-9]+)")?( t="s")?(?:/>|><v>([^<]*)</v></c>))re");
  for (auto it = std::sregex_iterator(xml.begin(), xml.end(), c); it != std::sregex_iterator(); ++it) {
    Cell cell;
    cell.style = (*it)[3].matched ? std::stoi((*it)[3]) : 0;
    cell.text = (*it)[4].matched;
    cell.value = (*it)[5];
    // The index is replaced by its string; at() throws on an index outside the table, so a bad
    // reference cannot pass unnoticed.
    if (cell.text) cell.value = strings.at(std::stoul(cell.value));
    out[(*it)[1]] = cell;
  }
  return out;
}

// Exports into a temporary folder and reads the file back from there. The month is passed as JSON
// and not as a string, so that a test can also send null.
class MonthWorkbook : public testing::ExportFixture {
 protected:
  std::string path(const std::string& name = "month.xlsx") const { return dir_.path() + "/" + name; }
  static std::string args(const std::string& p, const json& month) {
    return json{{"path", p}, {"yearMonth", month}}.dump();
  }
  testing::TempDir dir_;
};

TEST_F(MonthWorkbook, TheMonthArgumentAndItsRefusals) {
  struct Case {
    json month;
    const char* answer;  // the month label, or the error text
  };
  // Space around the month is trimmed, but space inside it is refused, and a day after the month
  // is ignored. "08-2026" has the right shape, so it is read as year 8, month 2026 and fails on
  // the month's range. The dash in the range message is split from "12" because a hex escape would
  // otherwise take in the digits that follow it.
  const Case cases[] = {
      {"2026-08", "August 2026"},
      {" 2026-8 ", "August 2026"},
      {"+2026-08", "August 2026"},
      {"2026-08-15", "August 2026"},
      {"2026-12", "December 2026"},
      {"0001-01", "January 0001"},
      {"2026/08", "invalid input: month must look like 2026-08"},
      {"2026", "invalid input: month must look like 2026-08"},
      {"2026-", "invalid input: month must look like 2026-08"},
      {"-08", "invalid input: month must look like 2026-08"},
      {"2026-0x8", "invalid input: month must look like 2026-08"},
      {"2026 - 08", "invalid input: month must look like 2026-08"},
      {"2026-13", "invalid input: month must be 01\xE2\x80\x93" "12"},
      {"2026-00", "invalid input: month must be 01\xE2\x80\x93" "12"},
      {"08-2026", "invalid input: month must be 01\xE2\x80\x93" "12"},
      {"2147483647-01", "invalid input: invalid month"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.month.dump());
    const json line = json::parse(call("export_month_workbook", args(path(), c.month)));
    if (line.contains("ok")) EXPECT_EQ(line["ok"]["month"], c.answer);
    else EXPECT_EQ(line["err"], c.answer);
  }
  // Both arguments are bad here; the answer shows that the path is checked before the month.
  EXPECT_EQ(err("export_month_workbook", args("  ", "2026-13")), "invalid input: choose where to save the spreadsheet");
}

TEST_F(MonthWorkbook, NoMonthMeansTheCurrentLocalMonth) {
  std::time_t t = std::time(nullptr);
  std::tm local{};
  // The month is the one on the local clock, which near a month's end can differ from the month in
  // UTC.
  localtime_r(&t, &local);
  char from[16];
  std::strftime(from, sizeof from, "%Y-%m-01", &local);
  for (const json& month : {json(nullptr), json(""), json("   ")}) {
    ok("export_month_workbook", args(path(), month));
    EXPECT_EQ(sheet_cells(path(), 1)["B3"].value, from);
  }
  // Leaving the key out altogether must act like null.
  ok("export_month_workbook", json{{"path", path()}}.dump());
  EXPECT_EQ(sheet_cells(path(), 1)["B3"].value, from);
}

TEST_F(MonthWorkbook, SheetsCellsAndLayoutOfAMonth) {
  add_golden_books();
  // A name starting with "=" tests that text is not taken for a formula. It also sorts ahead of
  // the names that start with a letter, so it lands in row 2 of the Parties sheet.
  add_export_party("customer", "=HYPERLINK(\"x\")", std::nullopt, std::nullopt, std::nullopt, 0);
  const std::string file = path("report");  // no extension: written as passed
  EXPECT_EQ(ok("export_month_workbook", args(file, "2024-05")),
            json::parse(R"({"path":")" + file + R"(","month":"May 2024","invoiceCount":3,"lineCount":4})"));

  const std::string book = xlsx_part(file, "xl/workbook.xml");
  std::vector<std::string> sheets;
  static const std::regex name(R"re(<sheet name="([^"]+)")re");
  for (auto it = std::sregex_iterator(book.begin(), book.end(), name); it != std::sregex_iterator(); ++it) {
    sheets.push_back((*it)[1]);
  }
  EXPECT_EQ(sheets, (std::vector<std::string>{"Summary", "Invoices", "Lines", "Parties", "Items"}));

  auto summary = sheet_cells(file, 1);
  EXPECT_EQ(summary["A1"].value, "Ledgora monthly report");
  EXPECT_EQ(summary["B2"].value, "May 2024");
  EXPECT_EQ(summary["B3"].value, "2024-05-01");
  EXPECT_EQ(summary["B4"].value, "2024-06-01");
  EXPECT_EQ(summary["B7"].value, "1");    // one sale; the return counts in neither section
  EXPECT_EQ(summary["B8"].value, "945");  // its grand total
  // 945 - 45 = 900, which is the sale's lines of 600 and 400 less the bill discount of 100.
  EXPECT_EQ(summary["B9"].value, "45");
  EXPECT_EQ(summary["B10"].value, "100");
  EXPECT_EQ(summary["B11"].value, "100");  // profit
  EXPECT_EQ(summary["B14"].value, "1");
  EXPECT_EQ(summary["B15"].value, "266");
  EXPECT_EQ(summary["B16"].value, "40.5");
  EXPECT_EQ(summary["A18"].value,
            "Use the other tabs for bill-by-bill and item lines. Amounts are as saved in Ledgora.");
  EXPECT_FALSE(summary["B8"].text);
  // Absence is tested with count, because operator[] would insert an empty cell and hide the
  // difference.
  EXPECT_EQ(summary.count("A5"), 0u);

  // Row 1 holds the headers and the bills follow in load order: PUR-0001 in row 2, INV-0001 in row
  // 3, SR-0001 in row 4.
  auto invoices = sheet_cells(file, 2);
  EXPECT_EQ(invoices["G1"].value, "Line discount");
  EXPECT_EQ(invoices["C3"].value, "INV-0001");
  EXPECT_EQ(invoices["D3"].value, "Corner \"Best\" Store");
  EXPECT_EQ(invoices["H3"].value, "100");  // bill discount
  EXPECT_EQ(invoices["S3"].value, "100");  // profit
  EXPECT_EQ(invoices["T3"].value, "partial");
  EXPECT_EQ(invoices.count("E3"), 0u);  // an empty GSTIN writes no cell
  EXPECT_EQ(invoices["F3"].style, invoices["P3"].style);  // money
  EXPECT_NE(invoices["F3"].style, invoices["G1"].style);  // header

  auto lines = sheet_cells(file, 3);
  EXPECT_EQ(lines["D2"].value, "Tea");
  EXPECT_EQ(lines["F2"].value, "2.5");
  EXPECT_NE(lines["F2"].style, lines["H2"].style);  // quantity, money
  EXPECT_EQ(lines["K3"].style, lines["H2"].style);  // GST % in money format

  auto parties = sheet_cells(file, 4);
  EXPECT_EQ(parties["A2"].value, "=HYPERLINK(\"x\")");  // a text cell, never a formula
  EXPECT_TRUE(parties["A2"].text);
  // Searched in the raw XML because sheet_cells passes over formula cells.
  EXPECT_EQ(xlsx_part(file, "xl/worksheets/sheet4.xml").find("<f>"), std::string::npos);

  const std::string inv_xml = xlsx_part(file, "xl/worksheets/sheet2.xml");
  // The filter spans the header and the three bills, over the 20 columns A to T.
  EXPECT_NE(inv_xml.find(R"(<autoFilter ref="A1:T4"/>)"), std::string::npos);
  EXPECT_NE(inv_xml.find(R"(<pane ySplit="1" topLeftCell="A2")"), std::string::npos);
  // The patterns stop after the decimal point, so only the whole part of a width is checked. The
  // expected widths fit the header's length plus 4, but at least 12: "Date" gives 12, "Line
  // discount" 13 + 4 = 17 and "Opening balance" 15 + 4 = 19.
  EXPECT_NE(inv_xml.find(R"(<col min="1" max="1" width="12.)"), std::string::npos);  // "Date"
  EXPECT_NE(inv_xml.find(R"(<col min="4" max="4" width="22.)"), std::string::npos);  // fixed
  EXPECT_NE(inv_xml.find(R"(<col min="7" max="7" width="17.)"), std::string::npos);  // "Line discount"
  EXPECT_NE(xlsx_part(file, "xl/worksheets/sheet4.xml").find(R"(<col min="5" max="5" width="19.)"),
            std::string::npos);  // "Opening balance"

  // Styles are shared by the whole workbook, so these checks show that the formats exist; which
  // cells use them is covered by the index comparisons above.
  const std::string styles = xlsx_part(file, "xl/styles.xml");
  EXPECT_NE(styles.find(R"(formatCode="#,##0.00")"), std::string::npos);
  EXPECT_NE(styles.find(R"(formatCode="#,##0.##")"), std::string::npos);
  EXPECT_NE(styles.find(R"(<fgColor rgb="FF0F766E"/>)"), std::string::npos);
  EXPECT_NE(styles.find(R"(<color rgb="FFFFFFFF"/>)"), std::string::npos);
  EXPECT_NE(styles.find(R"(<sz val="16"/>)"), std::string::npos);
}

TEST_F(MonthWorkbook, AnEmptyMonthHasHeadersOnlyAndNoAutofilter) {
  EXPECT_EQ(ok("export_month_workbook", args(path(), "2024-05"))["invoiceCount"], 0);
  auto summary = sheet_cells(path(), 1);
  EXPECT_EQ(summary["B7"].value, "0");
  EXPECT_EQ(summary["B8"].value, "0");
  const std::string inv_xml = xlsx_part(path(), "xl/worksheets/sheet2.xml");
  // With no rows under the header there is no filter, yet the header row stays frozen.
  EXPECT_EQ(inv_xml.find("<autoFilter"), std::string::npos);
  EXPECT_NE(inv_xml.find(R"(<pane ySplit="1" topLeftCell="A2")"), std::string::npos);
  EXPECT_EQ(sheet_cells(path(), 3)["Q1"].value, "Cost");
}

TEST_F(MonthWorkbook, RefusalsWriteNoFile) {
  // 100 + 18 = 118 against 118.5: one bill that does not add up stops the whole export instead of
  // being left out of it.
  add_plain_doc("sale", "INV-0007", "2024-05-09", 100, 18, 118.5);
  EXPECT_EQ(err("export_month_workbook", args(path(), "2024-05")),
            "invalid input: export stopped: 1 bill(s) do not add up (taxable + tax + round-off \xE2\x89\xA0 total): "
            "sale INV-0007");
  EXPECT_FALSE(std::filesystem::exists(path()));

  const std::string missing = dir_.path() + "/no/such/folder/month.xlsx";
  // June is used because May's unbalanced bill would stop the export before it reached the file.
  // Only the start of the message is compared, and the missing folders must not be created.
  EXPECT_EQ(err("export_month_workbook", args(missing, "2024-06")).rfind("io error: ", 0), 0u);
  EXPECT_FALSE(std::filesystem::exists(dir_.path() + "/no"));

  **state_.conn.lock() = nullptr;
  // This case comes last because the connection has just been cleared and the test does not put it
  // back.
  EXPECT_EQ(err("export_month_workbook", args(path(), "2024-06")), "not found: no company is currently open");
}

}  // namespace
}  // namespace ledgora
