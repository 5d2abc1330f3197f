#include "portal/portal_fixture.h"

namespace ledgora::portal {
namespace {

class PortalOrganizations : public PortalFixture {};

TEST_F(PortalOrganizations, RegistrationCreatesThenUpdatesTheAccountsShop) {
  start();
  std::string token = sign_in("owner@shop.in");
  InJson body = {{"id", "shop-1"},           {"name", "Asha Stores"},
                 {"legal_name", "Asha Stores Pvt Ltd"}, {"gstin", "27AAAAA0000A1Z5"},
                 {"phone", nullptr},         {"email", "asha@shop.in"},
                 {"address", nullptr},       {"state_code", "27"},
                 {"business_type", "retail"}};
  auto created = post("/api/organizations", body, token);
  ASSERT_EQ(created.status, 201) << created.body;
  InJson reply = body_of(created);
  EXPECT_EQ(reply["created"], true);
  EXPECT_EQ(reply["org_id"], "shop-1");
  EXPECT_EQ(reply["schema_name"], "shop_shop_1");
  EXPECT_EQ(reply["organization"]["id"], "shop-1");
  EXPECT_EQ(reply["organization"]["schema_name"], "shop_shop_1");

  body["name"] = "Asha Super Stores";
  body["gstin"] = nullptr;
  auto updated = post("/api/organizations", body, token);
  ASSERT_EQ(updated.status, 200) << updated.body;
  EXPECT_EQ(body_of(updated)["created"], false);

  InJson list = body_of(get("/api/organizations", token))["organizations"];
  ASSERT_EQ(list.size(), 1u);
  const InJson& org = list[0];
  EXPECT_EQ(org["id"], "shop-1");
  EXPECT_EQ(org["name"], "Asha Super Stores");
  EXPECT_EQ(org["legal_name"], "Asha Stores Pvt Ltd");
  EXPECT_EQ(org["email"], "asha@shop.in");
  EXPECT_EQ(org["state_code"], "27");
  EXPECT_EQ(org["business_type"], "retail");
  EXPECT_FALSE(org.contains("gstin"));  // absent values are left out
  EXPECT_FALSE(org.contains("phone"));
  EXPECT_EQ(org["created_at"], reply["organization"]["created_at"]);  // kept from the first time
}

TEST_F(PortalOrganizations, AnAccountSeesAndChangesOnlyItsOwnShops) {
  start();
  std::string a = sign_in("a@shop.in");
  std::string b = sign_in("b@shop.in");
  ASSERT_EQ(register_org(a, "shop-a", "A Stores"), 201);
  ASSERT_EQ(register_org(a, "shop-a2", "A Second"), 201);
  ASSERT_EQ(register_org(b, "shop-b", "B Stores"), 201);

  InJson b_list = body_of(get("/api/organizations", b))["organizations"];
  ASSERT_EQ(b_list.size(), 1u);
  EXPECT_EQ(b_list[0]["id"], "shop-b");
  InJson a_list = body_of(get("/api/organizations", a))["organizations"];
  ASSERT_EQ(a_list.size(), 2u);
  EXPECT_EQ(a_list[0]["id"], "shop-a");  // in the order they were made
  EXPECT_EQ(a_list[1]["id"], "shop-a2");

  auto taken = post("/api/organizations", {{"id", "shop-a"}, {"name", "Mine now"}}, b);
  EXPECT_EQ(taken.status, 409);
  EXPECT_EQ(body_of(taken)["error"], "this shop id is registered to another account");
  for (auto r : {del("/api/organizations/shop-a", b),
                 post("/api/organizations/shop-a/ensure-schema", nullptr, b),
                 post("/api/sync/reset", {{"organization_id", "shop-a"}}, b)}) {
    EXPECT_EQ(r.status, 404);
    EXPECT_EQ(body_of(r), (InJson{{"error", "organization not found"}}));
  }
  a_list = body_of(get("/api/organizations", a))["organizations"];
  ASSERT_EQ(a_list.size(), 2u);
  EXPECT_EQ(a_list[0]["name"], "A Stores");
}

TEST_F(PortalOrganizations, DeleteRemovesTheShopOnce) {
  start();
  std::string token = sign_in("owner@shop.in");
  ASSERT_EQ(register_org(token, "shop-1", "Asha Stores"), 201);
  auto removed = del("/api/organizations/shop-1", token);
  EXPECT_EQ(removed.status, 200);
  EXPECT_EQ(body_of(removed), (InJson{{"ok", true}, {"deleted", "shop-1"}}));
  EXPECT_EQ(del("/api/organizations/shop-1", token).status, 404);
  EXPECT_EQ(body_of(get("/api/organizations", token))["organizations"], InJson::array());
  // The id is free again, and a percent-encoded id in the path is the same id.
  ASSERT_EQ(register_org(token, "shop-1", "Asha Stores"), 201);
  EXPECT_EQ(del("/api/organizations/shop%2D1", token).status, 200);
}

TEST_F(PortalOrganizations, RegistrationChecksItsFields) {
  start();
  std::string token = sign_in("owner@shop.in");
  const std::pair<InJson, const char*> cases[] = {
      {{{"name", "No id"}}, "id is required"},
      {{{"id", "   "}, {"name", "Blank id"}}, "id must be 1 to 128 letters, digits, '-' or '_'"},
      {{{"id", "a/b"}, {"name", "Slash"}}, "id must be 1 to 128 letters, digits, '-' or '_'"},
      {{{"id", std::string(129, 'a')}, {"name", "Long"}}, "id must be 1 to 128 letters, digits, '-' or '_'"},
      {{{"id", "shop-1"}}, "name is required"},
      {{{"id", "shop-1"}, {"name", "X"}, {"gstin", 27}}, "gstin must be text or null"},
  };
  for (const auto& [body, message] : cases) {
    auto r = post("/api/organizations", body, token);
    EXPECT_EQ(r.status, 400) << body.dump();
    EXPECT_EQ(body_of(r)["error"], message) << body.dump();
  }
  EXPECT_EQ(body_of(get("/api/organizations", token))["organizations"].size(), 0u);
}

TEST_F(PortalOrganizations, EnsureSchemaConfirmsTheStoreSchema) {
  start();
  std::string token = sign_in("owner@shop.in");
  ASSERT_EQ(register_org(token, "Shop_X-1", "X"), 201);
  auto r = post("/api/organizations/Shop_X-1/ensure-schema", nullptr, token);
  ASSERT_EQ(r.status, 200) << r.body;
  EXPECT_EQ(body_of(r), (InJson{{"schema_ready", true},
                                {"schema_name", "shop_shop_x_1"},
                                {"organization", {{"id", "Shop_X-1"}, {"schema_name", "shop_shop_x_1"}}}}));
  EXPECT_EQ(post("/api/organizations/unknown/ensure-schema", nullptr, token).status, 404);
}

TEST_F(PortalOrganizations, SyncResetRaisesTheLiveEpoch) {
  start();
  std::string token = sign_in("owner@shop.in");
  ASSERT_EQ(register_org(token, "shop-1", "Asha Stores"), 201);
  auto first = post("/api/sync/reset", {{"organization_id", "shop-1"}}, token);
  ASSERT_EQ(first.status, 200) << first.body;
  EXPECT_EQ(body_of(first), (InJson{{"ok", true}, {"organization_id", "shop-1"}, {"live_sync_epoch", 2}}));
  auto second = post("/api/sync/reset", {{"organization_id", "shop-1"}}, token);
  EXPECT_EQ(body_of(second)["live_sync_epoch"], 3);
  // Registering again keeps the epoch.
  ASSERT_EQ(register_org(token, "shop-1", "Asha Stores"), 200);
  EXPECT_EQ(body_of(post("/api/sync/reset", {{"organization_id", "shop-1"}}, token))["live_sync_epoch"], 4);
  EXPECT_EQ(post("/api/sync/reset", {{"organization_id", "nope"}}, token).status, 404);
  EXPECT_EQ(post("/api/sync/reset", InJson::object(), token).status, 400);
}

TEST_F(PortalOrganizations, UnknownRoutesAnswerJsonNotFound) {
  start();
  std::string token = sign_in("owner@shop.in");
  auto r = post("/api/sync/unknown", {{"organization_id", "shop-1"}}, token);
  EXPECT_EQ(r.status, 404);
  EXPECT_EQ(body_of(r), (InJson{{"error", "not found"}}));
}

}  // namespace
}  // namespace ledgora::portal
