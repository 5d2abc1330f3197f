// Test support for the catalogue: a CommandFixture with an open company of a
// chosen business type, and direct reads of its database for checking what
// commands wrote.
#pragma once

#include <optional>
#include <string>

#include "records/db.h"
#include "support/test_env.h"

namespace ledgora::testing {

class CatalogueFixture : public CommandFixture {
 protected:
  // Creates and opens company `id`; a business type writes the business
  // profile row (none: the company has no profile row).
  void open_company(const std::optional<std::string>& business_type = "retail", const std::string& id = "shop1");
  // Closes the open company (its id and shared connection).
  void close_company();

  // The open company's shared connection (tests run one thread).
  db::Connection& conn();
  // Runs SQL on the shared connection, failing the test on an error.
  void exec(const std::string& sql, const db::Params& params = {});
  // First column of the first row as a number / text.
  double num(const std::string& sql, const db::Params& params = {});
  std::string text(const std::string& sql, const db::Params& params = {});
  int64_t count(const std::string& table, const std::string& where = "1=1", const db::Params& params = {});

  // Inserts a bare item and answers its id.
  std::string add_item(const std::string& name, double stock = 0, const std::string& kind = "dish",
                       const std::string& extra_cols = "", const std::string& extra_vals = "");

  std::string company_id_;
};

}  // namespace ledgora::testing
