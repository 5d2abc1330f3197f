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

}  // namespace
}  // namespace ledgora
