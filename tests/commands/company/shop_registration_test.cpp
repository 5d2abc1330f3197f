// Registering the open shop on the portal (register_company_for_sync).
#include "commands/company/company_registration.h"
#include "commands/company/shop_fixture.h"

namespace ledgora::testing {
namespace {

constexpr const char* kOrgs = "/api/organizations";
// Holds the id that SetUp opens; the two must change together.
constexpr const char* kEnsure = "/api/organizations/shop1/ensure-schema";

// Each test starts with shop1 open, a session with token tok-1 and a partly filled profile. A test
// sets the portal's answers for the two requests of a registration, the organization and then its
// schema, calls reg and compares the answer.
class RegistrationTest : public ShopFixture {
 protected:
  void SetUp() override {
    open("shop1");
    sign_in();
    ok("save_business_profile", R"({"profile":{"name":"Asha","phone":"98","business_type":"clothing"}})");
  }
  // An empty argument stands for the fake portal's own address, so an empty address cannot be sent
  // through this helper.
  std::string reg(const std::string& url = "") {
    return call("register_company_for_sync", json{{"apiBaseUrl", url.empty() ? base() : url}}.dump());
  }
  static std::string message(const std::string& text) {
    // Joined by hand because nlohmann::json sorts its keys and would put "message" before "ok";
    // only the text goes through json, for its quotes and escapes.
    return R"({"ok":{"ok":true,"message":)" + json(text).dump() + "}}";
  }
  static std::string failure(const std::string& text) { return json{{"err", "network error: " + text}}.dump(); }
  void ready(const std::string& schema = "shop_shop1") {
    portal_.reply("POST", kEnsure, 200, json{{"schema_ready", true}, {"schema_name", schema}}.dump());
  }
};

TEST_F(RegistrationTest, SendsTheProfileAndLinksTheShop) {
  portal_.reply("POST", kOrgs, 201, "{}");
  ready();
  // Both trailing slashes must go, since the recorded path is compared with kOrgs exactly.
  EXPECT_EQ(reg(base() + "//"), message("Shop linked to account (org shop1, schema shop_shop1)."));
  auto reqs = portal_.requests();
  // Two requests in a fixed order: the organization is registered before its schema is asked for.
  ASSERT_EQ(reqs.size(), 2u);
  EXPECT_EQ(reqs[0].path, kOrgs);
  EXPECT_EQ(reqs[0].header("Authorization"), "Bearer tok-1");
  EXPECT_EQ(reqs[0].header("Content-Type"), "application/json");
  // Profile fields that were never filled in are sent as null, not left out. Comparing parsed JSON
  // makes the key order irrelevant.
  EXPECT_EQ(json::parse(reqs[0].body), (json{{"id", "shop1"}, {"name", "Asha"}, {"legal_name", nullptr},
                                             {"gstin", nullptr}, {"phone", "98"}, {"email", nullptr},
                                             {"address", nullptr}, {"state_code", nullptr},
                                             {"business_type", "clothing"}}));
  EXPECT_EQ(reqs[1].path, kEnsure);
  EXPECT_EQ(reqs[1].header("Authorization"), "Bearer tok-1");
  EXPECT_EQ(setting("shop1", "sync.organization_id"), "shop1");
  // Linked before and no `created` in the answer: verified.
  EXPECT_EQ(reg(), message("Shop linked to account (org shop1, schema shop_shop1, schema verified)."));
}

TEST_F(RegistrationTest, RegistrationAnswers) {
  // The two sources use different schema names, so the message shows which was taken: from_reg
  // wins when the registration answer has one, from_ensure is used otherwise.
  ready("from_ensure");
  struct Case {
    const char* what;
    int status;
    std::string body;
    // Empty for the answer that is not JSON, where the parser's own text follows the fixed start.
    std::string answer;
  } cases[] = {
      {"other organization", 200, R"({"organization":{"id":"shop2"},"org_id":"shop1"})",
       failure("portal returned unexpected organization id (shop2)")},
      {"refused with error text", 409, R"({"error":"this shop id is registered to another account"})",
       failure("could not register shop on the portal: this shop id is registered to another account")},
      {"refused with an empty body", 502, "", failure("could not register shop on the portal (502 Bad Gateway)")},
      {"refused with a long page", 500, "<p>" + std::string(597, 'x'),
       failure("could not register shop on the portal: <p>" + std::string(197, 'x'))},
      {"not JSON", 201, "ok", ""},
      // Failures above write no setting; these link the shop.
      {"org_id a number", 200, R"({"org_id":5,"created":true})",
       message("Shop linked to account (org shop1, schema from_ensure).")},
      {"created false", 201, R"({"organization":{"id":"shop1","schema_name":"from_reg"},"created":false})",
       message("Shop linked to account (org shop1, schema from_reg, schema verified).")},
  };
  // The order of the cases matters: one that links the shop would leave the setting behind and
  // break the check after a later failure. In the first case organization.id is preferred to
  // org_id, so shop2 is reported although org_id matches; an org_id of 5 is not a string and is
  // ignored. The long page has 600 characters and is cut to 200, that is "<p>" and 197 of its 597
  // x's.
  for (const Case& c : cases) {
    portal_.reply("POST", kOrgs, c.status, c.body);
    std::string answer = reg();
    if (c.answer.empty()) {
      EXPECT_EQ(answer.rfind(R"({"err":"network error: portal registered shop but returned invalid JSON: )", 0), 0u)
          << answer;
    } else {
      EXPECT_EQ(answer, c.answer) << c.what;
    }
    if (json::parse(answer).contains("err")) {
      EXPECT_EQ(setting("shop1", "sync.organization_id"), std::nullopt) << c.what;
    }
  }
}

TEST_F(RegistrationTest, EnsureSchemaAnswers) {
  // With created true the success message carries no "schema verified".
  portal_.reply("POST", kOrgs, 201, R"({"created":true})");
  // Expected for an empty name, for "true" as a string and for a null name. A null does not fall
  // back to the name nested in organization; only a missing key does, as the fourth case shows.
  const std::string not_ready = failure("portal did not confirm store schema is ready for this shop");
  struct Case {
    int status;
    std::string body;
    std::string answer;
  } cases[] = {
      {200, R"({"schema_ready":true,"schema_name":""})", not_ready},
      {200, R"({"schema_ready":"true","schema_name":"s"})", not_ready},
      {200, R"({"schema_ready":true,"schema_name":null,"organization":{"schema_name":"s"}})", not_ready},
      {200, R"({"schema_ready":true,"organization":{"schema_name":"nested"}})",
       message("Shop linked to account (org shop1, schema nested).")},
      {404, R"({"error":"organization not found"})", failure("could not ensure shop store schema: organization not found")},
      {500, "", failure("could not ensure shop store schema (500 Internal Server Error)")},
  };
  for (const Case& c : cases) {
    portal_.reply("POST", kEnsure, c.status, c.body);
    EXPECT_EQ(reg(), c.answer) << c.body;
  }
}

TEST_F(RegistrationTest, NeedsATokenAndAnId) {
  // Replaces the session from SetUp. An empty token counts as signed out, and the refusal comes
  // before any request.
  sign_in("asha@example.com", "");
  EXPECT_EQ(reg(), R"({"err":"account error: sign in with your Ledgora account to link this shop to the cloud"})");
  EXPECT_EQ(portal_.request_count(), 0u);
  // Called directly because the command takes its id from the open shop and could not pass a blank
  // one. The token is still empty here, so the error also shows that the id is checked before the
  // session.
  auto blank = commands::register_shop_on_portal("   ", base());
  ASSERT_FALSE(blank.ok());
  EXPECT_EQ(blank.error().display(), "invalid input: company id is required");
  ok("close_company");
  // The session is still without a token, yet the answer is "not found": the open shop is checked
  // first.
  EXPECT_EQ(reg(), R"({"err":"not found: no company is currently open"})");
}

}  // namespace
}  // namespace ledgora::testing
