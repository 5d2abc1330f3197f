// The organization administrator's check: the remembered hash, the portal's
// sign-in, and the hash form kept on this PC.
#include <regex>

#include "commands/settings/shop_users.h"
#include "support/fake_http.h"
#include "support/settings_env.h"

namespace ledgora {
namespace {

using nlohmann::json;

// SHA-256 of "hunter22", the unsalted form older builds remembered.
constexpr const char* kHunter22Digest = "20d2fe5e369db54ec7090639a9dc30ec4d608604936239d39e2de07fda09eb0b";

// Pairs the settings fixture with a fake portal that accepts a sign-in unless a test scripts
// another reply. A check that wrongly went to the portal would therefore succeed, which makes an
// expected refusal meaningful.
class OrgAdmin : public testing::SettingsFixture {
 protected:
  void SetUp() override {
    // A low iteration count keeps hashing quick, and the number reappears in the stored hash,
    // where a test looks for it.
    commands::set_org_admin_hash_iterations_for_tests(1000);
    portal_.reply("POST", "/api/auth/login", 200, R"({"token":"t","email":"owner@shop.in"})");
  }
  void TearDown() override { commands::set_org_admin_hash_iterations_for_tests(0); }

  // An empty api stands for the fake portal's own address.
  std::string verify_args(const std::string& user, const std::string& password, const std::string& api = "") {
    return json{{"username", user}, {"password", password}, {"apiBaseUrl", api.empty() ? portal_.base_url() : api}}
        .dump();
  }
  // Signs the first check in at the fake portal, leaving the hash remembered.
  void remember(const std::string& password) {
    set_pref("org_admin_email", "owner@shop.in");
    ASSERT_EQ(call("verify_org_admin", verify_args("owner@shop.in", password)), R"({"ok":true})");
    // Forgets the sign-in just made, so that a later request count would start at zero.
    portal_.clear_requests();
  }

  testing::FakeHttpServer portal_;
};

TEST_F(OrgAdmin, TheAdministratorsEmail) {
  EXPECT_EQ(call("get_org_admin_email"), R"({"ok":null})");
  // With nothing remembered, the signed-in account's e-mail is the answer, trimmed and in lower
  // case. An empty remembered value counts as nothing remembered, as the step after this shows.
  sign_in_account("  Owner@Shop.IN ", "tok");
  EXPECT_EQ(ok("get_org_admin_email"), "owner@shop.in");
  set_pref("org_admin_email", "");
  EXPECT_EQ(ok("get_org_admin_email"), "owner@shop.in");
  set_pref("org_admin_email", "Boss@Shop.in");  // remembered: answered unchanged
  EXPECT_EQ(ok("get_org_admin_email"), "Boss@Shop.in");
}

TEST_F(OrgAdmin, TheFirstCheckAsksThePortalAndRemembersASaltedHash) {
  set_pref("org_admin_email", "owner@shop.in");
  // A success status without a body is enough; the check does not need the token or e-mail that
  // the default reply carries.
  portal_.reply("POST", "/api/auth/login", 204, "");
  // The user name matches despite blanks and capitals, and the two trailing slashes must not end
  // up in the request path.
  EXPECT_EQ(call("verify_org_admin", verify_args("  OWNER@shop.in ", "  s3cret pass  ", portal_.base_url() + "//")),
            R"({"ok":true})");
  ASSERT_EQ(portal_.request_count(), 1u);
  auto sent = portal_.last_request();
  EXPECT_EQ(sent.path, "/api/auth/login");
  EXPECT_FALSE(sent.has_header("Authorization"));
  // The portal gets the normalized e-mail and the password without its outer blanks; the blank
  // inside the password stays.
  EXPECT_EQ(json::parse(sent.body), (json{{"email", "owner@shop.in"}, {"password", "s3cret pass"}}));

  const std::string stored = pref("org_admin_password_hash").value_or("");
  // Four parts joined by $: the scheme, the iteration count from SetUp, a 16-byte salt as 32 hex
  // digits and a 32-byte hash as 64.
  EXPECT_TRUE(std::regex_match(stored, std::regex("pbkdf2-sha256\\$1000\\$[0-9a-f]{32}\\$[0-9a-f]{64}"))) << stored;
  EXPECT_EQ(pref("org_admin_email"), "owner@shop.in");

  // Later checks are decided here, with no traffic, even with the portal refusing.
  portal_.reply("POST", "/api/auth/login", 500, "");
  portal_.clear_requests();
  EXPECT_EQ(call("verify_org_admin", verify_args("owner@shop.in", "s3cret pass")), R"({"ok":true})");
  // A wrong password is also settled against the remembered hash. Falling back to the portal would
  // meet the scripted 500 and raise the request count.
  EXPECT_EQ(err("verify_org_admin", verify_args("owner@shop.in", "s3cret")),
            "invalid input: incorrect organization password");
  EXPECT_EQ(portal_.request_count(), 0u);
}

TEST_F(OrgAdmin, ThePortalsRefusalAndAnUnreachablePortal) {
  set_pref("org_admin_email", "owner@shop.in");
  set_pref("org_admin_password_hash", "");  // empty: no hash, the portal is asked
  portal_.reply("POST", "/api/auth/login", 401, R"({"error":"invalid email or password"})");
  EXPECT_EQ(err("verify_org_admin", verify_args("owner@shop.in", "wrong")),
            "invalid input: incorrect organization password");
  EXPECT_EQ(portal_.request_count(), 1u);
  // A refused sign-in leaves the preference as it was, so the next check asks the portal again.
  EXPECT_EQ(pref("org_admin_password_hash"), "");

  // Nothing is expected to listen on port 1, so the connection fails. That has to be reported as a
  // network error, not as a wrong password.
  std::string down = err("verify_org_admin", verify_args("owner@shop.in", "pw", "http://127.0.0.1:1"));
  EXPECT_TRUE(down.starts_with("network error: could not verify the organization account")) << down;
}

TEST_F(OrgAdmin, AnOldUnsaltedDigestIsAcceptedOnceAndReplaced) {
  set_pref("org_admin_email", "owner@shop.in");
  set_pref("org_admin_password_hash", kHunter22Digest);
  EXPECT_EQ(err("verify_org_admin", verify_args("owner@shop.in", "hunter2")),
            "invalid input: incorrect organization password");
  // Only a matching password may trigger the replacement; a failed attempt keeps the old digest.
  EXPECT_EQ(pref("org_admin_password_hash"), kHunter22Digest);

  EXPECT_EQ(call("verify_org_admin", verify_args("owner@shop.in", "hunter22")), R"({"ok":true})");
  const std::string replaced = pref("org_admin_password_hash").value_or("");
  EXPECT_TRUE(replaced.starts_with("pbkdf2-sha256$")) << replaced;
  // This check runs against the replaced hash, proving that the new form was made from the same
  // password. The count below shows that the exchange needed no portal.
  EXPECT_EQ(call("verify_org_admin", verify_args("owner@shop.in", "hunter22")), R"({"ok":true})");
  EXPECT_EQ(portal_.request_count(), 0u);

  // A hash that is neither form matches nothing.
  set_pref("org_admin_password_hash", "pbkdf2-sha256$0$00$00");
  // The stored text is not empty, so the portal is not asked; its default reply would have
  // accepted this sign-in.
  EXPECT_EQ(err("verify_org_admin", verify_args("owner@shop.in", "hunter22")),
            "invalid input: incorrect organization password");
}

TEST_F(OrgAdmin, RefusalsComeInTheOrderOfTheChecks) {
  struct Case {
    const char* name;
    const char* admin;  // remembered e-mail; nullptr: none known
    const char* user;
    const char* password;
    const char* expected;
  };
  // Rows named "before" break two rules at once, so the message tells which is checked first:
  // blank fields, then a known account, then the user name. In the last row no hash is remembered,
  // and the portal would have accepted the password had it been asked.
  const Case cases[] = {
      {"blank password before no account", nullptr, "a@b.in", "  ",
       "invalid input: username and password are required"},
      {"blank user", "owner@shop.in", " ", "pw", "invalid input: username and password are required"},
      {"no account before a wrong user", nullptr, "x@y.in", "pw",
       "account error: no organization account was found on this PC — sign in with the shop owner's account"},
      {"wrong user before the password", "owner@shop.in", "cashier@shop.in", "pw",
       "invalid input: the user name must be the organization account's e-mail"},
  };
  for (const Case& c : cases) {
    // An empty preference means no administrator here, since this test signs no account in.
    set_pref("org_admin_email", c.admin ? c.admin : "");
    EXPECT_EQ(err("verify_org_admin", verify_args(c.user, c.password)), c.expected) << c.name;
  }
  EXPECT_EQ(portal_.request_count(), 0u);
  EXPECT_EQ(err("verify_org_admin", R"({"username":"a","password":"b"})"),
            "invalid args `apiBaseUrl` for command `verify_org_admin`: command verify_org_admin missing required key "
            "apiBaseUrl");
}

TEST_F(OrgAdmin, ThePasswordIsNeverStoredOrAnswered) {
  remember("s3cret pass");
  for (const char* key : {"org_admin_email", "org_admin_password_hash"}) {
    EXPECT_EQ(pref(key).value_or("").find("s3cret"), std::string::npos) << key;
  }
  // The wrong password contains the fragment searched for, so a message that echoed the input
  // would be caught.
  EXPECT_EQ(err("verify_org_admin", verify_args("owner@shop.in", "s3cret wrong")).find("s3cret"), std::string::npos);
}

}  // namespace
}  // namespace ledgora
