#include "support/batch_ledger.h"

#include <cmath>
#include <sstream>

namespace ledgora::testing {

::testing::AssertionResult batch_quantities_consistent(db::Connection& conn,
                                                       const std::map<std::string, double>& opening) {
  std::ostringstream wrong;
  for (const auto& [batch, start] : opening) {
    auto qty = db::query_one_row(conn, "SELECT qty FROM item_batches WHERE id = ?1", {batch}, db::f64_0);
    auto taken = db::query_one_row(conn,
                                   "SELECT COALESCE(SUM(t.qty), 0) FROM batch_takes t JOIN invoices i ON i.id = "
                                   "t.document_id WHERE t.batch_id = ?1 AND IFNULL(i.deleted_at, '') = ''",
                                   {batch}, db::f64_0);
    if (!qty.ok() || !taken.ok()) return ::testing::AssertionFailure() << "batch " << batch << " cannot be read";
    if (std::abs(start - *taken - *qty) > 1e-9) {
      wrong << "\n  batch " << batch << ": qty " << *qty << ", books say " << start << " - " << *taken;
    }
  }
  if (wrong.str().empty()) return ::testing::AssertionSuccess();
  return ::testing::AssertionFailure() << "batch quantities do not match the books:" << wrong.str();
}

}  // namespace ledgora::testing
