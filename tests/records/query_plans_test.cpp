// Statements that read one party's documents stay on a party index. By
// document type alone the planner would walk every sale of the shop, which a
// fresh database cannot show in time but a shop with years of bills does.
#include <gtest/gtest.h>

#include <string>

#include "records/queries_billing.h"
#include "records/queries_reports.h"
#include "schema/company_db.h"
#include "support/test_env.h"

namespace ledgora {
namespace {

std::string query_plan(db::Connection& conn, const std::string& sql, const db::Params& params) {
  auto rows = db::query_all_rows(conn, "EXPLAIN QUERY PLAN " + sql, params,
                                 [](const db::Row& r) -> Result<std::string> { return r.read_text(3); });
  EXPECT_TRUE(rows.ok()) << (rows.ok() ? "" : rows.error().message);
  std::string plan;
  if (rows.ok()) {
    for (const std::string& step : *rows) plan += step + "\n";
  }
  return plan;
}

TEST(QueryPlans, OnePartysDocumentsAreReadByTheParty) {
  testing::TempDataDir data_dir;
  auto company = open_company_db("plans");
  ASSERT_TRUE(company.ok()) << company.error().message;
  const struct {
    const char* sql;
    db::Params params;
  } cases[] = {
      {sql::next_outstanding_invoice_row, {std::string("party-1"), std::string("sale")}},
      {sql::list_outstanding_parties, {}},
  };
  for (const auto& [sql, params] : cases) {
    const std::string plan = query_plan(*company, sql, params);
    EXPECT_NE(plan.find("INDEX idx_invoices_party"), std::string::npos) << sql << "\n" << plan;
  }
}

}  // namespace
}  // namespace ledgora
