// Trade schemes through the dispatcher: the checks, trimming, edits of
// known and unknown ids, the list with and without activeOnly, delete.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "support/billing_fixture.h"

namespace ledgora {
namespace {

using nlohmann::json;

// Schemes are built by `scheme`, sent through the dispatcher and compared with the answer or with
// the stored row. No test creates an item, so any item_id used here points at nothing.
class Schemes : public testing::BillingFixture {
 protected:
  // An empty id makes a new scheme. The defaults pass every check, so a test varies only the value
  // it is about. No item_id or end date is sent.
  static json scheme(const std::string& name, double pct, bool active = true, double min_qty = 10) {
    return {{"id", ""},         {"name", name},          {"scheme_type", "qty_discount"},
            {"min_qty", min_qty}, {"discount_pct", pct}, {"is_active", active}};
  }
  json save_scheme(const json& s) { return ok("save_scheme", json{{"scheme", s}}.dump()); }
  std::string save_scheme_err(const json& s) { return err("save_scheme", json{{"scheme", s}}.dump()); }
  std::vector<std::string> names(const std::string& args) {
    std::vector<std::string> out;
    for (const json& s : ok("list_schemes", args)) out.push_back(s["name"]);
    return out;
  }
};

TEST_F(Schemes, Checks) {
  struct Case {
    json scheme;
    const char* error;  // nullptr: saved
  };
  // Both ends of the 0 to 100 range are allowed. The minimum quantity has no check: 0 and -3 are
  // saved as sent. The last row breaks two rules, and its message shows that the name is checked
  // before the discount.
  const Case cases[] = {
      {scheme("Zero", 0), nullptr},
      {scheme("Full", 100), nullptr},
      {scheme("Free qty", 5, true, 0), nullptr},
      {scheme("Negative min", 5, true, -3), nullptr},
      {scheme("Over", 100.5), "invalid input: discount must be between 0 and 100"},
      {scheme("Under", -0.5), "invalid input: discount must be between 0 and 100"},
      {scheme("   ", 150), "invalid input: scheme name is required"},
  };
  for (const Case& c : cases) {
    if (c.error) {
      EXPECT_EQ(save_scheme_err(c.scheme), c.error) << c.scheme;
    } else {
      const json saved = save_scheme(c.scheme);
      EXPECT_EQ(saved["min_qty"], c.scheme["min_qty"]);
      EXPECT_EQ(saved["id"].get<std::string>().size(), 36u);
    }
  }
  // Only the four rows without an expected error were stored.
  EXPECT_EQ(count("schemes"), 4);
  const json trimmed = save_scheme(scheme("  Diwali  ", 5));
  EXPECT_EQ(trimmed["name"], "Diwali");
  EXPECT_EQ(trimmed["item_id"], nullptr);
  EXPECT_EQ(text("SELECT name FROM schemes WHERE id = ?1", {trimmed["id"].get<std::string>()}), "Diwali");
}

TEST_F(Schemes, EditsKeepCreationAndUnknownIdsAreNotFound) {
  json s = save_scheme(scheme("Bulk", 2));
  const std::string id = s["id"];
  // Known markers in three columns show which ones the edit keeps and which it rewrites.
  ASSERT_TRUE(db::execute(conn(), "UPDATE schemes SET sync_id = 'pushed', updated_at = 'old', created_at = 'born'").ok());
  s["discount_pct"] = 3;
  // No such item exists, yet the save passes: the item id is not looked up.
  s["item_id"] = "any-item";
  EXPECT_EQ(save_scheme(s)["discount_pct"], 3);
  EXPECT_EQ(text("SELECT created_at || '|' || sync_id || '|' || discount_pct || '|' || item_id FROM schemes"),
            "born|pushed|3.0|any-item");
  // The edit sets a new time here, while created_at and sync_id above stay as they were.
  EXPECT_NE(text("SELECT updated_at FROM schemes"), "old");

  json ghost = scheme("Ghost", 1);
  ghost["id"] = "no-such-scheme";
  EXPECT_EQ(save_scheme_err(ghost), "not found: scheme not found");
  EXPECT_EQ(count("schemes"), 1);
  EXPECT_EQ(call("delete_scheme", R"({"schemeId":"no-such-scheme"})"), R"({"ok":null})");
  EXPECT_EQ(call("delete_scheme", json{{"schemeId", id}}.dump()), R"({"ok":null})");
  EXPECT_EQ(count("schemes"), 0);
}

TEST_F(Schemes, ListActiveFirstEachByName) {
  save_scheme(scheme("beta", 1));
  save_scheme(scheme("Alpha", 1, false));
  save_scheme(scheme("Gamma", 1));
  // This scheme ended long ago but still counts as active below: activeOnly looks at the is_active
  // flag, not at ends_on.
  json past = scheme("Past", 1);
  past["ends_on"] = "2001-01-01";
  past["item_id"] = "deleted-item";
  save_scheme(past);
  // Active schemes come first, each group in byte order, so "beta" follows the capitalised names
  // and the inactive Alpha is last.
  const std::vector<std::string> all{"Gamma", "Past", "beta", "Alpha"};
  EXPECT_EQ(names("{}"), all);
  EXPECT_EQ(names(R"({"activeOnly":null})"), all);
  EXPECT_EQ(names(R"({"activeOnly":false})"), all);
  EXPECT_EQ(names(R"({"activeOnly":true})"), (std::vector<std::string>{"Gamma", "Past", "beta"}));
  // The text "true" is not accepted as a boolean, and the message names the key at fault.
  EXPECT_NE(call("list_schemes", R"({"activeOnly":"true"})").find("activeOnly"), std::string::npos);
}

}  // namespace
}  // namespace ledgora
