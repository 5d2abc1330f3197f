// The print data of a document: the template's look and its reading rules,
// the default printer profile, the print count, the e-invoice status row and
// the e-way drafts kept in settings.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "commands/printing/print_data.h"
#include "commands/printing/printing_commands.h"
#include "printing_fixture.h"

namespace ledgora {
namespace {

using commands::read_bill_look;
using nlohmann::json;

// Gives the tests that need a company their suite; the look table and the no-company test use
// plain TEST because they do without the fixture's books.
class PrintData : public testing::PrintingFixture {};

// Checks both forms a stored look may take. An object is read by key, with unknown keys passed
// over and absent ones left at their defaults. An array is read by position: the first entry is
// show_logo, the fourth show_hsn and the eighth footer_text, and a shorter array leaves the rest
// at their defaults.
TEST(BillLook, ReadingRulesAndTheirDefaults) {
  struct Case {
    const char* config;
    bool show_hsn, show_logo;
    const char* footer;
  };
  const std::vector<Case> cases{
      {"{}", true, true, "Thank you for your business."},
      {R"({"show_hsn":false})", false, true, "Thank you for your business."},
      {R"({"show_hsn":false,"other":[1,{"x":2}],"footer_text":""})", false, true, ""},
      {R"([true,true,true,false])", false, true, "Thank you for your business."},
      {R"([false,true,true,true,true,true,true,"Bye"])", true, false, "Bye"},
      // Every fault resets all eight fields.
      {R"({"show_hsn":false,"show_logo":"yes"})", true, true, "Thank you for your business."},
      {R"({"show_hsn":false,"footer_text":null})", true, true, "Thank you for your business."},
      {R"({"show_hsn":false,"show_hsn":false})", true, true, "Thank you for your business."},
      {R"([true,true,true,false,true,true,true,"x",true])", true, true, "Thank you for your business."},
      {R"({"show_hsn":false} x)", true, true, "Thank you for your business."},
      {"not json", true, true, "Thank you for your business."},
      {"5", true, true, "Thank you for your business."},
  };
  // In most fault cases show_hsn is false in the text yet expected true, which proves that values
  // read before the fault are not kept.
  for (const Case& c : cases) {
    const BillLookConfig look = read_bill_look(c.config);
    EXPECT_EQ(look.show_hsn, c.show_hsn) << c.config;
    EXPECT_EQ(look.show_logo, c.show_logo) << c.config;
    EXPECT_EQ(look.footer_text, c.footer) << c.config;
  }
}

TEST_F(PrintData, LookOfTheTemplateElseTheDefaultElseA4) {
  // With no template stored the look is still usable: format "a4" and the default switches.
  auto look = commands::load_invoice_look(state_, std::nullopt);
  ASSERT_TRUE(look.ok());
  EXPECT_EQ(look->format, "a4");
  EXPECT_TRUE(look->config.show_hsn);

  // Neither template is marked as default. Alpha is chosen although Zeta was added first, so
  // insert order does not decide.
  add_template("Zeta", "zeta-format", "{}");
  const std::string alpha = add_template("Alpha", "thermal", R"({"show_hsn":false})");
  EXPECT_EQ(commands::load_invoice_look(state_, std::nullopt)->format, "thermal");
  // An id that matches no template is no error; it falls back to the same choice as no id, here
  // Alpha with show_hsn off.
  EXPECT_FALSE(commands::load_invoice_look(state_, std::string("gone"))->config.show_hsn);
  // The default mark outranks the name: Zulu wins over Alpha for an empty id and for no id, and
  // only an explicit id still reaches Alpha.
  const std::string marked = add_template("Zulu", "A4", R"({"show_logo":false})", true);
  EXPECT_EQ(commands::load_invoice_look(state_, std::string())->format, "A4");
  EXPECT_FALSE(commands::load_invoice_look(state_, std::nullopt)->config.show_logo);
  EXPECT_EQ(commands::load_invoice_look(state_, alpha)->format, "thermal");
  (void)marked;
}

TEST_F(PrintData, DefaultPrinterProfileAndPrintCount) {
  // Two layers are read here: the outer result says whether the query worked, the inner optional
  // whether there is a profile.
  EXPECT_FALSE(commands::load_default_printer_profile(state_)->has_value());
  // Both profiles are added with is_default false, so Bar is picked over the earlier Kitchen; Zed
  // takes over once it arrives with the mark.
  add_printer("Kitchen", std::string("kot"), true, false);
  add_printer("Bar", std::nullopt, false, false);
  EXPECT_EQ((*commands::load_default_printer_profile(state_))->name, "Bar");
  add_printer("Zed", std::string("Counter"), false, true);
  EXPECT_EQ((*commands::load_default_printer_profile(state_))->printer_name, "Counter");

  const std::string id = sale();
  EXPECT_EQ(*commands::invoice_print_count(state_, id), 0);
  // An unknown invoice counts as never printed instead of failing.
  EXPECT_EQ(*commands::invoice_print_count(state_, "nope"), 0);
  for (int i = 0; i < 3; ++i) EXPECT_EQ(ok("mark_invoice_printed", json{{"invoiceId", id}}.dump()), nullptr);
  EXPECT_EQ(*commands::invoice_print_count(state_, id), 3);
  // Marking an unknown invoice also answers null; only a missing argument is an error, raised
  // while the arguments are read.
  EXPECT_EQ(ok("mark_invoice_printed", R"({"invoiceId":"nope"})"), nullptr);
  EXPECT_EQ(err("mark_invoice_printed", "{}"),
            "invalid args `invoiceId` for command `mark_invoice_printed`: command mark_invoice_printed missing required key invoiceId");
}

TEST_F(PrintData, EinvoiceStatusIsReplacedWhole) {
  EXPECT_EQ(ok("save_einvoice_status", R"({"invoiceId":"i1","irn":"IRN1"})"), nullptr);
  std::string stored = text("SELECT value FROM settings WHERE key = 'einvoice:i1'");
  json first = json::parse(stored);
  // Only the start of the text can be compared, since "at" holds the time of saving. ack_no is
  // written as an explicit null when the caller gives none.
  EXPECT_EQ(stored.rfind(R"({"ack_no":null,"at":")", 0), 0u) << stored;
  EXPECT_EQ(first["irn"], "IRN1");

  // The second save has to replace the row under the same key, leaving one row with the new irn
  // and ack_no.
  EXPECT_EQ(ok("save_einvoice_status", R"({"irn":"IRN2","ackNo":"A-9","invoiceId":"i1"})"), nullptr);
  stored = text("SELECT value FROM settings WHERE key = 'einvoice:i1'");
  EXPECT_EQ(json::parse(stored)["ack_no"], "A-9");
  EXPECT_EQ(json::parse(stored)["irn"], "IRN2");
  EXPECT_EQ(i64("SELECT COUNT(*) FROM settings WHERE key LIKE 'einvoice:%'"), 1);
  // An empty invoice id is accepted and stored under the bare prefix "einvoice:".
  EXPECT_EQ(ok("save_einvoice_status", R"({"invoiceId":"","irn":""})"), nullptr);
  EXPECT_EQ(i64("SELECT COUNT(*) FROM settings WHERE key = 'einvoice:'"), 1);
}

TEST_F(PrintData, EwayDraftsListNewestFirstAndSkipBadRows) {
  EXPECT_EQ(ok("list_eway_bills"), json::array());
  // A failed ASSERT here leaves only the lambda, not the test, because it returns from the
  // function it stands in.
  auto put = [&](const std::string& key, const std::string& value) {
    ASSERT_TRUE(db::execute(conn(), "INSERT INTO settings (key, value) VALUES (?1, ?2)", {key, value}).ok());
  };
  // The rows set up each sorting rule: c has a later createdAt that must lose to its updatedAt, d
  // has only createdAt, e has a null updatedAt that still blocks createdAt, and f has an
  // upper-case prefix and the same time as b. Rows g and h are not JSON and not an object.
  put("eway:a", R"({"n":"a","updatedAt":"2024-01-01T10:00:00Z"})");
  put("eway:b", R"({"n":"b","updatedAt":"2024-01-01T12:00:00Z"})");
  put("eway:c", R"({"n":"c","updatedAt":"2024-01-01T11:00:00Z","createdAt":"2099"})");
  put("eway:d", R"({"n":"d","createdAt":"2024-01-01T11:30:00Z"})");
  put("eway:e", R"({"n":"e","updatedAt":null,"createdAt":"2099"})");
  put("EWAY:f", R"({"n":"f","updatedAt":"2024-01-01T12:00:00Z"})");
  put("eway:g", "not json");
  put("eway:h", "[1]");
  put("other", R"({"n":"x"})");
  std::vector<std::string> order;
  // A draft that is not an object has no "n", so its whole text stands in for it, as "[1]" does.
  for (const json& d : ok("list_eway_bills")) order.push_back(d.is_object() ? d["n"].get<std::string>() : d.dump());
  // Equal keys keep the settings-key order, descending ("eway:b" before "EWAY:f").
  EXPECT_EQ(order, (std::vector<std::string>{"b", "f", "d", "c", "a", "[1]", "e"}));

  // Unreadable JSON reads as success with no number, so a damaged draft can still be overwritten
  // below.
  auto number = commands::read_eway_draft(state_, "eway:g");
  ASSERT_TRUE(number.ok());
  EXPECT_FALSE(number->has_value());
  ASSERT_TRUE(commands::store_eway_draft(state_, "eway:g", json{{"z", 1}, {"ewbNo", "EWB1"}}).ok());
  // The object is stored with its keys sorted, which puts ewbNo before z.
  EXPECT_EQ(text("SELECT value FROM settings WHERE key = 'eway:g'"), R"({"ewbNo":"EWB1","z":1})");
  EXPECT_EQ(commands::read_eway_draft(state_, "eway:g")->value_or(""), "EWB1");
  EXPECT_TRUE(commands::delete_eway_draft(state_, "eway:g").ok());
  // A second delete finds no row and is refused, unlike marking an unknown invoice above.
  EXPECT_EQ(commands::delete_eway_draft(state_, "eway:g").error().display(), "invalid input: draft not found");
}

// The functions are called directly on a state where no company was opened, so each must report
// that itself rather than use a connection.
TEST(PrintDataNoCompany, EveryCommandSaysSo) {
  testing::TempDataDir dir;
  DbState state;
  EXPECT_EQ(commands::load_invoice_look(state, std::nullopt).error().display(),
            "not found: no company is currently open");
  EXPECT_EQ(commands::invoice_print_count(state, "x").error().display(), "not found: no company is currently open");
  EXPECT_EQ(commands::list_eway_bills(state).error().display(), "not found: no company is currently open");
}

}  // namespace
}  // namespace ledgora
