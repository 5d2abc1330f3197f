// The invoice page: whole pages against golden files for a handful of
// documents, and the rules of its blocks case by case.
#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>

#include "commands/printing/invoice_page.h"
#include "commands/printing/page_text.h"
#include "printing_fixture.h"

namespace ledgora {
namespace {

using nlohmann::json;

// Checks the HTML of the invoice page by rendering saved invoices through the render command. A
// test sets the shop profile, sometimes adds a template, saves a sale and asks for its page. Some
// pages are compared whole with golden files, so any change in markup shows up there; the others
// are searched for the fragments one rule controls. The last test calls the text helpers directly,
// without a company.
std::string golden_path(const std::string& name) {
  return std::string(LEDGORA_SOURCE_DIR) + "/tests/commands/printing/golden/" + name;
}

// Compares with the golden file; LEDGORA_UPDATE_GOLDEN=1 writes it instead.
void expect_golden(const std::string& name, const std::string& page) {
  // The comparison below still runs after an update and reads back what was just written, so an
  // update run also shows whether the file could be saved.
  if (const char* update = std::getenv("LEDGORA_UPDATE_GOLDEN"); update && std::string(update) == "1") {
    // The temporary stream closes at the end of this statement, so the text is on disk before the
    // file is opened for reading. Binary mode on both sides keeps the bytes unchanged.
    std::ofstream(golden_path(name), std::ios::binary) << page;
  }
  std::ifstream in(golden_path(name), std::ios::binary);
  // This returns only from the helper; the calling test goes on.
  ASSERT_TRUE(in) << "missing golden file " << name;
  std::stringstream want;
  want << in.rdbuf();
  EXPECT_EQ(page, want.str()) << name;
}

class InvoicePage : public testing::PrintingFixture {
 protected:
  std::string page(const std::string& id, bool thermal = false) {
    return ok("render_invoice_html", json{{"invoiceId", id}, {"thermal", thermal}}.dump()).get<std::string>();
  }
  // Fills in the whole profile, with blanks around the name and state code and a lowercase city,
  // so that the golden page also covers tidying these values.
  void full_shop() {
    set_shop({{"name", " Sharma Kirana "},
              {"legal_name", "Sharma Traders Pvt Ltd"},
              {"gstin", "27ABCDE1234F1Z5"},
              {"state_code", " 27 "},
              {"address", "Shop 4, Station Road"},
              {"city", "navi mumbai"},
              {"pincode", "400703"},
              {"phone", "98200 12345"},
              {"email", "sharma@example.in"},
              {"logo_path", "data:image/png;base64,AAAA"}});
  }
};

TEST_F(InvoicePage, GoldenIntraStateA4WithPartyGstin) {
  full_shop();
  // In the raw string \n stays a JSON escape, so the note gets its line break when the command
  // parses the input. The two lines use different tax rates, and 1.5 at 45.5 gives a fractional
  // value of 68.25.
  const std::string id = save(R"({"doc_type":"sale","invoice_date":"2024-03-05","party_name":"Meena Stores",
      "party_gstin":"27AAAPM1234C1Z9","salesman":"Ravi","notes":"Deliver by noon\nCall first",
      "terms":"Goods once sold are not taken back","paid_amount":100,
      "lines":[{"item_name":"Tea 250g","hsn_sac":"0902","price":100,"quantity":2,"gst_rate":18},
               {"item_name":"Sugar","price":45.5,"quantity":1.5,"gst_rate":5}]})")["id"];
  expect_golden("intra_a4.html", page(id));
}

TEST_F(InvoicePage, GoldenInterStateThermal) {
  set_shop({{"name", "Sharma Kirana"}, {"state_code", "29"}, {"city", "bengaluru"}, {"email", "s@example.in"}});
  const std::string id = save(R"({"doc_type":"sale","invoice_date":"2024-03-06","is_inter_state":true,
      "lines":[{"item_name":"Rice 5kg","hsn_sac":"","price":350,"quantity":1,"gst_rate":5}]})")["id"];
  expect_golden("inter_thermal.html", page(id, true));
}

TEST_F(InvoicePage, GoldenReprintWithATemplateLook) {
  // The legal name differs from the name only in case, and 25 is a code for which gst_state_name
  // finds no state.
  set_shop({{"name", "Sharma Kirana"}, {"legal_name", "SHARMA KIRANA"}, {"pincode", "400703"}, {"state_code", "25"}});
  const std::string tpl = add_template("Plain", "a4",
                                       R"({"show_hsn":false,"show_paid_balance":false,"footer_text":" Visit again\nThanks "})");
  const std::string id = sale(R"(,"template_id":")" + tpl + R"(","party_name":"   ")");
  // Sets the count directly, so the page is a reprint without anything having been printed.
  ASSERT_TRUE(db::execute(conn(), "UPDATE invoices SET print_count = 1 WHERE id = ?1", {id}).ok());
  expect_golden("reprint_a4.html", page(id));
}

TEST_F(InvoicePage, GoldenThermalTemplateAndEscapedText) {
  // Holds each character the page must treat with care: angle brackets, ampersand, double quote
  // and apostrophe. It goes into every free-text field below, so one field that skips escaping is
  // enough to fail the test.
  const std::string bad = R"(<b>&"x'</b>)";
  set_shop({{"name", bad},
            {"legal_name", bad + " Ltd"},
            {"gstin", bad},
            {"state_code", bad},
            {"address", bad},
            {"city", bad},
            {"pincode", bad},
            {"phone", bad},
            {"email", bad},
            {"logo_path", bad}});
  const std::string tpl = add_template("Roll", "Thermal", R"({"footer_text":"<i>&\"'"})");
  json input = {{"doc_type", "sale"},   {"invoice_date", "2024-03-07"}, {"template_id", tpl},
                {"party_name", bad},    {"party_gstin", bad},           {"salesman", bad},
                {"notes", bad + "\n2"}, {"terms", bad},
                {"lines", {{{"item_name", bad}, {"hsn_sac", bad}, {"price", 10}, {"gst_rate", 0}}}}};
  const std::string id = save(input.dump())["id"];
  // The saved input has no invoice number, so the text is put into that column afterwards.
  ASSERT_TRUE(db::execute(conn(), "UPDATE invoices SET invoice_number = ?1 WHERE id = ?2", {bad, id}).ok());
  const std::string html = page(id);
  // This holds only while the page's own markup has no plain <b> tag; adding one would fail the
  // test even with correct escaping.
  EXPECT_EQ(html.find("<b>"), std::string::npos);
  EXPECT_NE(html.find("&lt;b&gt;&amp;&quot;x'&lt;/b&gt;"), std::string::npos);
  expect_golden("escaped_thermal.html", html);
}

TEST_F(InvoicePage, HeadBlocksCaseByCase) {
  struct Case {
    json shop;
    std::string want_head;
  };
  // The second case drops a legal name that equals the name apart from case and blanks. State
  // codes become names only on an exact match: "07" prints Delhi, while "7" and "28" print as they
  // are. Phone and email share a line, and a blank logo path adds nothing.
  const std::vector<Case> cases{
      {{{"name", "A"}}, R"(<div class="brand">A</div>)"},
      {{{"name", "A"}, {"legal_name", " a "}}, R"(<div class="brand">A</div>)"},
      {{{"name", "A"}, {"city", "2nd street"}, {"state_code", "7"}},
       R"(<div class="brand">A</div><div class="bizinfo"><div>2nd Street, 7</div></div>)"},
      {{{"name", "A"}, {"city", "mumbai-east"}, {"state_code", "28"}},
       R"(<div class="brand">A</div><div class="bizinfo"><div>Mumbai-East, 28</div></div>)"},
      {{{"name", "A"}, {"pincode", "411001"}, {"state_code", "07"}},
       R"(<div class="brand">A</div><div class="bizinfo"><div>411001, Delhi</div></div>)"},
      {{{"name", "A"}, {"email", "a@b.in"}, {"gstin", " 07AAA "}},
       "<div class=\"brand\">A</div><div class=\"bizinfo\"><div>a@b.in</div><div>GSTIN <span "
       "class=\"gstin\">07AAA</span></div></div>"},
      {{{"name", "A"}, {"phone", "1"}, {"email", "a@b.in"}, {"logo_path", "  "}},
       "<div class=\"brand\">A</div><div class=\"bizinfo\"><div>Ph: 1  \xC2\xB7  a@b.in</div></div>"},
  };
  // One sale serves all cases, because the head is built from the profile as it stands at
  // rendering. The expected heads also need set_shop to clear the previous case's fields: the
  // pincode case must not show the earlier city.
  const std::string id = sale();
  for (const Case& c : cases) {
    set_shop(c.shop);
    const std::string html = page(id);
    // 18 is the length of the opening tag, so the slice starts just inside the head.
    const size_t from = html.find("<div class=\"head\">") + 18;
    // The head contains nested divs, so its own closing tag is found by the title block that
    // follows it.
    const size_t to = html.find("</div>\n<div class=\"doctitle\">");
    EXPECT_EQ(html.substr(from, to - from), c.want_head) << c.shop.dump();
  }
}

TEST_F(InvoicePage, LayoutMarkAndLookOptions) {
  set_shop({{"name", "A"}, {"gstin", "G1"}, {"phone", "1"}});
  // The look is given here as an array, read by position: seven switches, all off, then a blank
  // footer text. The reprint test above gives the same kind of options as an object with names.
  const std::string none = add_template(
      "None", "a4",
      R"([false,false,false,false,false,false,false,"  "])");
  const std::string id = sale(R"(,"template_id":")" + none + R"(","party_gstin":"P1","salesman":"S","notes":"N")");
  std::string html = page(id);
  EXPECT_NE(html.find("<div class=\"wrap a4\">\n\n<div class=\"head\">"), std::string::npos);
  EXPECT_NE(html.find("GSTIN <span class=\"gstin\">G1</span>"), std::string::npos);  // no option hides it
  // The shop has a phone and the sale has a party GSTIN, salesman and note, so these are missing
  // because the template hides them and not for want of data. The reprint mark is absent because
  // nothing has been printed yet.
  for (const char* gone : {"Ph: ", "Party GSTIN", "Salesperson", "HSN / SAC", "Paid:", "Notes:", "invoice-footer\">",
                           "class=\"reprinted\""}) {
    EXPECT_EQ(html.find(gone), std::string::npos) << gone;
  }
  // The amount column is the line's value before tax, as the taxable total.
  EXPECT_NE(html.find("</tr></thead>\n<tbody><tr><td>Tea</td><td class='num'>2.00</td><td class='unit'></td><td class='num'>100.00</td>"
                      "<td class='num'>18%</td><td class='num'>200.00</td></tr></tbody>"),
            std::string::npos);
  // The literal is split after \xB9 because a hex escape takes in every hex digit that follows,
  // and the 2 of 236 would become part of it. The total is 200 plus 18%, or 36.
  EXPECT_NE(html.find("<span>Total: \xE2\x82\xB9" "236.00</span></div>\n<div class=\"words\">Rupees Two Hundred Thirty Six Only</div>\n\n</div>\n"),
            std::string::npos);
  EXPECT_TRUE(html.ends_with("Authorised Signatory</div></div>\n</div>\n</div></body></html>"));

  ASSERT_TRUE(db::execute(conn(), "UPDATE invoices SET print_count = 2").ok());
  // The template still says a4, so this shows that the thermal argument wins over it.
  html = page(id, true);
  EXPECT_NE(html.find(".wrap{width:280px;"), std::string::npos);
  EXPECT_NE(html.find("  font-size:36px;font-weight:800;"), std::string::npos);
  EXPECT_NE(html.find("<div class=\"wrap thermal\">\n<div class=\"reprinted\" aria-hidden=\"true\">Reprinted</div>\n"),
            std::string::npos);
  // Rendering never counts as printing.
  EXPECT_EQ(i64("SELECT print_count FROM invoices WHERE id = ?1", {id}), 2);
}

TEST_F(InvoicePage, FailuresAndDecoding) {
  EXPECT_EQ(err("render_invoice_html", R"({"invoiceId":"nope","thermal":false})"), "not found: invoice");
  const std::string id = sale();
  // The flag has no default: leaving it out and passing null are both refused.
  EXPECT_EQ(err("render_invoice_html", json{{"invoiceId", id}}.dump()),
            "invalid args `thermal` for command `render_invoice_html`: command render_invoice_html missing required key thermal");
  EXPECT_NE(err("render_invoice_html", json{{"invoiceId", id}, {"thermal", nullptr}}.dump()).find("invalid args `thermal`"),
            std::string::npos);
  // No business profile row: an empty brand block only.
  EXPECT_NE(page(id).find("<div class=\"head\"><div class=\"brand\"></div></div>"), std::string::npos);
}

TEST(PageText, CapitalsStatesAndStems) {
  using commands::capitalize_words;
  EXPECT_EQ(capitalize_words("new delhi"), "New Delhi");
  EXPECT_EQ(capitalize_words("mumbai-east"), "Mumbai-East");
  // Only the first letter of a word is touched; the rest is not lowered.
  EXPECT_EQ(capitalize_words("NOIDA"), "NOIDA");
  // A digit counts as the start of its word, so the n after 2 stays small.
  EXPECT_EQ(capitalize_words("2nd street"), "2nd Street");
  // One letter can grow into two when capitalized, so the result may have more characters than the
  // input.
  EXPECT_EQ(capitalize_words("\xC3\x9F" "e ( \xC3\xA9t\xC3\xA9"), "SSe ( \xC3\x89t\xC3\xA9");  // ße -> SSe, été -> Été
  EXPECT_EQ(commands::gst_state_name("27").value_or("-"), "Maharashtra");
  EXPECT_FALSE(commands::gst_state_name("25"));
  // The lookup does not trim, so a caller has to pass a clean code.
  EXPECT_FALSE(commands::gst_state_name(" 27"));
  EXPECT_EQ(commands::safe_file_stem(""), "invoice");
  EXPECT_EQ(commands::safe_file_stem("INV 12/24"), "INV_12_24");
  EXPECT_EQ(commands::safe_file_stem("___"), "___");
  // The accented letter is two bytes but gives one underscore, so replacement works by character
  // and not by byte.
  EXPECT_EQ(commands::safe_file_stem("b\xC3\xA9-1"), "b_-1");
  // The line break becomes a real tag while the typed brackets are escaped; escaping after
  // inserting the tag would spoil it. The apostrophe stays as it is.
  EXPECT_EQ(commands::escape_html_lines("a&b\n<c>\"'"), "a&amp;b<br>&lt;c&gt;&quot;'");
}

}  // namespace
}  // namespace ledgora
