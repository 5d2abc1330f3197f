// An offline week of long bills: a PC that saved 600 sales of 10 lines
// without syncing sends them all with its next sync, in pages the portal
// takes, and another PC of the shop then holds every one; a client PC that
// was off while the server PC saved such a week takes it from the server PC
// page by page, in as many runs as the run's bounds need.
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>
#include <string>

#include "commands/sync/sync_service.h"
#include "records/db.h"
#include "support/sync_processes.h"

namespace ledgora::testing {
namespace {

using nlohmann::json;

constexpr int kSales = 600;

class LongBills : public ShopOnThreePcs {
 protected:
  void SetUp() override { make_the_shop(); }
  int64_t sales_in(const std::string& dir) {
    auto conn = db::Connection::open(dir + "/companies/" + shop_.company_id + ".db", {.create = false});
    if (!conn.ok()) return -1;
    return db::query_one_row(*conn, "SELECT COUNT(*) FROM invoices WHERE doc_type = 'sale'", {}, db::i64_0).value_or(-1);
  }
  // A week of kSales sales of 10 lines each.
  void save_week(CliProcess& pc) {
    json lines = json::array();
    for (int l = 0; l < 10; ++l) {
      lines.push_back({{"item_name", "Basmati rice, 5 kg bag, premium grade " + std::to_string(l)},
                       {"quantity", 1 + l},
                       {"price", 412.5},
                       {"gst_rate", 5}});
    }
    for (int i = 0; i < kSales; ++i) {
      json sale = pc.ok("save_invoice", {{"input", {{"doc_type", "sale"},
                                                    {"invoice_date", "2026-12-0" + std::to_string(1 + i % 7)},
                                                    {"notes", "Delivered to the back door, ring twice"},
                                                    {"lines", lines}}}});
      ASSERT_TRUE(sale.is_object()) << i;
    }
  }
};

TEST_F(LongBills, AnOfflineWeekOfLongBillsGoesUpInPagesThePortalTakes) {
  {
    auto home = open_pc(cloud_dir_.path());
    ASSERT_NO_FATAL_FAILURE(save_week(*home));
    json synced = sync(*home);
    const std::string message = synced.value("message", "");
    EXPECT_EQ(message.find("more pending"), std::string::npos) << message;
    EXPECT_EQ(synced["pushed"]["invoices"], kSales) << synced.dump().substr(0, 300);
  }
  EXPECT_EQ(sales_in(cloud_dir_.path()), kSales);
  {
    auto server = open_pc(server_dir_.path());
    sync(*server);
  }
  EXPECT_EQ(sales_in(server_dir_.path()), kSales);
}

// The server PC's pull pages hold one row each here (a byte bound of one):
// a run takes at most kMaxSyncPages of the 600 bills, says more is pending,
// and the next run goes on where it stopped. Every bill comes once.
TEST_F(LongBills, AWeekOfLongBillsComesDownToAClientPcInRuns) {
  auto server = open_pc(server_dir_.path(), {"LEDGORA_TEST_HOOKS=1", "LEDGORA_TEST_LAN_PAGE_BYTES=1"});
  ASSERT_TRUE(wait_for_health(lan_port_, shop_.company_id));
  auto client = open_pc(client_dir_.path());
  json joined = sync(*client);
  ASSERT_EQ(joined.value("message", "").find("more pending"), std::string::npos) << joined.dump().substr(0, 300);
  ASSERT_NO_FATAL_FAILURE(save_week(*server));
  // 600 pages of one bill need at least two runs of at most 400 pages.
  const int fewest_runs = (kSales + commands::kMaxSyncPages - 1) / commands::kMaxSyncPages;
  int runs = 0;
  int64_t pulled = 0;
  for (bool more = true; more;) {
    ASSERT_LT(runs, 10) << "the runs did not end";
    json synced = sync(*client);
    ++runs;
    const std::string message = synced.value("message", "");
    more = message.find("(more pending \u2014 run Sync now again)") != std::string::npos;
    const int64_t bills = synced["pulled"].value("invoices", int64_t{0});
    EXPECT_GT(bills, 0) << "run " << runs << ": " << message;
    EXPECT_LE(bills, commands::kMaxSyncPages) << "run " << runs;
    pulled += bills;
  }
  EXPECT_GE(runs, fewest_runs);
  EXPECT_EQ(pulled, kSales);
  EXPECT_EQ(sales_in(client_dir_.path()), kSales);
}

}  // namespace
}  // namespace ledgora::testing
