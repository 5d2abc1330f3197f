// A shop's server PC and one client PC against the real portal stand-in,
// run in this process: users saved on the server PC sign in on the client
// PC, the server PC registers its address, the administrator is checked.
#include <thread>

#include "commands/company/shop_binding.h"
#include "commands/settings/shop_users.h"
#include "net/http_client.h"
#include "portal/portal_server.h"
#include "support/settings_env.h"

namespace ledgora {
namespace {

using nlohmann::json;

class ShopAgainstPortal : public testing::SettingsFixture {
 protected:
  void SetUp() override {
    commands::set_org_admin_hash_iterations_for_tests(1000);
    commands::reset_lan_address_cache_for_tests();
    portal::PortalOptions options;
    options.db_path = portal_dir_.path() + "/portal.db";
    options.open_signup = true;
    options.hash_iterations = 1000;
    auto opened = portal::PortalServer::open(options);
    ASSERT_TRUE(opened.ok()) << opened.error().display();
    server_ = std::move(opened).value();
    auto port = server_->bind("127.0.0.1", 0);
    ASSERT_TRUE(port.ok());
    api_ = "http://127.0.0.1:" + std::to_string(*port);
    thread_ = std::thread([this] { server_->run(); });
    while (!server_->running()) std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  void TearDown() override {
    server_->stop();
    thread_.join();
    commands::set_lan_sources_for_tests({});
    commands::reset_lan_address_cache_for_tests();
    commands::set_org_admin_hash_iterations_for_tests(0);
  }

  // The owner signs in on the server PC and registers the shop.
  void set_up_server_pc() {
    open_company("shop-1");
    set_pref("install_role", "server");
    ok("sign_in_account", json{{"email", "owner@asha.in"}, {"password", "correct horse"}, {"apiBaseUrl", api_}}.dump());
    auto token = commands::server_account_token();
    ASSERT_TRUE(token.ok() && *token);
    auto client = net::HttpClient::with_timeout(std::chrono::seconds(10));
    InJson org = {{"id", "shop-1"}, {"name", "Asha Stores"}, {"business_type", "retail"}};
    auto reply = client->send(net::Request::post(api_ + "/api/organizations").bearer(**token).json(org));
    ASSERT_TRUE(reply.ok() && reply->status == 201) << (reply.ok() ? reply->body : reply.error().message);
  }
  json login(const std::string& name, const std::string& pin) {
    return json::parse(call("shop_user_login", json{{"apiBaseUrl", api_}, {"name", name}, {"pin", pin},
                                                    {"serverIp", "192.168.1.20"}}
                                                   .dump()));
  }

  testing::TempDir portal_dir_;
  std::unique_ptr<portal::PortalServer> server_;
  std::thread thread_;
  std::string api_;
};

TEST_F(ShopAgainstPortal, AUserSavedOnTheServerPcSignsInOnAClientPc) {
  set_up_server_pc();
  json ravi = {{"name", "Ravi"}, {"role", "cashier"}, {"pin", "4321"}};
  json saved = ok("save_local_user", json{{"user", ravi}, {"apiBaseUrl", api_}}.dump());
  // An edit without a PIN hands over the stored digest; the PIN still works.
  ok("save_local_user", json{{"user", {{"id", saved["id"]}, {"name", "Ravi"}, {"role", "manager"}}},
                             {"apiBaseUrl", api_}}
                            .dump());
  // A second user saved while this PC was not the server never reaches the portal.
  set_pref("install_role", "");
  ok("save_local_user",
     json{{"user", {{"name", "Meena"}, {"role", "cashier"}, {"pin", "1111"}}}, {"apiBaseUrl", api_}}.dump());

  testing::TempDataDir client_pc;  // a second installation from here on
  set_pref("install_role", "client");
  EXPECT_EQ(login("Ravi", "1234"), (json{{"err", "account error: invalid name or PIN"}}));
  EXPECT_EQ(login("Meena", "1111"), (json{{"err", "account error: invalid name or PIN"}}));
  EXPECT_EQ(login("  ravi ", "4321"), (json{{"ok",
                                             {{"user_id", saved["id"]},
                                              {"name", "Ravi"},
                                              {"role", "manager"},
                                              {"org_id", "shop-1"},
                                              {"org_name", "Asha Stores"},
                                              {"business_type", "retail"},
                                              {"server_ip", "192.168.1.20"}}}}));
  EXPECT_EQ(commands::bound_client_org_id().value(), std::optional<std::string>("shop-1"));
}

TEST_F(ShopAgainstPortal, TheServerPcRegistersItsAddressAndChecksTheOwner) {
  set_up_server_pc();
  commands::set_lan_sources_for_tests(
      {[]() -> Result<std::vector<platform::InterfaceAddress>> {
         return std::vector<platform::InterfaceAddress>{{"eth0", platform::AddressFamily::IPv4, "192.168.1.20"}};
       },
       {}});
  EXPECT_EQ(ok("register_server_lan_ip", json{{"apiBaseUrl", api_}}.dump()), "192.168.1.20");

  const auto check = [&](const char* password) {
    return call("verify_org_admin",
                json{{"username", "Owner@Asha.in"}, {"password", password}, {"apiBaseUrl", api_}}.dump());
  };
  EXPECT_EQ(check("wrong horse"), R"({"err":"invalid input: incorrect organization password"})");
  EXPECT_EQ(check("correct horse"), R"({"ok":true})");
  server_->stop();  // from now on the check is decided on this PC
  EXPECT_EQ(check("correct horse"), R"({"ok":true})");
  EXPECT_EQ(check("wrong horse"), R"({"err":"invalid input: incorrect organization password"})");
}

}  // namespace
}  // namespace ledgora
