// The LAN sync server in this process, over a shop made here, asked through
// the product's HTTP client and raw sockets.
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>
#include <limits>
#include <optional>
#include <thread>

#include "app/connections.h"
#include "app/process_locks.h"
#include "app/version.h"
#include "commands/sync/releases.h"
#include "commands/sync/lan_server_testing.h"
#include "commands/sync/sync_service.h"
#include "net/http_client.h"
#include "commands/company/shop_fixture.h"
#include "records/sync_changes.h"
#include "support/raw_http.h"
#include "support/test_env.h"

namespace ledgora {
namespace {

using nlohmann::json;
const std::string kKey(64, 'b');

class LanServer : public testing::ShopFixture {
 protected:
  void SetUp() override {
    sign_in();
    accept_registrations();
    company_ = create("Asha Stores");
    ASSERT_FALSE(company_.empty());
    open(company_);
    ASSERT_TRUE(app_pref_set("install_role", "server").ok());
    ASSERT_TRUE(app_pref_set(commands::kLanPortPref, "0").ok());
    ASSERT_TRUE(app_pref_set(std::string(commands::kLanServerKeyPref) + "." + company_, kKey).ok());
    start();
  }
  void TearDown() override {
    commands::stop_lan_server();
    commands::set_lan_server_testing({});
  }
  void start(commands::LanServerTesting hooks = {}) {
    commands::stop_lan_server();
    hooks.host = "127.0.0.1";
    if (hooks.read_timeout.count() == 0) hooks.read_timeout = std::chrono::seconds(2);
    if (hooks.max_body == 0) hooks.max_body = std::size_t(1) << 20;
    commands::set_lan_server_testing(hooks);
    commands::start_lan_server(state_);
    port_ = commands::lan_server_port();
    ASSERT_GT(port_, 0);
  }
  // Every request names this release, as this release's client PCs do
  // (but where a test names another).
  net::Response send(net::Request r, bool with_release = true) {
    if (with_release) r.header(commands::kReleaseHeader, kVersion);
    auto client = net::HttpClient::with_timeout(std::chrono::seconds(10));
    auto sent = client->send(r);
    EXPECT_TRUE(sent.ok()) << (sent.ok() ? "" : sent.error().message);
    return sent.ok() ? *sent : net::Response{};
  }
  std::string url(const std::string& path) const { return "http://127.0.0.1:" + std::to_string(port_) + path; }
  net::Response post(const std::string& path, const json& body, const std::string& key = kKey) {
    auto r = net::Request::post(url(path)).json(body);
    if (!key.empty()) r.bearer(key);
    return send(r);
  }
  static json body(const net::Response& r) { return json::parse(r.body, nullptr, false); }

  std::string company_;
  int port_ = 0;
};

TEST_F(LanServer, HealthAnswersWithoutAKeyAndOtherRoutesAre404) {
  auto health = send(net::Request::get(url("/lan/v1/health?probe=1")));
  EXPECT_EQ(health.status, 200);
  EXPECT_EQ(body(health), (json{{"ok", true}, {"role", "server"}, {"port", port_}, {"organization_id", company_},
                                {"ready", true}}));
  for (auto request : {net::Request::get(url("/lan/v1/sync/pull")), net::Request::post(url("/lan/v1/sync/pull/")),
                       net::Request::post(url("/lan/v1/health"))}) {
    request.bearer(kKey);
    auto r = send(request);
    EXPECT_EQ(r.status, 404) << request.url;
    EXPECT_EQ(body(r), (json{{"error", "not found"}})) << request.url;
  }
  ok("close_company");
  EXPECT_EQ(body(send(net::Request::get(url("/lan/v1/health"))))["ready"], false);
  auto pull = post("/lan/v1/sync/pull", {{"organization_id", company_}});
  EXPECT_EQ(pull.status, 503);
  EXPECT_EQ(body(pull), (json{{"error", "open the shop on the Server PC first"}}));
}

TEST_F(LanServer, RefusesAWrongOrMissingKeyAndAForeignOrMissingShop) {
  struct Case {
    const char* what;
    std::vector<std::pair<std::string, std::string>> headers;
    json body;
    int status;
    std::string error;
  };
  const std::string bearer = "Bearer " + kKey;
  const json own = {{"organization_id", company_}};
  const Case cases[] = {
      {"no header", {}, own, 401, "missing Authorization Bearer token"},
      {"lower-case scheme", {{"Authorization", "bearer " + kKey}}, own, 401, "missing Authorization Bearer token"},
      {"scheme only", {{"Authorization", "Bearer    "}}, own, 401, "missing Authorization Bearer token"},
      {"wrong key", {{"Authorization", "Bearer " + std::string(64, 'c')}}, own, 401, "invalid token"},
      {"a prefix of the key", {{"Authorization", "Bearer " + kKey.substr(0, 63)}}, own, 401, "invalid token"},
      {"no organization", {{"Authorization", bearer}}, json::object(), 403, "organization_id is required"},
      {"empty organization", {{"Authorization", bearer}}, {{"organization_id", ""}}, 403, "organization_id is required"},
      {"number organization", {{"Authorization", bearer}}, {{"organization_id", 7}}, 403, "organization_id is required"},
      {"a shop this key is not for", {{"Authorization", bearer}}, {{"organization_id", "other-shop"}}, 401,
       "invalid token"},
  };
  for (const auto& c : cases) {
    auto r = net::Request::post(url("/lan/v1/sync/pull")).json(c.body);
    for (const auto& [name, value] : c.headers) r.header(name, value);
    auto answer = send(r);
    EXPECT_EQ(answer.status, c.status) << c.what;
    EXPECT_EQ(body(answer), (json{{"error", c.error}})) << c.what;
  }
  // A header name in lower case, blanks around the key, and a later header
  // when the first holds no key.
  auto r = net::Request::post(url("/lan/v1/sync/pull")).json(own);
  r.header("Authorization", "Bearer ").header("authorization", "Bearer   " + kKey + "  ");
  EXPECT_EQ(send(r).status, 200);
}

TEST_F(LanServer, RefusesCallersOutsideTheShopNetworkBeforeAnythingElse) {
  for (const char* address : {"8.8.8.8", "172.32.0.1", "100.64.0.1", "::ffff:8.8.4.4", "2001:db8::1"}) {
    std::string caller = address;
    commands::LanServerTesting hooks;
    hooks.caller_address = [caller](const net::HttpRequest&) { return caller; };
    start(hooks);
    EXPECT_EQ(send(net::Request::get(url("/lan/v1/health"))).status, 403) << address;
    EXPECT_EQ(post("/lan/v1/sync/pull", {{"organization_id", company_}}, "").status, 403) << address;
  }
  for (const char* address : {"10.1.2.3", "172.16.0.9", "192.168.1.20", "169.254.3.4", "127.0.0.1", "::1"}) {
    EXPECT_TRUE(commands::is_lan_caller(address)) << address;
  }
}

TEST_F(LanServer, AnOversizedBodyOrOneNotUtf8IsRefused) {
  std::string big(2u << 20, 'x');
  auto r = send(net::Request::post(url("/lan/v1/sync/push")).bearer(kKey).bytes(big, "application/json"));
  EXPECT_EQ(r.status, 400);
  EXPECT_EQ(body(r), (json{{"error", "could not read body"}}));
  r = send(net::Request::post(url("/lan/v1/sync/push")).bearer(kKey).bytes("{\"a\":\"\xff\"}", "application/json"));
  EXPECT_EQ(r.status, 400);
  EXPECT_EQ(body(r), (json{{"error", "could not read body"}}));
}

TEST_F(LanServer, ABodyNestedDeeperThanTheLimitIsRefusedAndChangesNothing) {
  // The push names this shop and carries a party; beside it in `changes`,
  // `x` nests `levels` arrays, so the body nests two levels more.
  auto push_nested = [&](int levels, const std::string& party_id) {
    const json row = {{"id", party_id}, {"name", "Nested"}, {"party_type", "customer"},
                      {"updated_at", "2024-01-01T00:00:00Z"}};
    const std::string text = R"({"organization_id":")" + company_ + R"(","changes":{"parties":[)" + row.dump() +
                             R"(],"x":)" + std::string(levels, '[') + std::string(levels, ']') + "}}";
    return send(net::Request::post(url("/lan/v1/sync/push")).bearer(kKey).bytes(text, "application/json"));
  };
  for (int levels : {255, 200000}) {
    auto r = push_nested(levels, "p-deep");
    EXPECT_EQ(r.status, 400) << levels;
    EXPECT_EQ(body(r), (json{{"error", "could not read body: JSON nests deeper than 256 levels"}})) << levels;
  }
  EXPECT_EQ(send(net::Request::get(url("/lan/v1/health"))).status, 200);
  EXPECT_TRUE(call("get_party", R"({"id":"p-deep"})").starts_with(R"({"err":)"));
  // At the limit the push is served.
  auto r = push_nested(254, "p-at-limit");
  EXPECT_EQ(r.status, 200) << r.body;
  EXPECT_EQ(ok("get_party", R"({"id":"p-at-limit"})")["name"], "Nested");
}

TEST_F(LanServer, ThePushAnswerCountsRowsSetAsideToWaitAsRejected) {
  const std::string t = "2024-02-01T00:00:00Z";
  auto invoice = [&](const char* id, const char* number, const char* party) {
    return json{{"id", id}, {"doc_type", "sale"}, {"invoice_number", number}, {"party_id", party},
                {"party_name", party}, {"invoice_date", "2024-02-01"}, {"grand_total", 100.0}, {"updated_at", t},
                {"lines", json::array({json{{"id", std::string(id) + "-l"}, {"item_name", "Tea"}}})}};
  };
  const json payment = {{"id", "pay-c"}, {"party_id", "q"}, {"party_name", "q"}, {"amount", 40.0},
                        {"payment_date", "2024-02-01"}, {"updated_at", t},
                        {"allocations", json::array({json{{"id", "pay-c-a"}, {"invoice_id", "c"}, {"amount", 40.0}}})}};
  auto party = [&](const char* id) {
    return json{{"id", id}, {"name", id}, {"party_type", "customer"}, {"updated_at", t}};
  };
  // Bill c's party is not on this PC: c waits, and so does the payment of c.
  auto first = post("/lan/v1/sync/push",
                    {{"organization_id", company_},
                     {"changes",
                      {{"parties", {party("q")}},
                       {"invoices", {invoice("a", "INV-0901", "q"), invoice("c", "INV-0902", "gone")}},
                       {"payments", {payment}}}}});
  ASSERT_EQ(first.status, 200) << first.body;
  json answer = body(first);
  // The rows of this client that wait here, each with its reason.
  ASSERT_EQ(answer["waiting"].size(), 2u) << answer.dump();
  EXPECT_EQ(answer["waiting"][0]["key"], "c");
  EXPECT_NE(answer["waiting"][0]["reason"].get<std::string>().find("waiting for its party"), std::string::npos);
  EXPECT_EQ(answer["waiting"][1]["key"], "pay-c");
  EXPECT_EQ(answer["waiting_total"], 2);
  answer.erase("waiting");
  answer.erase("waiting_total");
  EXPECT_EQ(answer, (json{{"ok", true},
                          {"accepted", {{"parties", 1}, {"items", 0}, {"invoices", 1}, {"payments", 0}}},
                          {"rejected", 2}}));
  // The party arrives: the waiting rows go in, but they were not this push's.
  auto second = post("/lan/v1/sync/push", {{"organization_id", company_}, {"changes", {{"parties", {party("gone")}}}}});
  ASSERT_EQ(second.status, 200) << second.body;
  EXPECT_EQ(body(second), (json{{"ok", true},
                                {"accepted", {{"parties", 1}, {"items", 0}, {"invoices", 0}, {"payments", 0}}},
                                {"rejected", 0},
                                {"waiting", json::array()},
                                {"waiting_total", 0}}));
  EXPECT_EQ(ok("get_invoice", R"({"id":"c"})")["invoice_number"], "INV-0902");
  // A deletion of a party bill a names is not taken: not counted as accepted,
  // and the party stays.
  json gone = party("q");
  gone["deleted"] = true;
  gone["updated_at"] = "2024-02-02T00:00:00Z";
  auto third = post("/lan/v1/sync/push", {{"organization_id", company_}, {"changes", {{"parties", {gone}}}}});
  ASSERT_EQ(third.status, 200) << third.body;
  EXPECT_EQ(body(third)["accepted"], (json{{"parties", 0}, {"items", 0}, {"invoices", 0}, {"payments", 0}}));
  EXPECT_EQ(ok("get_party", R"({"id":"q"})")["name"], "q");
}

// An answer lists at most 1,000 of a client's waiting rows, the oldest,
// and says how many wait in all.
TEST_F(LanServer, AnAnswerListsAtMostAThousandWaitingRows) {
  {
    db::Connection conn = company_db(company_);
    for (int i = 0; i < 1001; ++i) {
      char at[32];
      std::snprintf(at, sizeof at, "2024-01-01T00:00:%02d.%03dZ", i / 1000, i % 1000);
      ASSERT_TRUE(db::execute(conn, "INSERT INTO sync_blocked_rows (table_key, row_key, reason, row_json, blocked_at, "
                                    "origin) VALUES ('invoices', ?1, 'waiting for its party', '{}', ?2, 'lan:peer1')",
                              {"inv-" + std::to_string(i), std::string(at)})
                      .ok());
    }
  }
  auto pulled = send(net::Request::post(url("/lan/v1/sync/pull"))
                         .bearer(kKey)
                         .header(commands::kLanPeerHeader, "peer1")
                         .json(json{{"organization_id", company_}, {"since", ""}, {"limit", 500}}));
  ASSERT_EQ(pulled.status, 200) << pulled.body.substr(0, 200);
  json answer = body(pulled);
  ASSERT_EQ(answer["waiting"].size(), 1000u);
  EXPECT_EQ(answer["waiting"][0]["key"], "inv-0");
  EXPECT_EQ(answer["waiting"][999]["key"], "inv-999");
  EXPECT_EQ(answer["waiting_total"], 1001);
}

// A client PC on an older release is refused whole, with words it shows,
// and listed until it syncs on this one.
TEST_F(LanServer, AnOlderReleaseIsRefusedAndListed) {
  const json push = {{"organization_id", company_}, {"changes", {{"parties", {{{"id", "from-old"}, {"name", "From old"}, {"party_type", "customer"}, {"updated_at", "2024-06-01T00:00:00Z"}}}}}}};
  struct Case {
    const char* what;
    std::optional<std::string> header, member;
    int status;
  } cases[] = {
      {"names none", std::nullopt, std::nullopt, 426},
      {"an older header", "0.1.12", std::nullopt, 426},
      {"an older member over a good header", kVersion, "0.1.12", 426},
      {"a good member", std::nullopt, kVersion, 200},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    json body = push;
    if (c.member) body["release"] = *c.member;
    auto r = net::Request::post(url("/lan/v1/sync/push")).bearer(kKey).header("X-Ledgora-Peer", "oldcounter01").json(body);
    if (c.header) r.header(commands::kReleaseHeader, *c.header);
    auto answer = send(r, false);
    EXPECT_EQ(answer.status, c.status) << answer.body;
    if (c.status != 426) continue;
    EXPECT_EQ(answer.body, json({{"error", "update Ledgora on this PC to go on syncing: the Server PC runs " +
                                               std::string(kVersion)}}).dump());
    auto listed = with_company_conn(state_, [](db::Connection& conn) { return commands::pcs_behind(conn); });
    ASSERT_TRUE(listed.ok());
    ASSERT_EQ(listed->size(), 1u);
    EXPECT_EQ((*listed)[0].pc, "oldcount");
    EXPECT_EQ((*listed)[0].release, c.header && !c.member ? *c.header : c.member.value_or(""));
    EXPECT_EQ((*listed)[0].address, "127.0.0.1");
    auto taken = with_company_conn(state_, [](db::Connection& conn) {
      return db::query_optional_row(conn, "SELECT id FROM parties WHERE id = 'from-old'", {}, db::text0);
    });
    ASSERT_TRUE(taken.ok());
    EXPECT_EQ(*taken, std::nullopt) << "nothing of a refused push is taken";
  }
  auto listed = with_company_conn(state_, [](db::Connection& conn) { return commands::pcs_behind(conn); });
  ASSERT_TRUE(listed.ok());
  EXPECT_TRUE(listed->empty()) << "a PC syncing on this release leaves the list";
}

TEST_F(LanServer, ASlowBodyIsCutOff) {
  testing::RawConnection conn(port_);
  ASSERT_TRUE(conn.connected());
  ASSERT_TRUE(conn.send("POST /lan/v1/sync/push HTTP/1.1\r\nHost: x\r\nAuthorization: Bearer " + kKey +
                        "\r\nContent-Length: 100\r\n\r\n{\"organization_id\""));
  EXPECT_TRUE(conn.closed_by_peer(std::chrono::seconds(6)));
  // The server goes on serving.
  EXPECT_EQ(send(net::Request::get(url("/lan/v1/health"))).status, 200);
}

TEST_F(LanServer, PushAppliesAndPullCollectsFromTheOpenShop) {
  // A body that is not JSON counts as {}, which names no shop.
  auto empty = send(net::Request::post(url("/lan/v1/sync/push")).bearer(kKey).bytes("not json", "application/json"));
  EXPECT_EQ(empty.status, 403);
  auto r = post("/lan/v1/sync/push",
                {{"organization_id", company_},
                 {"changes",
                  {{"parties", json::array({{{"id", "p-remote"},
                                             {"name", "Remote Party"},
                                             {"party_type", "customer"},
                                             {"created_at", "2024-01-01T00:00:00Z"},
                                             {"updated_at", "2024-01-01T00:00:00Z"}}})}}}});
  ASSERT_EQ(r.status, 200) << r.body;
  EXPECT_EQ(body(r), (json{{"ok", true},
                           {"accepted", {{"parties", 1}, {"items", 0}, {"invoices", 0}, {"payments", 0}}},
                           {"rejected", 0},
                           {"waiting", json::array()},
                           {"waiting_total", 0}}));
  EXPECT_EQ(ok("get_party", R"({"id":"p-remote"})")["name"], "Remote Party");

  auto pull = post("/lan/v1/sync/pull", {{"organization_id", company_}, {"since", 5}});
  ASSERT_EQ(pull.status, 200);
  json pulled = body(pull);
  EXPECT_EQ(pulled["organization_id"], company_);
  bool found = false;
  for (const auto& p : pulled["changes"]["parties"]) found |= p["id"] == "p-remote";
  EXPECT_TRUE(found) << "a received row goes on to the next puller";
  // Nothing after the answered cursor: the cursor comes back unchanged.
  auto again = body(post("/lan/v1/sync/pull", {{"organization_id", company_}, {"since", pulled["cursor"]}}));
  EXPECT_EQ(again["cursor"], pulled["cursor"]);
  EXPECT_TRUE(again["changes"]["parties"].empty());
  // A cursor this server did not give (a time, another server's) starts again from the beginning.
  auto foreign = body(post("/lan/v1/sync/pull", {{"organization_id", company_}, {"since", "9999-01-01T00:00:00Z"}}));
  EXPECT_EQ(foreign["changes"]["parties"].size(), pulled["changes"]["parties"].size());
}

// A row written offline long ago keeps its writer's stamp and still reaches
// a puller whose cursor is past; the PC that pushed it does not get it back.
TEST_F(LanServer, ARowArrivingLateWithAnOldStampStillReachesEveryPuller) {
  auto pull_as = [&](const std::string& peer, const json& since) {
    json req = {{"organization_id", company_}};
    if (!since.is_null()) req["since"] = since;
    return send(net::Request::post(url("/lan/v1/sync/pull")).bearer(kKey).header("X-Ledgora-Peer", peer).json(req));
  };
  const json first = body(pull_as("pcb", nullptr));
  const json old_row = {{"id", "p-old"}, {"name", "Written offline"}, {"party_type", "customer"},
                        {"created_at", "2020-01-01T00:00:00Z"}, {"updated_at", "2020-01-01T00:00:00Z"}};
  auto pushed = send(net::Request::post(url("/lan/v1/sync/push"))
                         .bearer(kKey)
                         .header("X-Ledgora-Peer", "pca")
                         .json(json{{"organization_id", company_}, {"changes", {{"parties", {old_row}}}}}));
  ASSERT_EQ(pushed.status, 200) << pushed.body;
  json later = body(pull_as("pcb", first["cursor"]));
  ASSERT_EQ(later["changes"]["parties"].size(), 1u) << later.dump();
  const json arrived = later["changes"]["parties"][0];
  EXPECT_EQ(arrived["id"], "p-old");
  EXPECT_EQ(arrived["updated_at"], "2020-01-01T00:00:00+00:00");  // stored in its one form
  // The PC that pushed it is not sent it back.
  EXPECT_TRUE(body(pull_as("pca", first["cursor"]))["changes"]["parties"].empty());
  // The same row coming back from a puller is not written again, so it does
  // not travel for ever.
  ASSERT_EQ(post("/lan/v1/sync/push", {{"organization_id", company_}, {"changes", {{"parties", {arrived}}}}}).status, 200);
  json after = body(pull_as("pcb", later["cursor"]));
  EXPECT_TRUE(after["changes"]["parties"].empty()) << after.dump();
}

// What client PCs push, decided by the writer's stamp and carried to the
// other client PCs by the server's order of arrival, whatever the stamps.
TEST_F(LanServer, PushedRowsAreDecidedByTheirStampsAndReachEveryOtherClient) {
  auto push_as = [&](const std::string& peer, const json& changes) {
    return send(net::Request::post(url("/lan/v1/sync/push"))
                    .bearer(kKey)
                    .header("X-Ledgora-Peer", peer)
                    .json(json{{"organization_id", company_}, {"changes", changes}}));
  };
  auto pull_as = [&](const std::string& peer, const json& since) {
    return body(send(net::Request::post(url("/lan/v1/sync/pull"))
                         .bearer(kKey)
                         .header("X-Ledgora-Peer", peer)
                         .json(json{{"organization_id", company_}, {"since", since}})));
  };
  auto party = [](const char* name, const char* stamp) {
    return json{{"id", "p-1"}, {"name", name}, {"party_type", "customer"}, {"created_at", stamp}, {"updated_at", stamp}};
  };
  struct Case {
    const char* what;
    std::vector<std::pair<const char*, const char*>> pushes;  // name, stamp, in arrival order
    const char* stands;
  } cases[] = {
      {"the later stamp, pushed later", {{"A", "2026-12-01T10:00:00.000Z"}, {"C", "2026-12-01T10:00:01.000Z"}}, "C"},
      {"the later stamp, pushed first", {{"C", "2026-12-01T10:00:01.000Z"}, {"A", "2026-12-01T10:00:00.000Z"}}, "C"},
      {"an equal stamp keeps the first", {{"A", "2026-12-01T10:00:05.000Z"}, {"B", "2026-12-01T10:00:05.000Z"}}, "A"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    db::Connection conn = company_db(company_);
    ASSERT_TRUE(db::execute(conn, "DELETE FROM parties WHERE id = 'p-1'").ok());
    // Gone as though never here, not deleted later than the pushes.
    ASSERT_TRUE(db::execute(conn, "DELETE FROM sync_deleted_rows WHERE row_key = 'p-1'").ok());
    for (const auto& [name, stamp] : c.pushes) {
      ASSERT_EQ(push_as("pca", {{"parties", {party(name, stamp)}}}).status, 200);
    }
    EXPECT_EQ(ok("get_party", R"({"id":"p-1"})")["name"], c.stands);
  }

  // A payment whose bill is not here yet waits; when the bill arrives the
  // payment goes in, with its old stamp, and a client whose cursor is past
  // both stamps gets them both.
  const json start = pull_as("pcb", nullptr)["cursor"];
  const json bill = {{"id", "bill-1"}, {"doc_type", "sale"}, {"invoice_number", "INV-0001/AAAA"}, {"party_id", "p-1"},
                     {"invoice_date", "2026-01-02"}, {"grand_total", 100.0}, {"updated_at", "2026-01-02T09:00:00Z"}};
  const json payment = {{"id", "pay-1"}, {"party_id", "p-1"}, {"amount", 40.0}, {"payment_date", "2026-01-02"},
                        {"updated_at", "2026-01-02T09:05:00Z"},
                        {"allocations", json::array({{{"id", "al-1"}, {"invoice_id", "bill-1"}, {"amount", 40.0}}})}};
  ASSERT_EQ(push_as("pca", {{"payments", {payment}}}).status, 200);
  EXPECT_EQ(ok("get_sync_status")["waiting"].size(), 1u);
  json meanwhile = pull_as("pcb", start);
  EXPECT_TRUE(meanwhile["changes"]["payments"].empty());
  ASSERT_EQ(push_as("pca", {{"invoices", {bill}}}).status, 200);
  EXPECT_TRUE(ok("get_sync_status")["waiting"].empty());
  json later = pull_as("pcb", meanwhile["cursor"]);
  ASSERT_EQ(later["changes"]["invoices"].size(), 1u) << later.dump();
  ASSERT_EQ(later["changes"]["payments"].size(), 1u) << later.dump();
  EXPECT_EQ(later["changes"]["payments"][0]["updated_at"], "2026-01-02T09:05:00+00:00");
  // Neither goes back to the PC that pushed them.
  json to_pusher = pull_as("pca", start);
  EXPECT_TRUE(to_pusher["changes"]["invoices"].empty() && to_pusher["changes"]["payments"].empty()) << to_pusher.dump();
}

// A pull page holds the entries its request asks for, within 1 and the
// large page; a request that names no whole number gets a page of 500, the
// size every older client asks for.
TEST_F(LanServer, APullPageHoldsTheEntriesItsRequestAsksFor) {
  const auto pull = [&](const json& since, const std::optional<json>& limit) {
    json req = {{"organization_id", company_}, {"since", since}};
    if (limit) req["limit"] = *limit;
    return body(post("/lan/v1/sync/pull", req));
  };
  const json start = pull(nullptr, kSyncPullPageRows)["cursor"];
  ASSERT_TRUE(pull(start, kSyncPullPageRows)["changes"]["parties"].empty());
  // More parties than the largest page, written here after the cursor.
  constexpr int64_t kParties = kSyncPullPageRows + 200;
  db::Connection conn = company_db(company_);
  ASSERT_TRUE(db::execute(conn,
                          "WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < ?1) INSERT INTO "
                          "parties (id, party_type, name, created_at, updated_at) SELECT 'p' || i, 'customer', 'P' || "
                          "i, '2026-12-01T10:00:00Z', '2026-12-01T10:00:00Z' FROM n",
                          {kParties})
                  .ok());
  const struct {
    const char* what;
    std::optional<json> limit;
    int64_t rows;
  } cases[] = {
      {"no limit", std::nullopt, kSyncPageRows},
      {"an older client's 500", 500, 500},
      {"one", 1, 1},
      {"zero", 0, 1},
      {"below zero", -7, 1},
      {"between", 1234, 1234},
      {"the large page", kSyncPullPageRows, kSyncPullPageRows},
      {"beyond it", kSyncPullPageRows + 1, kSyncPullPageRows},
      {"the largest unsigned number", json(std::numeric_limits<uint64_t>::max()), kSyncPullPageRows},
      {"a number as text", "2000", kSyncPageRows},
      {"a fraction", 2000.5, kSyncPageRows},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    const json page = pull(start, c.limit);
    const json& parties = page["changes"]["parties"];
    ASSERT_EQ(static_cast<int64_t>(parties.size()), c.rows);
    // In the order they were written; the next page goes on after the last.
    EXPECT_EQ(parties.front()["id"], "p1");
    EXPECT_EQ(parties.back()["id"], "p" + std::to_string(c.rows));
    const json next = pull(page["cursor"], 1)["changes"]["parties"];
    ASSERT_EQ(next.size(), 1u);
    EXPECT_EQ(next[0]["id"], "p" + std::to_string(c.rows + 1));
  }
}

// Long rows reach a puller in pages that stop before the byte bound (64 KiB
// here), each row once and none lost; a row larger than the bound comes
// alone, though the puller asks for pages of many rows.
TEST_F(LanServer, APullOfLongRowsComesInPagesWithinTheByteBound) {
  commands::LanServerTesting hooks;
  hooks.pull_page_bytes = 64 * 1024;
  start(hooks);
  // Page after page until the cursor stays: the parties of each page.
  auto pull_all = [&](json& since) {
    std::vector<json> pages;
    for (int n = 0; n < 100; ++n) {
      const json page = body(send(net::Request::post(url("/lan/v1/sync/pull"))
                                      .bearer(kKey)
                                      .header(commands::kLanPeerHeader, "pcb")
                                      .json(json{{"organization_id", company_}, {"since", since},
                                                 {"limit", kSyncPullPageRows}})));
      if (page["cursor"] == since) {
        EXPECT_TRUE(page["changes"]["parties"].empty()) << page.dump().substr(0, 300);
        return pages;
      }
      pages.push_back(page["changes"]["parties"]);
      since = page["cursor"];
    }
    ADD_FAILURE() << "the pages did not end";
    return pages;
  };
  json since = nullptr;
  pull_all(since);  // what the shop held before
  // Twelve parties with 20,000 bytes of notes, one with 100,000 after the
  // sixth, pushed one by one by another PC.
  for (int i = 0; i < 13; ++i) {
    const std::string id = i == 6 ? "big" : "p" + std::to_string(i < 6 ? i : i - 1);
    const json row = {{"id", id}, {"name", id}, {"party_type", "customer"},
                      {"notes", std::string(i == 6 ? 100000 : 20000, 'x')}, {"updated_at", "2026-12-01T10:00:00Z"}};
    auto r = send(net::Request::post(url("/lan/v1/sync/push"))
                      .bearer(kKey)
                      .header(commands::kLanPeerHeader, "pca")
                      .json(json{{"organization_id", company_}, {"changes", {{"parties", {row}}}}}));
    ASSERT_EQ(r.status, 200) << r.body.substr(0, 300);
  }
  // A row's other members take under 1,000 bytes: three rows of at most
  // 21,000 are 63,000, within 65,536, and a fourth of at least 20,000 would
  // pass it. The long row passes it alone: it ends the page before it and
  // fills its own.
  std::vector<std::vector<std::string>> ids;
  for (const json& page : pull_all(since)) {
    ids.emplace_back();
    for (const json& row : page) {
      ids.back().push_back(row["id"].get<std::string>());
      if (row["id"] != "big") {
        EXPECT_LT(row.dump().size(), 21000u) << row["id"];
      }
    }
  }
  const std::vector<std::vector<std::string>> expected = {
      {"p0", "p1", "p2"}, {"p3", "p4", "p5"}, {"big"}, {"p6", "p7", "p8"}, {"p9", "p10", "p11"}};
  EXPECT_EQ(ids, expected);
}

// A received number beyond what the books keep makes that row wait with its
// reason; the rest goes in and the push is answered.
TEST_F(LanServer, ANumberOutOfRangeMakesItsRowWait) {
  const json huge = {{"id", "p-huge"}, {"name", "Huge"}, {"party_type", "customer"}, {"balance", 5e13},
                     {"updated_at", "2026-12-01T10:00:00Z"}};
  const json fine = {{"id", "p-fine"}, {"name", "Fine"}, {"party_type", "customer"}, {"updated_at", "2026-12-01T10:00:00Z"}};
  auto r = post("/lan/v1/sync/push", {{"organization_id", company_}, {"changes", {{"parties", {huge, fine}}}}});
  ASSERT_EQ(r.status, 200) << r.body;
  EXPECT_EQ(ok("get_party", R"({"id":"p-fine"})")["name"], "Fine");
  json waiting = ok("get_sync_status")["waiting"];
  ASSERT_EQ(waiting.size(), 1u);
  EXPECT_EQ(waiting[0]["key"], "p-huge");
  EXPECT_EQ(waiting[0]["reason"],
            "Party \u201cHuge\u201d from another PC is not on this PC: it holds an amount or quantity beyond "
            "\u00b11,000,000,000,000, which this PC does not keep. Correct it on the PC where it was made, then sync "
            "again");
}

TEST_F(LanServer, ARequestWaitsForTheSyncLock) {
  auto guard = lock_sync_mutex();
  ASSERT_TRUE(guard.ok());
  std::atomic<int> status{0};
  std::thread asker([&] { status = post("/lan/v1/sync/pull", {{"organization_id", company_}}).status; });
  std::this_thread::sleep_for(std::chrono::milliseconds(300));
  EXPECT_EQ(status.load(), 0);
  { auto released = std::move(*guard); }
  asker.join();
  EXPECT_EQ(status.load(), 200);
}

TEST_F(LanServer, StartingTwiceStartsOneServerAndABusyPortCanBeRetried) {
  const int first = commands::lan_server_port();
  commands::start_lan_server(state_);
  EXPECT_EQ(commands::lan_server_port(), first);
  commands::stop_lan_server();
  // Someone else holds the port: the start fails and a later one may try again.
  commands::LanServerTesting hooks;
  hooks.host = "127.0.0.1";
  commands::set_lan_server_testing(hooks);
  ASSERT_TRUE(app_pref_set(commands::kLanPortPref, std::to_string(first)).ok());
  {
    net::HttpServer other([](const net::HttpRequest&, net::HttpResponse&) {}, net::HttpServerOptions{});
    auto bound = other.start("127.0.0.1", first);
    if (bound.ok()) {
      commands::start_lan_server(state_);
      EXPECT_EQ(commands::lan_server_port(), 0);
      other.stop();
    }
  }
  commands::start_lan_server(state_);
  EXPECT_EQ(commands::lan_server_port(), first);
}

}  // namespace
}  // namespace ledgora
