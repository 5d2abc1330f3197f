// Portal answers nested far too deeply, one per reader of portal answers:
// each command fails with the reason and changes nothing. The portal is a
// fake on 127.0.0.1.
#include <gtest/gtest.h>

#include <functional>

#include "app/connections.h"
#include "commands/company/shop_fixture.h"

namespace ledgora::testing {
namespace {

const std::string kDeep = R"({"x":)" + std::string(200000, '[') + std::string(200000, ']') + "}";

class PortalDeepAnswers : public ShopFixture {
 protected:
  void SetUp() override {
    sign_in();
    accept_registrations();
    shop_ = create("Asha Stores");
    open(shop_);
  }
  std::string api() const { return json{{"apiBaseUrl", base()}}.dump(); }
  std::string shop_;
};

TEST_F(PortalDeepAnswers, EachCommandFailsWithTheReasonAndChangesNothing) {
  struct Case {
    const char* command;
    std::string args;
    const char* method;
    std::string path;
    int status;
    std::string error;                 // the error text holds this
    std::function<bool()> unchanged;  // what the command would have changed
  };
  auto account_email = [] {
    auto row = open_app_db().value();
    return db::query_optional_row(row, "SELECT email FROM account_session WHERE id = 1", {}, db::text0).value();
  };
  const std::string login = json{{"apiBaseUrl", base()}, {"name", "Ravi"}, {"pin", "1234"}, {"serverIp", "192.168.1.20"}}.dump();
  const Case cases[] = {
      {"sign_in_account", json{{"email", "other@shop.in"}, {"password", "pw"}, {"apiBaseUrl", base()}}.dump(), "POST",
       "/api/auth/login", 200, "network error: error decoding response body: JSON nests deeper than 256 levels",
       [&] { return account_email() == "asha@example.com"; }},
      {"register_company_for_sync", api(), "POST", "/api/organizations", 201,
       "network error: portal registered shop but returned invalid JSON: JSON nests deeper than 256 levels", [] { return true; }},
      {"shop_user_login", login, "POST", "/api/shop-users/login", 200, "account error: {\"x\":[[[",
       [] { return !app_pref_get("shop_user_id").value(); }},
      {"list_cloud_backups", api(), "GET", "/api/backups", 200,
       "network error: error decoding response body: JSON nests deeper than 256 levels", [] { return true; }},
      {"restore_cloud_backup", json{{"apiBaseUrl", base()}, {"backupId", "b-1"}}.dump(), "GET", "/api/backups/b-1", 200,
       "network error: error decoding response body: recursion limit exceeded",
       [&] { return ok("get_business_profile")["name"] == "Asha Stores"; }},
  };
  for (const Case& c : cases) {
    portal_.reply(c.method, c.path, c.status, kDeep);
    const std::string error = err(c.command, c.args);
    EXPECT_NE(error.find(c.error), std::string::npos) << c.command << ": " << error.substr(0, 300);
    EXPECT_TRUE(c.unchanged()) << c.command;
  }
  // The account's shop list answers as when the portal cannot be asked:
  // the shops on this PC.
  portal_.reply("GET", "/api/organizations", 200, kDeep);
  json shops = ok("list_account_shops", api())["shops"];
  ASSERT_EQ(shops.size(), 1u);
  EXPECT_EQ(shops[0]["id"], shop_);
  // The shop is still open and answers.
  EXPECT_EQ(ok("get_business_profile")["name"], "Asha Stores");
}

}  // namespace
}  // namespace ledgora::testing
