// The server PC's LAN address: detection with its 45-second cache, and its
// registration with the portal. The adapters are scripted; the clock is the
// test clock.
#include <atomic>
#include <future>
#include <map>

#include "base/clock.h"
#include "commands/program/program_table.h"
#include "commands/settings/shop_users.h"
#include "dispatch/bridge.h"
#include "support/fake_http.h"
#include "support/settings_env.h"

namespace ledgora {
namespace {

using nlohmann::json;
using platform::AddressFamily;
using platform::InterfaceAddress;

// Both flags are the same for each adapter built here, so the tests vary only the name and the
// address.
InterfaceAddress v4(const std::string& name, const std::string& address) {
  return {name, AddressFamily::IPv4, address, false, true};
}

// Replaces the adapter list, the fallback and the clock with members that a test can change
// between calls. The mutex and the atomics are there because the commands may read these members
// from another thread.
class LanAddress : public testing::SettingsFixture {
 protected:
  void SetUp() override {
    // The cache outlives a single fixture, so it is emptied before and after each test; an address
    // found by one test could otherwise answer the next.
    commands::reset_lan_address_cache_for_tests();
    set_clock_for_tests([this] { return TimePoint(std::chrono::milliseconds(clock_ms_.load())); });
    commands::set_lan_sources_for_tests(
        {[this]() -> Result<std::vector<InterfaceAddress>> {
           // Counted before the failure check, so a failed listing counts too. The tests use the
           // number to tell a cached answer from a new detection.
           ++listings_;
           std::lock_guard<std::mutex> lock(mu_);
           if (adapters_fail_) return AppError::io("getifaddrs: no");
           return adapters_;
         },
         [this]() -> std::optional<std::string> {
           std::lock_guard<std::mutex> lock(mu_);
           return fallback_;
         }});
    portal_.reply("POST", "/api/shop-users/server-ip", 200, R"({"ok":true,"lan_ip":"192.168.1.20"})");
  }
  void TearDown() override {
    // The scripted sources and the clock capture this fixture, so they must be removed before it
    // is destroyed.
    commands::set_lan_sources_for_tests({});
    commands::reset_lan_address_cache_for_tests();
    set_clock_for_tests({});
  }

  void adapters(std::vector<InterfaceAddress> list) {
    std::lock_guard<std::mutex> lock(mu_);
    adapters_ = std::move(list);
  }
  void fallback(std::optional<std::string> address) {
    std::lock_guard<std::mutex> lock(mu_);
    fallback_ = std::move(address);
  }
  // Seconds from the fixed start, kept in milliseconds so that fractions work: 45 sets the clock
  // 45,000 ms after it.
  void at_seconds(double s) { clock_ms_ = 1772359200000LL + static_cast<long long>(s * 1000); }
  // Registration needs both halves: the server role and a signed-in account, whose token becomes
  // the bearer token.
  void be_server() {
    set_pref("install_role", "server");
    sign_in_account("owner@shop.in", "tok-9");
  }
  std::string register_args() { return json{{"apiBaseUrl", portal_.base_url() + "/"}}.dump(); }

  std::atomic<long long> clock_ms_{1772359200000LL};
  std::atomic<int> listings_{0};
  std::mutex mu_;
  std::vector<InterfaceAddress> adapters_;  // guarded by mu_
  std::optional<std::string> fallback_;     // guarded by mu_
  bool adapters_fail_ = false;              // guarded by mu_
  testing::FakeHttpServer portal_;
};

TEST_F(LanAddress, TheBestAdapterIsKeptFor45Seconds) {
  // The 192.168 address wins although the 10.x one is listed first.
  adapters({v4("eth1", "10.0.0.5"), v4("eth0", "192.168.1.20")});
  at_seconds(0);
  EXPECT_EQ(ok("get_server_lan_ip"), "192.168.1.20");
  adapters({v4("eth0", "192.168.1.99")});
  at_seconds(10);
  EXPECT_EQ(ok("get_server_lan_ip"), "192.168.1.20");
  // The boundary is tested from both sides: at 44.9 seconds the old address still answers without
  // a new listing, while at exactly 45 it has expired and the adapters are listed a second time.
  at_seconds(44.9);
  EXPECT_EQ(ok("get_server_lan_ip"), "192.168.1.20");
  EXPECT_EQ(listings_.load(), 1);
  at_seconds(45);
  EXPECT_EQ(ok("get_server_lan_ip"), "192.168.1.99");
  EXPECT_EQ(listings_.load(), 2);
}

TEST_F(LanAddress, TheFallbackDecidesWhenNoAdapterQualifies) {
  // Neither adapter qualifies: 169.254.x.x is the link-local range, and docker0 is a container
  // bridge that other PCs cannot reach.
  adapters({v4("eth0", "169.254.3.4"), v4("docker0", "172.17.0.1")});
  fallback("192.168.5.5");
  EXPECT_EQ(ok("get_server_lan_ip"), "192.168.5.5");

  // Without this reset the address just found would still be served, since the clock stands still
  // in this test.
  commands::reset_lan_address_cache_for_tests();
  fallback(std::nullopt);
  EXPECT_EQ(call("get_server_lan_ip"), R"({"ok":null})");
  // Nothing found is not remembered: the next call looks again at once.
  adapters({v4("wlan0", "10.1.2.3")});
  EXPECT_EQ(ok("get_server_lan_ip"), "10.1.2.3");

  commands::reset_lan_address_cache_for_tests();
  {
    std::lock_guard<std::mutex> lock(mu_);
    // A listing that fails is treated like one without a usable adapter: the fallback answers and
    // the error does not surface.
    adapters_fail_ = true;
  }
  fallback("10.9.9.9");
  EXPECT_EQ(ok("get_server_lan_ip"), "10.9.9.9");
}

TEST_F(LanAddress, TheServerPcRegistersItsAddressWithTheOpenShopsOwnKey) {
  be_server();
  adapters({v4("eth0", "192.168.1.20")});
  // No shop open: the address alone.
  EXPECT_EQ(ok("register_server_lan_ip", register_args()), "192.168.1.20");
  auto sent = portal_.last_request();
  EXPECT_EQ(sent.path, "/api/shop-users/server-ip");
  EXPECT_EQ(sent.header("Authorization"), "Bearer tok-9");
  EXPECT_EQ(sent.header("Content-Type"), "application/json");
  EXPECT_EQ(json::parse(sent.body), (json{{"lan_ip", "192.168.1.20"}}));
  // Each shop gets a key of its own, made once, sent for that shop alone.
  std::map<std::string, std::string> keys;
  // shop-1 comes round twice, so the third pass has to find the stored key and not make another.
  for (const char* shop : {"shop-1", "shop-2", "shop-1"}) {
    open_company(shop);
    EXPECT_EQ(ok("register_server_lan_ip", register_args()), "192.168.1.20");
    json body = json::parse(portal_.last_request().body);
    // A missing key reads as an empty string, which then fails the comparison and the length check
    // below.
    const std::string key = body.value("lan_key", "");
    EXPECT_EQ(body, (json{{"lan_ip", "192.168.1.20"}, {"lan_key", key}, {"organization_id", shop}})) << shop;
    EXPECT_EQ(key.size(), 64u) << shop;
    EXPECT_EQ(pref(std::string("lan_sync_key.") + shop), key) << shop;
    // emplace leaves an existing entry alone and returns false, so on the third pass keys[shop]
    // still holds the key from the first.
    if (!keys.emplace(shop, key).second) {
      EXPECT_EQ(keys[shop], key) << "a shop keeps its key";
    }
  }
  EXPECT_NE(keys["shop-1"], keys["shop-2"]);
}

TEST_F(LanAddress, ThePortalsAnswersToARegistration) {
  be_server();
  adapters({v4("eth0", "192.168.1.20")});
  struct Case {
    int status;
    const char* body;
    std::string expected;  // the answer line
  };
  // Any of three things can decide the answer: a success status, the one error text that counts as
  // success even with status 500, or a failure. A failure quotes the error if it is a string,
  // otherwise the whole body, so {"error":7} appears as it came and an empty body leaves nothing
  // after the colon.
  const Case cases[] = {
      {201, "", R"({"ok":"192.168.1.20"})"},
      {500, R"({"error":"no organization for this account"})", R"({"ok":"192.168.1.20"})"},
      {400, R"({"error":"valid LAN IPv4 required"})",
       R"({"err":"network error: register server IP failed: valid LAN IPv4 required"})"},
      {400, R"({"error":7})", R"({"err":"network error: register server IP failed: {\"error\":7}"})"},
      {503, "", R"({"err":"network error: register server IP failed: "})"},
  };
  for (const Case& c : cases) {
    portal_.reply("POST", "/api/shop-users/server-ip", c.status, c.body);
    EXPECT_EQ(call("register_server_lan_ip", register_args()), c.expected) << c.status << " " << c.body;
  }
  std::string down = err("register_server_lan_ip", R"({"apiBaseUrl":"http://127.0.0.1:1"})");
  EXPECT_TRUE(down.starts_with("network error: ")) << down;
}

TEST_F(LanAddress, RefusedBeforeAnyRequest) {
  adapters({v4("eth0", "192.168.1.20")});
  // The account is signed in, so the client role alone causes the refusal.
  set_pref("install_role", "client");
  sign_in_account("owner@shop.in", "tok-9");
  EXPECT_EQ(err("register_server_lan_ip", register_args()),
            "account error: only the shop's server PC, signed in with the owner's account, can register its LAN "
            "address");
  // The PC is still a client here, so the missing argument is reported before the role is looked
  // at.
  EXPECT_EQ(err("register_server_lan_ip", "{}"),
            "invalid args `apiBaseUrl` for command `register_server_lan_ip`: command register_server_lan_ip missing "
            "required key apiBaseUrl");

  be_server();
  adapters({});
  fallback(std::nullopt);
  EXPECT_EQ(err("register_server_lan_ip", register_args()), "invalid input: could not detect LAN IPv4");
  // Only a scripted fallback can hand over a loopback address; the check still stops it.
  fallback("127.0.0.2");
  EXPECT_EQ(err("register_server_lan_ip", register_args()), "invalid input: valid LAN IPv4 required");
  // Covers all the refusals above: none of them got as far as the portal.
  EXPECT_EQ(portal_.request_count(), 0u);
}

TEST_F(LanAddress, BothCommandsRunOnTheAsyncPool) {
  // Detection and registration can wait on the system or the network, so the table has to mark
  // both commands as asynchronous.
  const auto& table = commands::program_table();
  EXPECT_EQ(table.find("get_server_lan_ip")->mode, dispatch::Mode::Async);
  EXPECT_EQ(table.find("register_server_lan_ip")->mode, dispatch::Mode::Async);
  adapters({v4("enp3s0", "192.168.0.7")});
  dispatch::Bridge bridge(table, state_, app_);
  dispatch::Answer answer = bridge.call("get_server_lan_ip", InJson::object());
  EXPECT_TRUE(answer.ok);
  // The bridge hands back JSON text, so the quotes belong to the expected value.
  EXPECT_EQ(answer.text, "\"192.168.0.7\"");
}

}  // namespace
}  // namespace ledgora
