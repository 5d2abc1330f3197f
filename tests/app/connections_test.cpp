// The data folder, company paths, the application database and preferences.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>

#include "app/connections.h"
#include "app/db_state.h"
#include "schema/company_db.h"
#include "support/test_env.h"

namespace ledgora {
namespace {
namespace fs = std::filesystem;

TEST(DataDir, EnvironmentIsTrimmedAndBlankIgnored) {
  testing::TempDir tmp;
  setenv("LEDGORA_DATA_DIR", ("  " + tmp.path() + "/d \t").c_str(), 1);
  auto dir = resolve_data_dir();
  ASSERT_TRUE(dir.ok());
  EXPECT_EQ(*dir, tmp.path() + "/d");
  struct stat st{};
  // Nothing in the test makes this folder, so stat succeeds only if resolve_data_dir created it,
  // open to its owner alone.
  ASSERT_EQ(stat(dir->c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0700u);

  // A value of blanks counts as unset, so the lookup moves on to XDG_DATA_HOME and adds the
  // application's own subfolders.
  setenv("LEDGORA_DATA_DIR", "   ", 1);
  setenv("XDG_DATA_HOME", (tmp.path() + "/xdg").c_str(), 1);
  auto fallback = resolve_data_dir();
  ASSERT_TRUE(fallback.ok());
  EXPECT_EQ(*fallback, tmp.path() + "/xdg/Ledgora/Ledgora/data");
  // The environment belongs to the whole process, so these settings would otherwise reach later
  // tests.
  unsetenv("XDG_DATA_HOME");
  unsetenv("LEDGORA_DATA_DIR");
}

TEST(CompanyPaths, IdCharacters) {
  testing::TempDataDir data;
  // The last id is "café" in UTF-8: letters outside ASCII are refused too.
  for (const char* bad : {"a b", "a.b", "a/b", "..", "caf\xC3\xA9"}) {
    auto p = company_db_path(bad);
    ASSERT_FALSE(p.ok()) << bad;
    EXPECT_EQ(p.error().display(), "invalid input: invalid company id format");
  }
  // A refused id leaves nothing on disk, not even the companies folder.
  EXPECT_FALSE(fs::exists(data.path() + "/companies"));
  // An empty id holds no forbidden character, so it passes and yields a file name that is the
  // extension alone.
  auto empty = company_db_path("");
  ASSERT_TRUE(empty.ok());
  EXPECT_EQ(*empty, data.path() + "/companies/.db");
  auto good = company_db_path("Shop_1-x");
  ASSERT_TRUE(good.ok());
  EXPECT_EQ(*good, data.path() + "/companies/Shop_1-x.db");
}

TEST(Connections, PrivateConnectionNeedsTheFile) {
  testing::TempDataDir data;
  auto c = open_company_connection("missing1");
  ASSERT_FALSE(c.ok());
  EXPECT_EQ(c.error().display(), "not found: company database not found for missing1");
  // SQLite can create a missing file on opening, so this checks that the failed call left none
  // behind.
  EXPECT_FALSE(fs::exists(data.path() + "/companies/missing1.db"));
}

TEST(Connections, AppDatabaseOpensTwiceAndIsPrivate) {
  testing::TempDataDir data;
  ASSERT_TRUE(open_app_db().ok());
  // The second open meets a file that is already set up, so the setup must bear repeating.
  ASSERT_TRUE(open_app_db().ok());
  struct stat st{};
  ASSERT_EQ(stat((data.path() + "/ledgora_app.db").c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0600u);
  auto cols = open_app_db();
  auto n = db::query_one_row(*cols, "SELECT COUNT(*) FROM pragma_table_info('companies')", {}, db::i64_0);
  EXPECT_EQ(*n, 7);
}

TEST(Prefs, SetGetReplace) {
  testing::TempDataDir data;
  // A preference that was never set is a successful read of nullopt, not an error.
  EXPECT_EQ(*app_pref_get("install_role"), std::nullopt);
  ASSERT_TRUE(app_pref_set("install_role", "server").ok());
  ASSERT_TRUE(app_pref_set("install_role", "client").ok());
  EXPECT_EQ(*app_pref_get("install_role"), "client");
}

class InstallCommands : public testing::CommandFixture {};

TEST_F(InstallCommands, RoleIsExactOrNull) {
  // The cases share one database and run in order. The one with nothing stored must come first,
  // since each later case overwrites the value. A different capital or a trailing blank is enough
  // to turn the answer into null.
  struct Case {
    std::optional<std::string> stored;
    const char* want;
  } cases[] = {{std::nullopt, "{\"ok\":null}"}, {"server", "{\"ok\":\"server\"}"}, {"client", "{\"ok\":\"client\"}"},
               {"Server", "{\"ok\":null}"},     {"server ", "{\"ok\":null}"},     {"", "{\"ok\":null}"}};
  for (const auto& c : cases) {
    if (c.stored) {
      ASSERT_TRUE(app_pref_set("install_role", *c.stored).ok());
    }
    EXPECT_EQ(call("get_install_role"), c.want);
  }
}

TEST_F(InstallCommands, DeviceIdStoredOnceAndRemadeWhenEmpty) {
  std::string first = ok("get_device_id").get<std::string>();
  EXPECT_EQ(first.rfind("dev-", 0), 0u);
  // Four characters of prefix and 36 more, the length of a UUID's text.
  EXPECT_EQ(first.size(), 40u);
  EXPECT_EQ(ok("get_device_id").get<std::string>(), first);
  // An empty stored id counts as none: the next call makes a new one and stores it.
  ASSERT_TRUE(app_pref_set("device_id", "").ok());
  std::string again = ok("get_device_id").get<std::string>();
  EXPECT_EQ(again.rfind("dev-", 0), 0u);
  EXPECT_EQ(*app_pref_get("device_id"), again);
  // Text that is not empty comes back untouched, without a trim or a check for the prefix.
  ASSERT_TRUE(app_pref_set("device_id", " kept as is ").ok());
  EXPECT_EQ(ok("get_device_id").get<std::string>(), " kept as is ");
}

TEST(DeviceId, NeverTheRawMachineId) {
  auto a = device_uuid_from_machine_id("0123456789abcdef0123456789abcdef\n");
  ASSERT_TRUE(a);
  // The machine id is one run of 16 digits written twice, so a search for that run finds either
  // half.
  EXPECT_EQ(a->find("0123456789abcdef"), std::string::npos);
  // The line end that follows the id in the first call must not change the result.
  EXPECT_EQ(a, device_uuid_from_machine_id("0123456789abcdef0123456789abcdef"));
  EXPECT_FALSE(device_uuid_from_machine_id("  \n"));
}

TEST(AccessPatterns, PartialStatesAndBrokenLocks) {
  testing::TempDataDir data;
  DbState state;
  auto work = [](db::Connection&) -> Result<int> { return 1; };
  EXPECT_EQ(with_company_conn(state, work).error().display(), "not found: no company is currently open");
  EXPECT_EQ(with_fresh_company_conn(state, work).error().display(), "not found: no company is currently open");
  EXPECT_EQ(require_open_company_id(state).error().display(), "not found: no company is currently open");

  // Only the id set.
  **state.company_id.lock() = std::string("c1");
  EXPECT_EQ(require_open_company_id(state).value(), "c1");
  // message is the bare text, without the "not found: " that display() puts before it. An id
  // without a connection is still no open company.
  EXPECT_EQ(with_company_conn(state, work).error().message, "no company is currently open");
  EXPECT_EQ(with_fresh_company_conn(state, work).error().message, "no company is currently open");

  // Only the connection set.
  **state.company_id.lock() = std::nullopt;
  **state.conn.lock() = std::make_unique<db::Connection>(db::Connection::open_memory().value());
  // The shared connection is enough for with_company_conn, while with_fresh_company_conn also
  // needs the id, as the next check shows.
  EXPECT_EQ(*with_company_conn(state, work), 1);
  EXPECT_EQ(with_fresh_company_conn(state, work).error().message, "no company is currently open");

  // A holder that fails abnormally breaks the connection lock for good.
  try {
    (void)with_company_conn(state, [](db::Connection&) -> Result<int> { throw std::runtime_error("x"); });
  } catch (const std::runtime_error&) {
  }
  **state.company_id.lock() = std::string("c1");
  // The exception left while the connection lock was held. The id is set again by now, so the
  // failure can come only from the broken lock and not from a missing company.
  EXPECT_EQ(with_company_conn(state, work).error().display(), "database error: lock poisoned");
  // Work on a private connection fails as well, although it would not run on the shared one.
  EXPECT_EQ(with_fresh_company_conn(state, work).error().display(), "database error: lock poisoned");
  // The id sits behind a lock of its own, which the exception did not touch.
  EXPECT_EQ(*require_open_company_id(state), "c1");
}

// A private connection is kept for the next piece of work on the same file,
// never one left inside a transaction or one that began before the idle ones
// were dropped.
TEST(AccessPatterns, IdlePrivateConnectionsOnlyForTheSameFile) {
  testing::TempDataDir data;
  DbState state;
  **state.conn.lock() = std::make_unique<db::Connection>(open_company_db("c1").value());
  **state.company_id.lock() = std::string("c1");
  auto run = [&](const std::string& sql) {
    return with_fresh_company_conn(state, [&](db::Connection& c) { return c.execute_batch(sql); });
  };
  // A temporary table belongs to the one SQLite connection that made it. Finding "mark" therefore
  // means the same connection came back, and a count of 0 means a new one was opened.
  auto marked = [&] {
    return with_fresh_company_conn(state, [](db::Connection& c) {
             return db::query_one_row(c, "SELECT count(*) FROM temp.sqlite_master WHERE name = 'mark'", {},
                                      db::i64_0);
           })
               .value() == 1;
  };

  ASSERT_TRUE(run("CREATE TEMP TABLE mark(x)").ok());
  EXPECT_TRUE(marked()) << "the connection is kept";

  // The kept connection still has the table, so it is dropped before being made again. The BEGIN
  // has no COMMIT, which leaves the work's end inside a transaction; were that connection reused,
  // marked() would find the table.
  ASSERT_TRUE(run("DROP TABLE temp.mark; BEGIN; CREATE TEMP TABLE mark(x)").ok());
  EXPECT_FALSE(marked()) << "one left in a transaction is closed";

  // The check above ran on a new connection without the table, so this CREATE does not clash with
  // an earlier one.
  ASSERT_TRUE(run("CREATE TEMP TABLE mark(x)").ok());
  ASSERT_TRUE(state.private_connections.begin_replacing(std::chrono::milliseconds(100)));
  state.private_connections.end_replacing();
  EXPECT_FALSE(marked()) << "a replacement closes idle ones";

  // Idle ones dropped (the company closing) while a piece of work runs: that
  // work's connection is not kept either.
  auto during = with_fresh_company_conn(state, [&](db::Connection& c) {
    // The connection in use is not idle at this moment, so dropping the idle ones cannot reach it.
    // The table is made afterwards and would show up in marked() if the connection were kept when
    // the work ends.
    state.private_connections.drop_idle();
    return c.execute_batch("CREATE TEMP TABLE mark(x)");
  });
  ASSERT_TRUE(during.ok());
  EXPECT_FALSE(marked());

  // The plain case for comparison: the work is over, so its connection is itself among the idle
  // ones dropped.
  ASSERT_TRUE(run("CREATE TEMP TABLE mark(x)").ok());
  state.private_connections.drop_idle();
  EXPECT_FALSE(marked());
}

}  // namespace
}  // namespace ledgora
