// Test support for manufacturing: a BillingFixture whose shop is a
// manufacturing shop, with helpers for items of each kind, BOM lines and
// operations, work centres and production orders through the commands.
#pragma once

#include <optional>
#include <string>

#include "support/billing_fixture.h"

namespace ledgora::testing {

class ManufacturingFixture : public BillingFixture {
 protected:
  void SetUp() override;

  void set_business_type(const std::string& type);
  // Closes the company (conn() is gone after this).
  void close_company();
  // An item of `kind` ("fg", "semi", "raw", "dish") with its stock and purchase price.
  std::string add_kind_item(const std::string& name, const std::string& kind, double stock = 0, double price = 0,
                            const std::optional<std::string>& barcode = std::nullopt);
  // save_bom_line; answers the line's id.
  std::string add_bom_line(const std::string& finished, const std::string& component, double qty,
                           double scrap_pct = 0, int64_t sort_order = 0);
  std::string add_bom_operation(const std::string& finished, const std::string& name, int64_t sort_order,
                                double minutes, const std::optional<std::string>& work_center = std::nullopt);
  std::string add_work_center(const std::string& name);
  // create_production_order; answers the order.
  nlohmann::json create_order(const std::string& finished, double qty, const std::string& date = "2024-05-01",
                              const std::optional<std::string>& godown = std::nullopt,
                              const std::optional<std::string>& worker = std::nullopt);
  double stock_of(const std::string& item_id);
  // Stock movements of an item with a reason.
  int64_t movements(const std::string& item_id, const std::string& reason);
};

}  // namespace ledgora::testing
