// Godowns through the dispatcher: kinds, names, the default godown rules,
// edits of unknown ids, the delete refusals and the list order.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "support/billing_fixture.h"

namespace ledgora {
namespace {

using nlohmann::json;

// Godowns are saved and deleted through JSON commands, and the effects are read by SQL, mostly on
// the default mark and the sync mark. The tests start from a database that already holds one
// godown, Main Store, which is the default. Tests that need another starting state set it by
// direct SQL, bypassing the commands' own rules.
class Godowns : public testing::BillingFixture {
 protected:
  json save_godown(const json& g) { return ok("save_godown", json{{"godown", g}}.dump()); }
  std::string save_godown_err(const json& g) { return err("save_godown", json{{"godown", g}}.dump()); }
  // Lists every godown marked as default, so two defaults would show as "A,B" instead of going
  // unnoticed. GROUP_CONCAT over no rows is NULL, which IFNULL turns into an empty string.
  std::string defaults() {
    return text("SELECT IFNULL(GROUP_CONCAT(name, ','), '') FROM (SELECT name FROM godowns WHERE is_default = 1 "
                "ORDER BY name)");
  }
  // Finds the godown by name, so it works only while Main Store has not been renamed.
  std::string main_id() { return text("SELECT id FROM godowns WHERE name = 'Main Store'"); }
};

TEST_F(Godowns, KindsAndNames) {
  struct Case {
    json kind;  // null: key absent
    const char* stored;
  };
  // The kind is trimmed but compared by exact case: " van " counts as a van, while "Van", an empty
  // text and an unknown word all fall back to warehouse.
  for (const Case& c : {Case{nullptr, "warehouse"}, Case{" van ", "van"}, Case{"Van", "warehouse"},
                        Case{"", "warehouse"}, Case{"shed", "warehouse"}}) {
    json g = {{"id", ""}, {"name", "  Depot  "}, {"is_default", false}};
    // A null in the table leaves the key out, which is allowed. Sending an explicit null is a
    // different case, refused at the end of this test.
    if (!c.kind.is_null()) g["godown_kind"] = c.kind;
    // Every pass saves the same name, so this also shows that godown names need not be unique.
    const json saved = save_godown(g);
    EXPECT_EQ(saved["godown_kind"], c.stored) << c.kind;
    EXPECT_EQ(saved["name"], "Depot");
    // An absent address is answered as null; an empty one stays an empty string, as the next test
    // shows.
    EXPECT_EQ(saved["address"], nullptr);
    EXPECT_EQ(text("SELECT godown_kind || '|' || name FROM godowns WHERE id = ?1", {saved["id"].get<std::string>()}),
              std::string(c.stored) + "|Depot");
  }
  EXPECT_EQ(save_godown_err({{"id", ""}, {"name", "   "}, {"is_default", false}}),
            "invalid input: godown name is required");
  EXPECT_EQ(save_godown_err({{"id", ""}, {"name", "Van 1"}, {"is_default", true}, {"godown_kind", "van"}}),
            "invalid input: a van godown cannot be the default warehouse");
  // A null kind is not a kind.
  EXPECT_NE(call("save_godown", R"({"godown":{"id":"","name":"X","is_default":false,"godown_kind":null}})")
                .find("\"err\""),
            std::string::npos);
}

TEST_F(Godowns, TheDefaultGodown) {
  // Sets the sync mark so that clearing it later can be seen.
  ASSERT_TRUE(db::execute(conn(), "UPDATE godowns SET sync_id = 'pushed'").ok());
  const json branch = save_godown({{"id", ""}, {"name", "Branch"}, {"address", ""}, {"is_default", true}});
  EXPECT_EQ(branch["address"], "");
  // Saving a new default takes the mark from Main Store in the same command.
  EXPECT_EQ(defaults(), "Branch");
  // The former default keeps its other fields and is marked for the next push.
  EXPECT_EQ(text("SELECT name || '|' || IFNULL(sync_id, 'NULL') FROM godowns WHERE id = ?1", {main_id()}),
            "Main Store|NULL");
  // An existing default saved as a van must give up the mark.
  EXPECT_EQ(save_godown_err({{"id", branch["id"]}, {"name", "Branch"}, {"is_default", true}, {"godown_kind", "van"}}),
            "invalid input: a van godown cannot be the default warehouse");
  // The same change passes once is_default is false.
  save_godown({{"id", branch["id"]}, {"name", "Branch"}, {"is_default", false}, {"godown_kind", "van"}});
  // Saving the default with is_default false leaves no default.
  EXPECT_EQ(defaults(), "");
}

TEST_F(Godowns, AnUnknownIdIsNotFoundAndChangesNothing) {
  // A fingerprint of all rows. IFNULL matters: a NULL sync_id would make the whole row text NULL,
  // and GROUP_CONCAT skips NULLs, so the row would drop out of the comparison.
  const std::string before =
      text("SELECT GROUP_CONCAT(id || name || is_default || updated_at || IFNULL(sync_id, '-'), ',') FROM godowns");
  // The true case is the risky one: saving a default takes the mark from the others, and that must
  // not happen when the save itself is refused.
  for (bool is_default : {false, true}) {
    EXPECT_EQ(save_godown_err({{"id", "no-such-godown"}, {"name", "Ghost"}, {"is_default", is_default}}),
              "not found: godown not found");
  }
  EXPECT_EQ(text("SELECT GROUP_CONCAT(id || name || is_default || updated_at || IFNULL(sync_id, '-'), ',') FROM "
                 "godowns"),
            before);
  EXPECT_EQ(defaults(), "Main Store");
}

TEST_F(Godowns, DeleteRefusals) {
  // One godown, not the default: still the only one.
  ASSERT_TRUE(db::execute(conn(), "UPDATE godowns SET is_default = 0").ok());
  // With the default mark cleared, the rule about the default cannot be what refuses this delete.
  EXPECT_EQ(err("delete_godown", json{{"godownId", main_id()}}.dump()), "invalid input: cannot delete the only godown");
  ASSERT_TRUE(db::execute(conn(), "UPDATE godowns SET is_default = 1").ok());

  // Spare gets no movements and can be deleted; Used gets two, which keep it even though its stock
  // is 0.
  const std::string spare = add_godown("Spare");
  const std::string used = add_godown("Used");
  const std::string rice = add_item("Rice", 0);
  add_godown_movement(rice, used, 4);
  add_godown_movement(rice, used, -4);  // sums to 0, history stays
  EXPECT_EQ(err("delete_godown", json{{"godownId", main_id()}}.dump()),
            "invalid input: set another godown as default before deleting this one");
  EXPECT_EQ(err("delete_godown", json{{"godownId", used}}.dump()),
            "invalid input: godown has stock history \u2014 reassign stock before deleting");
  // An unknown godown is a database error here, unlike batches and schemes, whose delete answers
  // null.
  EXPECT_EQ(err("delete_godown", R"({"godownId":"nope"})"), "database error: Query returned no rows");
  EXPECT_EQ(call("delete_godown", json{{"godownId", spare}}.dump()), R"({"ok":null})");
  EXPECT_EQ(i64("SELECT COUNT(*) FROM godowns WHERE id = ?1", {spare}), 0);
  // A godown a batch names is kept by the database.
  const std::string held = add_godown("Held");
  // The batch adds no stock history, so the command's own checks pass and the refusal comes from
  // the database.
  add_batch(rice, "B1", std::nullopt, 1, held);
  EXPECT_EQ(err("delete_godown", json{{"godownId", held}}.dump()).rfind("database error: ", 0), 0u);
}

TEST_F(Godowns, ListDefaultFirstThenByteOrder) {
  ASSERT_TRUE(db::execute(conn(), "UPDATE godowns SET name = 'A'").ok());
  add_godown("b");
  add_godown("C");
  std::vector<std::string> names;
  for (const json& g : ok("list_godowns")) names.push_back(g["name"]);
  // Byte order places capitals before small letters, so "C" comes before "b".
  EXPECT_EQ(names, (std::vector<std::string>{"A", "C", "b"}));
  EXPECT_EQ(ok("list_godowns")[0]["is_default"], true);
}

}  // namespace
}  // namespace ledgora
