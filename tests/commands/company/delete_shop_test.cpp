// delete_shop: the name check, the cloud copy, and what is removed.
#include "commands/company/shop_fixture.h"

namespace ledgora::testing {
namespace {

// Every test starts with shop1 open under the name "Asha Stores", with no account session and no
// organization setting. A test adds sign_in, link or both to reach the cloud path, then compares
// the whole JSON answer of del and looks at the database file to see whether the shop is still
// there.
class DeleteShopTest : public ShopFixture {
 protected:
  void SetUp() override { open_named("Asha Stores"); }
  void open_named(const std::string& name) {
    // The profile command takes no company id, so the shop has to be open before its name can be
    // saved.
    open("shop1");
    ok("save_business_profile", json{{"profile", {{"name", name}}}}.dump());
  }
  std::string del(const std::string& confirm, const std::string& url) {
    return call("delete_shop", json{{"confirmName", confirm}, {"apiBaseUrl", url}}.dump());
  }
  // Writes the setting straight to the table, so a test can store an empty or blank organization
  // id. A failed ASSERT leaves only this helper, not the calling test.
  void link(const std::string& org) {
    db::Connection conn = company_db("shop1");
    ASSERT_TRUE(db::execute(conn, "INSERT INTO settings (key, value) VALUES ('sync.organization_id', ?1)", {org}).ok());
  }
  void expect_still_open() {
    EXPECT_EQ(call("current_company_id"), R"({"ok":"shop1"})");
    EXPECT_TRUE(company_file_exists("shop1"));
  }
  static std::string message(const std::string& outcome) {
    return R"({"ok":{"ok":true,"message":"Shop deleted. )" + outcome +
           R"( You can create a new company on the welcome screen."}})";
  }
};

TEST_F(DeleteShopTest, ConfirmationRules) {
  EXPECT_EQ(del("  ", base()), R"({"err":"invalid input: type the shop name to confirm"})");
  EXPECT_EQ(del("Asha Store", base()), R"({"err":"invalid input: confirm name does not match the shop name"})");
  open_named("Café");
  // Letter case is folded for ASCII only: "É" does not match "é", so this is refused, while "
  // cAFé " below is accepted once its outer blanks are trimmed.
  EXPECT_EQ(del("CAFÉ", base()), R"({"err":"invalid input: confirm name does not match the shop name"})");
  open_named("Asha ");  // a stored trailing blank can never be confirmed
  // The typed name is trimmed to "Asha" but the stored one keeps its blank, so the two differ even
  // when typed exactly.
  EXPECT_EQ(del("Asha ", base()), R"({"err":"invalid input: confirm name does not match the shop name"})");
  expect_still_open();
  EXPECT_EQ(portal_.request_count(), 0u);

  // A name that can be confirmed is needed again, since the one stored just before cannot be.
  open_named("Café");
  EXPECT_EQ(del("  cAFé ", base()), message("Local-only (never synced)."));
  EXPECT_EQ(call("current_company_id"), R"({"ok":null})");
  EXPECT_FALSE(company_file_exists("shop1"));
  EXPECT_EQ(portal_.request_count(), 0u);
  // The open shop is looked up first, so even the right name gets "not found" after the deletion.
  EXPECT_EQ(del("Café", base()), R"({"err":"not found: no company is currently open"})");
}

TEST_F(DeleteShopTest, SignedOutSyncedShopIsKept) {
  // An empty value still marks the shop as synced: without the row the same signed-out deletion
  // goes through as local-only.
  link("");
  std::string refused = del("Asha Stores", base());
  EXPECT_EQ(refused.rfind(R"({"err":"account error: )", 0), 0u) << refused;
  expect_still_open();
  EXPECT_EQ(portal_.request_count(), 0u);
}

TEST_F(DeleteShopTest, PortalOutcomes) {
  // With a session the portal is asked even though no organization setting exists yet; the path
  // then carries the company id, shop1.
  sign_in();
  struct Case {
    const char* what;
    int status;  // 0: nothing listens
    std::string body;
    // Empty when the error ends in connection details that vary; then only its fixed start is
    // compared.
    std::string answer;
  } cases[] = {
      {"500 empty body", 500, "",
       R"({"err":"network error: cloud delete failed (500 Internal Server Error): "})"},
      {"403 with body", 403, R"({"error":"no"})",
       R"({"err":"network error: cloud delete failed (403 Forbidden): {\"error\":\"no\"}"})"},
      {"refused connection", 0, "", ""},
  };
  for (const Case& c : cases) {
    std::string url = base();
    if (c.status == 0) {
      url = "http://127.0.0.1:" + std::to_string(closed_port());
    } else {
      portal_.reply("DELETE", "/api/organizations/shop1", c.status, c.body);
    }
    std::string answer = del("asha stores", url);
    if (c.answer.empty()) {
      EXPECT_EQ(answer.rfind(R"({"err":"network error: could not reach portal to delete cloud shop — go online and try again: )", 0), 0u) << answer;
    } else {
      EXPECT_EQ(answer, c.answer) << c.what;
    }
    // The cases share one shop, so each failure must leave it open and on disk for the next.
    expect_still_open();
  }

  // A blank organization setting deletes the organization named by the company id.
  link("  ");
  portal_.reply("DELETE", "/api/organizations/shop1", 404, "");
  // A 404 counts as already deleted, so the local copy goes too. The extra slash on the address
  // must not reach the path, which is checked below.
  EXPECT_EQ(del("Asha Stores", base() + "/"), message("No cloud shop found (ok)."));
  RecordedRequest req = portal_.last_request();
  EXPECT_EQ(req.method, "DELETE");
  EXPECT_EQ(req.path, "/api/organizations/shop1");
  EXPECT_EQ(req.header("Authorization"), "Bearer tok-1");
  EXPECT_EQ(call("current_company_id"), R"({"ok":null})");
  EXPECT_FALSE(company_file_exists("shop1"));
}

TEST_F(DeleteShopTest, SyncedShopIsRemovedFromThePortalAndThisPc) {
  sign_in();
  link("org-9");
  db::Connection app = app_db();
  // The registry row is written by hand so that the count of 0 at the end shows a removal.
  ASSERT_TRUE(db::execute(app, "INSERT INTO companies (id, name, created_at) VALUES ('shop1', 'Asha Stores', 'x')").ok());
  // The id differs from shop1, so this answer is reached only if the setting is preferred to the
  // company id.
  portal_.reply("DELETE", "/api/organizations/org-9", 200, R"({"ok":true,"deleted":"org-9"})");
  EXPECT_EQ(del("Asha Stores", base()), message("Cloud shop removed."));
  EXPECT_EQ(count(app, "SELECT COUNT(*) FROM companies"), 0);
  EXPECT_FALSE(company_file_exists("shop1"));
}

TEST_F(DeleteShopTest, AddressOutsideThePolicyIsRefusedBeforeSending) {
  sign_in();
  std::string answer = del("Asha Stores", "http://portal.example.com");
  EXPECT_EQ(answer.rfind(R"({"err":"network error: could not reach portal to delete cloud shop)", 0), 0u) << answer;
  expect_still_open();
}

}  // namespace
}  // namespace ledgora::testing
