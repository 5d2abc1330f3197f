// The printed bill as a tax invoice: a table of documents, each checked on
// the text of its page and on the text of the PDF the real browser writes
// (pdftotext): every particular present, the figures adding up, and every
// sheet headed with the shop, the number, the date and its page number.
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

constexpr const char* kRupee = "\xE2\x82\xB9";

// The page's text one block or table row a line, as a reader sees it.
std::vector<std::string> html_lines(const std::string& html) {
  std::string body = html.substr(html.find("<body>"));
  std::string text;
  for (size_t i = 0; i < body.size();) {
    if (body[i] != '<') {
      text += body[i++];
      continue;
    }
    const size_t end = body.find('>', i);
    const std::string tag = body.substr(i, end - i + 1);
    if (tag == "<br>" || tag == "</div>" || tag == "</tr>" || tag.starts_with("<div")) text += '\n';
    else if (tag == "</td>" || tag == "</th>" || tag == "</span>") text += ' ';
    i = end + 1;
  }
  for (const auto& [entity, c] : {std::pair{"&lt;", "<"}, {"&gt;", ">"}, {"&quot;", "\""}, {"&amp;", "&"}}) {
    for (size_t at; (at = text.find(entity)) != std::string::npos;) text.replace(at, std::string(entity).size(), c);
  }
  std::vector<std::string> lines;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);) {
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

// "₹12.50" or "-₹12.50".
double money_of(std::string text) {
  double sign = 1;
  if (text.starts_with("-")) {
    sign = -1;
    text.erase(0, 1);
  }
  if (text.starts_with(kRupee)) text.erase(0, std::string(kRupee).size());
  return sign * std::stod(text);
}

std::optional<std::string> after(const std::vector<std::string>& lines, const std::string& label) {
  for (const std::string& line : lines) {
    if (line.starts_with(label)) return line.substr(label.size());
  }
  return std::nullopt;
}

bool has_line(const std::vector<std::string>& lines, const std::string& want) {
  for (const std::string& line : lines) {
    if (line == want) return true;
  }
  return false;
}

bool has_text(const std::vector<std::string>& lines, const std::string& want) {
  for (const std::string& line : lines) {
    if (ascii_lower(line).find(ascii_lower(want)) != std::string::npos) return true;
  }
  return false;
}

// What the A4 page prints of its figures, read back from its text.
struct ItemRow {
  double qty, rate, disc, amount;
  std::string unit;
};
struct TaxRow {
  double taxable, tax1, tax2, total_tax;
};
struct Figures {
  std::vector<ItemRow> rows;
  std::optional<double> subtotal, bill_discount, round_off;
  double taxable = 0, cgst = 0, sgst = 0, igst = 0, total = 0;
  std::vector<TaxRow> taxes;
  std::optional<TaxRow> tax_total;
};

bool is_number(const std::string& w) { return std::regex_match(w, std::regex(R"(-?\d+\.\d\d)")); }

Figures read_figures(const std::vector<std::string>& lines, bool inter_state) {
  Figures f;
  bool with_disc = false;
  bool in_taxes = false;
  for (const std::string& line : lines) {
    const std::vector<std::string> w = split_words(line);
    if (line.starts_with("Item ")) with_disc = line.find(" Disc. ") != std::string::npos;
    if (line.starts_with("HSN / SAC Taxable value")) {
      in_taxes = true;
      continue;
    }
    if (in_taxes) {
      // [HSN] taxable rate% tax [rate% tax] total-tax; the total row without rates.
      std::vector<double> n;
      for (const std::string& x : w) {
        if (is_number(x)) n.push_back(std::stod(x));
      }
      const size_t want = inter_state ? 3 : 4;
      if (n.size() != want) continue;
      TaxRow r{n[0], n[1], inter_state ? 0 : n[2], n.back()};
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
      size_t k = w.size() - 3;
      ItemRow r{};
      r.amount = std::stod(w.back());
      if (with_disc) r.disc = std::stod(w[k--]);
      r.rate = std::stod(w[k--]);
      r.unit = w[k--];
      r.qty = std::stod(w[k]);
      f.rows.push_back(r);
    }
  }
  if (auto v = after(lines, "Sub-total: ")) f.subtotal = money_of(*v);
  if (auto v = after(lines, "Bill discount: ")) f.bill_discount = money_of(*v);
  if (auto v = after(lines, "Round-off: ")) f.round_off = money_of(*v);
  f.taxable = money_of(after(lines, "Taxable: ").value_or("0"));
  f.total = money_of(after(lines, "Total: ").value_or("0"));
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
  EXPECT_LT(std::fabs(got - want), 0.005) << what << ": " << got << " against " << want;
}

// The figures add up: each line, the lines to the taxable value, the taxes
// by rate to the taxes, and taxable value, taxes and round-off to the total.
void expect_reconciles(const Figures& f, const json& saved, const std::string& where) {
  SCOPED_TRACE(where);
  ASSERT_EQ(f.rows.size(), saved["lines"].size());
  double sum = 0;
  for (size_t i = 0; i < f.rows.size(); ++i) {
    const ItemRow& r = f.rows[i];
    expect_near_paise(r.qty * r.rate - r.disc, r.amount, "line " + std::to_string(i + 1));
    EXPECT_EQ(r.unit, saved["lines"][i]["unit"].get<std::string>());
    sum += r.amount;
  }
  const double lines_value = f.subtotal.value_or(f.taxable);
  expect_near_paise(sum, lines_value, "the lines against the sub-total");
  if (f.subtotal) expect_near_paise(*f.subtotal + f.bill_discount.value_or(0), f.taxable, "less the bill discount");
  expect_near_paise(f.taxable + f.cgst + f.sgst + f.igst + f.round_off.value_or(0), f.total, "the total");
  EXPECT_EQ(f.cgst, f.sgst);
  expect_near_paise(f.taxable, saved["taxable_amount"], "taxable as stored");
  expect_near_paise(f.total, saved["grand_total"], "total as stored");
  expect_near_paise(f.round_off.value_or(0), saved["round_off"], "round-off as stored");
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
  expect_near_paise(taxable, f.taxable, "the taxes' taxable values");
  expect_near_paise(tax1, f.igst > 0 ? f.igst : f.cgst, "the rates' first tax");
  expect_near_paise(tax2, f.igst > 0 ? 0 : f.sgst, "the rates' second tax");
  expect_near_paise(all, f.cgst + f.sgst + f.igst, "the rates' taxes");
  expect_near_paise(f.tax_total->taxable, f.taxable, "the summary's total");
}

// The page cut where its sheets begin; the whole page when it has one.
std::vector<std::string> html_sheets(const std::string& html) {
  std::vector<std::string> sheets;
  const std::string mark = "<div class=\"sheet\">";
  size_t at = html.find(mark);
  if (at == std::string::npos) return {html};
  while (at != std::string::npos) {
    const size_t next = html.find(mark, at + 1);
    sheets.push_back("<body>" + html.substr(at, next == std::string::npos ? std::string::npos : next - at));
    at = next;
  }
  return sheets;
}

bool tools_for_pdf() {
  return !testing::kSanitized && fs::exists("/usr/bin/chromium") && fs::exists("/usr/bin/pdftotext");
}

// pdftotext's text of each page (content order, which keeps table rows whole
// and reads the turned reprint mark).
std::vector<std::vector<std::string>> pdf_pages(const std::string& pdf) {
  auto run = platform::run_process({"pdftotext", "-raw", "-enc", "UTF-8", pdf, "-"});
  EXPECT_TRUE(run.ok() && run->succeeded()) << pdf;
  if (!run.ok()) return {};
  std::vector<std::vector<std::string>> pages;
  std::string text = run->out;
  size_t from = 0;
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

json line(const std::string& name, const std::string& hsn, const std::string& unit, double qty, double price,
          double gst, double disc = 0) {
  return {{"item_name", name}, {"hsn_sac", hsn}, {"unit", unit},     {"quantity", qty},
          {"price", price},    {"gst_rate", gst}, {"discount_pct", disc}};
}

// A document of the table: its input without the party's fields, the party
// it is billed to, and what its page must and must not print.
struct Doc {
  const char* name;
  const char* party;  // "meena", "kaveri", "ramesh" or none
  json input;
  bool reprint = false;
  std::vector<std::string> lines;   // lines the page prints as they are
  std::vector<std::string> absent;  // texts the page does not print
  bool thermal = false;
};

const std::vector<Doc>& docs() {
  static const std::vector<Doc> all = [] {
    const json hardware = json::array({line("Wall putty 20kg", "3214", "BAG", 2, 4250, 18, 5),
                                       line("Enamel paint 4L", "3208", "BKT", 3, 1890, 18),
                                       line("Cement 50kg", "2523", "BAG", 10, 410, 28),
                                       line("Sand paper", "6805", "PCS", 40, 12.5, 12, 10),
                                       line("Jute rope", "5607", "MTR", 33, 18.75, 5)});
    json forty = json::array();
    for (int i = 1; i <= 40; ++i) {
      const std::string name = "Item " + std::to_string(i) + (i % 9 == 0 ? " in a longer description of its make" : "");
      forty.push_back(line(name, i % 2 ? "3214" : "6805", i % 3 ? "PCS" : "BOX", 1 + i % 3, 101.37 + i * 13.11,
                           i % 2 ? 18 : 12));
    }
    const std::string rupee = kRupee;
    return std::vector<Doc>{
        {"IntraStateRegisteredWithDiscountsAndRoundOff", "meena",
         {{"bill_discount_amount", 250}, {"lines", hardware}},
         false,
         {"Party GSTIN: 27AAAPM1234C1Z9", "Meena Stores", "Kothrud, Pune 411038", "State: Maharashtra (27)",
          "Place of supply: Maharashtra (27)", "Reverse charge: No", "Bill discount: -" + rupee + "250.00"},
         {}},
        {"InterStateToKarnataka", "kaveri",
         {{"is_inter_state", true}, {"lines", hardware}},
         false,
         {"12, 3rd Cross, Gandhinagar", "Bengaluru 560009", "State: Karnataka (29)", "Place of supply: Karnataka (29)",
          "Reverse charge: No"},
         {"Bill discount", "Sub-total"}},
        {"UnregisteredBuyerAbove50000", "ramesh",
         {{"lines", {line("Steel almirah", "9403", "PCS", 1, 48000, 18)}}},
         false,
         {"Ramesh Patil", "Flat 3, Shanti Niwas", "Nashik 422001", "State: Maharashtra (27)",
          "Place of supply: Maharashtra (27)"},
         {"Party GSTIN", "Round-off", "Disc."}},
        {"WalkInBuyerBelow50000WithoutDiscountsOrRoundOff", nullptr,
         {{"party_name", "Cash customer"}, {"lines", {line("Tea 250g", "0902", "PKT", 2, 50, 18)}}},
         false,
         {"Cash customer", "Place of supply: Maharashtra (27)", "Reverse charge: No"},
         {"Party GSTIN", "Round-off", "Disc.", "Bill discount", "Sub-total", "State: "}},
        {"FortyLinesPrintedBefore", "meena",
         {{"notes", "Deliver by noon"}, {"lines", forty}},
         true,
         {"Place of supply: Maharashtra (27)"},
         {}},
        {"ThermalRollAcrossStates", "kaveri",
         {{"is_inter_state", true}, {"lines", hardware}},
         false,
         {"GSTIN 27ABCDE1234F1Z5", "Place of supply: Karnataka (29)", "Reverse charge: No"},
         {},
         true},
    };
  }();
  return all;
}

class TaxInvoice : public testing::PrintingFixture, public ::testing::WithParamInterface<size_t> {
 protected:
  void SetUp() override {
    PrintingFixture::SetUp();
    set_shop({{"name", "Sharma Kirana"},
              {"legal_name", "Sharma Traders Pvt Ltd"},
              {"gstin", "27ABCDE1234F1Z5"},
              {"state_code", "27"},
              {"address", "Shop 4, Station Road"},
              {"city", "navi mumbai"},
              {"pincode", "400703"}});
    add_printer("Office", std::string("Laser"), false, true, 1, "A4");
    add_template("Plain", "a4", "{}", true);
    roll_ = add_template("Roll", "thermal", "{}");
    parties_["kaveri"] = {{"name", "Kaveri Hardware"},
                          {"gstin", "29AAKCK1234M1Z2"},
                          {"state_code", "29"},
                          {"billing_address", "12, 3rd Cross, Gandhinagar\nBengaluru 560009"}};
    parties_["meena"] = {{"name", "Meena Stores"},
                         {"gstin", "27AAAPM1234C1Z9"},
                         {"state_code", "27"},
                         {"billing_address", "Kothrud, Pune 411038"}};
    parties_["ramesh"] = {
        {"name", "Ramesh Patil"}, {"state_code", "27"}, {"billing_address", "Flat 3, Shanti Niwas\nNashik 422001"}};
  }
  // The document's input with its party saved and named on it.
  json input_of(const Doc& doc) {
    json in = {{"doc_type", "sale"}, {"invoice_date", "2026-08-05"}};
    in.update(doc.input);
    if (doc.party) {
      json p = parties_.at(doc.party);
      p["party_type"] = "customer";
      in["party_id"] = ok("save_party", json{{"party", p}}.dump())["id"];
      in["party_name"] = p["name"];
      if (p.contains("gstin")) in["party_gstin"] = p["gstin"];
    }
    if (doc.thermal) in["template_id"] = roll_;
    return in;
  }
  std::map<std::string, json> parties_;
  std::string roll_;
  testing::TempDir out_;
};

TEST_P(TaxInvoice, EveryParticularAndFiguresThatAddUp) {
  const Doc& doc = docs()[GetParam()];
  const bool with_pdf = tools_for_pdf();
  {
    const json saved = save(input_of(doc).dump());
    const std::string id = saved["id"];
    const std::string number = saved["invoice_number"];
    if (doc.reprint) {
      ASSERT_TRUE(db::execute(conn(), "UPDATE invoices SET print_count = 1 WHERE id = ?1", {id}).ok());
    }
    const std::string html =
        ok("render_invoice_html", json{{"invoiceId", id}, {"thermal", false}}.dump()).get<std::string>();
    const std::vector<std::string> sheets = html_sheets(html);

    // What a sheet of either form must show, page k of m.
    auto check_sheet = [&](const std::vector<std::string>& text, size_t k, size_t m, const std::string& where) {
      SCOPED_TRACE(where + ", page " + std::to_string(k + 1));
      if (m > 1) {
        EXPECT_TRUE(has_text(text, "Sharma Kirana"));
        EXPECT_TRUE(has_text(text, number));
        EXPECT_TRUE(has_text(text, "Date: 2026-08-05"));
        EXPECT_TRUE(has_text(text, "Page " + std::to_string(k + 1) + " of " + std::to_string(m)));
      }
      EXPECT_EQ(has_text(text, "Reprinted"), doc.reprint);
    };
    // What the whole document must show.
    auto check_document = [&](const std::vector<std::string>& text, const std::string& where) {
      SCOPED_TRACE(where);
      EXPECT_TRUE(has_text(text, "Tax Invoice"));
      EXPECT_TRUE(has_text(text, "GSTIN 27ABCDE1234F1Z5"));
      EXPECT_TRUE(has_line(text, "For Sharma Kirana"));
      EXPECT_TRUE(has_line(text, "Authorised Signatory"));
      std::string joined;  // the words may wrap on the roll
      for (const std::string& l : text) joined += l + " ";
      EXPECT_NE(joined.find(commands::amount_in_words(saved["grand_total"]) + " "), std::string::npos);
      for (const std::string& want : doc.lines) EXPECT_TRUE(has_line(text, want)) << want;
      for (const std::string& gone : doc.absent) EXPECT_FALSE(has_text(text, gone)) << gone;
      if (!doc.thermal) {
        expect_reconciles(read_figures(text, saved["is_inter_state"]), saved, where);
      } else {
        // The roll: the number on a line of its own, then the date, and the taxes by rate.
        EXPECT_TRUE(has_text(text, "IGST %"));
        EXPECT_TRUE(has_text(text, "Total: " + std::string(kRupee) + commands::format_amount_2dp(saved["grand_total"])));
      }
    };

    std::vector<std::string> whole;
    for (size_t k = 0; k < sheets.size(); ++k) {
      const std::vector<std::string> text = html_lines(sheets[k]);
      check_sheet(text, k, sheets.size(), "page text");
      whole.insert(whole.end(), text.begin(), text.end());
    }
    check_document(sheets.size() == 1 ? html_lines(html) : whole, "page text");
    if (std::string(doc.name).starts_with("forty")) {
      EXPECT_GE(sheets.size(), 2u);
    }
    if (doc.thermal) {
      EXPECT_NE(html.find(".thermal .docline span{display:block}"), std::string::npos);
    }

    if (!with_pdf) return;
    setenv("LEDGORA_CHROMIUM", "/usr/bin/chromium", 1);
    const std::string pdf = out_.path() + "/" + commands::safe_file_stem(number) + ".pdf";
    const std::string answer = call("save_invoice_pdf_to", json{{"invoiceId", id}, {"path", pdf}}.dump());
    unsetenv("LEDGORA_CHROMIUM");
    ASSERT_EQ(answer, json({{"ok", "Saved " + pdf}}).dump());
    const auto pages = pdf_pages(pdf);
    // One sheet, one sheet of paper: the page numbers hold.
    ASSERT_EQ(pages.size(), doc.thermal ? 1u : sheets.size());
    std::vector<std::string> all;
    for (size_t k = 0; k < pages.size(); ++k) {
      check_sheet(pages[k], k, pages.size(), "PDF text");
      all.insert(all.end(), pages[k].begin(), pages[k].end());
    }
    check_document(all, "PDF text");
    if (doc.thermal) {
      EXPECT_TRUE(has_line(all, number));
      EXPECT_TRUE(has_line(all, "Date: 2026-08-05 \xC2\xB7 Party: Kaveri Hardware"));
    }
  }
}

INSTANTIATE_TEST_SUITE_P(Documents, TaxInvoice, ::testing::Range<size_t>(0, docs().size()),
                         [](const ::testing::TestParamInfo<size_t>& info) { return std::string(docs()[info.param].name); });

TEST(PageText, AmountInWordsTheIndianWay) {
  using commands::amount_in_words;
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
