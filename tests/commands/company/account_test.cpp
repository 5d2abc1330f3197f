// Signing in and out, and what the account store answers.
#include "app/connections.h"
#include "commands/company/shop_fixture.h"

namespace ledgora::testing {
namespace {

// Drives the account commands through the shop fixture and compares each JSON answer with what
// lies behind it: the requests recorded by portal_, the session row in the app database and the
// stored preferences. Where a portal answer matters, it is set before the command runs. The
// session is then read back through get_account_session, since a command may answer correctly and
// still store the wrong thing.
class AccountTest : public ShopFixture {
 protected:
  std::string sign_in_args(const std::string& password, const std::string& url) {
    return json{{"email", " Asha@Example.com "}, {"password", password}, {"apiBaseUrl", url}}.dump();
  }
};

TEST_F(AccountTest, SignInKeepsTokenAndNeverThePassword) {
  EXPECT_EQ(call("get_account_session"), R"({"ok":null})");
  // The portal answers with a lower-case address, yet the checks below expect the typed spelling:
  // the session keeps what was entered, not what came back.
  portal_.reply("POST", "/api/auth/login", 200, R"({"token":"tok-abc","email":"asha@example.com"})");

  // Two slashes are added to the address, and the recorded path must still be /api/auth/login, so
  // they have to go before the path is joined on.
  EXPECT_EQ(call("sign_in_account", sign_in_args("s3cret-pass", base() + "//")),
            R"({"ok":{"email":"Asha@Example.com"}})");
  RecordedRequest req = portal_.last_request();
  EXPECT_EQ(req.method, "POST");
  EXPECT_EQ(req.path, "/api/auth/login");
  EXPECT_EQ(json::parse(req.body), (json{{"email", "Asha@Example.com"}, {"password", "s3cret-pass"}}));
  EXPECT_FALSE(req.has_header("Authorization"));

  db::Connection app = app_db();
  auto row = db::query_one_row(app, "SELECT email || '|' || token FROM account_session WHERE id = 1", {}, db::text0);
  EXPECT_EQ(row.value(), "Asha@Example.com|tok-abc");
  // In SQLite, joining text with NULL gives NULL, so COALESCE stops one empty column from hiding
  // the other. Searching for a fragment of the password also finds it inside a longer value.
  auto everything = db::query_all_rows(
      app, "SELECT COALESCE(value, '') FROM app_prefs UNION ALL SELECT COALESCE(email, '') || COALESCE(token, '') FROM account_session",
      {}, db::text0);
  for (const auto& v : everything.value()) EXPECT_EQ(v.find("s3cret"), std::string::npos);

  EXPECT_EQ(call("get_account_session"), R"({"ok":{"email":"Asha@Example.com"}})");
}

TEST_F(AccountTest, SignInFailuresAreClearAndKeepTheEarlierSession) {
  sign_in("old@example.com", "tok-old");
  // A 401 gets a fixed text, a 429 passes on the portal's reason, and the 500 and 502 cases show
  // the status plus the body if there is one. A 200 without a token also fails.
  struct Case {
    int status;
    std::string body;
    std::string expected;
  } cases[] = {
      {401, R"({"error":"invalid email or password"})", "account error: wrong e-mail or password"},
      {429, R"({"error":"too many failed sign-ins; try again in a few minutes"})",
       "account error: sign-in refused: too many failed sign-ins; try again in a few minutes"},
      {500, "", "network error: sign-in failed (500 Internal Server Error)"},
      {502, "<html>bad gateway</html>", "network error: sign-in failed (502 Bad Gateway): <html>bad gateway</html>"},
      {200, R"({"email":"asha@example.com"})", "network error: the portal's sign-in answer carries no token"},
  };
  for (const Case& c : cases) {
    portal_.reply("POST", "/api/auth/login", c.status, c.body);
    EXPECT_EQ(err("sign_in_account", sign_in_args("wrong-password", base())), c.expected) << c.status;
    EXPECT_EQ(call("get_account_session"), R"({"ok":{"email":"old@example.com"}})");
  }
}

TEST_F(AccountTest, SignInChecksItsInputAndTheAddress) {
  EXPECT_EQ(err("sign_in_account", json{{"email", "  "}, {"password", "x"}, {"apiBaseUrl", base()}}.dump()),
            "invalid input: e-mail and password are required");
  EXPECT_EQ(err("sign_in_account", sign_in_args("", base())), "invalid input: e-mail and password are required");
  EXPECT_EQ(err("sign_in_account", sign_in_args("pw", " ")), "invalid input: portal URL is required to sign in");

  // What follows the host in this message varies with the port, so rfind from position 0 checks
  // the start alone.
  std::string refused = err("sign_in_account", sign_in_args("pw-123456", "http://127.0.0.1:" + std::to_string(closed_port())));
  EXPECT_EQ(refused.rfind("network error: could not reach the Ledgora portal to sign in — check the connection and "
                          "try again: error sending request for url (http://127.0.0.1:",
                          0),
            0u)
      << refused;
  // A password never goes over plain http to an outside host.
  std::string outside = err("sign_in_account", sign_in_args("pw-123456", "http://portal.example.com"));
  EXPECT_NE(outside.find("could not reach the Ledgora portal"), std::string::npos) << outside;
  EXPECT_EQ(outside.find("pw-123456"), std::string::npos);
  // The first three calls stop at the input checks and the last two name other addresses, so
  // portal_ sees nothing.
  EXPECT_EQ(portal_.request_count(), 0u);
}

TEST_F(AccountTest, SignOutForgetsAccountAdminAndShopUser) {
  sign_in();
  for (const char* key : {"org_admin_email", "org_admin_password_hash", "shop_user_id", "shop_user_name",
                          "shop_user_role", "shop_user_org_id", "shop_org_name", "shop_business_type",
                          "shop_server_ip"}) {
    ASSERT_TRUE(app_pref_set(key, std::string("v-") + key).ok());
  }
  EXPECT_EQ(call("sign_out_account", json{{"apiBaseUrl", base()}}.dump()), R"({"ok":null})");
  EXPECT_EQ(call("get_account_session"), R"({"ok":null})");
  // Sign-out forgets in two ways: the admin keys lose their value entirely, while the shop user
  // keys stay as empty text. shop_server_ip keeps what the loop stored.
  EXPECT_EQ(app_pref_get("org_admin_email").value(), std::nullopt);
  EXPECT_EQ(app_pref_get("org_admin_password_hash").value(), std::nullopt);
  for (const char* key : {"shop_user_id", "shop_user_name", "shop_user_role", "shop_user_org_id", "shop_org_name",
                          "shop_business_type"}) {
    EXPECT_EQ(app_pref_get(key).value(), std::optional<std::string>("")) << key;
  }
  EXPECT_EQ(app_pref_get("shop_server_ip").value(), std::optional<std::string>("v-shop_server_ip"));
  EXPECT_EQ(portal_.request_count(), 0u);
}

TEST_F(AccountTest, BlankStoredEmailCountsAsSignedOutForShops) {
  // The two commands judge this row differently: get_account_session returns the three blanks as
  // they are, while create_company treats them as no account.
  sign_in("   ", "tok");
  EXPECT_EQ(call("get_account_session"), R"({"ok":{"email":"   "}})");
  EXPECT_EQ(err("create_company", json{{"name", "A"}, {"apiBaseUrl", base()}}.dump()),
            "account error: sign in with your Ledgora account before managing shops on this PC");
}

}  // namespace
}  // namespace ledgora::testing
