// export_tally_csv through the dispatcher: the four texts of a small set of
// books byte for byte against golden files, the balance check that refuses
// the whole export, the discount and profit figures, and a round trip of the
// parties text through import_tally_parties_csv.
#include <gtest/gtest.h>

#include <fstream>
#include <sstream>

#include "base/clock.h"
#include "commands/printing/export_fixture.h"

namespace ledgora {
namespace {

using nlohmann::json;

// Binary mode keeps line ends as stored, since the comparison is byte for byte. A file that cannot
// be opened gives an empty text, which shows up as a mismatch.
std::string tally_golden(const std::string& name) {
  std::ifstream in(std::string(LEDGORA_SOURCE_DIR) + "/tests/commands/printing/golden/" + name, std::ios::binary);
  std::ostringstream s;
  s << in.rdbuf();
  return s.str();
}

// Starts every test with the export fixture's books, to which the tests add documents and parties
// directly; this lets them store sums that do not add up.
class TallyExport : public testing::ExportFixture {};

TEST_F(TallyExport, SmallBooksMatchTheGoldenFiles) {
  add_golden_books();
  json out = ok("export_tally_csv");
  EXPECT_EQ(out["parties"], tally_golden("tally_parties.csv"));
  EXPECT_EQ(out["items"], tally_golden("tally_items.csv"));
  EXPECT_EQ(out["vouchers"], tally_golden("tally_vouchers.csv"));
  EXPECT_EQ(out["lines"], tally_golden("tally_lines.csv"));
  // The same text is answered under two keys, so a change to vouchers must reach invoices too.
  EXPECT_EQ(out["invoices"], out["vouchers"]);
  // The export time differs on each run, so it is only checked to be a readable RFC 3339 time.
  EXPECT_TRUE(parse_rfc3339(out["exportedAt"].get<std::string>()).has_value());
  // The four texts, the invoices copy and exportedAt; a further key would need a test here.
  EXPECT_EQ(out.size(), 6u);
}

// Without books the export succeeds, and each text is its header line with the closing line break.
TEST_F(TallyExport, EmptyBooksGiveTheHeadersOnly) {
  json out = ok("export_tally_csv");
  EXPECT_EQ(out["parties"], "Name,GSTIN,Phone,State,OpeningBalance\n");
  EXPECT_EQ(out["items"], "Name,HSN,GSTRate,SalePrice,PurchasePrice,WholesalePrice,WholesaleMinQty,Stock\n");
  EXPECT_EQ(out["vouchers"],
            "Date,VoucherType,Number,Party,PartyGSTIN,Subtotal,LineDiscount,BillDiscount,DiscountTotal,Taxable,CGST,"
            "SGST,IGST,TotalTax,RoundOff,GrandTotal,Paid,Balance,Profit,Status\n");
  EXPECT_EQ(out["invoices"], out["vouchers"]);
  EXPECT_EQ(out["lines"],
            "Date,VoucherType,Number,Item,HSN,Qty,Unit,Price,DiscountPct,DiscountAmount,GSTRate,Taxable,CGST,SGST,"
            "IGST,LineTotal,CostPrice\n");
}

TEST_F(TallyExport, BalanceCheckAllowsFiveCentsAndRefusesMore) {
  // Each case moves one figure away from 100 + 18 = 118. The last two keep the total right and
  // shift only SGST: 9 + 9.04 is within the margin of 18, 9 + 9.06 is not.
  struct Case {
    const char* name;
    double taxable, cgst, sgst, total_tax, round_off, grand_total;
    bool passes;
  };
  // taxable + tax + round-off against the total, then CGST + SGST against the tax.
  const Case cases[] = {
      {"total off by 0.04", 100, 9, 9, 18, 0, 118.04, true},
      {"total off by 0.06", 100, 9, 9, 18, 0, 118.06, false},
      {"total off by -0.06", 100, 9, 9, 18, 0, 117.94, false},
      {"round-off counts", 100, 9, 9, 18, 0.4, 118.4, true},
      {"tax halves off by 0.04", 100, 9, 9.04, 18, 0, 118, true},
      {"tax halves off by 0.06", 100, 9, 9.06, 18, 0, 118, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Leaves one document per case, so the refusal can name just one bill.
    ASSERT_TRUE(db::execute(conn(), "DELETE FROM invoices").ok());
    testing::DocRow d{.doc_type = "sale", .number = "INV-0001", .date = "2024-05-01"};
    d.taxable = c.taxable, d.cgst = c.cgst, d.sgst = c.sgst, d.total_tax = c.total_tax, d.round_off = c.round_off;
    d.grand_total = c.grand_total;
    add_doc(d);
    if (c.passes) {
      EXPECT_NE(ok("export_tally_csv")["vouchers"].get<std::string>().find("INV-0001"), std::string::npos);
    } else {
      // A failure of the tax halves gives the same wording as a wrong total, so the message does
      // not tell which of the two checks stopped the export.
      EXPECT_EQ(err("export_tally_csv"),
                "invalid input: export stopped: 1 bill(s) do not add up (taxable + tax + round-off \xE2\x89\xA0 "
                "total): sale INV-0001");
    }
  }
}

// Rows are added out of date order on purpose. INV-0003 of 2 May is named before PUR-0001 of 3
// May, and INV-0001, where 100 + 18 = 118, is counted nowhere.
TEST_F(TallyExport, EveryFailingDocumentIsNamedInDateThenNumberOrder) {
  add_plain_doc("sale", "INV-0001", "2024-05-01", 100, 18, 118);
  add_plain_doc("purchase", "PUR-0001", "2024-05-03", 100, 18, 120);  // off by 2
  add_plain_doc("sale", "INV-0003", "2024-05-02", 100, 18, 117);      // off by 1
  EXPECT_EQ(err("export_tally_csv"),
            "invalid input: export stopped: 2 bill(s) do not add up (taxable + tax + round-off \xE2\x89\xA0 total): "
            "sale INV-0003, purchase PUR-0001");
}

TEST_F(TallyExport, DiscountsProfitAndNumberOrder) {
  // Lines carry 100 of discount while the document says 90: no bill
  // discount, share 1, profit (300 - 200) + (200 - 100) = 200.
  testing::DocRow sale{.doc_type = "sale", .number = "INV-0010", .date = "2024-05-01"};
  // The line discounts 60 + 40 exceed the 90 of the document, so the bill discount is held at 0.00
  // instead of -10, while DiscountTotal still shows the stored 90.00.
  sale.subtotal = 600, sale.discount = 90, sale.taxable = 500, sale.grand_total = 500;
  add_doc(sale, {{.item_name = "A", .discount = 60, .taxable = 300, .cost = 200},
                 {.item_name = "B", .quantity = 2, .discount = 40, .taxable = 200, .cost = 50}});
  // An estimate keeps profit 0 whatever it stores; INV-0009 comes before INV-0010.
  testing::DocRow estimate{.doc_type = "estimate", .number = "EST-0001", .date = "2024-05-01"};
  estimate.taxable = 100, estimate.grand_total = 100, estimate.profit = 40;
  add_doc(estimate, {{.item_name = "C", .taxable = 100, .cost = 60}});
  add_plain_doc("sale", "INV-0009", "2024-05-01", 10, 0, 10);

  const std::string vouchers = ok("export_tally_csv")["vouchers"];
  // Cuts the header off after the first line break. INV-0009 was added last but precedes INV-0010,
  // and the estimate shows profit 0.00 although it stores 40 and its line would give 100 - 60 =
  // 40.
  EXPECT_EQ(vouchers.substr(vouchers.find('\n') + 1),
            "2024-05-01,estimate,EST-0001,,,0.00,0.00,0.00,0.00,100.00,0.00,0.00,0.00,0.00,0.00,100.00,0.00,0.00,"
            "0.00,unpaid\n"
            "2024-05-01,sale,INV-0009,,,10.00,0.00,0.00,0.00,10.00,0.00,0.00,0.00,0.00,0.00,10.00,0.00,0.00,0.00,"
            "unpaid\n"
            "2024-05-01,sale,INV-0010,,,600.00,100.00,0.00,90.00,500.00,0.00,0.00,0.00,0.00,0.00,500.00,0.00,0.00,"
            "200.00,unpaid\n");
}

TEST_F(TallyExport, UnreadableCostCountsAsZeroButAMissingRequiredValueFails) {
  testing::DocRow sale{.doc_type = "sale", .number = "INV-0001", .date = "2024-05-01"};
  sale.taxable = 100, sale.grand_total = 100;
  add_doc(sale, {{.item_name = "Odd cost", .taxable = 100}});
  // SQLite accepts text in this column, so a damaged cost can be stored without going round the
  // schema.
  ASSERT_TRUE(db::execute(conn(), "UPDATE invoice_lines SET cost_price = 'n/a'").ok());
  const std::string lines = ok("export_tally_csv")["lines"];
  EXPECT_NE(lines.find("Odd cost,,1.00,,0.00,0.00,0.00,0.00,100.00,0.00,0.00,0.00,0.00,0.00\n"), std::string::npos);
  // With the cost read as 0 the profit is the whole taxable amount, 100 - 0 = 100.
  EXPECT_NE(ok("export_tally_csv")["vouchers"].get<std::string>().find(",100.00,unpaid\n"), std::string::npos);

  // A line's price has no such fallback: one unreadable value fails the whole export.
  ASSERT_TRUE(db::execute(conn(), "UPDATE invoice_lines SET price = 'abc'").ok());
  // Only the prefix is compared, which leaves the database's own wording free to change.
  EXPECT_EQ(err("export_tally_csv").rfind("database error: ", 0), 0u);
}

// Empties the connection slot the fixture had filled. The temporary from lock() ends with that
// statement, so it is not held while the command runs.
TEST_F(TallyExport, NeedsAnOpenCompany) {
  **state_.conn.lock() = nullptr;
  EXPECT_EQ(err("export_tally_csv"), "not found: no company is currently open");
}

// The parties text has no column for the type, so supplier and both come back as customer, and the
// balance restarts from the opening balance. What the text does carry must survive, including the
// blanks inside a phone number, the negative opening balance and the missing fields.
TEST_F(TallyExport, PartiesTextImportsBackAsTheSameParties) {
  add_export_party("supplier", "Metro Traders", "27AAAPL1234C1Z5", "9876543210", "27", -250.5);
  add_export_party("customer", "Corner Store", std::nullopt, std::nullopt, std::nullopt, 1500);
  add_export_party("both", "Asha Stores", std::nullopt, "+91 98765 43210", "29", 0);
  const std::string parties = ok("export_tally_csv")["parties"];
  // The table is emptied first because the import does not look for duplicates; otherwise six
  // parties would remain.
  ASSERT_TRUE(db::execute(conn(), "DELETE FROM parties").ok());

  EXPECT_EQ(ok("import_tally_parties_csv", json{{"csv", parties}}.dump()), 3);
  EXPECT_EQ(ok("export_tally_csv")["parties"], parties);
  EXPECT_EQ(count("parties"), 3);
  EXPECT_EQ(i64("SELECT COUNT(*) FROM parties WHERE party_type = 'customer' AND balance = opening_balance"), 3);
}

}  // namespace
}  // namespace ledgora
