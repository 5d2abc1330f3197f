// Receipts: the text line by line, and print_invoice_silent through a fake
// `lp` (its argument vector, copies, failures, time-out, the virtual-printer
// rule and the print job file that never stays behind).
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "commands/printing/print_files.h"
#include "commands/printing/receipt.h"
#include "fake_tools.h"
#include "printing_fixture.h"

namespace ledgora {
namespace {

using nlohmann::json;

// Counts only files with the receipt prefix, so other files in the folder do not matter. If the
// folder cannot be had it answers -1, which fails a comparison with 0 instead of passing as empty.
int receipt_jobs_left() {
  int n = 0;
  auto folder = commands::private_print_folder();
  if (!folder.ok()) return -1;
  for (const auto& entry : std::filesystem::directory_iterator(*folder)) {
    if (entry.path().filename().string().starts_with("ledgora_receipt_")) ++n;
  }
  return n;
}

// Combines a shop whose fields have stray blanks with a bill whose amounts are set by hand, so the
// expected receipts show trimming and rounding. The tests put FakeTools in front of lp and read
// back what it was given.
class Receipt : public testing::PrintingFixture {
 protected:
  void SetUp() override {
    // The base comes first, since set_shop needs the connection it prepares.
    PrintingFixture::SetUp();
    set_shop({{"name", "Sharma Kirana"}, {"gstin", " 27ABC "}, {"phone", "98200"}, {"email", " s@x.in"}});
  }
  // Tea 2 x 59.5 = 119 and Oil 0.5 x 2.5 = 1.25, then totals set by hand.
  std::string bill(const std::string& extra) {
    const std::string id = save(R"({"doc_type":"sale","invoice_date":"2024-03-05")" + extra +
                                R"(,"lines":[{"item_name":"Tea","price":59.5,"quantity":2},
                                    {"item_name":"Oil","hsn_sac":" 1509 ","price":2.5,"quantity":0.5}]})")["id"];
    // The overwritten amounts fall on or near halves to pin down the rounding: 139.5 prints as 140
    // but 0.5 as 0, so a half goes to the even neighbour. The placeholders are numbered, so ?2 may
    // stand before ?1 in the statement.
    EXPECT_TRUE(db::execute(conn(),
                            "UPDATE invoices SET taxable_amount = 120.25, cgst = 9.45, sgst = 9.45, igst = 0, "
                            "grand_total = 139.5, paid_amount = ?2, balance_amount = 139 WHERE id = ?1",
                            {id, paid_})
                    .ok());
    return id;
  }
  json print(const std::string& id) { return ok("print_invoice_silent", json{{"invoiceId", id}}.dump()); }
  // Read when bill runs, so a test must set it beforehand. 0.5 gives "Paid: 0", while 0 drops the
  // Paid part altogether.
  double paid_ = 0.5;
};

// The rule is 42 dashes wide for a thermal printer and 64 for others.
const std::string kRule42(42, '-');
const std::string kRule64(64, '-');

TEST_F(Receipt, ThermalFirstPrintLineByLine) {
  testing::FakeTools tools;
  add_printer("Counter", std::string(" Counter "), true);
  const std::string id = bill(R"(,"party_name":"Meena","party_gstin":" 27P ","salesman":"Ravi",
      "notes":" line1\nline2 ","terms":"T")");
  EXPECT_EQ(print(id), (json{{"printed", true}, {"message", "Printed to Counter"}, {"suggested_filename", nullptr}}));
  // Prices, quantities and amounts are each rounded for print only: 59.5 shows as 60 beside a
  // total of 119, and 0.5 x 2.5 = 1.25 as "0 x 2 = 1". Outer blanks of the GSTINs, HSN code and
  // notes go, but the line break inside the notes stays.
  const std::string want = "Sharma Kirana\nGSTIN: 27ABC\n98200 | s@x.in\n" + kRule42 +
                           "\nINV-0001\nDate: 2024-03-05\nParty: Meena\nParty GSTIN: 27P\nSalesperson: Ravi\n" +
                           kRule42 + "\nTea\n  2 x 60 = 119\nOil\n  HSN/SAC: 1509\n  0 x 2 = 1\n" + kRule42 +
                           "\nTaxable: 120\nCGST: 9  SGST: 9  IGST: 0\nTOTAL: 140\nPaid: 0  Balance: 139\n"
                           "Notes: line1\nline2\nTerms: T\n" +
                           kRule42 + "\nThank you for your business.\n\n\n";
  EXPECT_EQ(tools.last_input(), want);
  const auto calls = tools.calls();
  ASSERT_EQ(calls.size(), 1u);
  ASSERT_EQ(calls[0].size(), 4u);
  // "--" ends the options, so lp takes what follows as a file name. The path itself varies and is
  // checked by its shape.
  EXPECT_EQ((std::vector<std::string>(calls[0].begin(), calls[0].begin() + 3)),
            (std::vector<std::string>{"-d", "Counter", "--"}));
  const std::string job = std::filesystem::path(calls[0][3]).filename().string();
  // The prefix has 16 characters, the variable part 32 and ".txt" 4.
  EXPECT_TRUE(job.starts_with("ledgora_receipt_") && job.ends_with(".txt") && job.size() == 16 + 32 + 4) << job;
  EXPECT_EQ(receipt_jobs_left(), 0);
  EXPECT_EQ(i64("SELECT print_count FROM invoices WHERE id = ?1", {id}), 1);
}

// The template's format is "thermal" but the printer is not, and the rule is 64 wide: the printer
// profile decides the width. The look hides contact, HSN and notes, and a footer of blanks prints
// nothing.
TEST_F(Receipt, A4ReprintUnpaidWithALook) {
  testing::FakeTools tools;
  add_printer("Office", std::string("Bob's Laser"), false, true, 3);
  const std::string tpl =
      add_template("T", "thermal", R"({"show_contact":false,"show_hsn":false,"show_notes_terms":false,"footer_text":"  "})");
  paid_ = 0;
  const std::string id = bill(R"(,"template_id":")" + tpl + R"(","party_name":"  ","notes":"n")");
  // A count above zero before printing is what brings the reprint banner at the top and bottom.
  ASSERT_TRUE(db::execute(conn(), "UPDATE invoices SET print_count = 4 WHERE id = ?1", {id}).ok());
  EXPECT_EQ(print(id)["message"], "Printed to Bob's Laser");
  // A party name of blanks is printed as it stands, so "Party:" is followed by three spaces.
  const std::string want = "*** REPRINTED ***\nSharma Kirana\nGSTIN: 27ABC\n" + kRule64 +
                           "\nINV-0001\nDate: 2024-03-05\nParty:   \n" + kRule64 +
                           "\nTea\n  2 x 60 = 119\nOil\n  0 x 2 = 1\n" + kRule64 +
                           "\nTaxable: 120\nCGST: 9  SGST: 9  IGST: 0\nTOTAL: 140\nBalance: 139\n" + kRule64 +
                           "\n*** REPRINTED ***\n\n\n";
  EXPECT_EQ(tools.last_input(), want);
  const auto calls = tools.calls();
  ASSERT_EQ(calls.size(), 3u);  // one run per copy, one file for all three
  for (const auto& call : calls) {
    EXPECT_EQ(call[1], "Bob's Laser");
    EXPECT_EQ(call[3], calls[0][3]);
  }
  // Three copies are one print: the count goes from 4 to 5.
  EXPECT_EQ(i64("SELECT print_count FROM invoices WHERE id = ?1", {id}), 5);
}

TEST_F(Receipt, NoPhysicalPrinterSuggestsAPdf) {
  testing::FakeTools tools;
  const std::string id = bill("");
  // Not an error: the answer says that nothing was printed and proposes a file name made from the
  // invoice number.
  const json none = {{"printed", false},
                     {"message", "No physical printer — choose where to save the PDF"},
                     {"suggested_filename", "INV-0001.pdf"}};
  EXPECT_EQ(print(id), none);
  // After the case with no profile come a NULL name, a blank name and three virtual printers, one
  // in capitals. The old profile is deleted each time so that only the new one can be chosen.
  for (const std::optional<std::string>& name :
       {std::optional<std::string>(), std::optional<std::string>("   "), std::optional<std::string>("Microsoft Print to PDF"),
        std::optional<std::string>("ONENOTE (Desktop)"), std::optional<std::string>("Microsoft XPS Document Writer")}) {
    ASSERT_TRUE(db::execute(conn(), "DELETE FROM printer_profiles").ok());
    add_printer("P", name, false);
    EXPECT_EQ(print(id), none) << name.value_or("(null)");
  }
  // lp was not started in any of these cases, and the print count stayed at 0.
  EXPECT_TRUE(tools.calls().empty());
  EXPECT_EQ(i64("SELECT print_count FROM invoices WHERE id = ?1", {id}), 0);
  EXPECT_FALSE(commands::is_virtual_printer("Fax"));
}

// Runs one invoice through each failure in turn. After every attempt that got as far as printing,
// the job file must be gone, and the count is checked once at the end for all of them.
TEST_F(Receipt, FailuresLeaveNoJobAndCountNothing) {
  testing::FakeTools tools;
  add_printer("P", std::string("Counter"), true);
  const std::string id = bill("");
  const std::string args = json{{"invoiceId", id}}.dump();

  tools.mode("fail");
  EXPECT_EQ(err("print_invoice_silent", args), "io error: print failed (printer 'Counter'): the printer said no");
  EXPECT_EQ(receipt_jobs_left(), 0);

  tools.mode("hang");
  // A limit of 300 ms keeps the hanging case short.
  setenv("LEDGORA_PRINT_TIMEOUT_MS", "300", 1);
  EXPECT_EQ(err("print_invoice_silent", args), "io error: print failed (printer 'Counter'): lp did not finish in time");
  unsetenv("LEDGORA_PRINT_TIMEOUT_MS");  // the fake takes longer than that on a busy machine
  EXPECT_EQ(receipt_jobs_left(), 0);

  testing::TempDir empty;
  // PATH is copied into a string before it is changed, because the pointer from getenv may not
  // outlive setenv.
  const std::string path = std::getenv("PATH");
  // With only an empty folder on PATH, lp cannot be found, so the failure is one of starting the
  // tool and the message differs from a refused print. The old PATH must be back before the tool
  // is used again.
  setenv("PATH", empty.path().c_str(), 1);
  EXPECT_EQ(err("print_invoice_silent", args), "io error: failed to start print: No such file or directory");
  setenv("PATH", path.c_str(), 1);
  EXPECT_EQ(receipt_jobs_left(), 0);

  // A name that lp would read as an option is refused before anything runs.
  tools.mode("ok");
  // The earlier modes have left calls on record, so the proof that nothing ran is an unchanged
  // number, not an empty list.
  const size_t before = tools.calls().size();
  ASSERT_TRUE(db::execute(conn(), "UPDATE printer_profiles SET printer_name = '-oraw'").ok());
  EXPECT_EQ(err("print_invoice_silent", args), "invalid input: a printer name cannot begin with \"-\"");
  EXPECT_EQ(tools.calls().size(), before);
  EXPECT_EQ(i64("SELECT print_count FROM invoices WHERE id = ?1", {id}), 0);
  EXPECT_EQ(err("print_invoice_silent", R"({"invoiceId":"nope"})"), "not found: invoice");
}

}  // namespace
}  // namespace ledgora
