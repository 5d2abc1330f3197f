// The business profile: reading, saving, normalising and locking the type.
#include "base/clock.h"
#include "commands/company/company_profile.h"
#include "commands/company/shop_fixture.h"
#include "records/rows.h"

namespace ledgora::testing {
namespace {

// Saves and reads the profile of an open company and checks how stored values follow from sent
// ones: defaults without a row, a normalised business type that locks once set, and a limited
// invoice prefix. SetUp opens shop1 and ties the clock to tick_, which a test advances to tell
// created_at from updated_at. save goes through the command, while stamps reads the company
// database directly. The last test calls the type functions without a company.
class ProfileTest : public ShopFixture {
 protected:
  void SetUp() override {
    open("shop1");
    set_clock_for_tests([this] { return TimePoint(std::chrono::seconds(tick_)); });
  }
  // The clock hook captures this and reads tick_ at each call. It has to be dropped here, or a
  // later clock read would touch a destroyed fixture.
  void TearDown() override { set_clock_for_tests({}); }

  json save(json profile) { return ok("save_business_profile", json{{"profile", std::move(profile)}}.dump()); }
  // Needs a saved profile, because value() is taken from the row with id 1 without a check.
  std::string stamps() {
    db::Connection conn = company_db("shop1");
    auto [created, updated] = db::query_one_row(conn, "SELECT created_at, updated_at FROM business_profile WHERE id = 1",
                                                {}, ledgora::read_tuple<std::string, std::string>)
                                  .value();
    return testing::stamp_second(created) + " " + testing::stamp_second(updated);
  }

  // Seconds since the Unix epoch: 1800000000 is 2027-01-15 08:00:00 UTC, the time expected after
  // the first save.
  int64_t tick_ = 1800000000;
};

TEST_F(ProfileTest, NoRowThenFirstSaveInsertsIt) {
  // Without a row the command still succeeds and answers with defaults: INV as prefix, empty text
  // for name and type, null for the rest.
  EXPECT_EQ(call("get_business_profile"),
            R"({"ok":{"name":"","legal_name":null,"gstin":null,"pan":null,"state_code":null,"address":null,"city":null,)"
            R"("pincode":null,"phone":null,"email":null,"logo_path":null,"invoice_prefix":"INV",)"
            R"("financial_year_start":null,"business_type":""}})");
  json saved = save({{"name", "Asha"}, {"city", "Mysuru"}, {"invoice_prefix", ""}, {"business_type", "Retail "}});
  EXPECT_EQ(saved["name"], "Asha");
  EXPECT_EQ(saved["city"], "Mysuru");
  EXPECT_EQ(saved["invoice_prefix"], "");  // stored empty stays empty
  EXPECT_EQ(saved["business_type"], "retail");
  EXPECT_EQ(stamps(), "2027-01-15T08:00:00+00:00 2027-01-15T08:00:00+00:00");

  // One minute later the second save moves updated_at to 08:01:00 and leaves created_at at
  // 08:00:00. It sends no business type, and the stored retail remains.
  tick_ += 60;
  save({{"name", "Asha 2"}});
  EXPECT_EQ(stamps(), "2027-01-15T08:00:00+00:00 2027-01-15T08:01:00+00:00");
  EXPECT_EQ(ok("get_business_profile")["business_type"], "retail");
  EXPECT_EQ(ok("get_business_profile")["invoice_prefix"], "");
}

TEST_F(ProfileTest, BusinessTypeLock) {
  save({{"name", "Asha"}, {"business_type", "retail"}});
  // The cases run in order on one retail profile, and null means the key is left out. An empty or
  // unrecognised type such as bakery counts as no choice, and " RETAIL " normalises to the stored
  // value. A recognised but different type is what the lock refuses.
  struct Case {
    json type;
    std::string answer;  // the stored type afterwards, or the error
  } cases[] = {
      {nullptr, "retail"},  {"", "retail"},         {"bakery", "retail"},
      {" RETAIL ", "retail"},
      {"restaurant", "invalid input: business type cannot be changed from settings — use Switch company and pick the "
                     "correct shop"},
  };
  for (const Case& c : cases) {
    json p = {{"name", "Changed"}};
    if (!c.type.is_null()) p["business_type"] = c.type;
    std::string line = call("save_business_profile", json{{"profile", p}}.dump());
    json answer = json::parse(line);
    if (answer.contains("err")) {
      EXPECT_EQ(answer["err"], c.answer);
      EXPECT_EQ(ok("get_business_profile")["name"], "Changed");  // from the earlier accepted save, unchanged
    } else {
      EXPECT_EQ(answer["ok"]["business_type"], c.answer) << c.type;
    }
  }
}

// "ABCDEF-0001/AB3K" is 16 characters: a prefix of seven would pass them.
TEST_F(ProfileTest, InvoicePrefixKeepsNumbersWithinSixteenCharacters) {
  save({{"name", "Asha"}, {"invoice_prefix", "SK/25"}});
  const std::string too_long =
      "invalid input: invoice prefix can have at most 6 characters, so that every invoice number stays within 16";
  // The lengths are 8, 7 and 7: " ABCDE " has five letters, but its blanks count, so the prefix is
  // not trimmed before it is measured.
  for (const char* prefix : {"SK/25-26", "ABCDEFG", " ABCDE "}) {
    EXPECT_EQ(err("save_business_profile", json{{"profile", {{"name", "Asha"}, {"invoice_prefix", prefix}}}}.dump()),
              too_long)
        << prefix;
  }
  EXPECT_EQ(ok("get_business_profile")["invoice_prefix"], "SK/25");
  // The three escaped bytes form one UTF-8 character, so that prefix has 6 characters in 8 bytes
  // and passes: the limit counts characters. The literal is split because B to F are hex digits
  // and would otherwise be read as part of the last escape.
  for (const char* prefix : {"ABCDEF", "\xE0\xA4\x85" "BCDEF", ""}) {
    EXPECT_EQ(save({{"name", "Asha"}, {"invoice_prefix", prefix}})["invoice_prefix"], prefix);
  }
}

TEST_F(ProfileTest, UnrecognisedStoredTypeIsReplaced) {
  save({{"name", "Asha"}});
  {
    db::Connection conn = company_db("shop1");
    // Written straight to the table, since save would normalise the type. An unrecognised stored
    // type does not lock: the next save empties it, and distributor is then accepted.
    ASSERT_TRUE(db::execute(conn, "UPDATE business_profile SET business_type = 'Resturant'").ok());
  }
  EXPECT_EQ(save({{"name", "Asha"}})["business_type"], "");
  EXPECT_EQ(save({{"name", "Asha"}, {"business_type", "distributor"}})["business_type"], "distributor");
}

TEST_F(ProfileTest, ArrayFormAndNoCompany) {
  // A profile may also come as an array in field order. The prefix is at index 11, and the missing
  // last element, business_type, is tolerated.
  json thirteen = json::array({"Asha", nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr,
                               nullptr, "AS", nullptr});
  EXPECT_EQ(save(thirteen)["invoice_prefix"], "AS");
  EXPECT_EQ(err("save_business_profile", R"({"profile":[]})"),
            "invalid args `profile` for command `save_business_profile`: invalid length 1, expected struct "
            "BusinessProfile with 14 elements");
  ok("close_company");
  EXPECT_EQ(err("get_business_profile"), "not found: no company is currently open");
  EXPECT_EQ(err("save_business_profile", R"({"profile":{}})"), "not found: no company is currently open");
}

TEST(BusinessType, Resolution) {
  using commands::normalize_business_type;
  using commands::resolve_business_type;
  EXPECT_EQ(normalize_business_type("  Manufacturing\t"), "manufacturing");
  EXPECT_EQ(normalize_business_type("shop"), "");
  // The second argument wins if it normalises to a recognised type, otherwise the first is tried.
  // If neither is recognised, the flag decides between retail and empty text.
  EXPECT_EQ(resolve_business_type("clothing", std::string("Restaurant"), false), "restaurant");
  EXPECT_EQ(resolve_business_type("clothing", std::string("cafe"), false), "clothing");
  EXPECT_EQ(resolve_business_type("cafe", std::nullopt, true), "retail");
  EXPECT_EQ(resolve_business_type("cafe", std::nullopt, false), "");
}

}  // namespace
}  // namespace ledgora::testing
