// A shop whose PCs are updated one at a time: a PC on an older release is
// refused by the server PC (or the portal) with words it shows, keeps what
// it made, is listed on the newer PCs, and once updated works its figures
// out from its own books and takes the shop's rows again. The older release
// is this program standing in for it (LEDGORA_TEST_RELEASE=none: it names no
// release); what that release left in its file (figures taken as they
// arrived, a deletion without a mark, no release mark) is written into the
// file between runs.
#include <gtest/gtest.h>

#include <memory>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "records/db.h"
#include "support/ledger_invariant.h"
#include "support/sync_processes.h"
#include "support/test_env.h"

namespace ledgora::testing {
namespace {

using nlohmann::json;

const std::vector<std::string> kOlderRelease = {"LEDGORA_TEST_HOOKS=1", "LEDGORA_TEST_RELEASE=none"};

class OlderRelease : public ShopOnThreePcs {
 protected:
  std::string file_of(const std::string& dir) const { return dir + "/companies/" + shop_.company_id + ".db"; }

  // Statements on a PC's file while no process has it open.
  void edit_file(const std::string& dir, const std::vector<std::pair<std::string, std::vector<db::Param>>>& edits) {
    auto conn = db::Connection::open(file_of(dir), db::OpenOptions{});
    ASSERT_TRUE(conn.ok()) << conn.error().message;
    for (const auto& [sql, params] : edits) {
      auto done = db::execute(*conn, sql, params);
      ASSERT_TRUE(done.ok()) << sql << ": " << done.error().message;
    }
  }
  std::string value_in(const std::string& dir, const std::string& sql, const std::string& id) {
    auto conn = db::Connection::open(file_of(dir), db::OpenOptions{});
    EXPECT_TRUE(conn.ok());
    if (!conn.ok()) return "?";
    auto v = db::query_optional_row(*conn, sql, {id}, db::text0);
    EXPECT_TRUE(v.ok()) << (v.ok() ? "" : v.error().message);
    return v.ok() && *v ? **v : std::string();
  }
  std::string mismatches(const std::string& dir) {
    std::string all;
    for (const std::string& m : ledger_mismatches(file_of(dir))) all += m + "\n";
    return all;
  }
};

constexpr const char* kStock = "SELECT CAST(stock_qty AS TEXT) FROM items WHERE id = ?1";
constexpr const char* kBalanceText = "SELECT CAST(balance AS TEXT) FROM parties WHERE id = ?1";
constexpr const char* kPayment = "SELECT id FROM payments WHERE id = ?1";
constexpr const char* kParty = "SELECT id FROM parties WHERE id = ?1";

TEST_F(OlderRelease, ACounterOnTheOlderReleaseIsToldLosesNothingAndComesRightWhenUpdated) {
  make_the_shop();
  // Before the update: the server PC and the counter both run the older
  // release.
  auto server = open_pc(server_dir_.path(), kOlderRelease);
  ASSERT_TRUE(wait_for_health(lan_port_, shop_.company_id));
  auto counter = open_pc(client_dir_.path(), kOlderRelease);
  json rice = server->ok("save_item", {{"item", {{"name", "Rice"}, {"sale_price", 205}, {"opening_stock", 10}}}});
  json ravi = server->ok("save_party", {{"party", {{"party_type", "customer"}, {"name", "Ravi"}, {"opening_balance", 0}}}});
  json gone = server->ok("save_party", {{"party", {{"party_type", "customer"}, {"name", "Old customer"}}}});
  sync(*counter);
  counter->ok("save_invoice", {{"input",
                                {{"doc_type", "sale"},
                                 {"invoice_date", "2026-12-10"},
                                 {"party_id", ravi["id"]},
                                 {"lines", json::array({{{"item_id", rice["id"]},
                                                         {"item_name", "Rice"},
                                                         {"quantity", 2},
                                                         {"price", 205}}})}}}});
  json payment = counter->ok("save_payment", {{"input",
                                               {{"payment_type", "in"},
                                                {"party_id", ravi["id"]},
                                                {"amount", 250},
                                                {"mode", "cash"},
                                                {"payment_date", "2026-12-10"},
                                                {"allocations", json::array()}}}});
  sync(*counter);
  counter->ok("delete_payment", {{"id", payment["id"]}});
  const std::string counter_name = counter->ok("get_sync_status").value("this_pc", "");
  ASSERT_EQ(counter_name.size(), 8u);
  counter.reset();
  server.reset();
  // What the older release left: no mark of its deletion, figures as they
  // arrived, no release mark on either file.
  edit_file(client_dir_.path(), {{"DELETE FROM sync_deleted_rows WHERE tbl = 'payments'", {}},
                                 {"UPDATE items SET stock_qty = 7 WHERE id = ?1", {rice["id"].get<std::string>()}},
                                 {"UPDATE parties SET balance = 170 WHERE id = ?1", {ravi["id"].get<std::string>()}},
                                 {"DELETE FROM settings WHERE key = 'sync.release'", {}}});
  edit_file(server_dir_.path(), {{"DELETE FROM settings WHERE key = 'sync.release'", {}}});

  // The server PC is updated; the counter is not yet.
  server = open_pc(server_dir_.path());
  ASSERT_TRUE(wait_for_health(lan_port_, shop_.company_id));
  counter = open_pc(client_dir_.path(), kOlderRelease);
  EXPECT_NE(mismatches(client_dir_.path()), "") << "the older release's figures should be off";
  counter->ok("save_invoice", {{"input",
                                {{"doc_type", "sale"},
                                 {"invoice_date", "2026-12-11"},
                                 {"lines", json::array({{{"item_id", rice["id"]},
                                                         {"item_name", "Rice"},
                                                         {"quantity", 1},
                                                         {"price", 205}}})}}}});
  for (const char* way : {"sync_now", "sync_push"}) {
    SCOPED_TRACE(way);
    json finished;
    if (std::string(way) == "sync_now") {
      finished = counter->sync_now(url_);
    } else {
      EXPECT_EQ(counter->ok("sync_push", {{"apiBaseUrl", url_}})["message"], "sync started");
      finished = counter->wait_event("sync://push-finished", std::chrono::seconds(60)).value_or(json());
    }
    EXPECT_EQ(finished.value("ok", true), false) << finished.dump();
    EXPECT_NE(finished.value("message", "").find("(426 Upgrade Required)"), std::string::npos) << finished.dump();
    EXPECT_NE(finished.value("message", "").find("update Ledgora on this PC to go on syncing: the Server PC runs 0.2.0"),
              std::string::npos)
        << finished.dump();
  }
  json behind = server->ok("get_sync_status")["pcs_behind"];
  ASSERT_EQ(behind.size(), 1u) << behind.dump();
  EXPECT_EQ(behind[0]["pc"], counter_name);
  EXPECT_EQ(behind[0]["release"], "");
  EXPECT_EQ(behind[0]["address"], "127.0.0.1");
  // The PC at home hears of it through the portal.
  auto home = open_pc(cloud_dir_.path());
  sync(*server);
  sync(*home);
  behind = home->ok("get_sync_status")["pcs_behind"];
  ASSERT_EQ(behind.size(), 1u) << behind.dump();
  EXPECT_EQ(behind[0]["pc"], counter_name);
  EXPECT_EQ(behind[0]["address"], "127.0.0.1");
  // Meanwhile the server PC sells and deletes a party the counter holds.
  server->ok("save_invoice", {{"input",
                               {{"doc_type", "sale"},
                                {"invoice_date", "2026-12-11"},
                                {"lines", json::array({{{"item_id", rice["id"]},
                                                        {"item_name", "Rice"},
                                                        {"quantity", 1},
                                                        {"price", 205}}})}}}});
  server->ok("delete_party", {{"id", gone["id"]}});
  counter.reset();

  // The counter is updated: its figures come from its books as it opens,
  // before any sync.
  counter = open_pc(client_dir_.path());
  EXPECT_EQ(mismatches(client_dir_.path()), "");
  EXPECT_EQ(value_in(client_dir_.path(), kStock, rice["id"]), "7.0");  // 10 - 2 - 1
  EXPECT_EQ(value_in(client_dir_.path(), kBalanceText, ravi["id"]), "410.0");
  json finished = sync(*counter);
  EXPECT_NE(finished.value("message", "").find("1 row deleted on this PC while it ran an older Ledgora came back"),
            std::string::npos)
      << finished.dump();
  EXPECT_NE(finished.value("message", "").find("payment of 250.00 of 2026-12-10"), std::string::npos) << finished.dump();
  EXPECT_EQ(counter->ok("get_sync_status")["came_back"], json::array({"payment of 250.00 of 2026-12-10"}));
  EXPECT_EQ(server->ok("get_sync_status")["pcs_behind"], json::array());
  sync(*server);
  sync(*home);
  EXPECT_EQ(home->ok("get_sync_status")["pcs_behind"], json::array());

  // One set of books: the sale it made while refused reached the other PCs,
  // the payment the older release deleted is back on it, the party the
  // server PC deleted went.
  for (const std::string& dir : {server_dir_.path(), client_dir_.path(), cloud_dir_.path()}) {
    SCOPED_TRACE(dir);
    EXPECT_EQ(mismatches(dir), "");
    EXPECT_EQ(value_in(dir, kStock, rice["id"]), "6.0");
    EXPECT_EQ(value_in(dir, kBalanceText, ravi["id"]), "160.0");
    EXPECT_EQ(value_in(dir, kPayment, payment["id"]), payment["id"]);
    EXPECT_EQ(value_in(dir, kParty, gone["id"]), "");
  }
}

// Against the portal: an older PC is refused, its live push too, and the
// shop's other PCs hear of it; once updated its sale goes out, and a party
// it made and then deleted on the older release comes back from the portal.
TEST_F(OlderRelease, APcOnTheOlderReleaseIsRefusedByThePortalAndListedOnTheOthers) {
  make_the_shop();
  auto home = open_pc(cloud_dir_.path());
  json lakshmi = home->ok("save_party", {{"party", {{"party_type", "customer"}, {"name", "Lakshmi"}}}});
  sync(*home);
  home.reset();
  edit_file(cloud_dir_.path(), {{"DELETE FROM settings WHERE key = 'sync.release'", {}}});
  home = open_pc(cloud_dir_.path(), kOlderRelease);
  home->ok("delete_party", {{"id", lakshmi["id"]}});
  json sale = home->ok("save_invoice", {{"input",
                                         {{"doc_type", "sale"},
                                          {"invoice_date", "2026-12-11"},
                                          {"lines", json::array({{{"item_name", "Service"},
                                                                  {"quantity", 1},
                                                                  {"price", 99}}})}}}});
  json refused = home->sync_now(url_);
  EXPECT_EQ(refused.value("ok", true), false) << refused.dump();
  EXPECT_NE(refused.value("message", "").find("update Ledgora on this PC to go on syncing: the shop's cloud sync "
                                               "needs 0.2.0 or later"),
            std::string::npos)
      << refused.dump();
  EXPECT_EQ(home->ok("sync_push", {{"apiBaseUrl", url_}})["message"], "sync started");
  json pushed = home->wait_event("sync://push-finished", std::chrono::seconds(60)).value_or(json());
  EXPECT_EQ(pushed.value("ok", true), false) << pushed.dump();
  const std::string home_name = home->ok("get_sync_status").value("this_pc", "");

  auto server = open_pc(server_dir_.path());
  sync(*server);
  json behind = server->ok("get_sync_status")["pcs_behind"];
  ASSERT_EQ(behind.size(), 1u) << behind.dump();
  EXPECT_EQ(behind[0]["pc"], home_name);
  EXPECT_EQ(behind[0]["release"], "");
  EXPECT_EQ(value_in(server_dir_.path(), "SELECT id FROM invoices WHERE id = ?1", sale["id"]), "");

  home.reset();
  edit_file(cloud_dir_.path(), {{"DELETE FROM sync_deleted_rows WHERE tbl = 'parties'", {}}});
  home = open_pc(cloud_dir_.path());
  json finished = sync(*home);
  EXPECT_NE(finished.value("message", "").find("came back from the shop"), std::string::npos) << finished.dump();
  EXPECT_NE(finished.value("message", "").find("party Lakshmi"), std::string::npos) << finished.dump();
  EXPECT_EQ(value_in(cloud_dir_.path(), kParty, lakshmi["id"]), lakshmi["id"]);
  sync(*server);
  EXPECT_EQ(value_in(server_dir_.path(), "SELECT id FROM invoices WHERE id = ?1", sale["id"]), sale["id"]);
  EXPECT_EQ(server->ok("get_sync_status")["pcs_behind"], json::array());
}

}  // namespace
}  // namespace ledgora::testing
