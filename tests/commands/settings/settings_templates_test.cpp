// Invoice templates, through the dispatcher.
#include "base/clock.h"
#include "support/settings_env.h"

namespace ledgora {
namespace {

using nlohmann::json;

class InvoiceTemplates : public testing::SettingsFixture {
 protected:
  void SetUp() override {
    open_company();
    // A fixed time makes the created_at text predictable, so the tests can compare it whole.
    set_clock_for_tests([] { return TimePoint(std::chrono::seconds(1772359200)); });  // 2026-03-01T10:00:00Z
  }
  // An empty function removes the override, which would otherwise outlive this test.
  void TearDown() override { set_clock_for_tests({}); }

  json save(const json& tpl) { return ok("save_invoice_template", json{{"template", tpl}}.dump()); }
  // Sums up the list in one string: the names in listed order, a star after a default, a blank
  // after each. A as default followed by B gives "A* B ".
  std::string defaults() {
    std::string out;
    for (const json& t : ok("list_invoice_templates")) {
      out += t["name"].get<std::string>() + (t["is_default"].get<bool>() ? "*" : "") + " ";
    }
    return out;
  }
};

TEST_F(InvoiceTemplates, SavedAsGivenWithTheNameTrimmed) {
  EXPECT_EQ(ok("list_invoice_templates"), json::array());
  // The configuration is deliberately broken JSON: it must be stored as plain text, without being
  // parsed.
  json saved = save({{"name", " Plain "}, {"config_json", "{not json"}});
  // The id is generated, so it is copied from the answer itself. The comparison then pins the
  // defaults for the omitted fields, "a4" and false, and that there are no further fields.
  EXPECT_EQ(saved, (json{{"id", saved["id"]},
                         {"name", "Plain"},
                         {"format", "a4"},
                         {"config_json", "{not json"},
                         {"is_default", false}}));
  EXPECT_EQ(saved["id"].get<std::string>().size(), 36u);
  // The capital T survives, so the format is neither lowercased nor matched against a fixed
  // spelling.
  EXPECT_EQ(save({{"name", "Roll"}, {"format", "Thermal"}, {"config_json", "{}"}})["format"], "Thermal");
  // COALESCE is needed because one NULL would turn the whole joined text into NULL.
  EXPECT_EQ(scalar("SELECT created_at || '|' || COALESCE(updated_at, 'NULL') || '|' || COALESCE(sync_id, 'NULL') "
                   "FROM invoice_templates WHERE name = 'Plain'"),
            "2026-03-01T10:00:00+00:00|NULL|NULL");
}

TEST_F(InvoiceTemplates, DecodingRefusals) {
  struct Case {
    const char* tpl;
    const char* reason;
  };
  // With several fields missing, the first is the one reported. The configuration has to be a
  // string holding text, not a nested object, and the positional form needs all five elements.
  const Case cases[] = {
      {R"({})", "missing field `name`"},
      {R"({"name":"A"})", "missing field `config_json`"},
      {R"({"name":"A","config_json":{"accent":"red"}})", "invalid type: map, expected a string"},
      {R"({"name":"A","config_json":"{}","is_default":"yes"})", "invalid type: string \"yes\", expected a boolean"},
      {R"(["","A","a4"])", "invalid length 3, expected struct InvoiceTemplate with 5 elements"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(err("save_invoice_template", std::string(R"({"template":)") + c.tpl + "}"),
              std::string("invalid args `template` for command `save_invoice_template`: ") + c.reason)
        << c.tpl;
  }
  // A blank name decodes properly, so this refusal comes from the command and carries no argument
  // prefix.
  EXPECT_EQ(err("save_invoice_template", R"({"template":{"name":"  ","config_json":"{}"}})"),
            "invalid input: template name is required");
  EXPECT_EQ(scalar("SELECT COUNT(*) FROM invoice_templates"), "0");
}

TEST_F(InvoiceTemplates, OneDefaultAtMostAndUnknownIdsChangeNothing) {
  json a = save({{"name", "A"}, {"config_json", "{}"}, {"is_default", true}});
  save({{"name", "B"}, {"config_json", "{}"}});
  EXPECT_EQ(defaults(), "A* B ");
  json c = save({{"name", "C"}, {"config_json", "{}"}, {"is_default", true}});
  EXPECT_EQ(defaults(), "A B C* ");

  EXPECT_EQ(err("save_invoice_template", R"({"template":{"id":"ghost","name":"G","config_json":"{}",
                                                         "is_default":true}})"),
            "database error: Query returned no rows");
  // The failed save asked to be the default, yet C keeps its star: a save that finds no row must
  // not leave the old default cleared.
  EXPECT_EQ(defaults(), "A B C* ");

  // An edit replaces the fields and keeps the stamps and the sync mark.
  exec("UPDATE invoice_templates SET updated_at = 'U', sync_id = 'S' WHERE id = '" + a["id"].get<std::string>() + "'");
  // One day later (86,400 seconds), so a created_at written again by the edit would differ from
  // the first. 'U' and 'S' do the same job for the other two columns.
  set_clock_for_tests([] { return TimePoint(std::chrono::seconds(1772445600)); });
  json edited = save({{"id", a["id"]}, {"name", "A2"}, {"format", "thermal"}, {"config_json", "{\"x\":1}"},
                      {"is_default", true}});
  EXPECT_EQ(edited["name"], "A2");
  EXPECT_EQ(edited["config_json"], "{\"x\":1}");
  // Editing moves the default too: A2 gains the star and C loses it.
  EXPECT_EQ(defaults(), "A2* B C ");
  EXPECT_EQ(scalar("SELECT created_at || '|' || updated_at || '|' || sync_id FROM invoice_templates WHERE id = '" +
                   a["id"].get<std::string>() + "'"),
            "2026-03-01T10:00:00+00:00|U|S");
  (void)c;
}

}  // namespace
}  // namespace ledgora
