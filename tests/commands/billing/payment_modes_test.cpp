// Payment modes through the dispatcher: the seeded defaults with their
// stable ids, the active filter and order, saving with normalised and
// unique codes, the system modes, and switching a mode on and off.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "base/uuid.h"
#include "commands/billing/payment_modes.h"
#include "schema/company_db.h"
#include "support/billing_fixture.h"

namespace ledgora {
namespace {

using nlohmann::json;

// Exercises the payment mode commands against a company database, mostly through the dispatcher,
// with direct calls for seeding and for code normalising. The helpers wrap a mode for saving and
// read the list back as codes or as one mode. Tests that need seeding to happen clear the table
// first, because seeding acts only on an empty one; the others build on the five default modes
// already present. Failed saves are followed by a look at the table, to show that no row was added
// or changed.
class PaymentModes : public testing::BillingFixture {
 protected:
  // An empty table, as a company whose modes were cleared would have it.
  void empty_table() { ASSERT_TRUE(db::execute(conn(), "DELETE FROM payment_modes").ok()); }

  std::vector<std::string> codes(const std::string& args = "{}") {
    std::vector<std::string> out;
    for (const json& m : ok("list_payment_modes", args)) out.push_back(m["code"]);
    return out;
  }
  json save_mode(const json& mode) { return ok("save_payment_mode", json{{"mode", mode}}.dump()); }
  std::string save_mode_err(const json& mode) { return err("save_payment_mode", json{{"mode", mode}}.dump()); }
  // Answers a null json when no listed mode has the code. Reading a string out of that throws, so
  // callers ask for codes they know to exist.
  json mode_by_code(const std::string& code) {
    for (const json& m : ok("list_payment_modes")) {
      if (m["code"] == code) return m;
    }
    return nullptr;
  }
};

TEST_F(PaymentModes, AnEmptyTableIsSeededWithTheDefaults) {
  empty_table();
  // Listing does the seeding itself: the table was just emptied, and this call already answers
  // five rows.
  json modes = ok("list_payment_modes");
  ASSERT_EQ(modes.size(), 5u);
  // The three arrays run in parallel and in list order: index 0 is cash with sort order 1, index 4
  // is cheque with sort order 5.
  const char* keys[] = {"pm-cash", "pm-upi", "pm-card", "pm-bank", "pm-cheque"};
  const char* names[] = {"Cash", "UPI", "Card", "Bank", "Cheque"};
  const char* mode_codes[] = {"cash", "upi", "card", "bank", "cheque"};
  for (size_t i = 0; i < 5; ++i) {
    EXPECT_EQ(modes[i], (json{{"id", stable_seed_id("shop", keys[i])},
                              {"name", names[i]},
                              {"code", mode_codes[i]},
                              {"is_active", true},
                              {"sort_order", static_cast<int64_t>(i + 1)},
                              {"is_system", true}}));
  }
  // A table with rows is left alone.
  ASSERT_TRUE(db::execute(conn(), "DELETE FROM payment_modes WHERE code != 'upi'").ok());
  // Listing does not restore the four deleted defaults: one remaining row is enough to stop the
  // seeding.
  EXPECT_EQ(codes(), (std::vector<std::string>{"upi"}));
}

TEST_F(PaymentModes, SeededIdsFollowTheCompany) {
  auto other = open_company_db("other-shop");
  ASSERT_TRUE(other.ok()) << other.error().message;
  // Both tables must be empty, or the seeding below would leave the rows they have.
  for (db::Connection* c : {&conn(), &*other}) {
    ASSERT_TRUE(db::execute(*c, "DELETE FROM payment_modes").ok());
  }
  ASSERT_TRUE(commands::ensure_default_payment_modes(conn(), "shop").ok());
  ASSERT_TRUE(commands::ensure_default_payment_modes(*other, "other-shop").ok());
  const std::string sql = "SELECT id FROM payment_modes WHERE code = 'cash'";
  EXPECT_EQ(text(sql), stable_seed_id("shop", "pm-cash"));
  auto other_id = db::query_one_row(*other, sql, {}, db::text0);
  ASSERT_TRUE(other_id.ok());
  EXPECT_EQ(*other_id, stable_seed_id("other-shop", "pm-cash"));
  // The same key gives different ids in different companies, because the company id goes into the
  // derivation.
  EXPECT_NE(*other_id, text(sql));
}

TEST_F(PaymentModes, TheActiveFilterAndTheOrder) {
  // Place 2 is already UPI's, so three modes tie. "Zeta" is saved second and has the later code,
  // yet comes out ahead of "zeta": neither creation order nor code breaks the tie.
  save_mode({{"name", "zeta"}, {"code", "zeta"}, {"sort_order", 2}});
  save_mode({{"name", "Zeta"}, {"code", "zeta2"}, {"sort_order", 2}});
  // Equal sort orders by name in byte order: UPI, Zeta, zeta.
  EXPECT_EQ(codes(), (std::vector<std::string>{"cash", "upi", "zeta2", "zeta", "card", "bank", "cheque"}));

  const std::string cash = mode_by_code("cash")["id"];
  EXPECT_EQ(call("set_payment_mode_active", json{{"id", cash}, {"isActive", false}}.dump()), R"({"ok":null})");
  EXPECT_EQ(codes(R"({"activeOnly":true})"), (std::vector<std::string>{"upi", "zeta2", "zeta", "card", "bank", "cheque"}));
  // False, null and a missing argument mean the same: the switched-off cash mode is listed again,
  // making five defaults and two new modes.
  for (const char* args : {R"({"activeOnly":false})", R"({"activeOnly":null})", "{}"}) {
    EXPECT_EQ(codes(args).size(), 7u) << args;
  }
  EXPECT_EQ(mode_by_code("cash")["is_active"], false);
  EXPECT_EQ(mode_by_code("cash")["is_system"], true);
  ok("set_payment_mode_active", json{{"id", cash}, {"isActive", true}}.dump());
  EXPECT_EQ(mode_by_code("cash")["is_active"], true);

  // An unknown id is no error here, unlike in saving, where it fails.
  EXPECT_EQ(call("set_payment_mode_active", R"({"id":"nope","isActive":false})"), R"({"ok":null})");
  // The flag has no default: null and absent are both refused. Only the start of the message,
  // shared by both cases, is compared.
  for (const char* args : {R"({"id":"x","isActive":null})", R"({"id":"x"})"}) {
    const std::string e = err("set_payment_mode_active", args);
    EXPECT_TRUE(e.starts_with("invalid args `isActive` for command `set_payment_mode_active`: ")) << e;
  }
}

TEST_F(PaymentModes, ANewModeGetsItsCodeAndTheNextPlace) {
  // With an empty code and no sort order, the code comes from the trimmed name and the place is 6,
  // one past the five defaults.
  json saved = save_mode({{"name", "  Gift Voucher  "}, {"code", ""}});
  EXPECT_EQ(saved["name"], "Gift Voucher");
  EXPECT_EQ(saved["code"], "gift_voucher");
  EXPECT_EQ(saved["is_active"], true);
  EXPECT_EQ(saved["is_system"], false);
  EXPECT_EQ(saved["sort_order"], 6);
  EXPECT_EQ(saved["id"].get<std::string>().size(), 36u);

  // A place of 1 or more is kept, even when a default has it; is_system is never taken from the input.
  json third = save_mode({{"name", "Wallet"}, {"code", "wallet"}, {"sort_order", 3}, {"is_system", true},
                          {"is_active", false}});
  EXPECT_EQ(third["sort_order"], 3);
  EXPECT_EQ(third["is_system"], false);
  EXPECT_EQ(third["is_active"], false);
  // Both stamps of a new row are equal.
  EXPECT_EQ(i64("SELECT COUNT(*) FROM payment_modes WHERE updated_at = created_at AND code = 'wallet'"), 1);
}

TEST_F(PaymentModes, CodesAreNormalised) {
  struct Case {
    const char* source;
    const char* code;
  };
  // The text is lower-cased, each character that is not a plain letter or digit becomes one
  // underscore, and underscores at either end are removed. "--Net Banking--" becomes
  // "__net_banking__" and then "net_banking". Runs inside are kept, so two blanks give two
  // underscores, and a text made only of symbols ends up empty.
  const Case cases[] = {
      {" UPI/QR ", "upi_qr"},
      {"a  b", "a__b"},
      {"--Net Banking--", "net_banking"},
      {"\u20b9", ""},
      {"\u00c9tat 2", "tat_2"},  // É lower-cases to é, one character, one "_"; the leading one goes
      {"Caf\u00e9 Card", "caf__card"},  // é and the blank each become one "_"
      {"\u0130X", "i_x"},  // İ lower-cases to i and a combining dot
      {"__", ""},
  };
  for (const Case& c : cases) EXPECT_EQ(commands::normalize_payment_mode_code(c.source), c.code) << c.source;

  EXPECT_EQ(save_mode({{"name", "Card Swipe"}, {"code", "   "}})["code"], "card_swipe");  // a blank code: the name's
  // The fallback to the name does not help here: the rupee sign normalises to nothing as well, so
  // the save is refused.
  EXPECT_EQ(save_mode_err({{"name", "\u20b9"}, {"code", ""}}), "invalid input: payment mode code is required");
  EXPECT_EQ(save_mode_err({{"name", "  "}, {"code", "x"}}), "invalid input: payment mode name is required");
}

TEST_F(PaymentModes, CodesAreUnique) {
  const int64_t before = count("payment_modes");
  // Uniqueness applies to the normalised code: "Cash" becomes "cash" and collides with the
  // default.
  EXPECT_EQ(save_mode_err({{"name", "Cash again"}, {"code", "Cash"}}),
            "database error: UNIQUE constraint failed: payment_modes.code");
  EXPECT_EQ(count("payment_modes"), before);

  json cash = mode_by_code("cash");
  json edit = cash;
  edit["code"] = "upi";
  EXPECT_EQ(save_mode_err(edit), "database error: UNIQUE constraint failed: payment_modes.code");
  // The refused edit left the row as it was, still found under its old code.
  EXPECT_EQ(mode_by_code("cash")["name"], "Cash");
}

TEST_F(PaymentModes, EditingKeepsTheIdAndTheSystemFlag) {
  json cash = mode_by_code("cash");
  // The edit starts from the listed mode, so it carries the id and counts as a change to that row.
  // The blank code is rebuilt from the new name, giving "cash_counter". A sort order of 0 is
  // stored as sent, and the attempt to clear is_system has no effect.
  json edit = cash;
  edit["name"] = "Cash Counter";
  edit["code"] = " ";
  edit["sort_order"] = 0;
  edit["is_system"] = false;
  json saved = save_mode(edit);
  EXPECT_EQ(saved, (json{{"id", cash["id"]},
                         {"name", "Cash Counter"},
                         {"code", "cash_counter"},
                         {"is_active", true},
                         {"sort_order", 0},
                         {"is_system", true}}));

  const int64_t before = count("payment_modes");
  // An id that matches no row fails and does not create a mode, so the count stays the same.
  EXPECT_EQ(save_mode_err({{"id", "no-such-mode"}, {"name", "X"}, {"code", "x"}}),
            "database error: Query returned no rows");
  EXPECT_EQ(count("payment_modes"), before);
}

class PaymentModesWithoutCompany : public testing::CommandFixture {};

// The arguments are well formed in each call, so the missing company is the only thing left to
// report.
TEST_F(PaymentModesWithoutCompany, NeedAnOpenCompany) {
  EXPECT_EQ(call("list_payment_modes", R"({"activeOnly":null})"), R"({"err":"not found: no company is currently open"})");
  EXPECT_EQ(call("save_payment_mode", R"({"mode":{"name":"X","code":"x"}})"),
            R"({"err":"not found: no company is currently open"})");
  EXPECT_EQ(call("set_payment_mode_active", R"({"id":"x","isActive":true})"),
            R"({"err":"not found: no company is currently open"})");
}

}  // namespace
}  // namespace ledgora
