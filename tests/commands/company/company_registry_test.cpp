// Creating, listing, opening and closing companies, with the ownership rules.
#include <filesystem>
#include <fstream>

#include "app/connections.h"
#include "commands/company/shop_fixture.h"
#include "schema/company_db.h"

namespace ledgora::testing {
namespace {

// Follows companies through create, list, open and close and compares the places that describe
// them: rows in the companies table of the app database, .db files in the companies folder, and
// the owner_account_email setting inside each file. Tests set these up separately, a file without
// a row or a row without a file, because the commands decide from the combination. The account
// comes from sign_in and the portal's view from replies set before the command. Signed-out and
// client PCs follow rules of their own, which some tests reach through preferences.
class RegistryTest : public ShopFixture {};

TEST_F(RegistryTest, CreateCompanyChecksInOrder) {
  const std::string url = base();
  // The order of the checks shows because each case also fails later ones: the client case has a
  // blank name and no address, yet gets the client message. Preferences set by one case stay for
  // the next, so the cases must keep their order.
  struct Case {
    const char* what;
    std::function<void()> setup;
    json args;
    std::string expected;
  } cases[] = {
      {"client PC bound to a shop, before the name", [] {
         // The next case changes the role to server and leaves shop_user_org_id in place. The
         // client check no longer applies then, so the binding alone does not block.
         ASSERT_TRUE(app_pref_set("install_role", "client").ok());
         ASSERT_TRUE(app_pref_set("shop_user_org_id", "org-1").ok());
       },
       json{{"name", ""}}, "invalid input: client PCs cannot create shops — sign in on the Server PC"},
      {"blank name, before the address", [] { ASSERT_TRUE(app_pref_set("install_role", "server").ok()); },
       json{{"name", " \t "}}, "invalid input: company name is required"},
      {"no address, before the account", [] {}, json{{"name", "Asha"}, {"apiBaseUrl", nullptr}},
       "invalid input: portal URL is required — shop must be created on your account"},
      {"signed out", [] {}, json{{"name", "Asha"}, {"apiBaseUrl", url}},
       "account error: sign in with your Ledgora account before managing shops on this PC"},
  };
  for (const Case& c : cases) {
    c.setup();
    EXPECT_EQ(err("create_company", c.args.dump()), c.expected) << c.what;
  }
  // No refusal may have reached the portal or left a row behind.
  EXPECT_EQ(portal_.request_count(), 0u);
  db::Connection app = app_db();
  EXPECT_EQ(count(app, "SELECT COUNT(*) FROM companies"), 0);
}

TEST_F(RegistryTest, CreateCompanyWritesEverythingAndRegisters) {
  sign_in(" Asha@Example.COM ");
  accept_registrations();
  json made = ok("create_company", json{{"name", "  Asha Stores "}, {"gstin", "29ABCDE1234F1Z5"}, {"stateCode", "29"},
                                         {"businessType", " Restaurant "}, {"apiBaseUrl", base() + "///"}}
                                       .dump());
  const std::string id = made["id"];
  // The id is a UUID in its 36-character form. The version digit follows 8 + 1 + 4 + 1 = 14
  // characters, so it is at index 14, and 4 means a random one.
  EXPECT_EQ(id.size(), 36u);
  EXPECT_EQ(id[14], '4');
  EXPECT_EQ(made["name"], "Asha Stores");
  EXPECT_EQ(made["gstin"], "29ABCDE1234F1Z5");
  EXPECT_EQ(made["state_code"], "29");
  // A new company gets its creation time as last_opened although it has not been opened yet.
  EXPECT_EQ(made["last_opened"], made["created_at"]);
  EXPECT_EQ(made["account_email"], "asha@example.com");

  // Registration comes first and the schema request second, since the second path names the shop
  // just registered. The id in both is the one in the command's answer.
  auto reqs = portal_.requests();
  ASSERT_EQ(reqs.size(), 2u);
  EXPECT_EQ(reqs[0].path, "/api/organizations");
  EXPECT_EQ(reqs[0].header("Authorization"), "Bearer tok-1");
  // Fields the caller left out go to the portal as null instead of being dropped, and the type
  // goes out normalised.
  EXPECT_EQ(json::parse(reqs[0].body), (json{{"id", id},
                                             {"name", "Asha Stores"},
                                             {"legal_name", nullptr},
                                             {"gstin", "29ABCDE1234F1Z5"},
                                             {"phone", nullptr},
                                             {"email", nullptr},
                                             {"address", nullptr},
                                             {"state_code", "29"},
                                             {"business_type", "restaurant"}}));
  EXPECT_EQ(reqs[1].path, "/api/organizations/" + id + "/ensure-schema");

  // The file itself records its owner and its cloud id, so ownership can still be read from it
  // when the app database has no row.
  EXPECT_EQ(setting(id, "owner_account_email"), "asha@example.com");
  EXPECT_EQ(setting(id, "sync.organization_id"), id);
  db::Connection conn = company_db(id);
  EXPECT_EQ(count(conn, "SELECT COUNT(*) FROM business_profile WHERE name = 'Asha Stores' AND invoice_prefix = "
                        "'INV' AND business_type = 'restaurant'"),
            1);
  EXPECT_EQ(call("current_company_id"), R"({"ok":null})");  // created, not opened

  // A second restaurant is refused; a retail shop (type unknown or absent) is not.
  EXPECT_EQ(err("create_company", json{{"name", "B"}, {"businessType", "restaurant"}, {"apiBaseUrl", base()}}.dump()),
            "invalid input: this account already has a restaurant shop on this PC — open it, or delete it in "
            "Settings → Data before creating another");
  // bakery is not a recognised type and is stored as retail. It fits beside the restaurant, but
  // then takes the account's retail place, so the next shop without a type is refused.
  const std::string retail = create("Second", "bakery");
  db::Connection second = company_db(retail);
  EXPECT_EQ(count(second, "SELECT COUNT(*) FROM business_profile WHERE business_type = 'retail'"), 1);
  EXPECT_EQ(err("create_company", json{{"name", "C"}, {"apiBaseUrl", base()}}.dump()),
            "invalid input: this account already has a retail shop on this PC — open it, or delete it in "
            "Settings → Data before creating another");
}

TEST_F(RegistryTest, ExistingShopWithUnknownTypeCountsAsRetail) {
  sign_in();
  accept_registrations();
  const std::string id = create("First");
  {
    db::Connection conn = company_db(id);
    // Written directly because the commands would normalise it. A misspelt stored type still has
    // to take the retail place, or the account could get two retail shops.
    ASSERT_TRUE(db::execute(conn, "UPDATE business_profile SET business_type = 'Retial'").ok());
  }
  // The phrase must start at position 28, right after the text measured on the right. If it were
  // missing, find would return npos and the check would fail.
  EXPECT_EQ(err("create_company", json{{"name", "Again"}, {"apiBaseUrl", base()}}.dump()).find("already has a retail"),
            std::string("invalid input: this account ").size());
}

TEST_F(RegistryTest, FailedRegistrationLeavesNothingBehind) {
  sign_in();
  // The portal refuses the new shop, which tests the undo: neither a companies row nor a database
  // file may be left. The portal's reason is carried inside the command's own error.
  portal_.reply("POST", "/api/organizations", 409, R"({"error":"this shop id is registered to another account"})");
  EXPECT_EQ(err("create_company", json{{"name", "Asha"}, {"apiBaseUrl", base()}}.dump()),
            "network error: Could not create shop on your account (check internet / portal). network error: could "
            "not register shop on the portal: this shop id is registered to another account");
  db::Connection app = app_db();
  EXPECT_EQ(count(app, "SELECT COUNT(*) FROM companies"), 0);
  // is_empty throws if the folder does not exist, so the folder has to stay while the new file
  // goes.
  EXPECT_TRUE(std::filesystem::is_empty(data_dir_.path() + "/companies"));
}

TEST_F(RegistryTest, SignedOutListsNothingAndOpensAnyValidId) {
  make_unregistered_file("found1", "Found");
  EXPECT_EQ(call("list_companies"), R"({"ok":[]})");
  db::Connection app = app_db();
  // Listing while signed out does more than hide found1: it leaves the file unregistered.
  EXPECT_EQ(count(app, "SELECT COUNT(*) FROM companies"), 0);

  // This id has neither a row nor a file. Opening it while signed out creates the file with the
  // current schema and answers with the default profile.
  json profile = ok("open_company", R"({"companyId":"fresh-id"})");
  EXPECT_EQ(profile["name"], "");
  EXPECT_EQ(profile["invoice_prefix"], "INV");
  EXPECT_EQ(profile["business_type"], "");
  EXPECT_TRUE(company_file_exists("fresh-id"));
  db::Connection conn = company_db("fresh-id");
  EXPECT_EQ(count(conn, "PRAGMA user_version"), kCompanySchemaVersion);
  EXPECT_EQ(call("current_company_id"), R"({"ok":"fresh-id"})");
  // The blanks are not trimmed away: the id is refused as it stands, before the open company is
  // touched.
  EXPECT_EQ(err("open_company", R"({"companyId":" fresh-id "})"), "invalid input: invalid company id format");
  EXPECT_EQ(call("current_company_id"), R"({"ok":"fresh-id"})");  // the failure left the open one
  EXPECT_EQ(call("close_company"), R"({"ok":null})");
  // Closing again with nothing open succeeds too, so callers need not check first.
  EXPECT_EQ(call("close_company"), R"({"ok":null})");
  EXPECT_EQ(call("current_company_id"), R"({"ok":null})");
}

TEST_F(RegistryTest, FoundFilesAreRegisteredForTheSignedInAccount) {
  sign_in("Asha@Example.com");
  // Its name is three blanks and its file names no owner. It is listed as Shop and assigned to the
  // signed-in account.
  make_unregistered_file("blank1", "   ");
  make_unregistered_file("theirs", "Theirs", "ravi@example.com");
  const std::string dir = data_dir_.path() + "/companies/";
  // These three must not become companies: one has the extension .DB, one a blank in its name and
  // one is not a database. The row count of 2 below leaves no room for them.
  std::filesystem::copy_file(dir + "blank1.db", dir + "UPPER.DB");
  std::filesystem::copy_file(dir + "blank1.db", dir + "with blank.db");
  std::ofstream(dir + "notes.txt") << "x";

  json list = ok("list_companies");
  ASSERT_EQ(list.size(), 1u) << list.dump();
  EXPECT_EQ(list[0]["id"], "blank1");
  EXPECT_EQ(list[0]["name"], "Shop");
  EXPECT_EQ(list[0]["account_email"], "asha@example.com");
  // The owner is written into the file as well as the row, which settles whose shop it is for
  // later scans.
  EXPECT_EQ(setting("blank1", "owner_account_email"), "asha@example.com");

  db::Connection app = app_db();
  // "theirs" is registered too, but follows its own owner and is not listed.
  EXPECT_EQ(count(app, "SELECT COUNT(*) FROM companies"), 2);
  EXPECT_EQ(count(app, "SELECT COUNT(*) FROM companies WHERE id = 'theirs' AND account_email = 'ravi@example.com'"), 1);
  // Listing again finds the same files and must add no rows.
  EXPECT_EQ(ok("list_companies").size(), 1u);
  EXPECT_EQ(count(app, "SELECT COUNT(*) FROM companies"), 2);
}

TEST_F(RegistryTest, ListOrderPutsTheShopOpenedLastFirst) {
  sign_in();
  db::Connection app = app_db();
  // Each id states the time it should sort by: last_opened, or created_at where that is null.
  // c0900 was created at 01:00, before all others, but opened at 09:00, so sorting by creation
  // alone would put it last. No files exist for these ids, so a row is enough to be listed.
  const char* rows[][3] = {{"c0700", "2026-01-01T07:00:00Z", nullptr},
                           {"c0900", "2026-01-01T01:00:00Z", "2026-01-01T09:00:00Z"},
                           {"c0800", "2026-01-01T08:00:00Z", nullptr},
                           {"c1000", "2026-01-01T02:00:00Z", "2026-01-01T10:00:00Z"}};
  for (auto& r : rows) {
    ASSERT_TRUE(db::execute(app,
                            "INSERT INTO companies (id, name, created_at, last_opened, account_email) VALUES (?1, ?1, "
                            "?2, ?3, 'asha@example.com')",
                            {r[0], r[1], r[2] ? db::Param(r[2]) : db::Param()})
                    .ok());
  }
  json list = ok("list_companies");
  std::vector<std::string> ids;
  for (auto& c : list) ids.push_back(c["id"]);
  EXPECT_EQ(ids, (std::vector<std::string>{"c1000", "c0900", "c0800", "c0700"}));
}

TEST_F(RegistryTest, OpenCompanyOwnershipRules) {
  sign_in("asha@example.com");
  db::Connection app = app_db();
  auto add_row = [&](const std::string& id, std::optional<std::string> email) {
    ASSERT_TRUE(db::execute(app, "INSERT INTO companies (id, name, created_at, account_email) VALUES (?1, ?1, 'x', ?2)",
                            {id, email})
                    .ok());
  };
  // File and row disagree here: the file names ravi, the row asha. The file wins, so asha is
  // refused.
  make_unregistered_file("owned-other", "O", "ravi@example.com");
  add_row("owned-other", "asha@example.com");
  // This file names no owner, so the row decides, and it names ravi.
  make_unregistered_file("row-other", "R");
  add_row("row-other", "ravi@example.com");
  // The row's address differs from the session's by a blank and capitals, and still has to count
  // as the same account.
  make_unregistered_file("row-mine", "M");
  add_row("row-mine", " ASHA@example.com");

  EXPECT_EQ(err("open_company", R"({"companyId":"  "})"), "invalid input: organization id is required");
  // The padded id is looked up untrimmed and finds no row, although row-mine is registered.
  EXPECT_EQ(err("open_company", R"({"companyId":" row-mine "})"),
            "not found: shop is not registered on this PC for your account");
  EXPECT_EQ(err("open_company", R"({"companyId":"owned-other"})"),
            "invalid input: that shop belongs to another Ledgora account on this PC");
  EXPECT_EQ(err("open_company", R"({"companyId":"row-other"})"),
            "invalid input: that shop is not set up for your account on this PC — choose it from your account list "
            "first");
  // Once refused, the row no longer names ravi: its address is NULL, while the row itself stays.
  EXPECT_EQ(count(app, "SELECT COUNT(*) FROM companies WHERE id = 'row-other' AND account_email IS NULL"), 1);
  EXPECT_EQ(call("current_company_id"), R"({"ok":null})");

  ok("open_company", R"({"companyId":"row-mine"})");
  // Opening settles the ownership: the file gets the owner it lacked, and the row's address is
  // rewritten in its clean form.
  EXPECT_EQ(setting("row-mine", "owner_account_email"), "asha@example.com");
  EXPECT_EQ(count(app, "SELECT COUNT(*) FROM companies WHERE id = 'row-mine' AND account_email = 'asha@example.com' "
                       "AND last_opened IS NOT NULL"),
            1);

  ASSERT_TRUE(app_pref_set("install_role", "client").ok());
  ASSERT_TRUE(app_pref_set("shop_user_org_id", "row-mine").ok());
  // No row exists for this id, yet the answer is about the lock, so the client check comes before
  // the lookup.
  EXPECT_EQ(err("open_company", R"({"companyId":"other"})"),
            "invalid input: this client PC is locked to a different shop — sign out and log in again");
  ok("open_company", R"({"companyId":"row-mine"})");
}

TEST_F(RegistryTest, OpenTakesTheBusinessTypeThePortalLists) {
  sign_in();
  accept_registrations();
  const std::string id = create("Asha");
  // The listed type has a leading blank and a capital, and is normalised before it is stored and
  // returned as clothing.
  portal_.reply("GET", "/api/organizations", 200,
                json{{"organizations", {{{"id", id}, {"name", "Asha"}, {"businessType", " Clothing"}}}}}.dump());
  json profile = ok("open_company", json{{"companyId", id}, {"apiBaseUrl", base() + "/"}}.dump());
  EXPECT_EQ(profile["business_type"], "clothing");
  EXPECT_EQ(portal_.last_request().path, "/api/organizations");
  EXPECT_EQ(portal_.last_request().header("Authorization"), "Bearer tok-1");

  // An unreachable or refusing portal changes nothing.
  portal_.reply("GET", "/api/organizations", 500, "");
  // The type stored by the earlier opening is returned, so the failed request does not stop the
  // shop from opening.
  EXPECT_EQ(ok("open_company", json{{"companyId", id}, {"apiBaseUrl", base()}}.dump())["business_type"], "clothing");
}

TEST_F(RegistryTest, MissingKeysAreRefusedAtDecoding) {
  EXPECT_EQ(err("open_company", "{}"),
            "invalid args `companyId` for command `open_company`: command open_company missing required key companyId");
  for (const char* cmd : {"delete_shop", "list_account_shops", "adopt_account_shop", "ensure_account_shop",
                          "clear_company_data"}) {
    // One object holds the keys that these commands need between them. For these five a null
    // address counts as missing, whereas create_company decodes null and answers with a message of
    // its own.
    json args = {{"confirmName", "x"}, {"organizationId", "x"}, {"apiBaseUrl", nullptr}};
    // A result of 0 means the error starts with this text; what follows it is left open.
    EXPECT_EQ(err(cmd, args.dump()).find("invalid args `apiBaseUrl` for command `" + std::string(cmd) + "`"), 0u) << cmd;
  }
}

}  // namespace
}  // namespace ledgora::testing
