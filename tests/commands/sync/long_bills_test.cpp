// An offline week of long bills on ledgora-portal: a PC that saved 600
// sales of 10 lines without syncing sends them all with its next sync, in
// pages the portal takes, and another PC of the shop then holds every one.
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>
#include <string>

#include "records/db.h"
#include "support/sync_processes.h"

namespace ledgora::testing {
namespace {

using nlohmann::json;

class LongBills : public ShopOnThreePcs {
 protected:
  void SetUp() override { make_the_shop(); }
  int64_t sales_in(const std::string& dir) {
    auto conn = db::Connection::open(dir + "/companies/" + shop_.company_id + ".db", {.create = false});
    if (!conn.ok()) return -1;
    return db::query_one_row(*conn, "SELECT COUNT(*) FROM invoices WHERE doc_type = 'sale'", {}, db::i64_0).value_or(-1);
  }
};

TEST_F(LongBills, AnOfflineWeekOfLongBillsGoesUpInPagesThePortalTakes) {
  constexpr int kSales = 600;
  {
    auto home = open_pc(cloud_dir_.path());
    json lines = json::array();
    for (int l = 0; l < 10; ++l) {
      lines.push_back({{"item_name", "Basmati rice, 5 kg bag, premium grade " + std::to_string(l)},
                       {"quantity", 1 + l},
                       {"price", 412.5},
                       {"gst_rate", 5}});
    }
    for (int i = 0; i < kSales; ++i) {
      json sale = home->ok("save_invoice", {{"input", {{"doc_type", "sale"},
                                                       {"invoice_date", "2026-12-0" + std::to_string(1 + i % 7)},
                                                       {"notes", "Delivered to the back door, ring twice"},
                                                       {"lines", lines}}}});
      ASSERT_TRUE(sale.is_object()) << i;
    }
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

}  // namespace
}  // namespace ledgora::testing
