// save_invoice_pdf_to through a fake `chromium` first on PATH (its argument
// vector, the page it was given, every way it can end) and through the real
// browser when it is installed: a PDF, and the paper of each layout read back
// from the file.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cmath>
#include <filesystem>
#include <fstream>
#include <map>
#include <optional>
#include <regex>
#include <string>
#include <vector>

#include "commands/printing/pdf_paper.h"
#include "commands/printing/print_files.h"
#include "fake_tools.h"
#include "printing_fixture.h"

namespace ledgora {
namespace {

using nlohmann::json;
namespace fs = std::filesystem;

int pages_left() {
  int n = 0;
  auto folder = commands::private_print_folder();
  if (!folder.ok()) return -1;
  for (const auto& entry : fs::directory_iterator(*folder)) {
    if (entry.path().filename().string().starts_with("ledgora_print_")) ++n;
  }
  return n;
}

class InvoicePdf : public testing::PrintingFixture {
 protected:
  void SetUp() override {
    PrintingFixture::SetUp();
    set_shop({{"name", "Sharma Kirana"}});
    id_ = sale();
  }
  std::string save_to(const std::string& path) { return save_to_id(id_, path); }
  std::string save_to_id(const std::string& id, const std::string& path) {
    return call("save_invoice_pdf_to", json{{"invoiceId", id}, {"path", path}}.dump());
  }
  std::string id_;
  testing::TempDir out_;
};

TEST_F(InvoicePdf, TheBrowserCallAndTheCount) {
  testing::FakeTools tools;
  const std::string pdf = out_.path() + "/INV-0001.pdf";
  EXPECT_EQ(save_to(out_.path() + "/INV-0001"), json({{"ok", "Saved " + pdf}}).dump());
  EXPECT_EQ(testing::FakeTools::read(pdf), "%PDF-1.4 fake");
  const auto calls = tools.calls();
  ASSERT_EQ(calls.size(), 1u);
  std::vector<std::string> want{"--headless=new", "--disable-gpu", "--no-pdf-header-footer"};
  if (::geteuid() == 0) want.push_back("--no-sandbox");
  want.push_back("--print-to-pdf=" + pdf);
  ASSERT_EQ(calls[0].size(), want.size() + 1);
  EXPECT_EQ(std::vector<std::string>(calls[0].begin(), calls[0].end() - 1), want);
  const std::string url = calls[0].back();
  EXPECT_TRUE(url.starts_with("file:///") && url.find("/ledgora_print_INV-0001_") != std::string::npos) << url;
  // No printer profile: the thermal page, rendered before the print was counted.
  EXPECT_NE(tools.last_input().find("<div class=\"wrap thermal\">\n\n"), std::string::npos);
  EXPECT_EQ(pages_left(), 0);
  EXPECT_EQ(i64("SELECT print_count FROM invoices WHERE id = ?1", {id_}), 1);

  add_printer("Office", std::string("Laser"), false);
  EXPECT_EQ(save_to(pdf), json({{"ok", "Saved " + pdf}}).dump());
  EXPECT_NE(tools.last_input().find("<div class=\"wrap a4\">\n<div class=\"reprinted\""), std::string::npos);
}

TEST_F(InvoicePdf, ThePathIsMadeAPdfPath) {
  testing::FakeTools tools;
  const std::string o = out_.path();
  const std::vector<std::pair<std::string, std::string>> cases{
      {" " + o + "/bill ", o + "/bill.pdf"},       {o + "/copy.txt", o + "/copy.pdf"},
      {o + "/b.tar.gz", o + "/b.tar.pdf"},         {o + "/B.PDF", o + "/B.PDF"},
      {o + "/.hidden", o + "/.hidden.pdf"},        {o + "/new/deeper/x", o + "/new/deeper/x.pdf"},
      {o + "/a b#?%", o + "/a b#?%.pdf"},
  };
  for (const auto& [chosen, saved] : cases) {
    EXPECT_EQ(save_to(chosen), json({{"ok", "Saved " + saved}}).dump()) << chosen;
    EXPECT_TRUE(fs::is_regular_file(saved)) << saved;
  }
  // White space only: the invoice number in the current folder.
  const fs::path before = fs::current_path();
  fs::current_path(o);
  EXPECT_EQ(save_to("   "), json({{"ok", "Saved INV-0001.pdf"}}).dump());
  fs::current_path(before);
  EXPECT_TRUE(fs::is_regular_file(o + "/INV-0001.pdf"));
  EXPECT_EQ(pages_left(), 0);
}

TEST_F(InvoicePdf, OnlyAFreshFileIsSuccess) {
  testing::FakeTools tools;
  const std::string pdf = out_.path() + "/old.pdf";
  std::ofstream(pdf) << "%PDF- from last week";

  tools.mode("fail");
  EXPECT_EQ(save_to(pdf), R"({"err":"io error: PDF was not created: the printer said no"})");
  EXPECT_FALSE(fs::exists(pdf));
  tools.mode("omit");
  EXPECT_EQ(save_to(pdf), R"({"err":"io error: PDF was not created: "})");
  tools.mode("hang");
  setenv("LEDGORA_PRINT_TIMEOUT_MS", "300", 1);
  EXPECT_EQ(save_to(pdf), R"({"err":"io error: PDF was not created: the browser did not finish in time"})");
  unsetenv("LEDGORA_PRINT_TIMEOUT_MS");  // the fake takes longer than that on a busy machine
  EXPECT_FALSE(fs::exists(pdf));
  EXPECT_EQ(i64("SELECT print_count FROM invoices WHERE id = ?1", {id_}), 0);

  tools.mode("fail_with_file");  // an error code with the file written is a success
  EXPECT_EQ(save_to(pdf), json({{"ok", "Saved " + pdf}}).dump());
  EXPECT_EQ(i64("SELECT print_count FROM invoices WHERE id = ?1", {id_}), 1);
  EXPECT_EQ(pages_left(), 0);

  EXPECT_EQ(call("save_invoice_pdf_to", json{{"invoiceId", "nope"}, {"path", pdf}}.dump()),
            R"({"err":"not found: invoice"})");
}

TEST_F(InvoicePdf, TheBrowserOverride) {
  testing::FakeTools tools;
  const std::string renamed = tools.dir() + "/my-browser";
  fs::copy_file(tools.dir() + "/chromium", renamed);
  setenv("LEDGORA_CHROMIUM", renamed.c_str(), 1);
  EXPECT_EQ(save_to(out_.path() + "/x"), json({{"ok", "Saved " + out_.path() + "/x.pdf"}}).dump());
  unsetenv("LEDGORA_CHROMIUM");
  EXPECT_EQ(tools.calls().size(), 1u);
  EXPECT_EQ(commands::file_url("/tmp/a b#?%\xC3\xA9.html"), "file:///tmp/a%20b%23%3F%25%C3%A9.html");
}

// The page handed to the browser is the rendered page with its paper added
// (a style sheet in the head and, for a roll, the measuring script at the end
// of the body) and nothing else changed.
TEST_F(InvoicePdf, ThePaperIsSetOnTheBrowsersCopyOnly) {
  testing::FakeTools tools;
  add_template("Plain", "a4", "{}", true);
  const std::string thermal_template = add_template("Roll", "thermal", "{}");
  const std::string on_roll_template = sale(R"(,"template_id":")" + thermal_template + "\"");
  // A4: sheets cut by the browser, the running head (shop, number, date) atop every sheet after the
  // first and the sheet's number at every foot.
  const std::string margin_text = ";font-family:Segoe UI,Arial,sans-serif;font-size:8pt;color:#766f62}";
  const std::string a4 = "<style>body{padding:0 6px;overflow:visible}@page{size:A4;margin:11mm 6mm 9mm 6mm;@top-left{content:\""
                         "Sharma Kirana \xC2\xB7 INV-0001 \xC2\xB7 05 Mar 2024\"" + margin_text +
                         "@bottom-right{content:\"Page \" counter(page) \" of \" counter(pages)" + margin_text +
                         "}@page:first{margin-top:7mm;@top-left{content:none}}</style>";
  auto roll = [](const char* mm, const char* zoom) {
    return std::string("<style>@page{size:") + mm + " 297mm;margin:0}html{zoom:" + zoom + "}</style>";
  };
  struct Case {
    const char* name;
    std::optional<std::string> paper;  // a default profile with this paper (thermal unless "A4")
    bool on_roll_template;
    std::string style;
    const char* roll_mm;  // in the script, or nullptr for none
  };
  const Case cases[] = {
      {"no printer profile", std::nullopt, false, roll("80mm", "0.9946"), "80mm"},
      {"an A4 printer", "A4", false, a4, nullptr},
      {"an A4 printer, a thermal template", "A4", true, roll("80mm", "0.9946"), "80mm"},
      {"an 80 mm roll", "thermal_80", false, roll("80mm", "0.9946"), "80mm"},
      {"a 58 mm roll", "thermal_58", false, roll("58mm", "0.7211"), "58mm"},
      {"a thermal printer naming no roll", "A5", false, roll("80mm", "0.9946"), "80mm"},
  };
  for (const Case& c : cases) {
    ASSERT_TRUE(db::execute(conn(), "DELETE FROM printer_profiles", {}).ok());
    if (c.paper) add_printer("Counter", std::string("P1"), *c.paper != "A4", true, 1, *c.paper);
    const std::string id = c.on_roll_template ? on_roll_template : id_;
    const std::string rendered =
        ok("render_invoice_html", json{{"invoiceId", id}, {"thermal", !c.paper || *c.paper != "A4"}}.dump())
            .get<std::string>();
    EXPECT_EQ(rendered.find("@page"), std::string::npos) << c.name;
    EXPECT_EQ(rendered.find("<script"), std::string::npos) << c.name;
    ASSERT_EQ(call("save_invoice_pdf_to", json{{"invoiceId", id}, {"path", out_.path() + "/x"}}.dump()),
              json({{"ok", "Saved " + out_.path() + "/x.pdf"}}).dump())
        << c.name;
    std::string handed = tools.last_input();
    const size_t style_at = handed.find(c.style);
    ASSERT_NE(style_at, std::string::npos) << c.name << "\n" << handed.substr(0, 300);
    EXPECT_EQ(handed.find("</head>"), style_at + c.style.size()) << c.name;
    handed.erase(style_at, c.style.size());
    const size_t script_at = handed.find("<script>");
    if (c.roll_mm) {
      ASSERT_NE(script_at, std::string::npos) << c.name;
      const size_t script_end = handed.find("</script>", script_at) + 9;
      const std::string script = handed.substr(script_at, script_end - script_at);
      EXPECT_NE(script.find(std::string("'@page{size:") + c.roll_mm + " '"), std::string::npos) << script;
      EXPECT_TRUE(handed.substr(script_end).starts_with("</body></html>")) << c.name;
      handed.erase(script_at, script_end - script_at);
    } else {
      EXPECT_EQ(script_at, std::string::npos) << c.name;
    }
    EXPECT_EQ(handed, rendered) << c.name;
  }
}

// A shop's name in the running head can end neither the CSS string nor the style sheet.
TEST(PdfPaper, RunningHeadIsEscapedForTheStyleSheet) {
  EXPECT_EQ(commands::css_string_text("A \"B\" </style><script>\\\n'"),
            "A \\22 B\\22  \\3C /style\\3E \\3C script\\3E \\\\\\A \\27 ");
  const std::string page = commands::page_on_paper("<html><head></head><body></body></html>", false, 80,
                                                   "</style><script>x</script>");
  EXPECT_EQ(page.find("<script>"), std::string::npos);
  EXPECT_EQ(page.find("</style>"), page.rfind("</style>"));
}

namespace {

// What a PDF file says of its pages: the MediaBox of each, in points.
struct PdfPages {
  std::vector<std::pair<double, double>> boxes;
};

PdfPages read_pdf_pages(const std::string& bytes) {
  PdfPages pages;
  static const std::regex box(R"(/MediaBox \[0 0 ([0-9.]+) ([0-9.]+)\])");
  for (std::sregex_iterator it(bytes.begin(), bytes.end(), box), end; it != end; ++it) {
    pages.boxes.emplace_back(std::stod((*it)[1]), std::stod((*it)[2]));
  }
  return pages;
}

constexpr double kPtPerMm = 72 / 25.4;

}  // namespace

// The paper read back from the files the browser wrote: A4 for the A4 layout,
// one page of the roll's width for the thermal layout, as tall as the bill.
TEST_F(InvoicePdf, RealChromiumPutsEachLayoutOnItsPaper) {
  if (!fs::exists("/usr/bin/chromium")) GTEST_SKIP() << "no Chromium on this machine";
  json lines = json::array();
  for (int i = 1; i <= 60; ++i) {
    lines.push_back({{"item_name", "Item " + std::to_string(i)}, {"price", 10 + i}, {"quantity", 1}});
  }
  const std::string long_bill =
      save(json{{"doc_type", "sale"}, {"invoice_date", "2024-03-05"}, {"lines", lines}}.dump())["id"];
  setenv("LEDGORA_CHROMIUM", "/usr/bin/chromium", 1);
  auto print = [&](const std::string& id, const std::string& name) {
    const std::string pdf = out_.path() + "/" + name + ".pdf";
    EXPECT_EQ(save_to_id(id, pdf), json({{"ok", "Saved " + pdf}}).dump()) << name;
    return read_pdf_pages(testing::FakeTools::read(pdf));
  };
  const double mm = kPtPerMm;  // the browser rounds page sizes to less than a millimetre

  add_printer("Office", std::string("Laser"), false, true, 1, "A4");
  for (const auto& [id, name] : {std::pair{id_, "a4-short"}, std::pair{long_bill, "a4-long"}}) {
    const PdfPages a4 = print(id, name);
    ASSERT_FALSE(a4.boxes.empty()) << name;
    for (const auto& [w, h] : a4.boxes) {
      EXPECT_NEAR(w, 210 * kPtPerMm, mm) << name;
      EXPECT_NEAR(h, 297 * kPtPerMm, mm) << name;
    }
    if (id == id_) EXPECT_EQ(a4.boxes.size(), 1u);
    else EXPECT_GE(a4.boxes.size(), 2u);  // 60 rows do not fit one A4 page
  }

  std::map<std::string, double> heights;
  for (const int roll : {80, 58}) {
    ASSERT_TRUE(db::execute(conn(), "DELETE FROM printer_profiles", {}).ok());
    if (roll == 58) add_printer("Counter", std::string("TM-58"), true, true, 1, "thermal_58");  // 80: no profile
    for (const auto& [id, bill] : {std::pair{id_, "short"}, std::pair{long_bill, "long"}}) {
      const std::string name = std::to_string(roll) + "-" + bill;
      const PdfPages pages = print(id, name);
      ASSERT_EQ(pages.boxes.size(), 1u) << name;
      EXPECT_NEAR(pages.boxes[0].first, roll * kPtPerMm, mm) << name;
      heights[name] = pages.boxes[0].second / kPtPerMm;
    }
  }
  unsetenv("LEDGORA_CHROMIUM");
  // One taxed line is a few centimetres of roll, not the 297 mm the page starts at.
  EXPECT_GT(heights["80-short"], 40) << heights["80-short"];
  EXPECT_LT(heights["80-short"], 120) << heights["80-short"];
  // Each of the 59 further rows takes more than 4 mm on an 80 mm roll.
  EXPECT_GT(heights["80-long"], heights["80-short"] + 59 * 4) << heights["80-long"];
  // The 58 mm roll carries the same bill zoomed to its width: 58/80 of the
  // height, near enough.
  for (const char* bill : {"short", "long"}) {
    const double ratio = heights[std::string("58-") + bill] / heights[std::string("80-") + bill];
    EXPECT_GT(ratio, 0.65) << bill;
    EXPECT_LT(ratio, 0.8) << bill;
  }
}

TEST_F(InvoicePdf, RealChromiumWritesAPdf) {
  if (!fs::exists("/usr/bin/chromium")) GTEST_SKIP() << "no Chromium on this machine";
  setenv("LEDGORA_CHROMIUM", "/usr/bin/chromium", 1);
  const std::string pdf = out_.path() + "/real";
  const std::string answer = save_to(pdf);
  unsetenv("LEDGORA_CHROMIUM");
  EXPECT_EQ(answer, json({{"ok", "Saved " + pdf + ".pdf"}}).dump());
  EXPECT_EQ(testing::FakeTools::read(pdf + ".pdf").substr(0, 5), "%PDF-");
}

}  // namespace
}  // namespace ledgora
