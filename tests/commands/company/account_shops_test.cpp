// The account's shops: the merged list and its removals, adopting a portal
// shop, and ensuring this PC holds the account's shops.
#include <filesystem>

#include "app/connections.h"
#include "base/clock.h"
#include "commands/company/shop_fixture.h"

namespace ledgora::testing {
namespace {

// The tests run the shop commands against a scripted portal and real database files in a temporary
// data directory. A shop lives in two places, a registry row in the app database and a database
// file of its own, and both name the owning account, so the tests set up and check both. Most sign
// in first, plant local shops, script the portal's list and then call a command. The central rule
// is that only a valid portal answer may remove a shop, while a failed one leaves this PC as it
// was. Adopting and ensuring go the other way and create the row and the file from the portal's
// list.
class AccountShopsTest : public ShopFixture {
 protected:
  // A shop of this PC: registry row and database, both naming the owner.
  void make_local(const std::string& id, const std::string& name, const std::string& type = "",
                  const std::string& owner = "asha@example.com") {
    // The file is made first and without a row. The type and the registry row follow by hand, so a
    // test can give each shop its own type and owner.
    make_unregistered_file(id, name, owner);
    db::Connection conn = company_db(id);
    // A failed ASSERT leaves only this helper and not the test that called it.
    ASSERT_TRUE(db::execute(conn, "UPDATE business_profile SET business_type = ?1", {type}).ok());
    db::Connection app = app_db();
    // The counter gives each shop a later day than the one before, so the newest-first order is
    // predictable. The zero in front allows for nine shops in a test.
    ASSERT_TRUE(db::execute(app, "INSERT INTO companies (id, name, created_at, account_email) VALUES (?1, ?2, ?3, ?4)",
                            {id, name, "2026-01-0" + std::to_string(++made_) + "T00:00:00Z", owner})
                    .ok());
  }
  // Sets the portal's answer for the shop list, so it has to come before the command that fetches
  // it.
  void portal_lists(json orgs) {
    portal_.reply("GET", "/api/organizations", 200, json{{"organizations", std::move(orgs)}}.dump());
  }
  json shops(const std::string& url) { return ok("list_account_shops", json{{"apiBaseUrl", url}}.dump())["shops"]; }
  // Asks the registry alone. Whether the database file exists is a separate question, which
  // company_file_exists answers.
  bool registered(const std::string& id) {
    db::Connection app = app_db();
    return count(app, "SELECT COUNT(*) FROM companies WHERE id = '" + id + "'") == 1;
  }
  // Nothing listens on this port, so the connection is refused, unlike an error status from a
  // portal that is running.
  std::string unreachable() { return "http://127.0.0.1:" + std::to_string(closed_port()); }

  int made_ = 0;
};

TEST_F(AccountShopsTest, SignedOutOrWithoutToken) {
  EXPECT_EQ(err("list_account_shops", json{{"apiBaseUrl", base()}}.dump()),
            "account error: sign in with your Ledgora account before managing shops on this PC");
  EXPECT_EQ(err("adopt_account_shop", json{{"apiBaseUrl", base()}, {"organizationId", "s1"}}.dump()),
            "account error: sign in with your Ledgora account before managing shops on this PC");
  // Signed out, ensure answers an empty list where the other two commands refuse.
  EXPECT_EQ(ok("ensure_account_shop", json{{"apiBaseUrl", base()}}.dump()), json::array());

  // Signed in, but without a token to show the portal.
  sign_in("asha@example.com", std::nullopt);
  make_local("s1", "Asha", "Retial");
  // The stored spelling Retial comes back as retail. from_cloud is false because the portal was
  // never asked, as the request count below shows.
  EXPECT_EQ(shops(base()), json::parse(R"([{"id":"s1","name":"Asha","gstin":null,"state_code":null,)"
                                       R"("on_this_pc":true,"from_cloud":false,"business_type":"retail"}])"));
  EXPECT_EQ(portal_.request_count(), 0u);
  EXPECT_TRUE(registered("s1"));
}

TEST_F(AccountShopsTest, FailedFetchesRemoveNothing) {
  sign_in();
  make_local("s1", "Asha", "clothing");
  // Each case is an answer that does not say which shops the account has. Taking one for an empty
  // list would delete the shop and its data. Status 0 stands for no connection at all, and the
  // last case shows that one organization without a name spoils the whole list.
  struct Case {
    const char* what;
    int status;
    std::string body;
  } cases[] = {
      {"refused connection", 0, ""},
      {"401", 401, R"({"error":"sign in first"})"},
      {"500 empty", 500, ""},
      {"2xx JSON without organizations", 200, R"({"ok":true})"},
      {"2xx organizations not a list", 200, R"({"organizations":{}})"},
      {"2xx HTML page", 200, "<html>captive portal</html>"},
      {"an organization without a name", 200, R"({"organizations":[{"id":"x"}]})"},
  };
  for (const Case& c : cases) {
    std::string url = c.status == 0 ? unreachable() : base();
    if (c.status) portal_.reply("GET", "/api/organizations", c.status, c.body);
    json list = shops(url);
    // ASSERT, because the lines below read the first element.
    ASSERT_EQ(list.size(), 1u) << c.what;
    EXPECT_EQ(list[0]["from_cloud"], false) << c.what;
    EXPECT_EQ(list[0]["business_type"], "clothing") << c.what;
    EXPECT_TRUE(registered("s1")) << c.what;
    EXPECT_TRUE(company_file_exists("s1")) << c.what;
  }
}

// Three shops, three outcomes: the closed shop of this account is removed, the open one stays, and
// the one of another account is kept but not listed.
TEST_F(AccountShopsTest, PortalWithoutTheShopRemovesItButNeverTheOpenOne) {
  sign_in();
  make_local("gone", "Gone");
  make_local("open1", "Open");
  make_local("theirs", "Theirs", "", "ravi@example.com");
  open("open1");
  // An empty list in a valid answer is a real answer, unlike the failures above, so here shops may
  // be removed.
  portal_lists(json::array());

  // The slash at the end of the base URL must not turn into a double slash in the requested path.
  json list = shops(base() + "/");
  EXPECT_EQ(portal_.last_request().path, "/api/organizations");
  EXPECT_EQ(portal_.last_request().header("Authorization"), "Bearer tok-1");
  ASSERT_EQ(list.size(), 1u) << list.dump();
  EXPECT_EQ(list[0]["id"], "open1");
  EXPECT_FALSE(registered("gone"));
  EXPECT_FALSE(company_file_exists("gone"));
  // SQLite keeps these files beside a database in WAL mode. They have to go with it, or a later
  // database of the same name would find them there.
  for (const char* suffix : {"-wal", "-shm"}) {
    EXPECT_FALSE(std::filesystem::exists(data_dir_.path() + "/companies/gone.db" + suffix));
  }
  EXPECT_TRUE(registered("open1"));
  EXPECT_TRUE(company_file_exists("open1"));
  EXPECT_TRUE(registered("theirs"));
  EXPECT_TRUE(company_file_exists("theirs"));
  EXPECT_EQ(ok("get_business_profile")["name"], "Open");  // the open shop still works
}

TEST_F(AccountShopsTest, MergesPortalAndLocalShops) {
  sign_in();
  // The empty type leaves room for the portal to fill it in.
  make_local("local1", "Asha", "");
  // No owner, no row: registered now (so listed first, the newest), then
  // claimed because the portal lists it.
  make_unregistered_file("orphan", "Found");
  // The entries cover a padded type, a shop known only by its file, a blank name, both spellings
  // of the type key, a type that is not known, and an id listed twice.
  portal_lists(json::array({
      {{"id", "local1"}, {"name", "Asha Cloud"}, {"business_type", " Restaurant "}},
      {{"id", "orphan"}, {"name", "Found"}, {"gstin", "29X"}},
      {{"id", "cloud1"}, {"name", "   "}, {"businessType", "DISTRIBUTOR"}, {"state_code", "29"}},
      {{"id", "cloud2"}, {"name", "Odd"}, {"business_type", "cafe"}},
      {{"id", "cloud1"}, {"name", "Again"}},
  }));
  json list = shops(base());
  // Local shops come first and cloud-only ones follow in the portal's order. A local shop keeps
  // its own name, and the portal's 29X is not shown for the orphan. The blank name becomes Shop,
  // cafe becomes an empty type, and the first entry for cloud1 wins over the second.
  EXPECT_EQ(list, json::parse(R"([
    {"id":"orphan","name":"Found","gstin":null,"state_code":null,"on_this_pc":true,"from_cloud":true,"business_type":""},
    {"id":"local1","name":"Asha","gstin":null,"state_code":null,"on_this_pc":true,"from_cloud":true,"business_type":"restaurant"},
    {"id":"cloud1","name":"Shop","gstin":null,"state_code":"29","on_this_pc":false,"from_cloud":true,"business_type":"distributor"},
    {"id":"cloud2","name":"Odd","gstin":null,"state_code":null,"on_this_pc":false,"from_cloud":true,"business_type":""}])"))
      << list.dump();
  db::Connection conn = company_db("local1");
  // The type learned from the portal is also written into the shop's own database, not just shown
  // in the list.
  EXPECT_EQ(count(conn, "SELECT COUNT(*) FROM business_profile WHERE business_type = 'restaurant'"), 1);
  EXPECT_EQ(setting("orphan", "owner_account_email"), "asha@example.com");

  // A PC set up as a client and bound to one organization sees that shop alone, although the
  // account has more.
  ASSERT_TRUE(app_pref_set("install_role", "client").ok());
  ASSERT_TRUE(app_pref_set("shop_user_org_id", "cloud2").ok());
  json bound = shops(base());
  ASSERT_EQ(bound.size(), 1u);
  EXPECT_EQ(bound[0]["id"], "cloud2");
}

TEST_F(AccountShopsTest, AdoptBringsAPortalShopOntoThisPc) {
  sign_in();
  portal_lists(json::array({{{"id", "org-1"},
                             {"name", " Asha Stores "},
                             {"gstin", "29ABC"},
                             {"legal_name", "Asha Pvt"},
                             {"address", "MG Road"},
                             {"created_at", "2025-05-05T00:00:00Z"},
                             {"business_type", "Clothing"}}}));
  // The id is trimmed before it is looked up, and so is the name the portal sends.
  json company = ok("adopt_account_shop", json{{"apiBaseUrl", base()}, {"organizationId", " org-1 "}}.dump());
  // The creation time is the portal's and the owner is the signed-in account. last_opened stays
  // null, since adopting a shop does not open it.
  EXPECT_EQ(company, json::parse(R"({"id":"org-1","name":"Asha Stores","gstin":"29ABC","state_code":null,)"
                                 R"("created_at":"2025-05-05T00:00:00Z","last_opened":null,"account_email":"asha@example.com"})"));
  EXPECT_EQ(setting("org-1", "sync.organization_id"), "org-1");
  EXPECT_EQ(setting("org-1", "owner_account_email"), "asha@example.com");
  db::Connection conn = company_db("org-1");
  // The portal sends no invoice prefix, so the new profile gets INV.
  EXPECT_EQ(count(conn, "SELECT COUNT(*) FROM business_profile WHERE name = 'Asha Stores' AND legal_name = 'Asha Pvt' "
                        "AND address = 'MG Road' AND invoice_prefix = 'INV' AND business_type = 'clothing'"),
            1);

  // Adopting it again answers the registry row without writing.
  ASSERT_TRUE(db::execute(conn, "UPDATE business_profile SET name = 'Renamed here'").ok());
  json again = ok("adopt_account_shop", json{{"apiBaseUrl", base()}, {"organizationId", "org-1"}}.dump());
  EXPECT_EQ(again["name"], "Asha Stores");
  EXPECT_EQ(count(conn, "SELECT COUNT(*) FROM business_profile WHERE name = 'Renamed here'"), 1);

  EXPECT_EQ(err("adopt_account_shop", json{{"apiBaseUrl", base()}, {"organizationId", "org-2"}}.dump()),
            "not found: that shop is not on this account");
  // An id of blanks counts as missing.
  EXPECT_EQ(err("adopt_account_shop", json{{"apiBaseUrl", base()}, {"organizationId", "  "}}.dump()),
            "invalid input: organization id is required");
  std::string refused = err("adopt_account_shop", json{{"apiBaseUrl", unreachable()}, {"organizationId", "org-2"}}.dump());
  // rfind with position 0 tests for the start of the text. Only the fixed part is compared, as the
  // port differs from run to run.
  EXPECT_EQ(refused.rfind("network error: error sending request for url", 0), 0u) << refused;
}

TEST_F(AccountShopsTest, UpsertFillsAnExistingProfileWithoutOverwriting) {
  sign_in();
  // A database of nobody's, with a registry row of nobody's: not a shop of
  // the account yet, so ensure adopts it from the portal over its profile.
  make_unregistered_file("org-1", "   ");
  {
    // The inner block closes both connections before the command opens the same databases.
    db::Connection conn = company_db("org-1");
    ASSERT_TRUE(db::execute(conn, "UPDATE business_profile SET gstin = 'MINE', address = 'Old St', business_type = "
                                  "'retail', invoice_prefix = 'AS'")
                    .ok());
    db::Connection app = app_db();
    ASSERT_TRUE(db::execute(app, "INSERT INTO companies (id, name, gstin, created_at) VALUES ('org-1', 'Old', 'MINE', "
                                 "'2024-01-01T00:00:00Z')")
                    .ok());
  }
  portal_lists(json::array({{{"id", "org-1"},
                             {"name", "Cloud Name"},
                             {"phone", "98"},
                             {"address", "New St"},
                             {"business_type", "restaurant"}}}));
  // The account has no shop here yet, so ensure goes to the portal and lands on the file and row
  // that already exist.
  json list = ok("ensure_account_shop", json{{"apiBaseUrl", base()}}.dump());
  ASSERT_EQ(list.size(), 1u);
  EXPECT_EQ(list[0]["name"], "Cloud Name");
  EXPECT_EQ(list[0]["gstin"], "MINE");                     // kept where the portal has none
  EXPECT_EQ(list[0]["created_at"], "2024-01-01T00:00:00Z");  // an existing row keeps its own
  db::Connection conn = company_db("org-1");
  // In SQLite, joining with NULL gives NULL, so this one text also shows that all six fields are
  // set.
  auto row = db::query_one_row(conn,
                               "SELECT name || '|' || gstin || '|' || address || '|' || phone || '|' || invoice_prefix "
                               "|| '|' || business_type FROM business_profile",
                               {}, db::text0);
  // The blank name and the missing phone come from the portal, while the GSTIN, the address and
  // the invoice prefix stay. The business type is the exception: the portal's restaurant replaces
  // the stored retail.
  EXPECT_EQ(row.value(), "Cloud Name|MINE|Old St|98|AS|restaurant");
}

TEST_F(AccountShopsTest, AdoptWithoutCreatedAtStampsTheAdoption) {
  sign_in();
  // 1800000000 seconds after the epoch is 2027-01-15 08:00:00 UTC, the stamp expected below.
  set_clock_for_tests([] { return TimePoint(std::chrono::seconds(1800000000)); });
  // An empty created_at counts as none, so the time of adoption is used.
  portal_lists(json::array({{{"id", "org-3"}, {"name", "New"}, {"created_at", ""}, {"business_type", "cafe"}}}));
  json company = ok("adopt_account_shop", json{{"apiBaseUrl", base()}, {"organizationId", "org-3"}}.dump());
  // The test clock is not part of the fixture, so it is cleared here before it can reach other
  // tests.
  set_clock_for_tests({});
  EXPECT_EQ(testing::stamp_second(company["created_at"]), "2027-01-15T08:00:00+00:00");
  db::Connection conn = company_db("org-3");
  // An unknown type is stored as empty and does not stop the adoption.
  EXPECT_EQ(count(conn, "SELECT COUNT(*) FROM business_profile WHERE business_type = ''"), 1);
}

TEST_F(AccountShopsTest, EnsureAdoptsOnlyWhenThisPcHasNoShopOfTheAccount) {
  sign_in();
  // The middle id contains a space and cannot name a database file. It must not keep the shop
  // after it from being adopted.
  portal_lists(json::array({{{"id", "c1"}, {"name", "One"}, {"business_type", "retail"}},
                            {{"id", "bad id"}, {"name", "Bad"}},
                            {{"id", "c2"}, {"name", "Two"}}}));
  json list = ok("ensure_account_shop", json{{"apiBaseUrl", base()}}.dump());
  std::vector<std::string> ids;
  for (auto& c : list) ids.push_back(c["id"]);
  // Sorted because the order of the answer is not what is tested here.
  std::sort(ids.begin(), ids.end());
  EXPECT_EQ(ids, (std::vector<std::string>{"c1", "c2"}));
  // One fetch of the list serves both adoptions.
  EXPECT_EQ(portal_.request_count(), 1u);
  // An id that cannot name a database file leaves no registry row behind.
  EXPECT_FALSE(registered("bad id"));

  ok("ensure_account_shop", json{{"apiBaseUrl", base()}}.dump());
  EXPECT_EQ(portal_.request_count(), 1u);  // holds shops now: no request
  // Asked for by name, the bad id is an error. Ensure had passed over it without one.
  EXPECT_EQ(err("adopt_account_shop", json{{"apiBaseUrl", base()}, {"organizationId", "bad id"}}.dump()),
            "invalid input: invalid company id format");
  EXPECT_FALSE(registered("bad id"));
}

TEST_F(AccountShopsTest, EnsureWithUnreachablePortalAnswersWhatThisPcHolds) {
  sign_in();
  // Adopting fails when the portal cannot be reached, but ensure falls back to the local shops, of
  // which there are none here.
  EXPECT_EQ(ok("ensure_account_shop", json{{"apiBaseUrl", unreachable()}}.dump()), json::array());
}

TEST_F(AccountShopsTest, AdoptRefusesAShopOfAnotherAccount) {
  sign_in();
  // The file and the registry row both name another owner. That ownership wins even though the
  // portal lists the shop for the signed-in account.
  make_local("org-1", "X", "", "ravi@example.com");
  portal_lists(json::array({{{"id", "org-1"}, {"name", "X"}}}));
  EXPECT_EQ(err("adopt_account_shop", json{{"apiBaseUrl", base()}, {"organizationId", "org-1"}}.dump()),
            "invalid input: that shop already belongs to another Ledgora account on this PC");
}

}  // namespace
}  // namespace ledgora::testing
