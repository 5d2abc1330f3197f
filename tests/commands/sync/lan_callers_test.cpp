// What callers on the shop's network can do to a server PC that holds two
// shops, and what a host answering at the server's address can do to a
// client PC: ledgora-cli processes, each with its own data folder, against
// ledgora-portal and a fake server PC on 127.0.0.1.
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>
#include <string>

#include "app/version.h"
#include "net/http_client.h"
#include "support/fake_http.h"
#include "support/sync_processes.h"
#include "support/test_env.h"

namespace ledgora::testing {
namespace {

using nlohmann::json;

const json kSignIn = {{"email", "owner@shop.in"}, {"password", "correct horse"}};
const std::string kKeyOne(64, '1'), kKeyTwo(64, '2');
constexpr int kDeep = 200000;

json signed_in(const std::string& url) {
  json args = kSignIn;
  args["apiBaseUrl"] = url;
  return args;
}

json party(const std::string& id, const std::string& name) {
  return {{"id", id}, {"name", name}, {"party_type", "customer"}, {"updated_at", "2024-06-01T00:00:00Z"}};
}

// A body whose `changes` carries `rows` beside an array nested kDeep levels.
std::string deeply_nested_push(const std::string& shop, const json& rows) {
  return R"({"organization_id":")" + shop + R"(","changes":{"parties":)" + rows.dump() + R"(,"x":)" +
         std::string(kDeep, '[') + std::string(kDeep, ']') + "}}";
}

// A server PC with shops One (open) and Two, each with its own LAN key; Two
// has a customer of its own.
class TwoShopServer : public ::testing::Test {
 protected:
  void SetUp() override {
    url_ = portal_.url();
    port_ = free_loopback_port();
    set_app_prefs(dir_.path(), {{"device_id", "dev-two-shop-server"}});
    {
      CliProcess pc(dir_.path());
      pc.ok("sign_in_account", signed_in(url_));
      one_ = pc.ok("create_company", {{"name", "Asha Stores"}, {"businessType", "retail"}, {"apiBaseUrl", url_}})
                 .value("id", "");
      two_ = pc.ok("create_company", {{"name", "Asha Garments"}, {"businessType", "clothing"}, {"apiBaseUrl", url_}})
                 .value("id", "");
      pc.ok("open_company", {{"companyId", two_}});
      only_in_two_ = pc.ok("save_party", {{"party", {{"party_type", "customer"}, {"name", "Only In Two"}}}}).value("id", "");
    }
    set_app_prefs(dir_.path(), {{"install_role", "server"},
                                {"lan_sync_port", std::to_string(port_)},
                                {"lan_sync_key." + one_, kKeyOne},
                                {"lan_sync_key." + two_, kKeyTwo}});
    server_.emplace(dir_.path());
    server_->ok("open_company", {{"companyId", one_}});
    ASSERT_TRUE(wait_for_health(port_, one_));
  }
  net::Response post(const std::string& path, const std::string& key, const std::string& body) {
    auto client = net::HttpClient::with_timeout(std::chrono::seconds(30));
    auto r = net::Request::post("http://127.0.0.1:" + std::to_string(port_) + path).bytes(body, "application/json");
    r.header("X-Ledgora-Release", kVersion);  // as this release's client PCs send it
    if (!key.empty()) r.bearer(key);
    auto sent = client->send(r);
    EXPECT_TRUE(sent.ok()) << (sent.ok() ? "" : sent.error().message);
    return sent.ok() ? *sent : net::Response{};
  }
  bool has_party(const std::string& id) { return server_->call("get_party", {{"id", id}}).contains("ok"); }

  TempDir portal_dir_, dir_;
  PortalProcess portal_{portal_dir_.path() + "/portal.db"};
  std::string url_, one_, two_, only_in_two_;
  int port_ = 0;
  std::optional<CliProcess> server_;
};

TEST_F(TwoShopServer, AKeyOpensItsOwnShopOnlyOnEveryRoute) {
  struct Caller {
    const char* what;
    std::string key;
    std::string names;  // the organization_id the request names
    int status;
    std::string error;
  };
  const Caller callers[] = {
      {"no key", "", one_, 401, "missing Authorization Bearer token"},
      {"a wrong key", std::string(64, '9'), one_, 401, "invalid token"},
      {"shop Two's key for shop One", kKeyTwo, one_, 401, "invalid token"},
      {"shop One's key for shop Two", kKeyOne, two_, 401, "invalid token"},
      {"shop Two's key for shop Two, not open here", kKeyTwo, two_, 403, "organization mismatch"},
      {"shop One's key for shop One", kKeyOne, one_, 200, ""},
  };
  int n = 0;
  for (const Caller& c : callers) {
    const std::string pushed = "pushed-" + std::to_string(++n);
    auto pull = post("/lan/v1/sync/pull", c.key, json{{"organization_id", c.names}}.dump());
    auto push = post("/lan/v1/sync/push", c.key,
                     json{{"organization_id", c.names}, {"changes", {{"parties", {party(pushed, c.what)}}}}}.dump());
    for (const auto* r : {&pull, &push}) {
      EXPECT_EQ(r->status, c.status) << c.what << " " << (r == &pull ? "pull" : "push") << ": " << r->body;
      EXPECT_EQ(r->body.find("Only In Two"), std::string::npos) << c.what;
      if (c.status != 200) {
        EXPECT_EQ(json::parse(r->body), (json{{"error", c.error}})) << c.what;
      }
    }
    if (c.status == 200) {
      EXPECT_EQ(json::parse(pull.body)["organization_id"], one_);
      EXPECT_TRUE(has_party(pushed)) << c.what;
    } else {
      EXPECT_FALSE(has_party(pushed)) << c.what;
    }
  }
  // Nothing pushed reached shop Two; its own customer is still there.
  server_->ok("open_company", {{"companyId", two_}});
  for (int i = 1; i <= n; ++i) EXPECT_FALSE(has_party("pushed-" + std::to_string(i))) << i;
  EXPECT_TRUE(has_party(only_in_two_));
}

TEST_F(TwoShopServer, APushNestedTooDeeplyIsRefusedAndTheServerGoesOn) {
  auto r = post("/lan/v1/sync/push", kKeyOne, deeply_nested_push(one_, json::array({party("deep-row", "Deep")})));
  EXPECT_EQ(r.status, 400);
  EXPECT_EQ(json::parse(r.body), (json{{"error", "could not read body: JSON nests deeper than 256 levels"}}));
  EXPECT_TRUE(wait_for_health(port_, one_)) << "the server PC's program ended";
  EXPECT_FALSE(has_party("deep-row"));
  // And serves the next push.
  auto next = post("/lan/v1/sync/push", kKeyOne,
                   json{{"organization_id", one_}, {"changes", {{"parties", {party("after-deep", "After")}}}}}.dump());
  EXPECT_EQ(next.status, 200) << next.body;
  EXPECT_TRUE(has_party("after-deep"));
}

// Whatever answers at the server PC's address may answer a pull with text
// nested too deeply: the sync fails with the reason and nothing changes.
TEST(LanClientAnswers, APullAnswerNestedTooDeeplyFailsTheSyncAndChangesNothing) {
  TempDir portal_dir, client_dir;
  PortalProcess portal(portal_dir.path() + "/portal.db");
  FakeHttpServer server_pc;
  std::string shop;
  set_app_prefs(client_dir.path(), {{"device_id", "dev-client"}});
  {
    CliProcess owner(client_dir.path());
    owner.ok("sign_in_account", signed_in(portal.url()));
    shop = owner.ok("create_company", {{"name", "Asha Stores"}, {"apiBaseUrl", portal.url()}}).value("id", "");
  }
  set_app_prefs(client_dir.path(), {{"install_role", "client"},
                                    {"shop_server_ip", "127.0.0.1"},
                                    {"lan_sync_port", std::to_string(server_pc.port())},
                                    {"shop_lan_key." + shop, kKeyOne}});
  const std::string deep_answer = R"({"cursor":"2030-01-01T00:00:00Z","changes":{"parties":)" +
                                  json::array({party("pulled-row", "Pulled")}).dump() + R"(,"x":)" +
                                  std::string(kDeep, '[') + std::string(kDeep, ']') + "}}";
  server_pc.reply("POST", "/lan/v1/sync/push", 200, "{}");
  server_pc.reply("POST", "/lan/v1/sync/pull", 200, deep_answer);
  CliProcess client(client_dir.path());
  client.ok("open_company", {{"companyId", shop}});
  const json cursor = client.ok("get_sync_status")["cursor"];
  json finished = client.sync_now(portal.url());
  EXPECT_EQ(finished["ok"], false) << finished.dump();
  EXPECT_EQ(finished["message"], "network error: error decoding response body: JSON nests deeper than 256 levels");
  EXPECT_EQ(server_pc.last_request().header("Authorization"), "Bearer " + kKeyOne);
  // The program goes on, with nothing of the answer taken in.
  EXPECT_EQ(client.ok("get_sync_status")["cursor"], cursor);
  EXPECT_TRUE(client.call("get_party", {{"id", "pulled-row"}}).contains("err"));
}

}  // namespace
}  // namespace ledgora::testing
