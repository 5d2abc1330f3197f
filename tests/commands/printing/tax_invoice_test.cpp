// The printed bill as a tax invoice: a table of documents, each checked on
// the text of its page and on the text of the PDF the real browser writes
// (pdftotext): every particular present, the figures adding up, a bill that
// fits one sheet on one, every further sheet headed with the shop, the number
// and the date, every sheet numbered, and every figure of the roll whole.
#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <map>
#include <optional>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

#include "base/ascii.h"
#include "commands/billing/billing_text.h"
#include "commands/printing/page_text.h"
#include "platform/process.h"
#include "printing_fixture.h"
#include "support/test_env.h"

namespace ledgora {
namespace {

using nlohmann::json;
namespace fs = std::filesystem;

// The three UTF-8 bytes of U+20B9. Code that strips the sign must remove all three, so it takes
// the length from this string.
constexpr const char* kRupee = "\xE2\x82\xB9";

// The page's text one block or table row a line, as a reader sees it.
std::vector<std::string> html_lines(const std::string& html) {
  // Cutting at the body keeps the head's title and styles out of the text. A page without a plain
  // body tag makes substr throw, which fails the test.
  std::string body = html.substr(html.find("<body>"));
  std::string text;
  for (size_t i = 0; i < body.size();) {
    if (body[i] != '<') {
      text += body[i++];
      continue;
    }
    const size_t end = body.find('>', i);
    const std::string tag = body.substr(i, end - i + 1);
    // An opening div breaks the line as well as a closing one, so text standing before a nested
    // block does not run into it. Cells and spans end in a space instead, which keeps a table row
    // on one line with its columns apart. The br, closing and cell tags are matched exactly, and
    // other tags add nothing.
    if (tag == "<br>" || tag == "</div>" || tag == "</tr>" || tag.starts_with("<div")) text += '\n';
    else if (tag == "</td>" || tag == "</th>" || tag == "</span>") text += ' ';
    i = end + 1;
  }
  // The ampersand is decoded last. Done first, an escaped "&amp;lt;" would turn into "&lt;" and
  // then wrongly into "<".
  for (const auto& [entity, c] : {std::pair{"&lt;", "<"}, {"&gt;", ">"}, {"&quot;", "\""}, {"&amp;", "&"}}) {
    for (size_t at; (at = text.find(entity)) != std::string::npos;) text.replace(at, std::string(entity).size(), c);
  }
  std::vector<std::string> lines;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);) {
    // Leading spaces are dropped and runs of spaces shrink to one, so the expected lines can be
    // compared exactly whatever the markup's indentation or empty cells.
    std::string squeezed;
    for (char c : line) {
      if (c == ' ' && (squeezed.empty() || squeezed.back() == ' ')) continue;
      squeezed += c;
    }
    while (!squeezed.empty() && squeezed.back() == ' ') squeezed.pop_back();
    if (!squeezed.empty()) lines.push_back(squeezed);
  }
  return lines;
}

std::vector<std::string> split_words(const std::string& line) {
  std::vector<std::string> words;
  std::istringstream in(line);
  for (std::string w; in >> w;) words.push_back(w);
  return words;
}

// "1,86,816.00" as a number.
double number_of(std::string text) {
  // std::stod stops at the first character it cannot use, so "1,86,816.00" would read as 1 if the
  // commas stayed. It also means that a trailing percent sign is ignored, and that text without a
  // leading number throws.
  std::erase(text, ',');
  return std::stod(text);
}

// "₹12.50" or "-₹12.50".
double money_of(std::string text) {
  // The minus stands before the rupee sign, so it is taken off first and put back at the end:
  // "-₹250.00" loses the minus, then the sign, and gives -250.
  double sign = 1;
  if (text.starts_with("-")) {
    sign = -1;
    text.erase(0, 1);
  }
  if (text.starts_with(kRupee)) text.erase(0, std::string(kRupee).size());
  return sign * number_of(text);
}

// Returns what follows the label on the first line that starts with it, case included. No value
// means the label is not printed, which callers keep apart from a printed zero.
std::optional<std::string> after(const std::vector<std::string>& lines, const std::string& label) {
  for (const std::string& line : lines) {
    if (line.starts_with(label)) return line.substr(label.size());
  }
  return std::nullopt;
}

// A whole line, in any case (the PDF's text has the labels in capitals).
bool has_line(const std::vector<std::string>& lines, const std::string& want) {
  // Both sides are lowered, but the whole line must match: a label with anything before or after
  // it does not count.
  for (const std::string& line : lines) {
    if (ascii_lower(line) == ascii_lower(want)) return true;
  }
  return false;
}

// The looser partner of has_line, matching inside a line. It also serves to prove absence, so a
// text listed as absent must not occur in any case or as part of a longer phrase.
bool has_text(const std::vector<std::string>& lines, const std::string& want) {
  for (const std::string& line : lines) {
    if (ascii_lower(line).find(ascii_lower(want)) != std::string::npos) return true;
  }
  return false;
}

// What the A4 page prints of its figures, read back from its text.
struct ItemRow {
  // disc is money, not a percentage: quantity times rate less disc gives the amount. Two bags at
  // 4,250.00 with 5% off have a disc of 425.00 and an amount of 8,075.00.
  double qty, rate, disc, amount;
  std::string unit;
};
struct TaxRow {
  // tax1 is IGST on a bill across states and CGST otherwise; tax2 is SGST, or 0 across states.
  double taxable, tax1, tax2, total_tax;
};
struct Figures {
  std::vector<ItemRow> rows;
  // These are left empty when the page does not print them. The bill discount keeps its printed
  // minus, so it is added to the sub-total, not subtracted.
  std::optional<double> subtotal, bill_discount, round_off;
  double taxable = 0, cgst = 0, sgst = 0, igst = 0, total = 0;
  std::vector<TaxRow> taxes;
  std::optional<TaxRow> tax_total;
};

// A figure as the page prints it, grouped the Indian way: 1,86,56,816.00.
bool is_number(const std::string& w) {
  // Two decimals are required and grouping is checked: "12,345.00" passes, while "1234.00" and
  // "123,456.00" do not. A rate such as "18%" fails too, which is how read_figures tells rates
  // from amounts.
  static const std::regex figure(R"re(-?((\d{1,2},)?(\d\d,)*\d{3}|\d{1,3})\.\d\d)re");
  return std::regex_match(w, figure);
}

// Walks the lines once with two states, before or inside the table of taxes, then picks the
// labelled totals out of the same lines. It serves both the page's text and the PDF's, so it
// relies on words and their order, not on markup.
Figures read_figures(const std::vector<std::string>& lines, bool inter_state) {
  Figures f;
  bool with_disc = false;
  bool in_taxes = false;
  for (const std::string& line : lines) {
    const std::vector<std::string> w = split_words(line);
    // The discount column is optional, and its presence shifts the position of every figure to its
    // left, so the table's head has to be seen before the rows are read.
    if (line.starts_with("Item ")) with_disc = line.find(" Disc. ") != std::string::npos;
    if (line.starts_with("HSN / SAC Taxable value")) {
      in_taxes = true;
      continue;
    }
    if (in_taxes) {
      // [HSN] taxable rate% tax [rate% tax] total-tax; the total row without rates.
      std::vector<double> n;
      // Keeping just the properly printed amounts drops the HSN code and the rates, which leaves
      // the same figures in a rate's row and in the total row.
      for (const std::string& x : w) {
        if (is_number(x)) n.push_back(number_of(x));
      }
      // Across states a row has taxable value, tax and total tax; within the state it has taxable
      // value, CGST, SGST and total tax. 4,100.00 at 28% within the state gives 4,100.00, 574.00,
      // 574.00 and 1,148.00. Lines with another count of figures are passed over.
      const size_t want = inter_state ? 3 : 4;
      if (n.size() != want) continue;
      TaxRow r{n[0], n[1], inter_state ? 0 : n[2], n.back()};
      // The total row closes the table; from there on, lines are again tried as item rows.
      if (w[0] == "Total") {
        f.tax_total = r;
        in_taxes = false;
      } else {
        f.taxes.push_back(r);
      }
      continue;
    }
    // Item rows end in "<GST>% <amount>": qty unit rate [disc] gst% amount.
    if (w.size() >= 6 && is_number(w.back()) && w[w.size() - 2].ends_with("%")) {
      // Columns are taken from the right, because an item's name may be any number of words. In
      // "... 2 BAG 4,250.00 425.00 18% 8,075.00" k starts at 425.00 and steps left through rate
      // and unit to the quantity. With a discount column that is the sixth word from the end, so
      // the minimum of six words keeps k in range.
      size_t k = w.size() - 3;
      ItemRow r{};
      r.amount = number_of(w.back());
      if (with_disc) r.disc = number_of(w[k--]);
      r.rate = number_of(w[k--]);
      r.unit = w[k--];
      r.qty = number_of(w[k]);
      f.rows.push_back(r);
    }
  }
  if (auto v = after(lines, "Sub-total: ")) f.subtotal = money_of(*v);
  if (auto v = after(lines, "Bill discount: ")) f.bill_discount = money_of(*v);
  if (auto v = after(lines, "Round-off: ")) f.round_off = money_of(*v);
  // A missing label reads as 0 here, so an unprinted total shows up as a mismatch with the saved
  // document and not as an exception.
  f.taxable = money_of(after(lines, "Taxable: ").value_or("0"));
  f.total = money_of(after(lines, "Total: ").value_or("0"));
  // All three taxes are expected on one line, in this order. Where there is no such line, as on a
  // bill of supply, the taxes stay at 0.
  static const std::regex taxes(R"(CGST: (\S+) · SGST: (\S+) · IGST: (\S+))");
  for (const std::string& line : lines) {
    std::smatch m;
    if (std::regex_match(line, m, taxes)) {
      f.cgst = money_of(m[1]);
      f.sgst = money_of(m[2]);
      f.igst = money_of(m[3]);
    }
  }
  return f;
}

void expect_near_paise(double got, double want, const std::string& what) {
  // The figures carry two decimals, so half a paisa absorbs floating-point error while a
  // difference of one paisa still fails.
  EXPECT_LT(std::fabs(got - want), 0.005) << what << ": " << got << " against " << want;
}

// The figures add up: each line, the lines to the taxable value, the taxes
// by rate to the taxes, and taxable value, taxes and round-off to the total.
void expect_reconciles(const Figures& f, const json& saved, bool taxed, const std::string& where) {
  SCOPED_TRACE(where);
  // This has to stop the function, since the loop below indexes the saved lines by the printed
  // row. Comparing units row by row also catches rows printed in another order.
  ASSERT_EQ(f.rows.size(), saved["lines"].size());
  double sum = 0;
  for (size_t i = 0; i < f.rows.size(); ++i) {
    const ItemRow& r = f.rows[i];
    expect_near_paise(r.qty * r.rate - r.disc, r.amount, "line " + std::to_string(i + 1));
    EXPECT_EQ(r.unit, saved["lines"][i]["unit"].get<std::string>());
    sum += r.amount;
  }
  // Without a printed sub-total the lines must add up straight to the taxable value.
  const double lines_value = f.subtotal.value_or(f.taxable);
  expect_near_paise(sum, lines_value, "the lines against the sub-total");
  // The discount is negative as read. For the hardware lines, 18,913.75 plus -250.00 gives
  // 18,663.75.
  if (f.subtotal) expect_near_paise(*f.subtotal + f.bill_discount.value_or(0), f.taxable, "less the bill discount");
  expect_near_paise(f.taxable + f.cgst + f.sgst + f.igst + f.round_off.value_or(0), f.total, "the total");
  // An exact comparison is enough: both halves are parsed from printed text, and across states
  // both are 0.
  EXPECT_EQ(f.cgst, f.sgst);
  expect_near_paise(f.taxable, saved["taxable_amount"], "taxable as stored");
  expect_near_paise(f.total, saved["grand_total"], "total as stored");
  expect_near_paise(f.round_off.value_or(0), saved["round_off"], "round-off as stored");
  if (!taxed) {  // a bill of supply: no tax, no summary of taxes
    EXPECT_TRUE(f.taxes.empty());
    EXPECT_EQ(saved["total_tax"], 0);
    return;
  }
  // These two stop the function before tax_total is dereferenced.
  ASSERT_FALSE(f.taxes.empty());
  ASSERT_TRUE(f.tax_total);
  double taxable = 0, tax1 = 0, tax2 = 0, all = 0;
  for (const TaxRow& r : f.taxes) {
    taxable += r.taxable;
    tax1 += r.tax1;
    tax2 += r.tax2;
    all += r.total_tax;
    expect_near_paise(r.tax1 + r.tax2, r.total_tax, "a rate's total tax");
  }
  // Goods at 0% need their row in the summary too. On the mixed bill the rice is 1,300.00 and the
  // biscuits 300.00, and the rows must reach 1,600.00.
  expect_near_paise(taxable, f.taxable, "the taxes' taxable values");
  // A positive IGST tells which tax the first column holds; the second column must then add up to
  // 0.
  expect_near_paise(tax1, f.igst > 0 ? f.igst : f.cgst, "the rates' first tax");
  expect_near_paise(tax2, f.igst > 0 ? 0 : f.sgst, "the rates' second tax");
  expect_near_paise(all, f.cgst + f.sgst + f.igst, "the rates' taxes");
  expect_near_paise(f.tax_total->taxable, f.taxable, "the summary's total");
}

// Without these tools, or in a sanitizer build, the test ends after the checks on the page's text;
// it does not fail.
bool tools_for_pdf() {
  return !testing::kSanitized && fs::exists("/usr/bin/chromium") && fs::exists("/usr/bin/pdftotext");
}

// pdftotext's text of each page (content order, which keeps table rows whole
// and reads the turned reprint mark).
std::vector<std::vector<std::string>> pdf_pages(const std::string& pdf) {
  auto run = platform::run_process({"pdftotext", "-raw", "-enc", "UTF-8", pdf, "-"});
  // A failed run is recorded here, but the function goes on or returns no pages, so callers must
  // check the number of pages before using them.
  EXPECT_TRUE(run.ok() && run->succeeded()) << pdf;
  if (!run.ok()) return {};
  std::vector<std::vector<std::string>> pages;
  std::string text = run->out;
  size_t from = 0;
  // pdftotext ends each page with a form feed, so a page is what lies before one, and nothing
  // after the last is taken as a further page.
  for (size_t ff; (ff = text.find('\f', from)) != std::string::npos; from = ff + 1) {
    std::vector<std::string> lines;
    std::istringstream in(text.substr(from, ff - from));
    for (std::string line; std::getline(in, line);) {
      if (!line.empty()) lines.push_back(line);
    }
    pages.push_back(lines);
  }
  return pages;
}

// gst and disc are percentages, and price is before tax. Sand paper at 40 times 12.50 with 10% off
// gives 500.00 less 50.00, a taxable 450.00.
json line(const std::string& name, const std::string& hsn, const std::string& unit, double qty, double price,
          double gst, double disc = 0) {
  return {{"item_name", name}, {"hsn_sac", hsn}, {"unit", unit},     {"quantity", qty},
          {"price", price},    {"gst_rate", gst}, {"discount_pct", disc}};
}

// A document of the table: its input without the party's fields, the party
// it is billed to (or bought from), and what its page must and must not print.
struct Doc {
  // Also the test's name in gtest, so it must be unique and made of letters and digits. The test
  // compares it to find the bill that needs two sheets, so renaming that one means changing both
  // places.
  const char* name;
  // A key into the fixture's parties_. With none, the input has to bring its own party_name, and
  // the check that the name appears once is left out.
  const char* party;  // "meena", "kaveri", "ramesh", "deccan" or none
  json input;
  bool reprint = false;
  // Matched as whole lines in any case, in the page's text and in the PDF's; the absent ones below
  // are matched anywhere in a line.
  std::vector<std::string> lines;   // lines the page prints as they are
  std::vector<std::string> absent;  // texts the page does not print
  bool thermal = false;
  // Does more than name the heading: "Bill of Supply" also switches the test to expecting no tax
  // and no table of taxes.
  std::string title = "Tax Invoice";
  bool signed_by_shop = true;
  // A document saved first, with the same party and lines, that this one is
  // issued against (its source_doc_id): "sale" or "purchase".
  const char* source_type = nullptr;
  // Read for thermal documents alone: 58 picks the narrow printer, and any other value the 80 mm
  // one.
  int roll_mm = 80;
};

// Built once on first use. Tests refer to documents by their index, so the list must be the same
// at registration and at run time. Entries are filled by position, so a new field of Doc belongs
// at the end, with a default.
const std::vector<Doc>& docs() {
  static const std::vector<Doc> all = [] {
    // Four GST rates and two line discounts, so the table of taxes gets several rows and the
    // discount column appears.
    const json hardware = json::array({line("Wall putty 20kg", "3214", "BAG", 2, 4250, 18, 5),
                                       line("Enamel paint 4L", "3208", "BKT", 3, 1890, 18),
                                       line("Cement 50kg", "2523", "BAG", 10, 410, 28),
                                       line("Sand paper", "6805", "PCS", 40, 12.5, 12, 10),
                                       line("Jute rope", "5607", "MTR", 33, 18.75, 5)});
    // Five-digit prices, a discount and a long word: what the roll once cut.
    const json wide = json::array({line("Superfinishwhitecementbasedwallputty", "3214", "BAG", 2, 36990, 18, 5),
                                   line("Almirah", "9403", "PCS", 4, 46641.04, 18),
                                   line("Fitting", "998719", "HR", 3, 500, 18)});
    json forty = json::array();
    for (int i = 1; i <= 40; ++i) {
      // Every ninth name, four of the forty, is long, so rows of uneven length meet the page
      // break. The names begin with "Item " because the check for a lone last row counts lines by
      // that start.
      const std::string name = "Item " + std::to_string(i) + (i % 9 == 0 ? " in a longer description of its make" : "");
      forty.push_back(line(name, i % 2 ? "3214" : "6805", i % 3 ? "PCS" : "BOX", 1 + i % 3, 101.37 + i * 13.11,
                           i % 2 ? 18 : 12));
    }
    json fourteen = json::array();
    for (int i = 1; i <= 14; ++i) fourteen.push_back(line("Item " + std::to_string(i), "3214", "PCS", i, 101.37 + i * 13.11, 18));
    const json grains = json::array({line("Rice 25kg", "1006", "KG", 25, 52, 0), line("Wheat", "1001", "KG", 10, 30, 0)});
    const json mixed = json::array({line("Rice 25kg", "1006", "KG", 25, 52, 0), line("Biscuits", "1905", "PKT", 12, 25, 18)});
    const std::string rupee = kRupee;
    // The entries pair each expectation with its opposite: a bill discount with and without a
    // sub-total line, a delivery address that differs from the billing one or equals it, and
    // buyers with and without a GSTIN.
    std::vector<Doc> v{
        {"IntraStateRegisteredWithDiscountsAndRoundOff", "meena",
         {{"bill_discount_amount", 250}, {"lines", hardware}},
         false,
         {"GSTIN: 27AAAPM1234C1Z9", "Meena Stores", "Kothrud, Pune 411038", "State: Maharashtra (27)",
          "Place of supply: Maharashtra (27)", "Reverse charge: No", "Bill discount: -" + rupee + "250.00",
          "Delivery address", "Godown 2, Bhosari MIDC", "Pune 411026"},
         {"Party GSTIN", "Party:", "2026-08-05"}},
        {"InterStateToKarnataka", "kaveri",
         {{"is_inter_state", true}, {"lines", hardware}},
         false,
         {"12, 3rd Cross, Gandhinagar", "Bengaluru 560009", "State: Karnataka (29)", "Place of supply: Karnataka (29)",
          "Reverse charge: No"},
         {"Bill discount", "Sub-total", "Delivery address"}},
        {"UnregisteredBuyerAbove50000", "ramesh",
         {{"lines", {line("Steel almirah", "9403", "PCS", 1, 48000, 18)}}},
         false,
         {"Ramesh Patil", "Flat 3, Shanti Niwas", "Nashik 422001", "State: Maharashtra (27)",
          "Place of supply: Maharashtra (27)"},
         {"GSTIN: ", "Round-off", "Disc.", "Delivery address"}},
        {"WalkInBuyerBelow50000WithoutDiscountsOrRoundOff", nullptr,
         {{"party_name", "Cash customer"}, {"lines", {line("Tea 250g", "0902", "PKT", 2, 50, 18)}}},
         false,
         {"Cash customer", "Place of supply: Maharashtra (27)", "Reverse charge: No"},
         {"GSTIN: ", "Round-off", "Disc.", "Bill discount", "Sub-total", "State: "}},
        {"FortyLinesPrintedBefore", "meena", {{"notes", "Deliver by noon"}, {"lines", forty}}, true,
         {"Place of supply: Maharashtra (27)"}, {}},
        {"FourteenLinesOnOneSheet", "meena", {{"lines", fourteen}}, false, {}, {}},
        {"FiveLinesWithNotesAndTermsOnOneSheet", "meena",
         {{"notes", "Deliver by noon\nCall the site manager first\nUnload at the back gate"},
          {"terms", "Goods once sold are not taken back.\nInterest at 18% after 30 days.\nSubject to Pune jurisdiction."},
          {"lines", hardware}},
         false, {"Notes: Deliver by noon"}, {}},
        {"ThermalRollAcrossStates", "kaveri",
         {{"is_inter_state", true}, {"lines", hardware}},
         false,
         {"GSTIN 27ABCDE1234F1Z5", "Place of supply: Karnataka (29)", "Reverse charge: No"},
         {},
         true},
        {"CreditNoteAgainstItsInvoice", "meena",
         {{"doc_type", "sale_return"}, {"lines", {line("Enamel paint 4L", "3208", "BKT", 1, 1890, 18)}}},
         false,
         {"Against Invoice INV-0001 dated 05 Aug 2026", "Billed to", "Meena Stores"},
         {"Paid:", "Balance:", "Tax Invoice", "SALE RETURN"},
         false, "Credit Note", true, "sale"},
        {"CreditNoteOnTheNarrowRoll", "meena",
         {{"doc_type", "sale_return"}, {"lines", wide}},
         false,
         {"Against Invoice INV-0001 dated 05 Aug 2026"},
         {"Paid:", "Balance:"},
         true, "Credit Note", true, "sale", 58},
        {"DebitNoteAgainstTheSuppliersBill", "deccan",
         {{"doc_type", "purchase_return"}, {"is_inter_state", true}, {"lines", {line("Cement 50kg", "2523", "BAG", 4, 410, 28)}}},
         false,
         {"Against Bill PUR-0001 dated 05 Aug 2026", "Supplier", "Deccan Suppliers", "GSTIN: 29AADCD1234E1Z3",
          "Place of supply: Maharashtra (27)"},
         {"Paid:", "Balance:", "Thank you", "Billed to", "Place of supply: Karnataka"},
         false, "Debit Note", true, "purchase"},
        {"PurchaseFromAnotherState", "deccan",
         {{"doc_type", "purchase"}, {"is_inter_state", true}, {"lines", hardware}},
         false,
         {"Supplier", "Deccan Suppliers", "State: Karnataka (29)", "Place of supply: Maharashtra (27)"},
         {"Thank you", "Billed to", "Place of supply: Karnataka"},
         false, "Purchase", false},
        {"ExemptGoodsOnlyBillOfSupply", "ramesh", {{"lines", grains}}, false,
         {"Place of supply: Maharashtra (27)"}, {"Tax Invoice", "CGST", "IGST"}, false, "Bill of Supply"},
        {"MixedBillToAnUnregisteredBuyer", "ramesh", {{"lines", mixed}}, false,
         {"Place of supply: Maharashtra (27)"}, {"Tax Invoice"}, false, "Invoice-cum-Bill of Supply"},
        {"WideFiguresOn80mmRoll", "kaveri", {{"is_inter_state", true}, {"lines", wide}}, false, {}, {}, true},
        {"WideFiguresOn58mmRoll", "kaveri", {{"is_inter_state", true}, {"lines", wide}}, false, {}, {}, true,
         "Tax Invoice", true, nullptr, 58},
    };
    return v;
  }();
  return all;
}

class TaxInvoice : public testing::PrintingFixture, public ::testing::WithParamInterface<size_t> {
 protected:
  void SetUp() override {
    PrintingFixture::SetUp();
    // The shop's state is 27, so a party in state 29 makes a document across states; its entry
    // must also set is_inter_state, as nothing here derives it.
    set_shop({{"name", "Sharma Kirana"},
              {"legal_name", "Sharma Traders Pvt Ltd"},
              {"gstin", "27ABCDE1234F1Z5"},
              {"state_code", "27"},
              {"address", "Shop 4, Station Road"},
              {"city", "navi mumbai"},
              {"pincode", "400703"}});
    const Doc& doc = docs()[GetParam()];
    if (doc.thermal) add_printer("Counter", std::string("Roll"), true, true, 1, doc.roll_mm == 58 ? "thermal_58" : "thermal_80");
    else add_printer("Office", std::string("Laser"), false, true, 1, "A4");
    add_template("Plain", "a4", "{}", true);
    // The id is kept because input_of puts it on thermal documents.
    roll_ = add_template("Roll", "thermal", "{}");
    // Billing and shipping are the same on purpose: the page must then leave out the delivery
    // address. Meena's differ, so hers is printed.
    parties_["kaveri"] = {{"name", "Kaveri Hardware"},
                          {"gstin", "29AAKCK1234M1Z2"},
                          {"state_code", "29"},
                          {"billing_address", "12, 3rd Cross, Gandhinagar\nBengaluru 560009"},
                          {"shipping_address", "12, 3rd Cross, Gandhinagar\nBengaluru 560009"}};
    parties_["meena"] = {{"name", "Meena Stores"},
                         {"gstin", "27AAAPM1234C1Z9"},
                         {"state_code", "27"},
                         {"billing_address", "Kothrud, Pune 411038"},
                         {"shipping_address", "Godown 2, Bhosari MIDC\nPune 411026"}};
    // No GSTIN and no shipping address: the unregistered buyer, whose page must print neither
    // label.
    parties_["ramesh"] = {
        {"name", "Ramesh Patil"}, {"state_code", "27"}, {"billing_address", "Flat 3, Shanti Niwas\nNashik 422001"}};
    parties_["deccan"] = {{"name", "Deccan Suppliers"},
                          {"gstin", "29AADCD1234E1Z3"},
                          {"state_code", "29"},
                          // Long enough to squeeze the place of supply beside it, were it allowed to.
                          {"billing_address", "Plot 14, Peenya Industrial Area 2nd Phase, behind the old bus depot, "
                                              "off Tumkur Road, near the Peenya metro station\nBengaluru 560058"},
                          {"party_type", "supplier"}};
  }
  // The document's input with its party saved and named on it.
  json input_of(const Doc& doc) {
    json in = {{"doc_type", "sale"}, {"invoice_date", "2026-08-05"}};
    // The document's own fields win over these defaults, which is how returns and purchases
    // replace the type "sale".
    in.update(doc.input);
    if (doc.party) {
      // A party is saved on first use and its id kept, so a second call in the same test would not
      // create it twice.
      if (!party_ids_.contains(doc.party)) {
        // A copy, so the default party type does not leak into the table of parties.
        json p = parties_.at(doc.party);
        if (!p.contains("party_type")) p["party_type"] = "customer";
        party_ids_[doc.party] = ok("save_party", json{{"party", p}}.dump())["id"];
      }
      const json& p = parties_.at(doc.party);
      in["party_id"] = party_ids_[doc.party];
      in["party_name"] = p["name"];
      if (p.contains("gstin")) in["party_gstin"] = p["gstin"];
    }
    if (doc.thermal) in["template_id"] = roll_;
    return in;
  }
  std::map<std::string, json> parties_;
  std::map<std::string, std::string> party_ids_;
  std::string roll_;
  testing::TempDir out_;
};

// Every figure of the roll whole in its text: each line's rate and amount,
// the taxable value, the taxes and the total, as the page groups them.
void expect_whole_figures(const std::vector<std::string>& text, const json& saved, const std::string& where) {
  SCOPED_TRACE(where);
  std::string joined;
  // Spaces go round each line so that a figure at its edge is still found between spaces, while a
  // figure broken over two lines is not.
  for (const std::string& l : text) joined += " " + l + " ";
  // The characters on both sides matter: "500.00" must not be found inside "1,500.00". A figure
  // may follow a space or the rupee sign. For the almirahs, 4 times 46,641.04 must appear unbroken
  // as "1,86,564.16".
  auto has = [&](double v) {
    const std::string want = commands::indian_amount(v);
    return joined.find(" " + want + " ") != std::string::npos || joined.find(kRupee + want + " ") != std::string::npos;
  };
  for (const json& l : saved["lines"]) {
    EXPECT_TRUE(has(l["price"])) << l["price"];
    EXPECT_TRUE(has(l["taxable_amount"])) << l["taxable_amount"];
    // A line without a discount need not print a zero for it.
    if (l["discount_amount"].get<double>() != 0) {
      EXPECT_TRUE(has(l["discount_amount"])) << l["discount_amount"];
    }
  }
  for (const char* key : {"taxable_amount", "grand_total"}) EXPECT_TRUE(has(saved[key])) << key;
}

TEST_P(TaxInvoice, EveryParticularAndFiguresThatAddUp) {
  const Doc& doc = docs()[GetParam()];
  const bool with_pdf = tools_for_pdf();
  json input = input_of(doc);
  // The source is saved before the note so that it takes the first number of its kind, which the
  // expected "Against Invoice INV-0001" and "Against Bill PUR-0001" rely on.
  if (doc.source_type) {
    json first = input;
    first["doc_type"] = doc.source_type;
    input["source_doc_id"] = save(first.dump())["id"];
  }
  const json saved = save(input.dump());
  const std::string id = saved["id"];
  const std::string number = saved["invoice_number"];
  if (doc.reprint) {
    // Set straight in the database, so the bill counts as printed before without a real print. It
    // must come before rendering, as the reprint mark is checked on the rendered text.
    ASSERT_TRUE(db::execute(conn(), "UPDATE invoices SET print_count = 1 WHERE id = ?1", {id}).ok());
  }
  const bool taxed = doc.title != "Bill of Supply";

  // What the whole document must show.
  auto check_document = [&](const std::vector<std::string>& text, const std::string& where) {
    SCOPED_TRACE(where);
    EXPECT_TRUE(has_text(text, doc.title));
    EXPECT_TRUE(has_text(text, "Date: 05 Aug 2026"));
    EXPECT_TRUE(has_text(text, "GSTIN 27ABCDE1234F1Z5"));
    // Compared as equal, not just expected, so a purchase that prints the shop's signature fails
    // as well.
    EXPECT_EQ(has_line(text, "For Sharma Kirana"), doc.signed_by_shop);
    EXPECT_EQ(has_line(text, "Authorised Signatory"), doc.signed_by_shop);
    EXPECT_EQ(has_text(text, "Reprinted"), doc.reprint);
    // Lines are joined by single spaces, so an amount in words that wraps between words still
    // reads as one phrase.
    std::string joined;  // the words may wrap on the roll
    for (const std::string& l : text) joined += l + " ";
    EXPECT_NE(joined.find(commands::amount_in_words(saved["grand_total"]) + " "), std::string::npos);
    for (const std::string& want : doc.lines) EXPECT_TRUE(has_line(text, want)) << want;
    for (const std::string& gone : doc.absent) EXPECT_FALSE(has_text(text, gone)) << gone;
    if (doc.party) {  // the party's name once
      const std::string name = parties_.at(doc.party)["name"];
      size_t count = 0;
      for (size_t at = joined.find(name); at != std::string::npos; at = joined.find(name, at + 1)) ++count;
      EXPECT_EQ(count, 1u) << name;
    }
    // The roll's layout is not read back into rows; there the total and the whole figures are
    // checked instead.
    if (!doc.thermal) {
      expect_reconciles(read_figures(text, saved["is_inter_state"]), saved, taxed, where);
    } else {
      EXPECT_TRUE(has_text(text, "Total: " + std::string(kRupee) + commands::indian_amount(saved["grand_total"])));
      expect_whole_figures(text, saved, where);
    }
  };

  // The thermal flag is false for the roll documents as well; what sets them apart is the
  // template_id saved with them.
  const std::string html =
      ok("render_invoice_html", json{{"invoiceId", id}, {"thermal", false}}.dump()).get<std::string>();
  EXPECT_EQ(html.find("Page 1 of"), std::string::npos);  // sheets are the paper's, not the page's
  check_document(html_lines(html), "page text");

  if (!with_pdf) return;
  setenv("LEDGORA_CHROMIUM", "/usr/bin/chromium", 1);
  const std::string pdf = out_.path() + "/" + commands::safe_file_stem(number) + ".pdf";
  // Uses call and not ok, because the whole answer is compared, including the path it reports.
  const std::string answer = call("save_invoice_pdf_to", json{{"invoiceId", id}, {"path", pdf}}.dump());
  // Unset before the assertion below, so a failure there cannot leave the variable set for later
  // tests.
  unsetenv("LEDGORA_CHROMIUM");
  ASSERT_EQ(answer, json({{"ok", "Saved " + pdf}}).dump());
  const auto pages = pdf_pages(pdf);
  // A bill that fits a sheet is printed on one; the forty lines need two.
  const size_t want_pages = std::string(doc.name) == "FortyLinesPrintedBefore" ? 2 : 1;
  // Must stop the test: the code below uses pages.back() and numbers the sheets from this count.
  ASSERT_EQ(pages.size(), want_pages);
  std::vector<std::string> all;
  const std::string running = "Sharma Kirana \xC2\xB7 " + number + " \xC2\xB7 05 Aug 2026";
  for (size_t k = 0; k < pages.size(); ++k) {
    SCOPED_TRACE("PDF page " + std::to_string(k + 1));
    if (!doc.thermal) {
      EXPECT_TRUE(has_line(pages[k], "Page " + std::to_string(k + 1) + " of " + std::to_string(pages.size())));
      // Equality works both ways: later sheets must carry the running head, and the first must
      // not.
      EXPECT_EQ(has_line(pages[k], running), k > 0);
      EXPECT_TRUE(has_text(pages[k], "Item HSN / SAC Qty Unit Rate"));  // the table's head on every sheet
    }
    all.insert(all.end(), pages[k].begin(), pages[k].end());
  }
  if (pages.size() > 1) {
    // The last sheet carries no lone line over to the totals.
    size_t rows = 0;
    // Each comparison adds 0 or 1. The table's head also starts with "Item " and is left out of
    // the count.
    for (const std::string& l : pages.back()) rows += l.starts_with("Item ") && !l.starts_with("Item HSN");
    EXPECT_NE(rows, 1u);
  }
  // The sheets are checked as one text, so the rows of both sheets together must add up to the
  // totals on the last one.
  check_document(all, "PDF text");
  if (doc.thermal) {
    EXPECT_TRUE(has_line(all, number));
    EXPECT_TRUE(has_line(all, "Date: 05 Aug 2026"));
  }
}

// The parameter is an index, and the name comes from the document, so a failure reads as the case
// it belongs to. A document added to the list is picked up without a change here.
INSTANTIATE_TEST_SUITE_P(Documents, TaxInvoice, ::testing::Range<size_t>(0, docs().size()),
                         [](const ::testing::TestParamInfo<size_t>& info) { return std::string(docs()[info.param].name); });

TEST(PageText, AmountsAndDatesAsTheScreensWriteThem) {
  using commands::indian_amount;
  // The last three digits form one group and the rest go in pairs: 18656816 splits into 1, 86, 56
  // and 816.
  EXPECT_EQ(indian_amount(18656816), "1,86,56,816.00");
  EXPECT_EQ(indian_amount(100000), "1,00,000.00");
  EXPECT_EQ(indian_amount(99999.5), "99,999.50");
  EXPECT_EQ(indian_amount(1234.5), "1,234.50");
  EXPECT_EQ(indian_amount(999), "999.00");
  EXPECT_EQ(indian_amount(0), "0.00");
  // The minus stays in front of the grouped figure, and the third decimal is rounded away.
  EXPECT_EQ(indian_amount(-1234567.891), "-12,34,567.89");
  EXPECT_EQ(commands::display_date("2026-08-14"), "14 Aug 2026");
  // September is written with four letters, unlike the other months checked here.
  EXPECT_EQ(commands::display_date("2026-09-04"), "04 Sept 2026");
  EXPECT_EQ(commands::display_date(" 2026-01-31 "), "31 Jan 2026");
  // A month out of range, like a date in another form below, comes back unchanged and does not
  // raise an error.
  EXPECT_EQ(commands::display_date("2026-13-01"), "2026-13-01");
  EXPECT_EQ(commands::display_date("14/08/2026"), "14/08/2026");
}

TEST(PageText, AmountInWordsTheIndianWay) {
  using commands::amount_in_words;
  // The edges: zero is spoken, also before paise; 0.05 is five paise, not fifty; there is no unit
  // above the crore, so 1000000000 is one hundred crore; and the minus comes before "Rupees".
  const std::vector<std::pair<double, std::string>> cases{
      {0, "Rupees Zero Only"},
      {1, "Rupees One Only"},
      {110, "Rupees One Hundred Ten Only"},
      {24499, "Rupees Twenty Four Thousand Four Hundred Ninety Nine Only"},
      {100000, "Rupees One Lakh Only"},
      {1234567.5, "Rupees Twelve Lakh Thirty Four Thousand Five Hundred Sixty Seven and Fifty Paise Only"},
      {10000000, "Rupees One Crore Only"},
      {1000000000, "Rupees One Hundred Crore Only"},
      {250.05, "Rupees Two Hundred Fifty and Five Paise Only"},
      {0.99, "Rupees Zero and Ninety Nine Paise Only"},
      {-101, "Minus Rupees One Hundred One Only"},
  };
  for (const auto& [amount, words] : cases) EXPECT_EQ(amount_in_words(amount), words) << amount;
}

}  // namespace
}  // namespace ledgora
