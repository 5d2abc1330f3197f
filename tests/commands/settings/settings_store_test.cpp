// The company's key/value settings, units and item categories, through the
// command dispatcher.
#include "support/settings_env.h"

namespace ledgora {
namespace {

using nlohmann::json;

// Opening the company in SetUp gives each test a fresh start: the zero counts and the empty
// category list asserted below hold only because no test inherits rows from another.
class SettingsStore : public testing::SettingsFixture {
 protected:
  void SetUp() override { open_company(); }
};

TEST_F(SettingsStore, KeysAreStoredAndFoundExactlyAsGiven) {
  EXPECT_EQ(ok("get_setting", R"({"key":"pos.coupons"})"), json());
  // Compared as the raw answer line, which pins the null payload. The key goes in with its blanks,
  // so the lookup of "a" on the next line must miss; trimming on write or on read would break one
  // of the two lookups.
  EXPECT_EQ(call("set_setting", R"({"key":" a ","value":"spaced"})"), R"({"ok":null})");
  EXPECT_EQ(ok("get_setting", R"({"key":"a"})"), json());
  EXPECT_EQ(ok("get_setting", R"({"key":" a "})"), "spaced");

  // Case is part of the key.
  ok("set_setting", R"({"key":"sync.live_enabled","value":"0"})");
  EXPECT_EQ(ok("get_setting", R"({"key":"sync.Live_enabled"})"), json());
  EXPECT_EQ(ok("get_setting", R"({"key":"sync.live_enabled"})"), "0");

  // A second write replaces the value in the one row.
  ok("set_setting", R"({"key":"sync.live_enabled","value":"1"})");
  EXPECT_EQ(ok("get_setting", R"({"key":"sync.live_enabled"})"), "1");
  // Reading back "1" would also succeed with two rows for the key, so the row count is what proves
  // that the write replaced the old one.
  EXPECT_EQ(scalar("SELECT COUNT(*) FROM settings WHERE key = 'sync.live_enabled'"), "1");

  // An empty value is text, not absence.
  ok("set_setting", R"({"key":"pos.coupons","value":""})");
  EXPECT_EQ(call("get_setting", R"({"key":"pos.coupons"})"), R"({"ok":""})");
}

TEST_F(SettingsStore, RefusalsOfTheSettingCommands) {
  struct Case {
    const char* name;
    const char* command;
    const char* args;
    std::string expected;
  };
  // The first two rows are refused by the command's own check, which treats a key of blanks like
  // an empty one. The last two never reach it: decoding the arguments fails first and names the
  // argument and the command.
  const Case cases[] = {
      {"blank key", "set_setting", R"({"key":"  ","value":"x"})", "invalid input: setting key is required"},
      {"empty key", "set_setting", R"({"key":"","value":"x"})", "invalid input: setting key is required"},
      {"missing value", "set_setting", R"({"key":"k"})",
       "invalid args `value` for command `set_setting`: command set_setting missing required key value"},
      {"null value", "set_setting", R"({"key":"k","value":null})",
       "invalid args `value` for command `set_setting`: invalid type: null, expected a string"},
  };
  for (const Case& c : cases) EXPECT_EQ(err(c.command, c.args), c.expected) << c.name;
  // Counted after the whole loop, so a refusal that still wrote its row would show up here.
  EXPECT_EQ(scalar("SELECT COUNT(*) FROM settings"), "0");
}

TEST_F(SettingsStore, ANullValueFailsWithTheColumnTypeError) {
  // The row is written with SQL because set_setting refuses a null value, as the case table above
  // shows.
  exec("INSERT INTO settings (key, value) VALUES ('odd', NULL)");
  EXPECT_TRUE(err("get_setting", R"({"key":"odd"})").starts_with("database error: Invalid column type "));
}

TEST_F(SettingsStore, UnitsAreTheEightSeedsByName) {
  json units = ok("get_units");
  ASSERT_EQ(units.size(), 8u);
  const std::pair<const char*, const char*> expected[] = {{"Box", "BOX"},      {"Dozen", "DOZ"}, {"Gram", "G"},
                                                          {"Hour", "HR"},      {"Kilogram", "KG"},
                                                          {"Litre", "LTR"},    {"Meter", "MTR"}, {"Piece", "PCS"}};
  for (size_t i = 0; i < 8; ++i) {
    EXPECT_EQ(units[i]["name"], expected[i].first);
    EXPECT_EQ(units[i]["short"], expected[i].second);
    // Three fields means id, name and short, and nothing else from the table leaks into the
    // answer.
    EXPECT_EQ(units[i].size(), 3u);
  }
  // The ids are not constants of the test, so the last unit, Piece, is matched against the id that
  // its own row holds in the database.
  EXPECT_EQ(units[7]["id"], scalar("SELECT id FROM item_units WHERE short = 'PCS'"));
}

TEST_F(SettingsStore, NewCategoriesAreTrimmedAndUnstamped) {
  EXPECT_EQ(ok("list_categories"), json::array());
  // Three ways to say "new": no id at all, an empty id, and the positional array form with the id
  // first and the name second. Each must lead to an insert with a generated id.
  for (const char* args : {R"({"category":{"name":"  Snacks  "}})", R"({"category":{"id":"","name":"Drinks"}})",
                           R"({"category":["","Sweets"]})"}) {
    json saved = ok("save_category", args);
    // 36 characters is the length of a UUID written with its hyphens, so an empty id was replaced
    // and not stored.
    EXPECT_EQ(saved["id"].get<std::string>().size(), 36u) << args;
    EXPECT_EQ(saved.size(), 2u);
  }
  EXPECT_EQ(scalar("SELECT COUNT(*) FROM item_categories WHERE created_at IS NULL AND updated_at IS NULL AND "
                   "sync_id IS NULL"),
            "3");
  json list = ok("list_categories");
  ASSERT_EQ(list.size(), 3u);
  // Saved as Snacks, Drinks, Sweets but listed by name, so insertion order would fail here.
  EXPECT_EQ(list[0]["name"], "Drinks");
  EXPECT_EQ(list[1]["name"], "Snacks");
  EXPECT_EQ(list[2]["name"], "Sweets");
}

TEST_F(SettingsStore, SavingWithAnIdRenamesWithoutMarkingTheRow) {
  // Direct SQL sets up what the command would not create: a row with a sync mark, and one whose id
  // is a single blank.
  exec("INSERT INTO item_categories (id, name, sync_id) VALUES ('c1', 'Old', 'pushed'), (' ', 'Blank id', NULL)");
  EXPECT_EQ(ok("save_category", R"({"category":{"id":"c1","name":" New "}})"), (json{{"id", "c1"}, {"name", "New"}}));
  // Joining with || yields NULL as soon as one side is NULL, so a rename that cleared sync_id
  // would fail this comparison, just as one that changed the mark would.
  EXPECT_EQ(scalar("SELECT name || '|' || sync_id FROM item_categories WHERE id = 'c1'"), "New|pushed");

  // A single space is an id: that row is renamed, nothing is added.
  ok("save_category", R"({"category":{"id":" ","name":"Spaced"}})");
  EXPECT_EQ(scalar("SELECT name FROM item_categories WHERE id = ' '"), "Spaced");

  // An id of no row changes nothing and still answers as if saved.
  EXPECT_EQ(ok("save_category", R"({"category":{"id":"ghost","name":"Ghost"}})"),
            (json{{"id", "ghost"}, {"name", "Ghost"}}));
  // Still the two rows inserted at the start: neither the blank id nor the unknown one was turned
  // into an insert.
  EXPECT_EQ(scalar("SELECT COUNT(*) FROM item_categories"), "2");
}

TEST_F(SettingsStore, CategoryRefusalsAndByteOrder) {
  EXPECT_EQ(err("save_category", R"({"category":{"id":"c1"}})"),
            "invalid args `category` for command `save_category`: missing field `name`");
  EXPECT_EQ(err("save_category", R"({"category":{"name":"   "}})"), "invalid input: category name is required");
  // An id may be left out or empty, but an explicit null is refused while decoding.
  EXPECT_EQ(err("save_category", R"({"category":{"id":null,"name":"x"}})"),
            "invalid args `category` for command `save_category`: invalid type: null, expected a string");
  EXPECT_EQ(scalar("SELECT COUNT(*) FROM item_categories"), "0");

  // Names sort by byte value, where capitals come before small letters: 'C' is 0x43 and 'b' is
  // 0x62, so Carrot precedes banana. An order that ignored case would give Apple, banana, Carrot.
  for (const char* name : {"banana", "Carrot", "Apple"}) {
    ok("save_category", json{{"category", {{"name", name}}}}.dump());
  }
  json list = ok("list_categories");
  EXPECT_EQ(list[0]["name"], "Apple");
  EXPECT_EQ(list[1]["name"], "Carrot");
  EXPECT_EQ(list[2]["name"], "banana");
}

// No SetUp here, so the commands run with no company open.
class SettingsWithoutCompany : public testing::SettingsFixture {};

// Each call is wrong twice, with a blank field and no open company, and the message shows which
// check runs first. In the last call the name is valid, so the role is the field that gets judged.
TEST_F(SettingsWithoutCompany, BlankInputIsJudgedBeforeTheCompany) {
  EXPECT_EQ(err("set_setting", R"({"key":" ","value":"x"})"), "invalid input: setting key is required");
  EXPECT_EQ(err("save_category", R"({"category":{"name":" "}})"), "invalid input: category name is required");
  EXPECT_EQ(err("save_printer_profile", R"({"profile":{"name":" "}})"),
            "invalid input: printer profile name is required");
  EXPECT_EQ(err("save_invoice_template", R"({"template":{"name":" ","config_json":"{}"}})"),
            "invalid input: template name is required");
  EXPECT_EQ(err("save_local_user", R"({"user":{"name":" ","role":"cashier"}})"),
            "invalid input: user name is required");
  EXPECT_EQ(err("save_local_user", R"({"user":{"name":"Asha","role":" "}})"),
            "invalid input: user role is required");
}

TEST_F(SettingsWithoutCompany, EveryCompanyCommandNeedsAnOpenCompany) {
  // The arguments are all well formed, because a blank or missing field would be reported before
  // the company check is reached. The ids p1 and u1 need not exist: the missing company is
  // reported before any lookup.
  const std::pair<const char*, const char*> calls[] = {
      {"get_setting", R"({"key":"k"})"},
      {"set_setting", R"({"key":"k","value":"v"})"},
      {"get_units", "{}"},
      {"list_categories", "{}"},
      {"save_category", R"({"category":{"name":"Snacks"}})"},
      {"list_printer_profiles", "{}"},
      {"save_printer_profile", R"({"profile":{"name":"Counter"}})"},
      {"delete_printer_profile", R"({"id":"p1"})"},
      {"list_invoice_templates", "{}"},
      {"save_invoice_template", R"({"template":{"name":"Plain","config_json":"{}"}})"},
      {"list_local_users", "{}"},
      {"save_local_user", R"({"user":{"name":"Asha","role":"cashier","pin":"1234"}})"},
      {"verify_local_user_pin", R"({"userId":"u1","pin":"1234"})"},
  };
  for (const auto& [command, args] : calls) {
    EXPECT_EQ(err(command, args), "not found: no company is currently open") << command;
  }
}

}  // namespace
}  // namespace ledgora
