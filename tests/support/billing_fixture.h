// Test support for billing: a CommandFixture with an open company and small
// helpers that put catalogue, godown, batch and party rows in place with
// plain SQL, and read single values back.
#pragma once

#include <optional>
#include <string>

#include "records/db.h"
#include "support/test_env.h"

namespace ledgora::testing {

class BillingFixture : public CommandFixture {
 protected:
  void SetUp() override;

  // The open company's shared connection (tests run on one thread).
  db::Connection& conn() { return *conn_; }

  // Items and their stock.
  std::string add_item(const std::string& name, double stock, const std::string& item_type = "product",
                       bool allow_negative = false);
  std::string add_variant(const std::string& item_id, const std::string& name, double stock, bool active = true);
  std::string add_godown(const std::string& name);
  // A stock movement of `qty` into a godown, as a purchase elsewhere would leave it.
  void add_godown_movement(const std::string& item_id, const std::string& godown_id, double qty);
  std::string add_batch(const std::string& item_id, const std::string& batch_no,
                        const std::optional<std::string>& expiry, double qty,
                        const std::optional<std::string>& godown_id = std::nullopt);
  // A party through save_party; answers its id.
  std::string add_party(const std::string& party_type, const std::string& name, double opening_balance = 0,
                        std::optional<double> credit_limit = std::nullopt);

  double f64(const std::string& sql, const db::Params& params = {});
  int64_t i64(const std::string& sql, const db::Params& params = {});
  std::string text(const std::string& sql, const db::Params& params = {});
  int64_t count(const std::string& table);

  // save_invoice with `input` (JSON text of an InvoiceInput).
  nlohmann::json save(const std::string& input_json);
  std::string save_err(const std::string& input_json);

 private:
  db::Connection* conn_ = nullptr;
};

}  // namespace ledgora::testing
