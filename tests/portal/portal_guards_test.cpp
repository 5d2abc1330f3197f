// What an outside caller must not get from the portal: one account's failed
// logins locking another's users, more guesses than the limit by sending
// them at once, a quick answer that tells unknown names apart, and requests
// from a foreign page or under a foreign host name.
#include <httplib.h>

#include <atomic>
#include <thread>
#include <vector>

#include "portal/portal_fixture.h"

namespace ledgora::portal {
namespace {

class PortalGuards : public PortalFixture {
 protected:
  net::Response login(const std::string& name, const std::string& pin, const std::string& server_ip) {
    return post("/api/shop-users/login", {{"name", name}, {"pin", pin}, {"server_ip", server_ip}});
  }
  // Two accounts, each with a shop on its own server PC and a user "Ravi".
  void two_shops(int hash_iterations = kTestIterations) {
    start(true, hash_iterations);
    std::string a = sign_in("a@shop.in"), b = sign_in("b@shop.in");
    ASSERT_EQ(register_org(a, "shop-a", "A Stores"), 201);
    ASSERT_EQ(register_org(b, "shop-b", "B Stores"), 201);
    ASSERT_EQ(post("/api/shop-users", {{"id", "u1"}, {"name", "Ravi"}, {"pin", "1111"}}, a).status, 200);
    ASSERT_EQ(post("/api/shop-users", {{"id", "u1"}, {"name", "Ravi"}, {"pin", "2222"}}, b).status, 200);
    ASSERT_EQ(post("/api/shop-users/server-ip", {{"lan_ip", "192.168.1.20"}}, a).status, 200);
    ASSERT_EQ(post("/api/shop-users/server-ip", {{"lan_ip", "10.0.0.7"}}, b).status, 200);
  }
};

TEST_F(PortalGuards, WrongPinsLockOnlyThatShopsUser) {
  two_shops();
  for (int i = 0; i < 10; ++i) EXPECT_EQ(login("Ravi", "99" + std::to_string(i), "192.168.1.20").status, 401);
  struct Case {
    const char* what;
    const char* pin;
    const char* server;
    int status;
  } cases[] = {
      {"the locked shop's user, right PIN", "1111", "192.168.1.20", 429},
      {"the other shop's user", "2222", "10.0.0.7", 200},
      {"a server no shop names, right PIN of the other shop", "2222", "10.9.9.9", 200},
  };
  for (const Case& c : cases) EXPECT_EQ(login("Ravi", c.pin, c.server).status, c.status) << c.what;
}

TEST_F(PortalGuards, UnknownNamesCountAgainstTheCallerAndTakeAsLong) {
  two_shops(100000);  // a hash slow enough to see
  auto timed = [&](const std::string& name) {
    auto started = std::chrono::steady_clock::now();
    EXPECT_EQ(login(name, "0000", "192.168.1.20").status, 401);
    return std::chrono::steady_clock::now() - started;
  };
  // One slow answer on a busy machine is not the fault: only an unknown name
  // that answers much faster in each of three rounds is.
  int nobody_tries = 0;
  bool alike = false;
  for (int round = 0; round < 3 && !alike; ++round) {
    auto known = timed("Ravi");
    auto unknown = timed("Nobody");
    ++nobody_tries;
    alike = unknown * 2 > known;
  }
  EXPECT_TRUE(alike) << "an unknown name answered much faster";
  for (int i = nobody_tries; i < 10; ++i) EXPECT_EQ(login("Nobody", "0000", "192.168.1.20").status, 401);
  EXPECT_EQ(login("Nobody", "0000", "192.168.1.20").status, 429);
  EXPECT_EQ(login("Ravi", "1111", "192.168.1.20").status, 200);  // a known shop user is not the caller's
}

TEST_F(PortalGuards, AParallelBurstGetsNoMoreChecksThanTheLimit) {
  start();
  sign_in("owner@shop.in");
  std::atomic<int> checked{0}, refused{0};
  std::vector<std::thread> burst;
  for (int i = 0; i < 40; ++i) {
    burst.emplace_back([&] {
      auto r = post("/api/auth/login", {{"email", "owner@shop.in"}, {"password", "wrong password"}});
      if (r.status == 401) ++checked;
      if (r.status == 429) ++refused;
    });
  }
  for (auto& t : burst) t.join();
  EXPECT_EQ(checked.load(), 10);
  EXPECT_EQ(refused.load(), 30);
}

TEST_F(PortalGuards, AForeignPageOrHostIsRefused) {
  start();
  httplib::Client c("127.0.0.1", port());
  const std::string login = R"({"email":"owner@shop.in","password":"correct horse"})";
  struct Case {
    const char* what;
    httplib::Headers headers;
    const char* type;
    int status;
  } cases[] = {
      {"a form post from another page", {{"Origin", "http://evil.example"}}, "text/plain", 415},
      {"an urlencoded form", {}, "application/x-www-form-urlencoded", 415},
      {"a rebound host name", {{"Host", "evil.example:" + std::to_string(port())}}, "application/json", 403},
      {"another port", {{"Host", "127.0.0.1:1"}}, "application/json", 403},
      {"the portal's own address", {}, "application/json", 200},
      {"localhost", {{"Host", "localhost:" + std::to_string(port())}}, "application/json; charset=utf-8", 200},
  };
  for (const Case& k : cases) {
    auto r = c.Post("/api/auth/login", k.headers, login, k.type);
    ASSERT_TRUE(r) << k.what;
    EXPECT_EQ(r->status, k.status) << k.what << ": " << r->body;
  }
}

}  // namespace
}  // namespace ledgora::portal
