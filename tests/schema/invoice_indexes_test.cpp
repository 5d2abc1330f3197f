// The three indexes of the ensure block that keep numbering and the document
// list fast on a large company: every open adds them when missing, and the
// statements they serve use them. Those a wider index serves go.
#include <gtest/gtest.h>

#include <string>

#include "records/queries_billing.h"
#include "records/queries_printing.h"
#include "records/queries_reports.h"
#include "records/queries_sync.h"
#include "records/queries_sync_marks.h"
#include "schema/company_db.h"
#include "support/test_env.h"

namespace ledgora {
namespace {

// Checks which indexes a company file has after an open, and which of them SQLite picks for the
// application's own statements. One pair of tests drops or recreates indexes, closes the file and
// opens it again to see the set put right. The plan checks go through plan_of, which asks for
// EXPLAIN QUERY PLAN with the statement's parameters and joins the detail column, one step per
// line. The tests then search that text for index names, sorting steps and whole-table scans, so
// they depend on SQLite's wording.
std::string plan_of(db::Connection& conn, const std::string& sql, const db::Params& params) {
  auto rows = db::query_all_rows(conn, "EXPLAIN QUERY PLAN " + sql, params,
                                 [](const db::Row& r) { return r.read_text(3); });
  // A statement that fails to prepare is reported here and gives an empty plan, so a caller's
  // search for an index name fails as well.
  EXPECT_TRUE(rows.ok()) << (rows.ok() ? "" : rows.error().message);
  std::string out;
  // Each step ends with a newline, which lets callers search for a complete line and not just its
  // beginning.
  for (const std::string& line : rows.ok() ? *rows : std::vector<std::string>{}) out += line + "\n";
  return out;
}

// Index names are unique within a database, so 3 means that all of them are present and 0 that
// none is.
int64_t index_count(db::Connection& conn) {
  return *db::query_one_row(conn,
                            "SELECT COUNT(*) FROM sqlite_master WHERE type = 'index' AND name IN "
                            "('idx_invoices_number_tail', 'idx_invoices_type_date', 'idx_invoices_date_search')",
                            {}, db::i64_0);
}

TEST(InvoiceIndexes, EveryOpenAddsThemWhenMissing) {
  testing::TempDataDir data_dir;
  {
    // The inner block closes this connection before the file is opened again.
    auto conn = open_company_db("shop");
    ASSERT_TRUE(conn.ok());
    EXPECT_EQ(index_count(*conn), 3);
    // Dropping an index leaves the stored schema version as it is, so the reopened file looks
    // fully migrated. The indexes can come back only through work done at every open, not through
    // a numbered step.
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
  // COVERING means that every column the statement needs is read from the index, without visiting
  // the invoice rows.
  EXPECT_NE(numbering.find("USING COVERING INDEX idx_invoices_number_tail"), std::string::npos) << numbering;
  // SQLite shows a TEMP B-TREE step when it has to sort rows itself. Its absence shows that the
  // index already delivers them in the order asked for.
  EXPECT_EQ(numbering.find("TEMP B-TREE"), std::string::npos) << numbering;
  const std::string listing = plan_of(*conn, sql::next_invoice_summary_row_type, {"sale"});
  EXPECT_NE(listing.find("idx_invoices_type_date"), std::string::npos) << listing;
  EXPECT_EQ(listing.find("TEMP B-TREE"), std::string::npos) << listing;
  // A pattern with a leading % cannot narrow an index range, but the document type still can, and
  // the order must still come from the index.
  const std::string listing_search = plan_of(*conn, sql::next_invoice_summary_row_type_search, {"sale", "%x%"});
  EXPECT_NE(listing_search.find("idx_invoices_type_date"), std::string::npos) << listing_search;
  EXPECT_EQ(listing_search.find("TEMP B-TREE"), std::string::npos) << listing_search;
  for (const char* all_types : {sql::next_invoice_summary_row_all, sql::next_invoice_summary_row_search}) {
    // Compares pointers, not text, which works because the loop copies these same constants. The
    // search statement takes one parameter and the plain one none.
    const db::Params params = all_types == sql::next_invoice_summary_row_all ? db::Params{} : db::Params{"%x%"};
    const std::string plan = plan_of(*conn, all_types, params);
    EXPECT_NE(plan.find("idx_invoices_date_search"), std::string::npos) << plan;
    EXPECT_EQ(plan.find("TEMP B-TREE"), std::string::npos) << plan;
  }
}

// Indexes that a wider one (or an equal one) serves: a file of an earlier
// release that has them loses them at its next open, and the statements that
// read them read the wider index the same way, never the whole table.
TEST(InvoiceIndexes, ACoveredIndexGoesAndItsStatementsReadTheWiderOne) {
  testing::TempDataDir data_dir;
  const char* const gone[] = {"idx_lines_invoice",    "idx_invoices_type",    "idx_invoices_doc_type",
                              "idx_invoices_date",    "idx_invoices_party",   "idx_invoices_updated",
                              "idx_payments_updated", "idx_parties_updated", "idx_items_updated"};
  // Looks the names up one at a time, so the total lies between 0 and 9 and each missing index
  // lowers it by one.
  auto count_gone = [&](db::Connection& conn) {
    int64_t n = 0;
    for (const char* name : gone) {
      n += *db::query_one_row(conn, "SELECT COUNT(*) FROM sqlite_master WHERE type = 'index' AND name = ?1",
                              {std::string(name)}, db::i64_0);
    }
    return n;
  };
  {
    auto conn = open_company_db("shop");
    ASSERT_TRUE(conn.ok());
    EXPECT_EQ(count_gone(*conn), 0);
    // As the earlier release left them.
    ASSERT_TRUE(conn->execute_batch(
                        "CREATE INDEX idx_lines_invoice ON invoice_lines(invoice_id);"
                        "CREATE INDEX idx_invoices_type ON invoices(doc_type);"
                        "CREATE INDEX idx_invoices_doc_type ON invoices(doc_type);"
                        "CREATE INDEX idx_invoices_date ON invoices(invoice_date);"
                        "CREATE INDEX idx_invoices_party ON invoices(party_id);"
                        "CREATE INDEX idx_invoices_updated ON invoices(updated_at);"
                        "CREATE INDEX idx_payments_updated ON payments(updated_at);"
                        "CREATE INDEX idx_parties_updated ON parties(updated_at);"
                        "CREATE INDEX idx_items_updated ON items(updated_at);")
                    .ok());
    // Confirms that the old indexes really exist before the file is closed. Otherwise the zero
    // after reopening would prove nothing.
    EXPECT_EQ(count_gone(*conn), 9);
  }
  auto conn = open_company_db("shop");
  ASSERT_TRUE(conn.ok());
  EXPECT_EQ(count_gone(*conn), 0);
  // Each case pairs a statement and its parameters with the index expected to serve it now that
  // the narrow ones are gone.
  const struct {
    const char* sql;
    db::Params params;
    const char* index;
  } cases[] = {
      {sql::next_outstanding_invoice_row, {"party-1", "sale"}, "idx_invoices_party_due"},
      {sql::list_statement_invoices, {"party-1", "2026-01-01", "2026-12-31"}, "idx_invoices_party_due"},
      {sql::query_sync_documents_of_party, {"party-1"}, "idx_invoices_party_due"},
      {sql::query_figures_party, {"party-1"}, "idx_invoices_party_due"},
      {sql::next_workbook_invoice_row, {"2026-12-01", "2027-01-01"}, "idx_invoices_date_search"},
      {sql::next_tally_invoice_row, {}, "idx_invoices_date_search"},
      {sql::query_figures_document_lines, {"bill-1"}, "idx_invoice_lines_invoice"},
      {sql::delete_sync_invoice_lines, {"bill-1"}, "idx_invoice_lines_invoice"},
  };
  for (const auto& c : cases) {
    const std::string plan = plan_of(*conn, c.sql, c.params);
    // Searching from "INDEX " accepts both "USING INDEX" and "USING COVERING INDEX" before the
    // name.
    EXPECT_NE(plan.find(std::string("INDEX ") + c.index), std::string::npos) << c.sql << "\n" << plan;
    // The newline matters: "SCAN invoices" alone on a line reads the whole table, while "SCAN
    // invoices USING INDEX ..." walks an index and is allowed.
    EXPECT_EQ(plan.find("SCAN invoices\n"), std::string::npos) << c.sql << "\n" << plan;
    EXPECT_EQ(plan.find("SCAN invoice_lines\n"), std::string::npos) << c.sql << "\n" << plan;
  }
}

}  // namespace
}  // namespace ledgora
