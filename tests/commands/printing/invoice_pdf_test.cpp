// save_invoice_pdf_to through a fake `chromium` first on PATH (its argument
// vector, the page it was given, every way it can end) and once through the
// real browser when it is installed.
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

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
  std::string save_to(const std::string& path) {
    return call("save_invoice_pdf_to", json{{"invoiceId", id_}, {"path", path}}.dump());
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
