// Three PCs of one shop, each a ledgora-cli process with its own data
// folder: a server PC, a client PC syncing with it over loopback, and a
// third PC syncing only through ledgora-portal.
#include <gtest/gtest.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <nlohmann/json.hpp>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "records/db.h"
#include "support/sync_processes.h"
#include "support/test_env.h"

namespace ledgora::testing {
namespace {

using nlohmann::json;

// Drives shop PCs through JSON commands and compares what they list after a chosen order of syncs.
// Each test makes the shop on a running portal and a reserved loopback port, opens the server PC's
// company and waits for its health answer before the client first syncs. Rows move between client
// and server over the LAN and between server and third PC through the portal, so a row crosses the
// shop only when the syncs run in that order. The helpers answer sets or a sale number, so
// assertions do not depend on listing order.
std::set<std::string> party_names(CliProcess& pc) {
  json list = pc.ok("list_parties", {{"partyType", nullptr}, {"search", nullptr}, {"limit", nullptr}});
  std::set<std::string> names;
  for (const auto& p : list) names.insert(p["name"].get<std::string>());
  return names;
}

std::set<std::string> sale_numbers(CliProcess& pc) {
  json list = pc.ok("list_invoices", {{"docType", "sale"}, {"search", nullptr}});
  std::set<std::string> numbers;
  for (const auto& d : list) numbers.insert(d["invoice_number"].get<std::string>());
  return numbers;
}

// A customer and a sale to them; answers the sale's number. Each PC numbers
// after the highest number it has seen, so the test lets each PC sync before
// it bills (PCs billing at once between syncs is a numbering matter).
std::string add_party_and_sale(CliProcess& pc, const std::string& name) {
  json party = pc.ok("save_party", {{"party", {{"party_type", "customer"}, {"name", name}}}});
  // The party is saved first because the sale refers to its id. json::array states that the lines
  // are a list, rather than leaving nested braces to be read as an array or an object.
  json sale = pc.ok("save_invoice", {{"input",
                                      {{"doc_type", "sale"},
                                       {"invoice_date", "2024-05-01"},
                                       {"party_id", party["id"]},
                                       {"lines", json::array({{{"item_name", "Tea"}, {"quantity", 2}, {"price", 15}}})}}}});
  // A reply that is not an object becomes an empty string instead of throwing from value(). Two
  // such replies would collapse in the callers' sets and fail their size checks.
  return sale.is_object() ? sale.value("invoice_number", "") : "";
}

TEST(SyncEndToEnd, ServerClientAndCloudPcSeeEachOthersPartiesAndSales) {
  TempDir portal_dir, server_dir, client_dir, cloud_dir;
  PortalProcess portal(portal_dir.path() + "/portal.db");
  const std::string url = portal.url();
  const int lan_port = free_loopback_port();
  ShopPcs shop = make_shop(url, server_dir.path(), client_dir.path(), cloud_dir.path(), lan_port);

  CliProcess server(server_dir.path());
  server.ok("open_company", {{"companyId", shop.company_id}, {"apiBaseUrl", url}});
  // The client's first sync must find the server listening, or it could not report the LAN route
  // that the message check below expects.
  ASSERT_TRUE(wait_for_health(lan_port, shop.company_id));
  const std::string s1 = add_party_and_sale(server, "Server Customer");

  CliProcess client(client_dir.path());
  client.ok("open_company", {{"companyId", shop.company_id}, {"apiBaseUrl", url}});
  json finished = client.sync_now(url);
  ASSERT_EQ(finished["ok"], true) << finished.dump();
  // rfind with position 0 can match only at the start, so a result of 0 means the message begins
  // with this prefix.
  EXPECT_EQ(finished["message"].get<std::string>().rfind("LAN synced \u2014 ", 0), 0u) << finished.dump();
  // The counts are exact because the server has made just one customer and one sale so far, and
  // the client starts without either.
  EXPECT_EQ(finished["pulled"]["parties"], 1) << finished.dump();
  EXPECT_EQ(finished["pulled"]["invoices"], 1) << finished.dump();
  const std::string c1 = add_party_and_sale(client, "Client Customer");
  finished = client.sync_now(url);
  ASSERT_EQ(finished["ok"], true) << finished.dump();
  EXPECT_GT(finished["pushed"]["invoices"], 0) << finished.dump();

  const std::set<std::string> two = {s1, c1};
  // If both PCs had issued the same number, the set would hold one element and the listing
  // comparisons below could still agree. The size check rules that out.
  EXPECT_EQ(two.size(), 2u);
  EXPECT_EQ(party_names(client), (std::set<std::string>{"Client Customer", "Server Customer"}));
  EXPECT_EQ(sale_numbers(client), two);
  // The server has run no sync_now yet. It already lists the client's rows because the client's
  // own sync pushed them straight to it.
  EXPECT_EQ(party_names(server), (std::set<std::string>{"Client Customer", "Server Customer"}));
  EXPECT_EQ(sale_numbers(server), two);

  // The server passes the client's rows on to the cloud; the third PC gets
  // them there.
  finished = server.sync_now(url);
  ASSERT_EQ(finished["ok"], true) << finished.dump();
  CliProcess cloud(cloud_dir.path());
  cloud.ok("open_company", {{"companyId", shop.company_id}, {"apiBaseUrl", url}});
  finished = cloud.sync_now(url);
  ASSERT_EQ(finished["ok"], true) << finished.dump();
  EXPECT_EQ(party_names(cloud), (std::set<std::string>{"Client Customer", "Server Customer"}));
  EXPECT_EQ(sale_numbers(cloud), two);
  // The third PC bills only after its sync brought in both earlier sales, so its number follows
  // theirs.
  const std::string k1 = add_party_and_sale(cloud, "Cloud Customer");
  ASSERT_EQ(cloud.sync_now(url)["ok"], true);

  // The third PC's sale comes back to the server from the cloud, and to the
  // client from the server.
  ASSERT_EQ(server.sync_now(url)["ok"], true);
  // The client goes after the server because it gets the cloud sale from there; in the reverse
  // order it would still list two sales.
  ASSERT_EQ(client.sync_now(url)["ok"], true);
  const std::set<std::string> three = {s1, c1, k1};
  EXPECT_EQ(three.size(), 3u);
  for (CliProcess* pc : {&server, &client, &cloud}) {
    EXPECT_EQ(sale_numbers(*pc), three);
    EXPECT_EQ(party_names(*pc), (std::set<std::string>{"Client Customer", "Cloud Customer", "Server Customer"}));
  }

  json status = client.ok("get_sync_status");
  EXPECT_EQ(status["organization_id"], shop.company_id);
  EXPECT_TRUE(status["last_at"].is_string());
}

// Covers a row whose save time is older than the client's last sync but which reaches the server
// only afterwards. Choosing rows by save time alone would skip it: saved first, client synced
// second, delivered third.
TEST(SyncEndToEnd, ARowMadeOfflineOnTheCloudPcReachesAClientThatSyncedSince) {
  TempDir portal_dir, server_dir, client_dir, cloud_dir;
  PortalProcess portal(portal_dir.path() + "/portal.db");
  const std::string url = portal.url();
  const int lan_port = free_loopback_port();
  ShopPcs shop = make_shop(url, server_dir.path(), client_dir.path(), cloud_dir.path(), lan_port);
  CliProcess server(server_dir.path());
  server.ok("open_company", {{"companyId", shop.company_id}, {"apiBaseUrl", url}});
  ASSERT_TRUE(wait_for_health(lan_port, shop.company_id));
  CliProcess cloud(cloud_dir.path());
  cloud.ok("open_company", {{"companyId", shop.company_id}, {"apiBaseUrl", url}});
  // This PC does not sync until later, so the row exists only in its own data folder for now.
  cloud.ok("save_party", {{"party", {{"party_type", "customer"}, {"name", "Made offline"}}}});
  // The client syncs after that row was made, before it reaches anyone.
  std::this_thread::sleep_for(std::chrono::milliseconds(20));
  // Gives the client's first sync a row that is newer than the offline one.
  server.ok("save_party", {{"party", {{"party_type", "customer"}, {"name", "On the server"}}}});
  CliProcess client(client_dir.path());
  client.ok("open_company", {{"companyId", shop.company_id}, {"apiBaseUrl", url}});
  ASSERT_EQ(client.sync_now(url)["ok"], true);
  // The order is the route: the third PC pushes to the portal, the server takes the row from
  // there, and the client's second sync takes it from the server.
  ASSERT_EQ(cloud.sync_now(url)["ok"], true);
  ASSERT_EQ(server.sync_now(url)["ok"], true);
  ASSERT_EQ(client.sync_now(url)["ok"], true);
  EXPECT_EQ(party_names(client), (std::set<std::string>{"Made offline", "On the server"}));
}

// Both PCs change the same party between syncs, the server at least 20 ms after the client. The
// later name must win even though the older edit is the first to travel.
TEST(SyncEndToEnd, AnEditOnBothSidesKeepsTheLaterOneEverywhere) {
  TempDir portal_dir, server_dir, client_dir, cloud_dir;
  PortalProcess portal(portal_dir.path() + "/portal.db");
  const std::string url = portal.url();
  const int lan_port = free_loopback_port();
  ShopPcs shop = make_shop(url, server_dir.path(), client_dir.path(), cloud_dir.path(), lan_port);

  CliProcess server(server_dir.path());
  server.ok("open_company", {{"companyId", shop.company_id}, {"apiBaseUrl", url}});
  ASSERT_TRUE(wait_for_health(lan_port, shop.company_id));
  json party = server.ok("save_party", {{"party", {{"party_type", "customer"}, {"name", "Ravi"}}}});
  CliProcess client(client_dir.path());
  client.ok("open_company", {{"companyId", shop.company_id}, {"apiBaseUrl", url}});
  // The client needs the party, under the server's id, before it can edit it.
  ASSERT_EQ(client.sync_now(url)["ok"], true);

  // The whole record is fetched and only its name changed, so the save carries the same id and
  // edits that party instead of adding another.
  json on_client = client.ok("get_party", {{"id", party["id"]}});
  on_client["name"] = "Ravi (client)";
  client.ok("save_party", {{"party", on_client}});
  // All the processes share one machine's clock, so the pause puts the two edits at clearly
  // different times.
  std::this_thread::sleep_for(std::chrono::milliseconds(20));
  json on_server = server.ok("get_party", {{"id", party["id"]}});
  on_server["name"] = "Ravi (server, later)";
  server.ok("save_party", {{"party", on_server}});

  // The client's older edit meets the server's newer one here, and the client must come away with
  // the server's name, as it does not sync again.
  ASSERT_EQ(client.sync_now(url)["ok"], true);
  ASSERT_EQ(server.sync_now(url)["ok"], true);
  // The third PC opens the company only now, so it shows which version the server passed on to the
  // portal.
  CliProcess cloud(cloud_dir.path());
  cloud.ok("open_company", {{"companyId", shop.company_id}, {"apiBaseUrl", url}});
  ASSERT_EQ(cloud.sync_now(url)["ok"], true);
  for (CliProcess* pc : {&server, &client, &cloud}) {
    EXPECT_EQ(pc->ok("get_party", {{"id", party["id"]}})["name"], "Ravi (server, later)");
  }
}

}  // namespace
}  // namespace ledgora::testing
