// A client PC killed (SIGKILL) in the middle of its syncs, again and again:
// the server PC never holds half a change set, and after one more sync
// nothing the client made is missing or there twice.
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>
#include <random>
#include <thread>

#include "records/db.h"
#include "support/sync_processes.h"
#include "support/test_env.h"

namespace ledgora::testing {
namespace {

using nlohmann::json;

int64_t count(db::Connection& conn, const std::string& sql) {
  auto n = db::query_one_row(conn, sql, {}, db::i64_0);
  EXPECT_TRUE(n.ok()) << sql;
  return n.ok() ? *n : -1;
}

TEST(SyncInterrupted, KillingTheClientMidPushLosesNothingAndHalvesNothing) {
  TempDir portal_dir, server_dir, client_dir, cloud_dir;
  PortalProcess portal(portal_dir.path() + "/portal.db");
  const std::string url = portal.url();
  const int lan_port = free_loopback_port();
  ShopPcs shop = make_shop(url, server_dir.path(), client_dir.path(), cloud_dir.path(), lan_port);

  CliProcess server(server_dir.path());
  server.ok("open_company", {{"companyId", shop.company_id}, {"apiBaseUrl", url}});
  ASSERT_TRUE(wait_for_health(lan_port, shop.company_id));

  std::mt19937 rng(20241216);
  int made = 0;
  for (int round = 0; round < 20; ++round) {
    CliProcess client(client_dir.path());
    client.ok("open_company", {{"companyId", shop.company_id}, {"apiBaseUrl", url}});
    // Each round adds a party and a sale of three lines to it.
    json party = client.ok("save_party", {{"party", {{"party_type", "customer"}, {"name", "Round " + std::to_string(round)}}}});
    json lines = json::array();
    for (int l = 0; l < 3; ++l) lines.push_back({{"item_name", "Line " + std::to_string(l)}, {"quantity", 1}, {"price", 10}});
    client.ok("save_invoice", {{"input", {{"doc_type", "estimate"}, {"invoice_date", "2024-05-01"}, {"party_id", party["id"]},
                                          {"lines", lines}}}});
    ++made;
    client.send("sync_now", {{"apiBaseUrl", url}});
    std::this_thread::sleep_for(std::chrono::milliseconds(std::uniform_int_distribution<int>(0, 60)(rng)));
    client.kill_now();
    // Whatever reached the server arrived whole: every document with its lines.
    auto conn = db::Connection::open(server_dir.path() + "/companies/" + shop.company_id + ".db", db::OpenOptions{});
    if (conn.ok()) {
      EXPECT_EQ(count(*conn, "SELECT COUNT(*) FROM invoices i WHERE doc_type = 'estimate' AND "
                             "(SELECT COUNT(*) FROM invoice_lines l WHERE l.invoice_id = i.id) != 3"),
                0)
          << "round " << round;
      EXPECT_EQ(count(*conn, "SELECT COUNT(*) FROM invoices i WHERE doc_type = 'estimate' AND "
                             "NOT EXISTS (SELECT 1 FROM parties p WHERE p.id = i.party_id)"),
                0);
    }
  }
  CliProcess client(client_dir.path());
  client.ok("open_company", {{"companyId", shop.company_id}, {"apiBaseUrl", url}});
  json finished = client.sync_now(url);
  ASSERT_EQ(finished["ok"], true) << finished.dump();
  auto list = server.ok("list_invoices", {{"docType", "estimate"}, {"search", nullptr}});
  ASSERT_TRUE(list.is_array());
  EXPECT_EQ(list.size(), static_cast<size_t>(made));
  std::set<std::string> ids;
  for (const auto& d : list) ids.insert(d["id"].get<std::string>());
  EXPECT_EQ(ids.size(), static_cast<size_t>(made));
  EXPECT_EQ(client.ok("list_invoices", {{"docType", "estimate"}, {"search", nullptr}}).size(), static_cast<size_t>(made));
}

}  // namespace
}  // namespace ledgora::testing
