// What the PCs of one shop do to each other, case by case: a server PC, a
// client PC on its LAN and a PC that syncs through ledgora-portal, each a
// ledgora-cli process with its own data folder. Each case is a fault a
// shopkeeper met: an older edit winning, a clear that reuses a number, a
// waiting list that outlives the data, an adoption that resets the
// profile, rows sent back where they came from, a PC that never goes quiet
// and a new PC that gets a sliver of a busy shop.
#include <gtest/gtest.h>

#include <memory>
#include <nlohmann/json.hpp>
#include <set>
#include <string>

#include "base/uuid.h"
#include "net/http_client.h"
#include "records/db.h"
#include "app/version.h"
#include "support/sync_processes.h"
#include "support/test_env.h"

namespace ledgora::testing {
namespace {

using nlohmann::json;

int64_t moved(const json& finished, const char* side) {
  int64_t n = 0;
  if (finished.is_object() && finished[side].is_object()) {
    for (const auto& [table, count] : finished[side].items()) n += count.get<int64_t>();
  }
  return n;
}

class OneShop : public ShopOnThreePcs {
 protected:
  void SetUp() override {
    make_the_shop();
    server_ = open_pc(server_dir_.path());
    ASSERT_TRUE(wait_for_health(lan_port_, shop_.company_id));
    client_ = open_pc(client_dir_.path());
    cloud_ = open_pc(cloud_dir_.path());
  }
  // Client, server, cloud, server, client: every row everywhere.
  void settle() {
    for (CliProcess* pc : {client_.get(), server_.get(), cloud_.get(), server_.get(), client_.get()}) sync(*pc);
  }
  json party(CliProcess& pc, const std::string& name, const std::string& phone) {
    return pc.ok("save_party", {{"party", {{"party_type", "customer"}, {"name", name}, {"phone", phone}}}});
  }
  // Rows of a table in a PC's company file (the lists answer a page only).
  int64_t rows_in(const std::string& dir, const char* table) {
    auto conn = db::Connection::open(dir + "/companies/" + shop_.company_id + ".db", db::OpenOptions{});
    EXPECT_TRUE(conn.ok());
    if (!conn.ok()) return -1;
    auto n = db::query_one_row(*conn, std::string("SELECT COUNT(*) FROM ") + table, {}, db::i64_0);
    return n.ok() ? *n : -1;
  }
  json sale(CliProcess& pc, const json& party) {
    return pc.ok("save_invoice", {{"input",
                                   {{"doc_type", "sale"},
                                    {"invoice_date", "2026-12-10"},
                                    {"party_id", party["id"]},
                                    {"lines", json::array({{{"item_name", "Tea"}, {"quantity", 2}, {"price", 15}}})}}}});
  }
  void push_to_portal(const json& changes) {
    auto http = net::HttpClient::with_timeout(std::chrono::seconds(60));
    auto pushed = http->send(net::Request::post(url_ + "/api/sync/push")
                                 .bearer(portal_token())
                                 .json(json{{"release", kVersion}, {"organization_id", shop_.company_id}, {"changes", changes}}));
    ASSERT_TRUE(pushed.ok() && pushed->status == 200) << (pushed.ok() ? pushed->body : pushed.error().message);
  }

  std::unique_ptr<CliProcess> server_, client_, cloud_;
};

// The counter PC, offline, saves a phone; a moment later the PC at home saves
// another and syncs; then the counter, the server and home sync: the later
// edit stands on all three.
TEST_F(OneShop, TheLaterEditStandsWhicheverReachesTheServerLast) {
  json p = party(*server_, "Ravi", "000");
  settle();
  json on_counter = client_->ok("get_party", {{"id", p["id"]}});
  on_counter["phone"] = "111";
  client_->ok("save_party", {{"party", on_counter}});
  json at_home = cloud_->ok("get_party", {{"id", p["id"]}});
  at_home["phone"] = "222";
  cloud_->ok("save_party", {{"party", at_home}});
  sync(*cloud_);
  sync(*client_);
  sync(*server_);
  sync(*cloud_);
  sync(*client_);
  for (CliProcess* pc : {server_.get(), client_.get(), cloud_.get()}) {
    EXPECT_EQ(pc->ok("get_party", {{"id", p["id"]}})["phone"], "222");
  }
}

// A PC that is not the server clears the shop: its own number series goes
// on, so its next sale does not take a number of the server PC, and the
// rows that waited on the old data are gone with it.
TEST_F(OneShop, ClearingKeepsThePcsOwnSeriesAndEmptiesWhatWaited) {
  json first = sale(*cloud_, party(*cloud_, "Meena", "1"));
  ASSERT_NE(first["invoice_number"].get<std::string>().find('/'), std::string::npos) << first.dump();
  // A change in the cloud that no PC can take in: it waits on the cloud PC.
  push_to_portal({{"invoices", json::array({{{"id", "stray"}, {"doc_type", "sale"}, {"invoice_number", "INV-0900/ZZZZ"},
                                               {"party_id", "nobody"}, {"updated_at", "2026-12-01T10:00:00Z"}}})}});
  sync(*cloud_);
  ASSERT_EQ(cloud_->ok("get_sync_status")["waiting"].size(), 1u);
  sync(*server_);
  ASSERT_EQ(server_->ok("get_sync_status")["waiting"].size(), 1u);
  sync(*client_);

  cloud_->ok("clear_company_data", {{"confirmName", "Asha Stores"}, {"apiBaseUrl", url_}});
  EXPECT_TRUE(cloud_->ok("get_sync_status")["waiting"].empty());
  // The server PC follows the reset of the cloud shop: its copy and its
  // waiting list go; the client PC follows the server PC.
  EXPECT_NE(sync(*server_)["message"].get<std::string>().find("cleared local data"), std::string::npos);
  EXPECT_TRUE(server_->ok("get_sync_status")["waiting"].empty());
  EXPECT_NE(sync(*client_)["message"].get<std::string>().find("cleared local data"), std::string::npos);

  const std::string series = first["invoice_number"].get<std::string>().substr(first["invoice_number"].get<std::string>().find('/'));
  json next = sale(*cloud_, party(*cloud_, "Meena", "1"));
  EXPECT_EQ(next["invoice_number"], "INV-0002" + series);
  json on_server = sale(*server_, party(*server_, "Gopal", "2"));
  EXPECT_EQ(on_server["invoice_number"], "INV-0001");
  settle();
  for (CliProcess* pc : {server_.get(), client_.get(), cloud_.get()}) {
    std::set<std::string> numbers;
    for (const json& d : pc->ok("list_invoices", {{"docType", "sale"}, {"search", nullptr}})) numbers.insert(d["invoice_number"]);
    EXPECT_EQ(numbers, (std::set<std::string>{"INV-0001", "INV-0002" + series}));
    EXPECT_TRUE(pc->ok("get_sync_status")["waiting"].empty());
  }
}

// A second PC that brings the shop from the cloud does not reset the
// shop's profile, there or anywhere.
TEST_F(OneShop, AdoptingTheShopKeepsItsProfile) {
  json profile = server_->ok("get_business_profile");
  profile["invoice_prefix"] = "RA";
  profile["pan"] = "ABCDE1234F";
  profile["city"] = "Pune";
  server_->ok("save_business_profile", {{"profile", profile}});
  sync(*server_);
  TempDir home_dir;
  set_app_prefs(home_dir.path(), {{"device_id", "dev-" + new_uuid_v4()}});
  CliProcess home(home_dir.path());
  home.ok("sign_in_account", {{"email", "owner@shop.in"}, {"password", "correct horse"}, {"apiBaseUrl", url_}});
  home.ok("adopt_account_shop", {{"apiBaseUrl", url_}, {"organizationId", shop_.company_id}});
  home.ok("open_company", {{"companyId", shop_.company_id}, {"apiBaseUrl", url_}});
  sync(home);
  sync(*server_);
  sync(*cloud_);
  for (CliProcess* pc : {server_.get(), cloud_.get(), &home}) {
    json shown = pc->ok("get_business_profile");
    EXPECT_EQ(shown["invoice_prefix"], "RA");
    EXPECT_EQ(shown["pan"], "ABCDE1234F");
    EXPECT_EQ(shown["city"], "Pune");
  }
}

// What a PC pushes does not come back to it and go out again, what it pulls
// is not pushed back, and a PC with nothing new is quiet: nothing pushed,
// nothing pulled, on every PC.
TEST_F(OneShop, NothingEchoesAndAnIdleShopIsQuiet) {
  for (int i = 0; i < 5; ++i) sale(*client_, party(*client_, "Counter " + std::to_string(i), "1"));
  for (int i = 0; i < 3; ++i) sale(*cloud_, party(*cloud_, "Home " + std::to_string(i), "2"));
  json first = sync(*client_);
  EXPECT_GE(moved(first, "pushed"), 10);  // 5 parties and 5 sales at least
  settle();
  for (CliProcess* pc : {client_.get(), server_.get(), cloud_.get()}) {
    json again = sync(*pc);
    EXPECT_EQ(moved(again, "pushed"), 0) << again.dump();
    EXPECT_EQ(moved(again, "pulled"), 0) << again.dump();
    EXPECT_EQ(pc->ok("list_invoices", {{"docType", "sale"}, {"search", nullptr}}).size(), 8u);
  }
}

// A sale revoked and restored on the server PC keeps the payment saved for
// it, on every PC.
TEST_F(OneShop, ARestoredSaleKeepsItsPaymentOnEveryPc) {
  json p = party(*server_, "Ravi", "1");
  json bill = server_->ok("save_invoice", {{"input",
                                            {{"doc_type", "sale"},
                                             {"invoice_date", "2026-12-10"},
                                             {"party_id", p["id"]},
                                             {"lines", json::array({{{"item_name", "Rice"}, {"quantity", 1}, {"price", 1000}}})}}}});
  server_->ok("save_payment", {{"input",
                                {{"payment_type", "in"},
                                 {"party_id", p["id"]},
                                 {"amount", 400},
                                 {"mode", "cash"},
                                 {"payment_date", "2026-12-10"},
                                 {"allocations", json::array({{{"invoice_id", bill["id"]}, {"amount", 400}}})}}}});
  settle();
  server_->ok("revoke_sale_invoice", {{"id", bill["id"]}, {"username", "owner@shop.in"}, {"password", "correct horse"},
                                      {"apiBaseUrl", url_}});
  settle();
  EXPECT_EQ(client_->ok("get_invoice", {{"id", bill["id"]}})["paid_amount"], 0.0);
  EXPECT_EQ(rows_in(client_dir_.path(), "payment_allocations"), 0);
  EXPECT_EQ(rows_in(cloud_dir_.path(), "payment_allocations"), 0);
  server_->ok("restore_sale_invoice", {{"id", bill["id"]}});
  settle();
  for (CliProcess* pc : {server_.get(), client_.get(), cloud_.get()}) {
    json shown = pc->ok("get_invoice", {{"id", bill["id"]}});
    EXPECT_EQ(shown["paid_amount"], 400.0);
    EXPECT_EQ(shown["status"], "partial");
    EXPECT_EQ(rows_in(pc == server_.get() ? server_dir_.path() : pc == client_.get() ? client_dir_.path() : cloud_dir_.path(),
                      "payment_allocations"), 1);
    EXPECT_EQ(pc->ok("get_party", {{"id", p["id"]}})["balance"], 600.0);
  }
}

// A PC that joins a shop of 10,000 sales holds them all after one "Sync
// now", and the message does not say that more waits (2,000 in the
// sanitizer build: still many pages, in a fifth of the time).
TEST_F(OneShop, ANewPcGetsAWholeBusyShopInOneSync) {
  const int batches = kSanitized ? 2 : 10;
  json parties = json::array();
  for (int p = 0; p < 50; ++p) {
    parties.push_back({{"id", "party-" + std::to_string(p)}, {"party_type", "customer"}, {"name", "Customer " + std::to_string(p)},
                       {"updated_at", "2026-11-01T00:00:00Z"}});
  }
  push_to_portal({{"parties", parties}});
  for (int batch = 0; batch < batches; ++batch) {
    json sales = json::array();
    for (int i = 0; i < 1000; ++i) {
      const int n = batch * 1000 + i;
      const std::string id = "sale-" + std::to_string(n);
      sales.push_back({{"id", id}, {"doc_type", "sale"}, {"invoice_number", "INV-" + std::to_string(10000 + n)},
                       {"party_id", "party-" + std::to_string(n % 50)}, {"invoice_date", "2026-11-02"},
                       {"grand_total", 30.0}, {"updated_at", "2026-11-02T00:00:00." + std::to_string(100000 + n) + "Z"},
                       {"lines", json::array({{{"id", id + "-l"}, {"item_name", "Tea"}, {"quantity", 2}, {"price", 15}, {"line_total", 30.0}}})}});
    }
    push_to_portal({{"invoices", sales}});
  }
  json finished = sync(*cloud_);
  EXPECT_EQ(finished["message"].get<std::string>().find("more pending"), std::string::npos) << finished.dump();
  EXPECT_EQ(rows_in(cloud_dir_.path(), "invoices"), batches * 1000);
  EXPECT_EQ(rows_in(cloud_dir_.path(), "invoice_lines"), batches * 1000);
  // And a client PC from its server PC, likewise in one run.
  sync(*server_);
  json on_client = sync(*client_);
  EXPECT_EQ(on_client["message"].get<std::string>().find("more pending"), std::string::npos) << on_client.dump();
  EXPECT_EQ(rows_in(client_dir_.path(), "invoices"), batches * 1000);
}

// The PC that made the sales and sent them with its live pushes pulls none
// of them back with its next "Sync now"; the other PCs take them all.
TEST_F(OneShop, APcThatPushedItsSalesPullsNoneOfThemBack) {
  json walk_in = party(*cloud_, "Walk-in", "1");
  for (int i = 0; i < 40; ++i) sale(*cloud_, walk_in);
  EXPECT_EQ(cloud_->ok("sync_push", {{"apiBaseUrl", url_}})["message"], "sync started");
  auto pushed = cloud_->wait_event("sync://push-finished", std::chrono::seconds(120));
  ASSERT_TRUE(pushed);
  EXPECT_GE(moved(*pushed, "pushed"), 41) << pushed->dump();
  json next = sync(*cloud_);
  EXPECT_EQ(moved(next, "pulled"), 0) << next.dump();
  sync(*server_);
  EXPECT_EQ(rows_in(server_dir_.path(), "invoices"), 40);
}

}  // namespace
}  // namespace ledgora::testing
