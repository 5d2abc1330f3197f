// Local users and their PINs, and the copy a server PC sends to the portal.
#include "base/clock.h"
#include "support/fake_http.h"
#include "support/settings_env.h"

namespace ledgora {
namespace {

using nlohmann::json;

// SHA-256 digests worked out apart from the code under test.
constexpr const char* k1234 = "03ac674216f3e15c761ee1a5e255f067953623c8b388b4459e13f978d7c846f4";
// Digest of the five characters " 1234", leading space included; a PIN trimmed before hashing
// would give k1234 instead.
constexpr const char* kSpace1234 = "497e97ea80c500c27b60aaa7cf271cff56935a70d5f2343779792e64c46c869b";

class LocalUsers : public testing::SettingsFixture {
 protected:
  void SetUp() override {
    open_company();
    set_clock_for_tests([] { return TimePoint(std::chrono::seconds(1772359200)); });  // 2026-03-01T10:00:00Z
    portal_.reply("POST", "/api/shop-users", 200, R"({"ok":true})");
  }
  // The override is set outside the fixture object, so it is cleared here to keep it from reaching
  // later tests.
  void TearDown() override { set_clock_for_tests({}); }

  // A null api leaves the apiBaseUrl key out altogether rather than sending null, which is how a
  // test saves without naming an address.
  json save(const json& user, const json& api = nullptr) {
    json args = {{"user", user}};
    if (!api.is_null()) args["apiBaseUrl"] = api;
    return ok("save_local_user", args.dump());
  }
  bool verify(const std::string& id, const std::string& pin) {
    return ok("verify_local_user_pin", json{{"userId", id}, {"pin", pin}}.dump()).get<bool>();
  }
  // Reads past the commands. SQL NULL comes back as the text NULL, which tells it from an empty
  // string.
  std::string column(const std::string& id, const std::string& col) {
    return scalar("SELECT COALESCE(" + col + ", 'NULL') FROM users_local WHERE id = '" + id + "'");
  }
  // Meets two of the conditions for sending to the portal; the third, an address, goes to save().
  // The token tok-1 is the one expected in the Authorization header.
  void be_server_signed_in() {
    set_pref("install_role", "server");
    sign_in_account("owner@shop.in", "tok-1");
  }

  testing::FakeHttpServer portal_;
};

TEST_F(LocalUsers, ANewUserKeepsOnlyTheDigestOfItsPin) {
  json saved = save({{"name", " Asha "}, {"role", "cashier"}, {"pin", "1234"}, {"created_at", "1999-01-01"}});
  const std::string id = saved["id"];
  EXPECT_EQ(id.size(), 36u);
  // Comparing the whole object also catches an extra key. The name is trimmed, the supplied
  // created_at gives way to the clock, and the PIN is not echoed.
  EXPECT_EQ(saved, (json{{"id", id},
                         {"name", "Asha"},
                         {"role", "cashier"},
                         {"is_active", true},
                         {"created_at", "2026-03-01T10:00:00+00:00"},
                         {"pin", nullptr}}));
  EXPECT_EQ(column(id, "pin_hash"), k1234);
  EXPECT_EQ(column(id, "updated_at"), "2026-03-01T10:00:00+00:00");
  EXPECT_EQ(column(id, "sync_id"), "NULL");
  EXPECT_TRUE(verify(id, "1234"));
  EXPECT_FALSE(verify(id, "4321"));
  EXPECT_FALSE(verify(id, " 1234"));
}

TEST_F(LocalUsers, ASaveWithoutAPinKeepsTheStoredDigest) {
  const std::string id = save({{"name", "Asha"}, {"role", "cashier"}, {"pin", "1234"}})["id"];
  // A mark set by hand, since the row starts with NULL here; the check after the loop then shows
  // that an edit clears it.
  exec("UPDATE users_local SET sync_id = 'pushed' WHERE id = '" + id + "'");
  // One day later (86400 seconds), so updated_at must move while created_at stays.
  set_clock_for_tests([] { return TimePoint(std::chrono::seconds(1772445600)); });
  // The PIN absent, null and empty.
  for (const std::optional<json>& pin : {std::optional<json>(), std::optional<json>(nullptr),
                                         std::optional<json>("")}) {
    json user = {{"id", id}, {"name", "Asha K"}, {"role", "owner"}, {"created_at", "ignored"}};
    // An empty optional leaves the key out, while an optional holding nullptr is engaged and sends
    // a JSON null.
    if (pin) user["pin"] = *pin;
    json saved = save(user);
    EXPECT_EQ(saved["created_at"], "2026-03-01T10:00:00+00:00");
    EXPECT_EQ(saved["is_active"], true);  // no is_active key: active
    EXPECT_TRUE(verify(id, "1234")) << user.dump();
  }
  EXPECT_EQ(column(id, "name") + "|" + column(id, "role"), "Asha K|owner");
  EXPECT_EQ(testing::stamp_second(column(id, "updated_at")), "2026-03-02T10:00:00+00:00");
  EXPECT_EQ(column(id, "sync_id"), "NULL");

  // A PIN of a space is supplied, and replaces the digest.
  save({{"id", id}, {"name", "Asha"}, {"role", "owner"}, {"pin", " 1234"}});
  EXPECT_EQ(column(id, "pin_hash"), kSpace1234);
  EXPECT_FALSE(verify(id, "1234"));
}

TEST_F(LocalUsers, RefusalsWriteNothing) {
  struct Case {
    const char* args;
    const char* expected;
  };
  // An id that matches no row is an error and does not create the user under that id. In the array
  // form the fields are read by position; two elements stop short of the required role. An
  // is_active of 1 is not taken as true.
  const Case cases[] = {
      {R"({"user":{"name":"Asha","role":"cashier"}})", "invalid input: pin is required for new users"},
      {R"({"user":{"name":"Asha","role":"cashier","pin":""}})", "invalid input: pin is required for new users"},
      {R"({"user":{"id":"ghost","name":"Asha","role":"cashier","pin":"1"}})",
       "database error: Query returned no rows"},
      {R"({"user":{"name":"Asha"}})", "invalid args `user` for command `save_local_user`: missing field `role`"},
      {R"({"user":["","Asha"]})",
       "invalid args `user` for command `save_local_user`: invalid length 2, expected struct LocalUser with 6 "
       "elements"},
      {R"({"user":{"name":"Asha","role":"cashier","is_active":1,"pin":"1"}})",
       "invalid args `user` for command `save_local_user`: invalid type: integer `1`, expected a boolean"},
  };
  for (const Case& c : cases) EXPECT_EQ(err("save_local_user", c.args), c.expected) << c.args;
  EXPECT_EQ(scalar("SELECT COUNT(*) FROM users_local"), "0");
  // The array form with the three required fields, and a PIN at the end.
  json saved = ok("save_local_user", R"({"user":["","Ravi","waiter",false,"","9"]})");
  // The positions are id, name, role, is_active, created_at and pin, so false is the fourth
  // element; the empty id means a new user.
  EXPECT_EQ(saved["is_active"], false);
}

TEST_F(LocalUsers, InactiveUnknownAndPinlessUsersNeverMatch) {
  const std::string id = save({{"name", "Asha"}, {"role", "cashier"}, {"pin", "1234"}, {"is_active", false}})["id"];
  EXPECT_FALSE(verify(id, "1234"));
  EXPECT_FALSE(verify("nobody", "1234"));
  // Inserted directly, because the command refuses a new user without a PIN. The NULL digest must
  // not be matched by an empty PIN.
  exec("INSERT INTO users_local (id, name, role, pin_hash, is_active, created_at) VALUES "
       "('legacy', 'Old', 'owner', NULL, 1, 'x')");
  EXPECT_FALSE(verify("legacy", ""));
}

TEST_F(LocalUsers, TheListHoldsEveryUserByNameWithoutPins) {
  save({{"name", "ravi"}, {"role", "waiter"}, {"pin", "1"}});
  save({{"name", "Meena"}, {"role", "owner"}, {"pin", "2"}, {"is_active", false}});
  save({{"name", "Asha"}, {"role", "cashier"}, {"pin", "3"}});
  // The users were saved in the reverse of the expected order, so a list in order of insertion
  // would fail. The inactive Meena is listed too.
  json list = ok("list_local_users");
  ASSERT_EQ(list.size(), 3u);
  EXPECT_EQ(list[0]["name"], "Asha");
  EXPECT_EQ(list[1]["name"], "Meena");
  EXPECT_EQ(list[1]["is_active"], false);
  EXPECT_EQ(list[2]["name"], "ravi");
  for (const json& u : list) EXPECT_TRUE(u["pin"].is_null());
  // The GLOB pattern finds any character outside 0-9 and a-f, so a count of 3 means each row holds
  // 64 lower-case hex digits.
  EXPECT_EQ(scalar("SELECT COUNT(*) FROM users_local WHERE length(pin_hash) = 64 AND pin_hash NOT GLOB "
                   "'*[^0-9a-f]*'"),
            "3");
}

TEST_F(LocalUsers, TheServerPcSendsTheSavedUserToThePortal) {
  be_server_signed_in();
  // The trailing slashes are dropped before the path is added, or the portal would see more than
  // /api/shop-users.
  const std::string id =
      save({{"name", " Asha "}, {"role", " cashier "}, {"pin", " 1234"}}, portal_.base_url() + "//")["id"];
  ASSERT_EQ(portal_.request_count(), 1u);
  auto sent = portal_.last_request();
  EXPECT_EQ(sent.path, "/api/shop-users");
  EXPECT_EQ(sent.header("Authorization"), "Bearer tok-1");
  EXPECT_EQ(sent.header("Content-Type"), "application/json");
  // Name and role are trimmed in the copy sent, but the PIN keeps its space, since a trimmed one
  // would not match the digest stored here.
  EXPECT_EQ(json::parse(sent.body), (json{{"id", id}, {"name", "Asha"}, {"role", "cashier"},
                                          {"is_active", true}, {"pin", " 1234"}}));
  EXPECT_EQ(column(id, "role"), " cashier ");  // stored as received

  // Without a PIN the stored digest goes instead; a refusal changes nothing.
  portal_.reply("POST", "/api/shop-users", 500, R"({"error":"down"})");
  // pin_hash takes the place of pin in the body, carrying the digest from the first save. The 500
  // reply does not turn the save into an error.
  json saved = save({{"id", id}, {"name", "Asha"}, {"role", "owner"}, {"is_active", false}}, portal_.base_url());
  EXPECT_EQ(saved["role"], "owner");
  EXPECT_EQ(json::parse(portal_.last_request().body),
            (json{{"id", id}, {"name", "Asha"}, {"role", "owner"}, {"is_active", false}, {"pin_hash", kSpace1234}}));
}

TEST_F(LocalUsers, NothingIsSentUnlessThisIsTheSignedInServerPc) {
  struct Case {
    const char* name;
    const char* role;  // nullptr: no role
    bool signed_in;
    json api;  // null: the key is absent
  };
  const std::string url = portal_.base_url();
  // Sending needs the role to be exactly "server", an account signed in and an address that is not
  // empty once blanks and slashes are gone. Each row breaks one of these and meets the other two.
  const Case cases[] = {
      {"no role", nullptr, true, url},          {"client PC", "client", true, url},
      {"role in other case", "Server", true, url}, {"server, signed out", "server", false, url},
      {"no address", "server", true, nullptr},  {"blank address", "server", true, "  "},
      {"only slashes", "server", true, "///"},
  };
  for (const Case& c : cases) {
    if (c.role) set_pref("install_role", c.role);
    else set_pref("install_role", "");
    sign_in_account(c.signed_in ? "owner@shop.in" : "", c.signed_in ? "tok-1" : "");
    save({{"name", std::string("User ") + c.name}, {"role", "cashier"}, {"pin", "1"}}, c.api);
    EXPECT_EQ(portal_.request_count(), 0u) << c.name;
  }
  // An unreachable portal leaves the save standing.
  be_server_signed_in();
  json saved = save({{"name", "Late"}, {"role", "cashier"}, {"pin", "1"}}, "http://127.0.0.1:1");
  EXPECT_EQ(saved["name"], "Late");
}

TEST_F(LocalUsers, AnUnknownIdSendsNothing) {
  be_server_signed_in();
  // The local write comes before the sending: here it finds no row to update, so the portal is not
  // called even though the conditions for sending hold.
  EXPECT_EQ(err("save_local_user", json{{"user", {{"id", "ghost"}, {"name", "G"}, {"role", "cashier"}}},
                                        {"apiBaseUrl", portal_.base_url()}}
                                       .dump()),
            "database error: Query returned no rows");
  EXPECT_EQ(portal_.request_count(), 0u);
}

}  // namespace
}  // namespace ledgora
