// The three indexes of the ensure block that keep numbering and the document
// list fast on a large company: every open adds them when missing, and the
// statements they serve use them.
#include <gtest/gtest.h>

#include <string>

#include "records/queries_billing.h"
#include "schema/company_db.h"
#include "support/test_env.h"

namespace ledgora {
namespace {

std::string plan_of(db::Connection& conn, const std::string& sql, const db::Params& params) {
  auto rows = db::query_all_rows(conn, "EXPLAIN QUERY PLAN " + sql, params,
                                 [](const db::Row& r) { return r.read_text(3); });
  EXPECT_TRUE(rows.ok()) << (rows.ok() ? "" : rows.error().message);
  std::string out;
  for (const std::string& line : rows.ok() ? *rows : std::vector<std::string>{}) out += line + "\n";
  return out;
}

int64_t index_count(db::Connection& conn) {
  return *db::query_one_row(conn,
                            "SELECT COUNT(*) FROM sqlite_master WHERE type = 'index' AND name IN "
                            "('idx_invoices_number_tail', 'idx_invoices_type_date', 'idx_invoices_date_search')",
                            {}, db::i64_0);
}

TEST(InvoiceIndexes, EveryOpenAddsThemWhenMissing) {
  testing::TempDataDir data_dir;
  {
    auto conn = open_company_db("shop");
    ASSERT_TRUE(conn.ok());
    EXPECT_EQ(index_count(*conn), 3);
    ASSERT_TRUE(conn->execute_batch("DROP INDEX idx_invoices_number_tail; DROP INDEX idx_invoices_type_date; "
                                    "DROP INDEX idx_invoices_date_search")
                    .ok());
    EXPECT_EQ(index_count(*conn), 0);
  }
  auto reopened = open_company_db("shop");
  ASSERT_TRUE(reopened.ok());
  EXPECT_EQ(index_count(*reopened), 3);
}

TEST(InvoiceIndexes, NumberingAndTheTypeListUseThem) {
  testing::TempDataDir data_dir;
  auto conn = open_company_db("shop");
  ASSERT_TRUE(conn.ok());
  const std::string numbering = plan_of(*conn, sql::next_series_number_row, {"sale", "INV-%"});
  EXPECT_NE(numbering.find("USING COVERING INDEX idx_invoices_number_tail"), std::string::npos) << numbering;
  EXPECT_EQ(numbering.find("TEMP B-TREE"), std::string::npos) << numbering;
  const std::string listing = plan_of(*conn, sql::next_invoice_summary_row_type, {"sale"});
  EXPECT_NE(listing.find("idx_invoices_type_date"), std::string::npos) << listing;
  EXPECT_EQ(listing.find("TEMP B-TREE"), std::string::npos) << listing;
  const std::string listing_search = plan_of(*conn, sql::next_invoice_summary_row_type_search, {"sale", "%x%"});
  EXPECT_NE(listing_search.find("idx_invoices_type_date"), std::string::npos) << listing_search;
  EXPECT_EQ(listing_search.find("TEMP B-TREE"), std::string::npos) << listing_search;
  for (const char* all_types : {sql::next_invoice_summary_row_all, sql::next_invoice_summary_row_search}) {
    const db::Params params = all_types == sql::next_invoice_summary_row_all ? db::Params{} : db::Params{"%x%"};
    const std::string plan = plan_of(*conn, all_types, params);
    EXPECT_NE(plan.find("idx_invoices_date_search"), std::string::npos) << plan;
    EXPECT_EQ(plan.find("TEMP B-TREE"), std::string::npos) << plan;
  }
}

}  // namespace
}  // namespace ledgora
