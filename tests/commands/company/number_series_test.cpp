// Which series a PC numbers its documents in: the PC that made the shop keeps
// the shop's main series; a PC that got the shop from the portal, and a
// client PC bound to the shop, each number in a series of their own.
#include "app/connections.h"
#include "commands/company/shop_fixture.h"

namespace ledgora::testing {
namespace {

class NumberSeriesTest : public ShopFixture {
 protected:
  std::string sale_number() {
    json saved = ok("save_invoice",
                    R"({"input":{"doc_type":"sale","invoice_date":"2026-01-05","lines":[{"item_name":"Tea"}]}})");
    return saved["invoice_number"].get<std::string>();
  }
};

TEST_F(NumberSeriesTest, TheShopsOwnPcKeepsTheMainSeries) {
  sign_in();
  accept_registrations();
  const std::string id = create("Asha Stores");
  open(id);
  EXPECT_EQ(sale_number(), "INV-0001");
  EXPECT_EQ(sale_number(), "INV-0002");
  EXPECT_EQ(setting(id, "device.number_series"), std::nullopt);
}

TEST_F(NumberSeriesTest, AClientPcGetsASeriesOfItsOwnWhenItOpensItsShop) {
  make_unregistered_file("shop-1", "Asha");
  // Bound before its series was made: opening the shop makes it.
  ASSERT_TRUE(app_pref_set("install_role", "client").ok());
  ASSERT_TRUE(app_pref_set("shop_user_org_id", "shop-1").ok());
  open("shop-1");
  const std::optional<std::string> code = setting("shop-1", "device.number_series");
  ASSERT_TRUE(code.has_value());
  EXPECT_EQ(code->size(), 4u);
  EXPECT_EQ(setting("shop-1", "device.number_series_owner"), *app_pref_get("installation_id"));
  EXPECT_EQ(sale_number(), "INV-0001/" + *code);

  // Opened again: the same series goes on.
  open("shop-1");
  EXPECT_EQ(setting("shop-1", "device.number_series"), code);
  EXPECT_EQ(sale_number(), "INV-0002/" + *code);
  db::Connection conn = company_db("shop-1");
  EXPECT_EQ(count(conn, "SELECT COUNT(*) FROM doc_counters"), 0);
}

TEST_F(NumberSeriesTest, AShopBroughtFromThePortalNumbersInTheSeriesOfThisPc) {
  sign_in();
  portal_.reply("GET", "/api/organizations", 200,
                json{{"organizations", json::array({{{"id", "org-1"}, {"name", "Asha"}}})}}.dump());
  ok("adopt_account_shop", json{{"apiBaseUrl", base()}, {"organizationId", "org-1"}}.dump());
  const std::optional<std::string> code = setting("org-1", "device.number_series");
  ASSERT_TRUE(code.has_value());
  open("org-1");
  EXPECT_EQ(sale_number(), "INV-0001/" + *code);
}

}  // namespace
}  // namespace ledgora::testing
