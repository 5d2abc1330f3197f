// The shop user's sign-in on a client PC, its session, and the binding and
// token rules that follow from the installation's role.
#include <cstdlib>

#include "app/connections.h"
#include "commands/company/shop_binding.h"
#include "commands/settings/shop_users.h"
#include "support/fake_http.h"
#include "support/settings_env.h"

namespace ledgora {
namespace {

using nlohmann::json;

// Sets an environment variable for one test and puts the old value back.
class ScopedEnv {
 public:
  // A null value removes the variable. The old value is copied into a string first, because the
  // text getenv points to may be changed by setenv.
  ScopedEnv(const char* name, const char* value) : name_(name) {
    if (const char* old = std::getenv(name)) old_ = old;
    if (value) setenv(name, value, 1);
    else unsetenv(name);
  }
  // An empty optional means the variable was not set before, which differs from set but empty, so
  // it is removed again.
  ~ScopedEnv() {
    if (old_) setenv(name_, old_->c_str(), 1);
    else unsetenv(name_);
  }

 private:
  // Only the pointer is kept, so the name must outlive this object; the literals used here do.
  const char* name_;
  std::optional<std::string> old_;
};

class ShopLogin : public testing::SettingsFixture {
 protected:
  std::string args(const std::string& name, const std::string& pin, const std::string& server_ip,
                   const std::string& suffix = "") {
    return json{{"apiBaseUrl", portal_.base_url() + suffix}, {"name", name}, {"pin", pin}, {"serverIp", server_ip}}
        .dump();
  }
  void answer(int status, const std::string& body) { portal_.reply("POST", "/api/shop-users/login", status, body); }
  // The default reply holds only what a sign-in needs: ok and the two ids. The rest of the session
  // is then filled in by the command.
  json login_ok(const std::string& body = R"({"ok":true,"user_id":"u1","org_id":"shop-1"})") {
    answer(200, body);
    return ok("shop_user_login", args("Asha", "1234", "192.168.1.20"));
  }
  // Reads the preferences directly, in the fixed order of the list. A missing key shows as a
  // marker word and an empty one as nothing between the bars, so the two can be told apart.
  std::string stored_session() {
    std::string out;
    for (const char* key : {"shop_user_id", "shop_user_name", "shop_user_role", "shop_user_org_id", "shop_org_name",
                            "shop_business_type", "shop_server_ip"}) {
      out += pref(key).value_or("<none>") + "|";
    }
    return out;
  }

  testing::FakeHttpServer portal_;
};

TEST_F(ShopLogin, ASignInStoresTheSessionTheReplyGives) {
  ScopedEnv computer("COMPUTERNAME", "COUNTER-2");
  answer(200, R"({"ok":true,"user_id":"u1","name":"Asha K","role":"manager","org_id":"shop-1",
                  "org_name":"Asha Stores","business_type":"clothing","extra":1})");
  // Name and server address are trimmed, the PIN is not, and the slashes at the end of the
  // portal's address are dropped.
  json session = ok("shop_user_login", args("  Asha ", " 12 34 ", " 192.168.1.20 ", "//"));
  EXPECT_EQ(session, (json{{"user_id", "u1"},
                           {"name", "Asha K"},
                           {"role", "manager"},
                           {"org_id", "shop-1"},
                           {"org_name", "Asha Stores"},
                           {"business_type", "clothing"},
                           {"server_ip", "192.168.1.20"}}));
  EXPECT_EQ(stored_session(), "u1|Asha K|manager|shop-1|Asha Stores|clothing|192.168.1.20|");
  EXPECT_EQ(ok("get_shop_user_session"), session);
  EXPECT_EQ(ok("get_remembered_server_ip"), "192.168.1.20");

  auto sent = portal_.last_request();
  EXPECT_EQ(sent.path, "/api/shop-users/login");
  EXPECT_FALSE(sent.has_header("Authorization"));
  EXPECT_EQ(sent.header("Content-Type"), "application/json");
  json body = json::parse(sent.body);
  EXPECT_EQ(body["name"], "Asha");
  EXPECT_EQ(body["pin"], " 12 34 ");
  EXPECT_EQ(body["server_ip"], "192.168.1.20");
  EXPECT_EQ(body["device_name"], "COUNTER-2");
  EXPECT_EQ(body["device_id"], pref("device_id").value_or("?"));
  EXPECT_TRUE(body["device_id"].get<std::string>().starts_with("dev-"));
  // Keys go out sorted by name.
  EXPECT_LT(sent.body.find("\"device_id\""), sent.body.find("\"name\""));
  EXPECT_LT(sent.body.find("\"pin\""), sent.body.find("\"server_ip\""));
}

TEST_F(ShopLogin, TheShopsLanKeyIsKeptUntilTheShopSessionEnds) {
  const std::string key(64, '7');
  // Both ways of signing out of the shop: the shop user's, and the account's
  // (which ends the shop user's session too).
  for (const char* sign_out : {"clear_shop_user_session", "sign_out_account"}) {
    answer(200, json{{"ok", true}, {"user_id", "u1"}, {"org_id", "shop-1"}, {"lan_key", key}}.dump());
    ok("shop_user_login", args("Asha", "1234", "192.168.1.20", ""));
    EXPECT_EQ(pref("shop_lan_key.shop-1"), key) << sign_out;
    set_pref("shop_lan_key", std::string(64, '6'));  // the one copy of an earlier version
    // A key for a shop other than the one signed in to: signing out removes this copy too, not
    // just the current shop's.
    set_pref("shop_lan_key.shop-2", std::string(64, '5'));
    ok(sign_out);
    for (const char* copy : {"shop_lan_key.shop-1", "shop_lan_key", "shop_lan_key.shop-2"}) {
      // nullopt means the preference is gone, unlike the session's own values, which signing out
      // leaves as empty strings.
      EXPECT_EQ(pref(copy), std::nullopt) << sign_out << " leaves " << copy;
    }
    EXPECT_EQ(ok("get_remembered_server_ip"), "192.168.1.20") << sign_out;
  }
  // A key not of the key's form is not kept.
  answer(200, json{{"ok", true}, {"user_id", "u1"}, {"org_id", "shop-1"}, {"lan_key", std::string(64, 'G')}}.dump());
  ok("shop_user_login", args("Asha", "1234", "192.168.1.20", ""));
  // 'G' is not a hex digit. The loop's last sign-out removed the key, so one found here could only
  // come from this reply; the sign-in itself still succeeds.
  EXPECT_EQ(pref("shop_lan_key.shop-1"), std::nullopt);
}

TEST_F(ShopLogin, MissingReplyKeysTakeTheTypedNameAndTheCashierRole) {
  // With COMPUTERNAME unset, the device name is taken from HOSTNAME.
  ScopedEnv computer("COMPUTERNAME", nullptr);
  ScopedEnv host("HOSTNAME", "till-3");
  EXPECT_EQ(login_ok(), (json{{"user_id", "u1"},
                              {"name", "Asha"},
                              {"role", "cashier"},
                              {"org_id", "shop-1"},
                              {"org_name", ""},
                              {"business_type", ""},
                              {"server_ip", "192.168.1.20"}}));
  EXPECT_EQ(json::parse(portal_.last_request().body)["device_name"], "till-3");

  // An empty name in the reply is kept, and then the session does not count.
  login_ok(R"({"ok":true,"user_id":"u2","name":"","org_id":"shop-1","role":null})");
  // A null role counts as missing and becomes cashier, but an empty name is not replaced by the
  // typed one.
  EXPECT_EQ(stored_session(), "u2||cashier|shop-1|||192.168.1.20|");
  EXPECT_EQ(call("get_shop_user_session"), R"({"ok":null})");
}

TEST_F(ShopLogin, RefusalsLeaveTheEarlierSessionAlone) {
  login_ok(R"({"ok":true,"user_id":"u1","org_id":"shop-1","role":"owner"})");
  const std::string before = stored_session();
  const std::string long_body(300, 'x');
  std::string accented;
  // These are 600 bytes. The expected message keeps 560 of them, which is 280 characters, the same
  // as for the plain x body; the cut counts characters and so does not split one.
  for (int i = 0; i < 300; ++i) accented += "\xC3\xA9";  // é, two bytes each
  const std::string portal = portal_.base_url();
  const std::string unreachable = "account error: portal not reachable at " + portal + " (HTTP %d) — on another PC "
                                  "use the Server LAN IP and keep the web portal running on that Server";
  auto with_status = [&](int status) {
    std::string s = unreachable;
    return s.replace(s.find("%d"), 2, std::to_string(status));
  };
  struct Case {
    const char* name;
    int status;
    std::string body;
    std::string expected;
  };
  // A 401 is refused even if ok is true, and a 200 is refused if ok is text, a key is repeated, or
  // an id is missing or empty. The message is the reply's own error text when that is not empty.
  // Failing that, an HTML page gives the not-reachable text with its status, an empty body gives
  // "login failed", and other bodies are shown trimmed and cut. A reply that is good but for an id
  // has a message of its own.
  const Case cases[] = {
      {"portal's own reason", 401, R"({"ok":false,"error":"invalid name or PIN"})",
       "account error: invalid name or PIN"},
      {"ok true but 401", 401, R"({"ok":true,"user_id":"u9","org_id":"o9"})",
       R"(account error: {"ok":true,"user_id":"u9","org_id":"o9"})"},
      {"empty reason: the body", 403, R"({"ok":false,"error":""})", R"(account error: {"ok":false,"error":""})"},
      {"not JSON", 200, "  welcome  ", "account error: welcome"},
      {"ok as text", 200, R"({"ok":"true","user_id":"u9","org_id":"o9"})",
       R"(account error: {"ok":"true","user_id":"u9","org_id":"o9"})"},
      {"a key twice", 200, R"({"ok":true,"ok":true,"user_id":"u9","org_id":"o9"})",
       R"(account error: {"ok":true,"ok":true,"user_id":"u9","org_id":"o9"})"},
      {"doctype page", 404, "<html><!DOCTYPE html>", with_status(404)},
      {"html page", 502, "  <html><body>Bad gateway</body></html>", with_status(502)},
      {"empty body", 500, "", "account error: login failed"},
      {"long body", 400, long_body, "account error: " + long_body.substr(0, 280)},
      {"long accented body", 400, accented, "account error: " + accented.substr(0, 560)},
      {"no org id", 200, R"({"ok":true,"user_id":"u9"})", "account error: invalid login response"},
      {"empty user id", 200, R"({"ok":true,"user_id":"","org_id":"o9"})", "account error: invalid login response"},
  };
  for (const Case& c : cases) {
    answer(c.status, c.body);
    // The address ends in .21 while the stored session has .20, so an address written before the
    // refusal would show in the comparison.
    EXPECT_EQ(err("shop_user_login", args("Asha", "1234", "192.168.1.21")), c.expected) << c.name;
    EXPECT_EQ(stored_session(), before) << c.name;
  }
}

TEST_F(ShopLogin, BlankInputSendsNothingAndAnUnreachablePortalIsANetworkError) {
  // Each row leaves one of the three fields blank. Spaces alone count as blank for the name and
  // the server, but not for the PIN, as the later step shows.
  const std::pair<const char*, std::string> blanks[] = {
      {"name", args("   ", "1234", "192.168.1.20")},
      {"pin", args("Asha", "", "192.168.1.20")},
      {"server", args("Asha", "1234", "  ")},
  };
  for (const auto& [name, call_args] : blanks) {
    EXPECT_EQ(err("shop_user_login", call_args), "invalid input: name, PIN, and Server IP are required") << name;
  }
  EXPECT_EQ(portal_.request_count(), 0u);
  // A PIN of one space is a PIN.
  answer(401, R"({"ok":false,"error":"invalid name or PIN"})");
  err("shop_user_login", args("Asha", " ", "192.168.1.20"));
  EXPECT_EQ(json::parse(portal_.last_request().body)["pin"], " ");

  std::string down = err("shop_user_login", json{{"apiBaseUrl", "http://127.0.0.1:1"}, {"name", "Asha"},
                                                 {"pin", "1"}, {"serverIp", "x"}}
                                                .dump());
  // Only the start is compared: a portal that answers with a refusal gives "account error", one
  // that cannot be reached gives "network error".
  EXPECT_TRUE(down.starts_with("network error: ")) << down;
}

TEST_F(ShopLogin, SigningOutKeepsTheServerAddress) {
  EXPECT_EQ(call("get_remembered_server_ip"), R"({"ok":null})");
  EXPECT_EQ(call("get_shop_user_session"), R"({"ok":null})");
  login_ok();
  EXPECT_EQ(call("clear_shop_user_session"), R"({"ok":null})");
  EXPECT_EQ(call("get_shop_user_session"), R"({"ok":null})");
  // The six session values are emptied, not removed, and the address stays for the next sign-in.
  EXPECT_EQ(stored_session(), "||||||192.168.1.20|");
  EXPECT_EQ(ok("get_remembered_server_ip"), "192.168.1.20");

  // An id and a name without an organization are no session.
  set_pref("shop_user_id", "u1");
  set_pref("shop_user_name", "Asha");
  // The earlier sign-out left shop_user_org_id empty, so the id and name set here do not make a
  // session.
  EXPECT_EQ(call("get_shop_user_session"), R"({"ok":null})");
}

TEST_F(ShopLogin, ASignedInClientPcIsBoundToTheUsersShop) {
  set_pref("install_role", "client");
  login_ok(R"({"ok":true,"user_id":"u1","org_id":"shop-A"})");
  EXPECT_EQ(commands::bound_client_org_id().value(), std::optional<std::string>("shop-A"));
  // The id passed in is trimmed before it is compared, but the comparison is case-sensitive, so
  // SHOP-A is another shop.
  EXPECT_TRUE(commands::ensure_client_org_binding(" shop-A ").ok());
  auto other = commands::ensure_client_org_binding("SHOP-A");
  ASSERT_FALSE(other.ok());
  EXPECT_EQ(other.error().display(),
            "invalid input: this client PC is locked to a different shop — sign out and log in again");
  ok("clear_shop_user_session");
  // The binding comes from the shop user's session and ends with it.
  EXPECT_EQ(commands::bound_client_org_id().value(), std::nullopt);
}

TEST_F(ShopLogin, OnlyTheServerPcHandsOutTheAccountToken) {
  struct Case {
    const char* role;
    const char* email;  // nullptr: nobody signed in
    const char* token;
    std::optional<std::string> expected;
  };
  // The role must be exactly "server": other case or a leading space gives no token. An empty
  // stored token is reported as none, not as an empty string.
  const Case cases[] = {
      {"server", "owner@shop.in", "tok", "tok"},
      {"server", "owner@shop.in", "", std::nullopt},
      {"server", nullptr, "", std::nullopt},
      {"Server", "owner@shop.in", "tok", std::nullopt},
      {" server", "owner@shop.in", "tok", std::nullopt},
      {"client", "owner@shop.in", "tok", std::nullopt},
      {"", "owner@shop.in", "tok", std::nullopt},
  };
  for (const Case& c : cases) {
    set_pref("install_role", c.role);
    sign_in_account(c.email ? c.email : "", c.token);
    auto token = commands::server_account_token();
    // Having no token to hand out is a successful result holding nullopt, not an error.
    ASSERT_TRUE(token.ok());
    EXPECT_EQ(*token, c.expected) << "'" << c.role << "' " << (c.email ? c.email : "-");
  }
}

}  // namespace
}  // namespace ledgora
