// Numbers the arithmetic cannot hold exactly are refused, whether they come
// in as arguments or come out of the sums: nothing written, a clear text.
#include <nlohmann/json.hpp>

#include "support/billing_fixture.h"

namespace ledgora::testing {
namespace {

using json = nlohmann::json;

class NumberRange : public BillingFixture {};

constexpr const char* kOutOfRangeArg =
    "invalid args `changeQty` for command `adjust_stock`: invalid value: number out of range, expected f64 within "
    "-1000000000000 to 1000000000000";
constexpr const char* kOutOfRangeStored =
    "invalid input: invalid value: number out of range, expected a number within -1000000000000 to 1000000000000";

TEST_F(NumberRange, ArgumentsBeyondTheRangeAreRefusedAndNothingIsWritten) {
  const std::string rice = add_item("Rice", 3);
  const char* refused[] = {"1e308", "-1e308", "1e13", "-1000000000000.5"};
  for (const char* qty : refused) {
    SCOPED_TRACE(qty);
    EXPECT_EQ(err("adjust_stock", R"({"itemId":")" + rice + R"(","changeQty":)" + qty + "}"), kOutOfRangeArg);
  }
  // A whole number reads as an integer; it is refused where it would be stored.
  EXPECT_EQ(err("adjust_stock", R"({"itemId":")" + rice + R"(","changeQty":1000000000001})"), kOutOfRangeStored);
  EXPECT_EQ(f64("SELECT stock_qty FROM items"), 3);
  EXPECT_EQ(count("stock_movements"), 0);
}

TEST_F(NumberRange, AnInvoiceWhoseAmountsOverflowIsRefused) {
  // 1e12 × 1e12 = 1e24 for the line; before, Inf − Inf made a NULL total.
  EXPECT_EQ(save_err(R"({"doc_type":"sale","invoice_date":"2024-01-01",)"
                     R"("lines":[{"item_name":"x","quantity":1000000000000,"price":1000000000000}]})"),
            kOutOfRangeStored);
  const std::string huge = save_err(R"({"doc_type":"sale","invoice_date":"2024-01-01",)"
                                    R"("lines":[{"item_name":"x","quantity":1,"price":1e308}]})");
  EXPECT_NE(huge.find("number out of range"), std::string::npos) << huge;
  EXPECT_EQ(count("invoices"), 0);
  EXPECT_EQ(count("invoice_lines"), 0);
}

}  // namespace
}  // namespace ledgora::testing
