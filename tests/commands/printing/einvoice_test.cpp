// The e-invoice payload against hand-worked sales, the e-mail checks, and the
// mail request with each kind of portal reply.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "app/connections.h"
#include "commands/printing/einvoice.h"
#include "net/url.h"
#include "printing_fixture.h"
#include "support/fake_http.h"

namespace ledgora {
namespace {

using nlohmann::json;
using nlohmann::ordered_json;

// Saves invoices through the commands and compares the e-invoice JSON built from them, first with
// figures worked out by hand and then with the sums the parts must keep among themselves. Two
// plain tests cover the unit codes and the e-mail check, which need no database. The mail tests
// use a fixture of their own, with a local HTTP server that records the request and plays back a
// chosen reply. Sending depends on an account token stored beforehand, so those tests sign in
// first.
class Einvoice : public testing::PrintingFixture {
 protected:
  // Parsed with ordered_json because plain json sorts its keys and would hide the order the
  // command wrote. If the command fails there is no "ok" key, so the result is null and the
  // comparisons on it fail.
  ordered_json payload(const std::string& id) {
    const std::string answer = call("build_einvoice_payload", json{{"invoiceId", id}}.dump());
    return ordered_json::parse(answer)["ok"];
  }
};

TEST_F(Einvoice, IntraStateSaleByHand) {
  set_shop({{"name", "Sharma Kirana"}, {"gstin", "27ABCDE1234F1Z5"}, {"state_code", "27"}, {"address", "Station Rd"},
            {"city", "Pune"}, {"pincode", "411001"}});
  // Tea: 2 x 100 less 10% = 180 taxable, 9% + 9% = 16.20 each side, 212.40 the line.
  // Salt: 1 x 20 at 0%, no unit. No bill discount: the items are the lines; ValDtls.Discount 0 (the line
  // discount is inside the item). E = 200 + 32.40 = 232.40 -> 232, RndOffAmt -0.40.
  const std::string id = save(R"({"doc_type":"sale","invoice_date":"2024-03-05","party_name":"Meena",
      "party_gstin":"27AAAPM1234C1Z9",
      "lines":[{"item_name":"Tea","hsn_sac":"0902","unit":"pkt","price":100,"quantity":2,"discount_pct":10,"gst_rate":18},
               {"item_name":"Salt","price":20,"quantity":1}]})")["id"];
  // Compared as text and not as parsed JSON, so key order and number form are fixed as well:
  // amounts carry a decimal point, the PIN does not. The parts come in a set order, while the keys
  // inside each part are alphabetical. The shop has no legal name, so its ordinary name fills both
  // name fields, and the buyer, who is no saved party, has an empty address and PIN 0.
  const std::string want = R"({"version":"1.1",)"
      R"("tran_dtls":{"IgstOnIntra":"N","RegRev":"N","SupTyp":"INTRA","TaxSch":"GST"},)"
      R"("doc_dtls":{"Dt":"2024-03-05","No":"INV-0001","Typ":"INV"},)"
      R"("seller_dtls":{"Addr1":"Station Rd","Gstin":"27ABCDE1234F1Z5","LglNm":"Sharma Kirana","Loc":"Pune","Pin":411001,"Stcd":"27","TrdNm":"Sharma Kirana"},)"
      R"("buyer_dtls":{"Addr1":"","Gstin":"27AAAPM1234C1Z9","LglNm":"Meena","Loc":"","Pin":0,"Pos":"27","Stcd":"27"},)"
      R"("item_list":[)"
      R"({"AssAmt":180.0,"CgstAmt":16.2,"Discount":20.0,"GstRt":18.0,"HsnCd":"0902","IgstAmt":0.0,"IsServc":"N","PrdDesc":"Tea","Qty":2.0,"SgstAmt":16.2,"SlNo":"1","TotAmt":200.0,"TotItemVal":212.4,"Unit":"PAC","UnitPrice":100.0},)"
      R"({"AssAmt":20.0,"CgstAmt":0.0,"Discount":0.0,"GstRt":0.0,"HsnCd":"","IgstAmt":0.0,"IsServc":"N","PrdDesc":"Salt","Qty":1.0,"SgstAmt":0.0,"SlNo":"2","TotAmt":20.0,"TotItemVal":20.0,"Unit":"NOS","UnitPrice":20.0}],)"
      R"("val_dtls":{"AssVal":200.0,"CgstVal":16.2,"Discount":0.0,"IgstVal":0.0,"RndOffAmt":-0.4,"SgstVal":16.2,"TotInvVal":232.0}})";
  EXPECT_EQ(call("build_einvoice_payload", json{{"invoiceId", id}}.dump()), R"({"ok":)" + want + "}");
}

TEST_F(Einvoice, InterStateSaleByHand) {
  // A legal name that differs from the shop's name shows which field takes which. The pincode is
  // read as a number, so the plus sign and the leading zero disappear and 400703 remains.
  set_shop({{"name", "Sharma Kirana"}, {"legal_name", "Sharma Traders"}, {"state_code", "27"}, {"pincode", "+0400703"}});
  // 3 x 50 = 150 taxable, 12% IGST = 18, 168 the line and the bill.
  const std::string id = save(R"({"doc_type":"sale","invoice_date":"2024-03-06","is_inter_state":true,
      "party_name":"Kannan","party_gstin":"33AAKCK1234M1Z2","lines":[{"item_name":"Ghee","unit":"","price":50,"quantity":3,"gst_rate":12}]})")["id"];
  const ordered_json p = payload(id);
  EXPECT_EQ(p["tran_dtls"]["SupTyp"], "INTER");
  EXPECT_EQ(p["seller_dtls"]["LglNm"], "Sharma Traders");
  EXPECT_EQ(p["seller_dtls"]["TrdNm"], "Sharma Kirana");
  EXPECT_EQ(p["seller_dtls"]["Pin"], 400703);
  EXPECT_EQ(p["seller_dtls"]["Addr1"], "");
  EXPECT_EQ(p["buyer_dtls"]["Pos"], "33");  // no party: the State of the buyer's GSTIN
  EXPECT_EQ(p["item_list"][0]["IgstAmt"], 18.0);
  EXPECT_EQ(p["item_list"][0]["CgstAmt"], 0.0);
  EXPECT_EQ(p["item_list"][0]["Unit"], "OTH");  // an empty unit has no code
  EXPECT_EQ(p["val_dtls"]["IgstVal"], 18.0);
  EXPECT_EQ(p["val_dtls"]["TotInvVal"], 168.0);
  // The seven parts must come in this order. An alphabetical one would put buyer_dtls first and
  // version last.
  std::vector<std::string> keys;
  for (const auto& [k, v] : p.items()) keys.push_back(k);
  EXPECT_EQ(keys, (std::vector<std::string>{"version", "tran_dtls", "doc_dtls", "seller_dtls", "buyer_dtls",
                                            "item_list", "val_dtls"}));
}

// A bill to a buyer without a GSTIN is not an e-invoice.
TEST_F(Einvoice, UnregisteredBuyerIsRefused) {
  const std::string msg =
      "invalid input: e-invoice only for a buyer with a GSTIN: a bill to an unregistered buyer is not e-invoiced";
  EXPECT_EQ(err("build_einvoice_payload", json{{"invoiceId", sale()}}.dump()), msg);
  // A GSTIN of blanks alone counts as none, so this bill is refused with the same message as one
  // without the field.
  EXPECT_EQ(err("build_einvoice_payload", json{{"invoiceId", sale(R"(,"party_gstin":"  ")")}}.dump()), msg);
}

// Every kind of draft against the IRP's rules, worked in integer paise here:
// per item TotAmt = UnitPrice x Qty (within a paisa), AssAmt = TotAmt -
// Discount, TotItemVal = AssAmt + taxes; the items add up to AssVal, CgstVal,
// SgstVal and IgstVal; TotInvVal = AssVal + taxes - Discount + RndOffAmt.
TEST_F(Einvoice, DraftsAddUpByTheIrpsRules) {
  // The profile has no city on purpose: the seller's place then has to be found in the address.
  set_shop({{"name", "Kaveri Traders"}, {"gstin", "29AABCK1234L1Z5"}, {"state_code", "29"},
            {"address", "14, MG Road"}, {"pincode", "560001"}});
  // Over 100 characters and with a line break inside, so one address tests the cut into two parts,
  // the replacement of the break by a comma, and the reading of place and PIN from the text.
  const std::string long_address =
      "Plot 7, MIDC Bhosari, Sector 10, behind the Tata Motors training centre, near the old water tank, "
      "Pimpri Chinchwad\nPune 411026";
  const std::string buyer = ok("save_party", json{{"party", {{"party_type", "customer"}, {"name", "Pune Paints"},
                                                             {"gstin", "27AAAPP1234C1Z9"}, {"state_code", "27"},
                                                             {"billing_address", long_address}}}}.dump())["id"];
  auto line = [](const char* name, const char* hsn, const char* unit, double q, double p, double g, double d = 0) {
    return json{{"item_name", name}, {"hsn_sac", hsn}, {"unit", unit}, {"quantity", q},
                {"price", p},        {"gst_rate", g},  {"discount_pct", d}};
  };
  // Each line brings its own difficulty. Putty has a line discount: 2 x 36990 = 73980 less 5%,
  // 3699, leaves 70281 before any bill discount. Rice has a price below a paisa's precision and no
  // tax, and Fitting has a code starting with 99, which makes it a service. Together they cover
  // five tax rates' worth of rounding, 0, 12, 18 and 28 among them.
  const json goods = json::array({line("Putty", "3214", "KG", 2, 36990, 18, 5), line("Rice", "1006", "G", 2500, 0.052, 0),
                                  line("Paint", "3208", "LTR", 3, 1890, 12), line("Cement", "2523", "BAG", 10, 410, 28),
                                  line("Fitting", "998719", "HR", 2, 500, 18)});
  struct Case {
    const char* name;
    json input;
    std::vector<std::string> units;
  };
  // The same goods go through each mix of State, tax-inclusive prices and bill discount. An empty
  // unit list means the unit check is skipped; the first case already covers it.
  const std::vector<Case> cases{
      {"within the State with a bill discount",
       {{"bill_discount_amount", 1250}, {"lines", goods}},
       {"KGS", "GMS", "LTR", "BAG", "OTH"}},
      {"across States with a bill discount", {{"is_inter_state", true}, {"bill_discount_amount", 99.99}, {"lines", goods}}, {}},
      {"prices including tax across States",
       {{"is_inter_state", true}, {"price_includes_tax", true}, {"lines", goods}}, {}},
      {"prices including tax within the State with a bill discount",
       {{"price_includes_tax", true}, {"bill_discount_amount", 333.33}, {"lines", goods}}, {}},
  };
  // Amounts are turned into whole paise before adding, so the sums can be compared exactly. Adding
  // the doubles directly would leave tiny binary differences and make equality unreliable.
  auto paise = [](const ordered_json& v) { return std::llround(v.get<double>() * 100); };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    json input = {{"doc_type", "sale"},     {"invoice_date", "2026-08-14"}, {"party_id", buyer},
                  {"party_name", "Pune Paints"}, {"party_gstin", "27AAAPP1234C1Z9"}};
    // The case's fields are laid over the common ones, so a case states only what is special about
    // it.
    input.update(c.input);
    const json saved = save(input.dump());
    const ordered_json p = payload(saved["id"]);
    const ordered_json& v = p["val_dtls"];
    int64_t ass = 0, cgst = 0, sgst = 0, igst = 0;
    for (const ordered_json& item : p["item_list"]) {
      SCOPED_TRACE(item["PrdDesc"].get<std::string>());
      const int64_t tot = paise(item["TotAmt"]), disc = paise(item["Discount"]), a = paise(item["AssAmt"]);
      // One paisa of play is needed because a price need not come out in whole paise: 410 with 28%
      // tax inside is 320.3125 without it. The subtraction in the next check has no such
      // allowance.
      EXPECT_LE(std::llabs(std::llround(item["UnitPrice"].get<double>() * item["Qty"].get<double>() * 100) - tot), 1);
      EXPECT_EQ(tot - disc, a);
      EXPECT_GE(disc, 0);
      EXPECT_EQ(a + paise(item["CgstAmt"]) + paise(item["SgstAmt"]) + paise(item["IgstAmt"]), paise(item["TotItemVal"]));
      // Each tax within a rupee of its rate on the item's value (the IRP's tolerance).
      const double rate = item["GstRt"];
      const double tax = (paise(item["CgstAmt"]) + paise(item["SgstAmt"]) + paise(item["IgstAmt"])) / 100.0;
      EXPECT_LE(std::fabs(tax - a / 100.0 * rate / 100), 1.0);
      // A code starting with 99 marks a service, which among these goods is Fitting. The others
      // must be marked N.
      EXPECT_EQ(item["IsServc"], std::string(item["HsnCd"]).starts_with("99") ? "Y" : "N");
      ass += a;
      cgst += paise(item["CgstAmt"]);
      sgst += paise(item["SgstAmt"]);
      igst += paise(item["IgstAmt"]);
    }
    // The totals must equal the sums of the already rounded items to the paisa. A bill discount
    // spread over the lines with a remainder left out would fail here.
    EXPECT_EQ(ass, paise(v["AssVal"]));
    EXPECT_EQ(cgst, paise(v["CgstVal"]));
    EXPECT_EQ(sgst, paise(v["SgstVal"]));
    EXPECT_EQ(igst, paise(v["IgstVal"]));
    EXPECT_EQ(paise(v["Discount"]), 0);  // the bill discount is inside the items
    EXPECT_EQ(paise(v["AssVal"]) + paise(v["CgstVal"]) + paise(v["SgstVal"]) + paise(v["IgstVal"]) -
                  paise(v["Discount"]) + paise(v["RndOffAmt"]),
              paise(v["TotInvVal"]));
    // The payload must also agree with the saved invoice, otherwise it could add up within itself
    // and still state a different bill.
    EXPECT_EQ(paise(v["AssVal"]), std::llround(saved["taxable_amount"].get<double>() * 100));
    EXPECT_EQ(paise(v["TotInvVal"]), std::llround(saved["grand_total"].get<double>() * 100));
    for (size_t i = 0; i < c.units.size(); ++i) EXPECT_EQ(p["item_list"][i]["Unit"], c.units[i]);
    // The buyer's address of 130 characters in two parts of at most 100, cut at a comma; its place.
    const ordered_json& b = p["buyer_dtls"];
    EXPECT_EQ(b["Addr1"], "Plot 7, MIDC Bhosari, Sector 10, behind the Tata Motors training centre, near the old water tank");
    EXPECT_EQ(b["Addr2"], "Pimpri Chinchwad, Pune 411026");
    EXPECT_EQ(b["Loc"], "Pune");
    EXPECT_EQ(b["Pin"], 411026);
    EXPECT_EQ(p["seller_dtls"]["Loc"], "MG Road");  // no city in the profile: the place in its address
  }
}

TEST(EinvoiceUnits, UqcCodesFromTheShopsUnits) {
  using commands::uqc_unit_code;
  // Case and surrounding blanks do not matter, so kg and " Nos " are recognised. An unknown unit
  // such as widget becomes OTH. No unit at all gives NOS, while an empty one gives OTH, so the two
  // must not be merged.
  const std::vector<std::pair<std::optional<std::string>, std::string>> cases{
      {"KG", "KGS"},   {"kg", "KGS"},   {"G", "GMS"},    {"gm", "GMS"}, {"PCS", "PCS"}, {" Nos ", "NOS"},
      {"LTR", "LTR"},  {"ml", "MLT"},   {"MTR", "MTR"},  {"BOX", "BOX"}, {"DOZEN", "DOZ"}, {"PKT", "PAC"},
      {"BKT", "BUC"},  {"pair", "PRS"}, {"HR", "OTH"},   {"", "OTH"},    {"widget", "OTH"}, {std::nullopt, "NOS"},
  };
  for (const auto& [unit, want] : cases) EXPECT_EQ(uqc_unit_code(unit), want) << unit.value_or("(none)");
}

TEST_F(Einvoice, PinsTypesAndFailures) {
  const std::string id = sale(R"(,"party_gstin":"27AAAPM1234C1Z9")");
  // An optional sign and then digits up to the end is the accepted form. A blank, a letter, a lone
  // sign or a number too long for 64 bits gives 0 and not an error. The shop's PIN is not held to
  // six digits: 5 and -7 pass through.
  for (const auto& [pin, want] : std::vector<std::pair<std::string, int64_t>>{
           {"411001", 411001}, {"+5", 5}, {"-7", -7}, {" 411001", 0}, {"41 1001", 0}, {"4a", 0}, {"", 0}, {"+", 0},
           {"99999999999999999999", 0}}) {
    set_shop({{"name", "S"}, {"pincode", pin}});
    EXPECT_EQ(payload(id)["seller_dtls"]["Pin"], want) << pin;
  }
  set_shop({{"name", "S"}});
  EXPECT_EQ(payload(id)["seller_dtls"]["Pin"], 0);
  EXPECT_EQ(payload(id)["seller_dtls"]["LglNm"], "S");

  EXPECT_EQ(err("build_einvoice_payload", R"({"invoiceId":"nope"})"), "not found: invoice");
  for (const char* type : {"purchase", "sale_return", "estimate"}) {
    // These documents carry no GSTIN either, yet the message is about the type, so the type is
    // checked before the buyer.
    const std::string other = sale("", type);
    EXPECT_EQ(err("build_einvoice_payload", json{{"invoiceId", other}}.dump()),
              "invalid input: e-invoice only for sale invoices")
        << type;
  }
  const std::string empty = sale(R"(,"party_gstin":"27AAAPM1234C1Z9")");
  // Removed by SQL so that an invoice without lines reaches the builder. The item list must then
  // be an empty array and not null.
  ASSERT_TRUE(db::execute(conn(), "DELETE FROM invoice_lines WHERE invoice_id = ?1", {empty}).ok());
  EXPECT_EQ(payload(empty)["item_list"], ordered_json::array());
}

// The buyer comes from the invoice's party: its address on one line with the
// PIN read from it, its State (or its GSTIN's), and the place of supply its
// State across States, the shop's within.
TEST_F(Einvoice, BuyerAndPlaceOfSupplyFromTheParty) {
  set_shop({{"name", "Sharma Kirana"}, {"state_code", "27"}});
  // Saves a customer with the case's fields laid over a type and a name, and returns the id for
  // the invoice to refer to.
  auto party = [&](const json& fields) {
    json p = {{"party_type", "customer"}, {"name", "Kaveri Hardware"}};
    p.update(fields);
    return ok("save_party", json{{"party", p}}.dump())["id"].get<std::string>();
  };
  struct Case {
    const char* name;
    json party;  // null: a sale without a party
    bool inter_state;
    std::string addr, stcd, pos;
    int64_t pin;
  };
  // The cases differ in where the State and the PIN can come from. In the fourth, 1234567 has
  // seven digits and 012345 starts with 0, so neither is taken and the PIN is 0. In the third, the
  // sale stays within the State, so the place of supply is the shop's 27.
  const std::vector<Case> cases{
      {"inter-State, the party's State and address",
       {{"gstin", "29AAKCK1234M1Z2"}, {"state_code", "29"}, {"billing_address", "12, 3rd Cross\nBengaluru 560009"}},
       true, "12, 3rd Cross, Bengaluru 560009", "29", "29", 560009},
      {"inter-State, the State from the GSTIN", {{"gstin", "33AAKCK1234M1Z2"}, {"billing_address", "Plot 7, Chennai"}},
       true, "Plot 7, Chennai", "33", "33", 0},
      {"within the State: the shop's State is the place of supply",
       {{"state_code", "27"}, {"billing_address", "Kothrud, Pune - 411038"}}, false, "Kothrud, Pune - 411038", "27", "27",
       411038},
      {"a PIN must be six digits not starting with 0", {{"state_code", "29"}, {"billing_address", "No 1234567, 012345"}},
       true, "No 1234567, 012345", "29", "29", 0},
      {"no party: the State of the bill's GSTIN", nullptr, true, "", "24", "24", 0},
  };
  for (const Case& c : cases) {
    json input = {{"doc_type", "sale"}, {"invoice_date", "2026-08-05"}, {"party_name", "Kaveri Hardware"},
                  {"is_inter_state", c.inter_state},
                  {"lines", {{{"item_name", "Putty"}, {"price", 100}, {"gst_rate", 18}}}}};
    // None of the parties is in State 24, so a 24 in the result can only come from the bill's
    // GSTIN. The third and fourth parties have a State but no GSTIN; the bill keeps this one, and
    // the party's State still has to win.
    input["party_gstin"] = "24AAKCK1234M1Z2";  // the State its GSTIN gives, where the party has none
    if (!c.party.is_null()) {
      input["party_id"] = party(c.party);
      // Where the party has a GSTIN, the bill carries the same one, so the two agree.
      if (c.party.contains("gstin")) input["party_gstin"] = c.party["gstin"];
    }
    const ordered_json buyer = payload(save(input.dump())["id"])["buyer_dtls"];
    EXPECT_EQ(buyer["Addr1"], c.addr) << c.name;
    EXPECT_EQ(buyer["Stcd"], c.stcd) << c.name;
    EXPECT_EQ(buyer["Pos"], c.pos) << c.name;
    EXPECT_EQ(buyer["Pin"], c.pin) << c.name;
  }
}

TEST(EmailCheck, Rules) {
  using commands::is_valid_email;
  EXPECT_TRUE(is_valid_email("  a@b.in  "));
  // A second @ is let through: the check is a loose one on form and not a full reading of the
  // address.
  EXPECT_TRUE(is_valid_email("a@b@c.in"));
  EXPECT_TRUE(is_valid_email("a\t@b.in"));  // only the blank is refused inside
  // Apart from the empty ones, each breaks one rule: no dot after the @, nothing before the @, a
  // dot right after it, a dot at the end, a blank inside, no @ at all.
  for (const char* bad : {"", "   ", "a@bin", "@b.in", "a@.b.in", "a@b.in.", "a b@c.in", "ab.in"}) {
    EXPECT_FALSE(is_valid_email(bad)) << bad;
  }
  const std::string domain = "@b.in";
  // The limit is 254 characters for the whole address. The domain part with its @ has 5, so 249
  // letters before it still pass and 250 do not.
  EXPECT_TRUE(is_valid_email(std::string(254 - domain.size(), 'a') + domain));
  EXPECT_FALSE(is_valid_email(std::string(255 - domain.size(), 'a') + domain));
}

// Holds a signed-in account and a local server in place of the portal. The test framework builds a
// new fixture for each test, so the request count starts at 0 every time.
class EinvoiceMail : public testing::CommandFixture {
 protected:
  // The session is the single row with id 1, replaced on each call, so a second call changes the
  // token. An ASSERT that fails here leaves this helper only and does not stop the test that
  // called it.
  void sign_in(const std::string& token) {
    auto app = open_app_db();
    ASSERT_TRUE(app.ok());
    ASSERT_TRUE(db::execute(*app, "INSERT OR REPLACE INTO account_session (id, email, token) VALUES (1, 'o@x.in', ?1)",
                            {token})
                    .ok());
  }
  // Blanks are put around most fields so that the request shows which are trimmed and which go out
  // as written. The HTML body is left out, as it is optional.
  json input(const std::string& base) {
    return {{"api_base_url", base},       {"to_email", " to@cust.in "}, {"from_email", "shop@x.in"},
            {"from_name", "   "},         {"subject", " Invoice INV-1 "}, {"text_body", " body \n"}};
  }
  std::string send(const json& in) { return call("send_einvoice_email", json{{"input", in}}.dump()); }
  testing::FakeHttpServer portal_;
};

TEST_F(EinvoiceMail, ChecksComeBeforeAnyRequest) {
  sign_in("tok");
  const std::string base = portal_.base_url();
  struct Case {
    const char* key;
    json value;
    std::string want;
  };
  const std::vector<Case> cases{
      {"to_email", "a@bin", R"({"err":"invalid input: Enter a valid recipient email"})"},
      {"from_email", "shop", R"({"err":"invalid input: Add a valid business email in Settings before sending"})"},
      {"subject", "  ", R"({"err":"invalid input: subject is required"})"},
  };
  for (const Case& c : cases) {
    json in = input(base);
    in[c.key] = c.value;
    EXPECT_EQ(send(in), c.want) << c.key;
  }
  // Recipient and sender are both wrong here and the recipient is reported, so it is checked
  // first.
  json both = input(base);
  both["to_email"] = "x";
  both["from_email"] = "y";
  EXPECT_EQ(send(both), R"({"err":"invalid input: Enter a valid recipient email"})");
  // An empty token counts as not signed in. The input is otherwise valid, so the message can only
  // come from the account check.
  sign_in("");
  EXPECT_EQ(send(input(base)), R"({"err":"account error: sign in with your Ledgora account before sending e-mail"})");
  // None of the refusals above may have reached the portal, not even the one for the missing
  // sign-in.
  EXPECT_EQ(portal_.request_count(), 0u);
}

TEST_F(EinvoiceMail, TheRequestAndEachReply) {
  sign_in("tok-1");
  // The reply's body is not JSON, yet the result below is a plain success: for a 202 the content
  // makes no difference.
  portal_.reply("POST", "/api/einvoice/send", 202, "ignored");
  // The slashes at the end of the base address are dropped before the path is added, so the server
  // sees a single one.
  EXPECT_EQ(send(input(portal_.base_url() + "//")), R"({"ok":null})");
  const testing::RecordedRequest req = portal_.last_request();
  EXPECT_EQ(req.path, "/api/einvoice/send");
  EXPECT_EQ(req.header("Authorization"), "Bearer tok-1");
  // Recipient and subject arrive trimmed, and the sender name of blanks is empty. The text body
  // keeps its blanks and line break, and the absent HTML body is sent as an empty string.
  EXPECT_EQ(req.body, R"({"from_email":"shop@x.in","from_name":"","html_body":"","subject":"Invoice INV-1",)"
                      R"("text_body":" body \n","to_email":"to@cust.in"})");
  json with_html = input(portal_.base_url());
  with_html["html_body"] = "<p>hi</p>";
  EXPECT_EQ(send(with_html), R"({"ok":null})");
  EXPECT_EQ(json::parse(portal_.last_request().body)["html_body"], "<p>hi</p>");

  struct Case {
    int status;
    std::string body;
    std::string want;
  };
  // A text under "error" is used as it is, even when empty. If it is not text, the whole body is
  // shown, and so is a body that is not JSON. With no body at all the status code and its name are
  // used. The two last rows need the x delimiter because their text contains a bracket followed by
  // a quote, which would end a plain raw string.
  const std::vector<Case> cases{
      {204, "", R"({"ok":null})"},
      {422, R"({"error":"recipient refused"})", R"({"err":"network error: recipient refused"})"},
      {422, R"({"error":""})", R"({"err":"network error: "})"},
      {400, R"({"error":5})", R"({"err":"network error: {\"error\":5}"})"},
      {500, "the mailer is down", R"({"err":"network error: the mailer is down"})"},
      {500, "", R"x({"err":"network error: send failed (500 Internal Server Error)"})x"},
      {502, "", R"x({"err":"network error: send failed (502 Bad Gateway)"})x"},
  };
  for (const Case& c : cases) {
    // A new reply for the same method and path takes the place of the one before, so each case
    // meets its own answer.
    portal_.reply("POST", "/api/einvoice/send", c.status, c.body);
    EXPECT_EQ(send(input(portal_.base_url())), c.want) << c.status << " " << c.body;
  }
}

TEST_F(EinvoiceMail, ClosedPortAndThePolicyOnTheToken) {
  sign_in("tok-1");
  int closed = 0;
  {
    // The server lives only inside this block. Its port was free to use a moment ago and has no
    // listener once the block ends, so the connection fails.
    testing::FakeHttpServer gone;
    closed = gone.port();
  }
  const std::string answer = send(input("http://127.0.0.1:" + std::to_string(closed)));
  // Only the beginning is compared, as the rest of the message depends on the system's own
  // wording.
  EXPECT_EQ(answer.rfind(R"({"err":"network error: )", 0), 0u) << answer;

  // Plain http to a public address never carries the token.
  net::set_loopback_only_for_tests(false);
  const std::string refused = send(input("http://203.0.113.9"));
  // The switch applies to the whole process, so it goes back on before the check, and later tests
  // stay on loopback.
  net::set_loopback_only_for_tests(true);
  EXPECT_NE(refused.find("refusing to send credentials over plain http to 203.0.113.9"), std::string::npos) << refused;
}

}  // namespace
}  // namespace ledgora
