// The per-shop LAN keys of a server PC: registered with the shop's link on
// the portal, and a PC upgraded from one key per PC passing its key to the
// shop it was registered for. The portal is a fake; the adapters scripted.
#include <gtest/gtest.h>

#include "app/connections.h"
#include "commands/company/shop_fixture.h"
#include "commands/settings/shop_users.h"
#include "commands/sync/lan_keys.h"

namespace ledgora::testing {
namespace {

const std::string kOldKey(64, 'e');

class LanKeys : public ShopFixture {
 protected:
  void SetUp() override {
    commands::reset_lan_address_cache_for_tests();
    commands::set_lan_sources_for_tests(
        {[]() -> Result<std::vector<platform::InterfaceAddress>> {
           return std::vector<platform::InterfaceAddress>{
               {"eth0", platform::AddressFamily::IPv4, "192.168.1.20", false, true}};
         },
         []() -> std::optional<std::string> { return std::nullopt; }});
    sign_in();
    accept_registrations();
    portal_.reply("POST", "/api/shop-users/server-ip", 200, R"({"ok":true})");
  }
  void TearDown() override {
    commands::set_lan_sources_for_tests({});
    commands::reset_lan_address_cache_for_tests();
  }
  static std::optional<std::string> pref(const std::string& key) { return app_pref_get(key).value(); }
  static std::string key_pref(const std::string& shop) { return "lan_sync_key." + shop; }
  // The body of the last address registration.
  json registered() {
    json last;
    for (const auto& r : portal_.requests()) {
      if (r.path == "/api/shop-users/server-ip") last = json::parse(r.body);
    }
    return last;
  }
  void be_server() { ASSERT_TRUE(app_pref_set("install_role", "server").ok()); }
  commands::PresentedKey presented(const std::optional<std::string>& open_shop, const std::string& key) {
    auto checked = commands::check_presented_lan_key(open_shop, key);
    EXPECT_TRUE(checked.ok());
    return checked.ok() ? *checked : commands::PresentedKey::NoKeys;
  }
};

TEST_F(LanKeys, LinkingAShopOnTheServerPcRegistersTheShopsOwnKey) {
  const std::string shop = create("Asha Stores");
  open(shop);
  be_server();
  ok("register_company_for_sync", json{{"apiBaseUrl", base()}}.dump());
  json body = registered();
  ASSERT_TRUE(body.is_object()) << "no registration";
  EXPECT_EQ(body["organization_id"], shop);
  EXPECT_EQ(body["lan_key"], pref(key_pref(shop)).value_or("?"));
  // A PC that is not the server registers nothing.
  portal_.clear_requests();
  ASSERT_TRUE(app_pref_set("install_role", "client").ok());
  ok("register_company_for_sync", json{{"apiBaseUrl", base()}}.dump());
  EXPECT_TRUE(registered().is_null());
}

TEST_F(LanKeys, OnAOneShopPcTheOldKeyBecomesThatShopsKey) {
  const std::string shop = create("Asha Stores");
  be_server();
  // Either way the shop first needs its key after the upgrade: a client's
  // request (no shop open yet) or the registration of the shop's key.
  for (const char* first : {"client request", "registration"}) {
    ASSERT_TRUE(app_pref_set("lan_sync_key", kOldKey).ok());
    ASSERT_TRUE(app_pref_delete(key_pref(shop)).ok());
    if (std::string(first) == "client request") {
      EXPECT_EQ(presented(std::nullopt, kOldKey), commands::PresentedKey::Known) << first;
    } else {
      open(shop);
      EXPECT_EQ(ok("register_server_lan_ip", json{{"apiBaseUrl", base()}}.dump()), "192.168.1.20");
      EXPECT_EQ(registered()["lan_key"], kOldKey) << first;
    }
    EXPECT_EQ(pref(key_pref(shop)), kOldKey) << first;
    EXPECT_EQ(pref("lan_sync_key"), std::nullopt) << first;
    auto own = commands::is_shop_lan_key(shop, kOldKey);
    EXPECT_TRUE(own.ok() && *own) << first;
  }
}

TEST_F(LanKeys, OnAPcWithSeveralShopsTheOldKeyGoesToTheShopThePortalListsItFor) {
  const std::string one = create("Asha Stores");
  const std::string two = create("Asha Garments", "clothing");
  be_server();
  ASSERT_TRUE(app_pref_set("lan_sync_key", kOldKey).ok());
  // Before any registration nothing tells whose it was: it opens nothing.
  EXPECT_EQ(presented(two, kOldKey), commands::PresentedKey::NoKeys);

  // The portal cannot be asked: nothing is decided, nothing registered.
  open(two);
  portal_.reply("GET", "/api/organizations", 502, "");
  const std::string args = json{{"apiBaseUrl", base()}}.dump();
  EXPECT_TRUE(err("register_server_lan_ip", args).starts_with("network error: ")) << registered().dump();
  EXPECT_EQ(pref("lan_sync_key"), kOldKey);
  EXPECT_EQ(pref(key_pref(two)), std::nullopt);
  EXPECT_TRUE(registered().is_null());

  // It lists the old key for the first shop: the first shop takes it, the
  // shop being registered gets a key of its own.
  portal_.reply("GET", "/api/organizations", 200,
                json{{"organizations",
                      {{{"id", one}, {"name", "Asha Stores"}, {"lan_key", kOldKey}},
                       {{"id", two}, {"name", "Asha Garments"}}}}}
                    .dump());
  EXPECT_EQ(ok("register_server_lan_ip", args), "192.168.1.20");
  EXPECT_EQ(pref(key_pref(one)), kOldKey);
  EXPECT_EQ(pref("lan_sync_key"), std::nullopt);
  const std::string own = pref(key_pref(two)).value_or("");
  EXPECT_EQ(own.size(), 64u);
  EXPECT_NE(own, kOldKey);
  EXPECT_EQ(registered(), (json{{"lan_ip", "192.168.1.20"}, {"lan_key", own}, {"organization_id", two}}));
  EXPECT_EQ(presented(two, kOldKey), commands::PresentedKey::Known);
  for (const auto& [shop, key, expected] : {std::tuple{one, kOldKey, true}, std::tuple{two, kOldKey, false},
                                            std::tuple{two, own, true}, std::tuple{one, own, false}}) {
    auto matches = commands::is_shop_lan_key(shop, key);
    EXPECT_TRUE(matches.ok() && *matches == expected) << shop << " " << key;
  }
}

}  // namespace
}  // namespace ledgora::testing
