// Every statement of the portal stand-in's store prepares against a fresh
// store, so a typo or a missing column fails here rather than in a route.
#include <gtest/gtest.h>

#include "portal/portal_queries.h"
#include "records/db.h"
#include "support/test_env.h"

namespace ledgora {
namespace {

TEST(PortalQueries, EveryStatementPreparesOnAFreshStore) {
  testing::TempDir dir;
  auto conn = db::Connection::open(dir.path() + "/portal.db", {});
  ASSERT_TRUE(conn.ok()) << conn.error().message;
  ASSERT_TRUE(conn->execute_batch(portal::sql::store_schema).ok());
  for (const char* text : portal::sql::portal_queries) {
    auto st = conn->prepare_uncached(text);
    EXPECT_TRUE(st.ok()) << text << "\n  " << (st.ok() ? "" : st.error().message);
  }
}

// A catch-up page reads bounded ranges: the paged rows between the cursor
// and the cut, the unpaged rows after the cursor, each on the index that
// keeps them in order.
TEST(PortalQueries, APageReadsTwoBoundedRanges) {
  testing::TempDir dir;
  auto conn = db::Connection::open(dir.path() + "/portal.db", {});
  ASSERT_TRUE(conn.ok()) << conn.error().message;
  ASSERT_TRUE(conn->execute_batch(portal::sql::store_schema).ok());
  auto plan = [&](const char* text) {
    auto rows = db::query_all_rows(*conn, std::string("EXPLAIN QUERY PLAN ") + text,
                                   {"org", int64_t{5}, int64_t{500}, "pc"}, [](const db::Row& r) { return r.read_text(3); });
    EXPECT_TRUE(rows.ok());
    std::string all;
    for (const auto& line : rows.ok() ? *rows : std::vector<std::string>{}) all += line + "\n";
    return all;
  };
  const std::string paged = plan(portal::sql::sync_page_paged_rows);
  EXPECT_NE(paged.find("SEARCH r USING INDEX sync_rows_paged_by_seq (org_id=? AND paged=? AND seq>? AND seq<?)"),
            std::string::npos)
      << paged;
  const std::string unpaged = plan(portal::sql::sync_page_unpaged_rows);
  EXPECT_NE(unpaged.find("SEARCH r USING INDEX sync_rows_paged_by_seq (org_id=? AND paged=? AND seq>?)"),
            std::string::npos)
      << unpaged;
  for (const std::string* p : {&paged, &unpaged}) EXPECT_EQ(p->find("TEMP B-TREE"), std::string::npos) << *p;
}

}  // namespace
}  // namespace ledgora
