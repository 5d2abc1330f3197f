// The PCs of one shop billing at the same time between syncs: a server PC,
// a client PC syncing with it over loopback and a PC syncing through
// ledgora-portal only, each a ledgora-cli process with its own data folder.
#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <nlohmann/json.hpp>
#include <random>
#include <set>
#include <string>
#include <vector>

#include "net/http_client.h"
#include "app/version.h"
#include "support/sync_processes.h"
#include "support/test_env.h"

namespace ledgora::testing {
namespace {

using nlohmann::json;

struct Pc {
  const char* name;
  CliProcess* cli;
};

// Sale id -> number, as the PC lists its sales.
std::map<std::string, std::string> sales_of(CliProcess& pc) {
  json list = pc.ok("list_invoices", {{"docType", "sale"}, {"search", nullptr}});
  std::map<std::string, std::string> out;
  for (const auto& d : list) out[d["id"].get<std::string>()] = d["invoice_number"].get<std::string>();
  return out;
}

TEST(TwoCounters, PcsBillingBetweenSyncsKeepEverySaleOnceWithItsOwnNumber) {
  TempDir portal_dir, server_dir, client_dir, cloud_dir;
  PortalProcess portal(portal_dir.path() + "/portal.db");
  const std::string url = portal.url();
  const int lan_port = free_loopback_port();
  ShopPcs shop = make_shop(url, server_dir.path(), client_dir.path(), cloud_dir.path(), lan_port);
  CliProcess server(server_dir.path()), client(client_dir.path()), cloud(cloud_dir.path());
  server.ok("open_company", {{"companyId", shop.company_id}, {"apiBaseUrl", url}});
  ASSERT_TRUE(wait_for_health(lan_port, shop.company_id));
  client.ok("open_company", {{"companyId", shop.company_id}, {"apiBaseUrl", url}});
  cloud.ok("open_company", {{"companyId", shop.company_id}, {"apiBaseUrl", url}});
  std::vector<Pc> pcs = {{"server", &server}, {"client", &client}, {"cloud", &cloud}};

  std::map<std::string, std::string> issued;  // sale id -> the number it was given
  int failed_syncs = 0;
  auto sync = [&](const Pc& pc) {
    json finished = pc.cli->sync_now(url);
    if (!finished.is_object() || finished["ok"] != true) {
      ++failed_syncs;
      ADD_FAILURE() << pc.name << " sync: " << finished.dump();
    }
  };
  auto bill = [&](const Pc& pc, int round) {
    const std::string name = std::string(pc.name) + " customer " + std::to_string(round);
    json party = pc.cli->ok("save_party", {{"party", {{"party_type", "customer"}, {"name", name}}}});
    json sale = pc.cli->ok(
        "save_invoice",
        {{"input",
          {{"doc_type", "sale"},
           {"invoice_date", "2024-05-01"},
           {"party_id", party["id"]},
           {"lines", json::array({{{"item_name", "Tea"}, {"quantity", 1 + round % 3}, {"price", 15}}})}}}});
    ASSERT_TRUE(sale.is_object()) << pc.name << " round " << round;
    issued[sale["id"].get<std::string>()] = sale["invoice_number"].get<std::string>();
  };

  std::mt19937 rng(3317);
  for (int round = 0; round < 50 && failed_syncs == 0; ++round) {
    // Two or three PCs each save a sale before anyone syncs.
    std::vector<Pc> billing = pcs;
    std::shuffle(billing.begin(), billing.end(), rng);
    billing.resize(2 + rng() % 2);
    for (const Pc& pc : billing) bill(pc, round);
    // Then some of them sync, in any order.
    std::vector<Pc> order = pcs;
    std::shuffle(order.begin(), order.end(), rng);
    order.resize(1 + rng() % 3);
    for (const Pc& pc : order) sync(pc);
  }
  // Two passes carry every row to every PC: client -> server -> cloud and
  // back the other way.
  for (int pass = 0; pass < 2; ++pass) {
    for (const Pc* pc : {&pcs[1], &pcs[0], &pcs[2], &pcs[0], &pcs[1]}) sync(*pc);
  }

  EXPECT_EQ(failed_syncs, 0);
  std::set<std::string> numbers;
  for (const auto& [id, number] : issued) numbers.insert(number);
  EXPECT_EQ(numbers.size(), issued.size()) << "two sales share a number";
  for (const Pc& pc : pcs) {
    // Every sale once, with the number it was given when it was saved.
    EXPECT_EQ(sales_of(*pc.cli), issued) << pc.name;
    json status = pc.cli->ok("get_sync_status");
    EXPECT_TRUE(status.is_object()) << pc.name;
  }
}

}  // namespace
}  // namespace ledgora::testing

namespace ledgora::testing {
namespace {

// A change in the cloud that no PC can take in (its party is nowhere) is
// named by the sync that meets it and by get_sync_status, and the changes
// beside it still arrive.
TEST(TwoCounters, AChangeThatCannotBeAppliedIsNamedAndBlocksNothingElse) {
  TempDir portal_dir, server_dir, client_dir, cloud_dir;
  PortalProcess portal(portal_dir.path() + "/portal.db");
  const std::string url = portal.url();
  const int lan_port = free_loopback_port();
  ShopPcs shop = make_shop(url, server_dir.path(), client_dir.path(), cloud_dir.path(), lan_port);
  CliProcess server(server_dir.path()), cloud(cloud_dir.path());
  server.ok("open_company", {{"companyId", shop.company_id}, {"apiBaseUrl", url}});
  cloud.ok("open_company", {{"companyId", shop.company_id}, {"apiBaseUrl", url}});
  json party = cloud.ok("save_party", {{"party", {{"party_type", "customer"}, {"name", "Meena"}}}});
  json sale = cloud.ok("save_invoice", {{"input",
                                         {{"doc_type", "sale"},
                                          {"invoice_date", "2024-05-02"},
                                          {"party_id", party["id"]},
                                          {"lines", json::array({{{"item_name", "Tea"}, {"quantity", 1}, {"price", 15}}})}}}});
  ASSERT_EQ(cloud.sync_now(url)["ok"], true);

  // A sale whose party never reached the cloud.
  auto http = net::HttpClient::with_timeout(std::chrono::seconds(10));
  auto login = http->send(net::Request::post(url + "/api/auth/login")
                              .json(json{{"email", "owner@shop.in"}, {"password", "correct horse"}}));
  ASSERT_TRUE(login.ok() && login->status == 200);
  const std::string token = json::parse(login->body).value("token", "");
  const json stray = {{"id", "stray-sale"},          {"doc_type", "sale"},
                      {"invoice_number", "INV-0900/ZZZZ"}, {"invoice_date", "2024-05-03"},
                      {"party_id", "party-that-never-came"}, {"party_name", "Gopal"},
                      {"created_at", "2024-05-03T10:00:00Z"}, {"updated_at", "2024-05-03T10:00:00Z"}};
  auto pushed = http->send(net::Request::post(url + "/api/sync/push")
                               .bearer(token)
                               .json(json{{"release", kVersion},
                                          {"organization_id", shop.company_id},
                                          {"changes", {{"invoices", json::array({stray})}}}}));
  ASSERT_TRUE(pushed.ok() && pushed->status == 200) << (pushed.ok() ? pushed->body : "");

  json finished = server.sync_now(url);
  ASSERT_EQ(finished["ok"], true) << finished.dump();
  EXPECT_NE(finished["message"].get<std::string>().find("INV-0900/ZZZZ"), std::string::npos) << finished.dump();
  json status = server.ok("get_sync_status");
  ASSERT_EQ(status["waiting"].size(), 1u) << status.dump();
  EXPECT_EQ(status["waiting"][0]["table"], "invoices");
  EXPECT_EQ(status["waiting"][0]["key"], "stray-sale");
  // The cloud PC's own sale came through beside it, and later syncs go on.
  EXPECT_EQ(sales_of(server), (std::map<std::string, std::string>{
                                  {sale["id"].get<std::string>(), sale["invoice_number"].get<std::string>()}}));
  EXPECT_EQ(server.sync_now(url)["ok"], true);
}

}  // namespace
}  // namespace ledgora::testing
