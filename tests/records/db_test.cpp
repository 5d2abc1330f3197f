// The database access layer's shapes, typed reads and exact error texts.
#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <thread>
#include <vector>

#include "records/db.h"
#include "support/test_env.h"

namespace ledgora::db {
namespace {

// The test framework builds a new fixture for each test, so each one starts from its own in-memory
// database and may change or delete rows freely. The connection sits in an optional because it
// comes from a call that can fail and exists only once SetUp has run.
class DbLayer : public ::testing::Test {
 protected:
  void SetUp() override {
    auto c = Connection::open_memory();
    ASSERT_TRUE(c.ok());
    conn_.emplace(std::move(c).value());
    // The rows are chosen for the reads below: row 4 has a NULL value that makes a plain text read
    // fail, and row 3 holds the only blob. The 2 and 4 given for qty are stored as reals because
    // of the column's type.
    ASSERT_TRUE(conn_->execute_batch(
                         "CREATE TABLE t (id INTEGER, value TEXT, qty REAL, blob BLOB);"
                         "INSERT INTO t VALUES (1, 'a', 1.5, NULL), (2, 'b', 2, NULL), (3, 'c', 3.0, x'00'),"
                         " (4, NULL, 4, NULL);")
                    .ok());
  }
  Connection& conn() { return *conn_; }
  std::optional<Connection> conn_;
};

// Gives the bare message, without the "database error: " prefix that display() puts in front.
std::string err_text(const AppError& e) { return e.message; }

TEST_F(DbLayer, OneRowAndOptionalRow) {
  // No matching row is an error for query_one_row, one that is_no_rows can recognise, but a
  // success holding an empty optional for query_optional_row.
  auto none = query_one_row(conn(), "SELECT value FROM t WHERE id = ?1", {99}, text0);
  ASSERT_FALSE(none.ok());
  EXPECT_EQ(none.error().display(), "database error: Query returned no rows");
  EXPECT_TRUE(is_no_rows(none.error()));

  auto absent = query_optional_row(conn(), "SELECT value FROM t WHERE id = ?1", {99}, text0);
  ASSERT_TRUE(absent.ok());
  EXPECT_FALSE(absent->has_value());

  // Three rows match and only the first is returned, so the ORDER BY decides the answer.
  auto first = query_one_row(conn(), "SELECT value FROM t WHERE id <= 3 ORDER BY id", {}, text0);
  ASSERT_TRUE(first.ok());
  EXPECT_EQ(*first, "a");
}

// Typed reads do not convert: the text '5' is no integer, and 1.5 is neither an integer nor a
// text. The name in the error is the result column's own, so it is the alias where there is one
// and otherwise the expression's text. In the last case the byte 61 is a valid "a" and ff is not
// valid UTF-8, hence index 1.
TEST_F(DbLayer, TypedReadErrors) {
  struct Case {
    const char* sql;
    // The value read is thrown away; LG_TRY hands a failed read back to the query call, which must
    // return it unchanged.
    std::function<Result<void>(const Row&)> read;
    const char* want;  // empty: succeeds
  } cases[] = {
      {"SELECT value FROM t WHERE id = 4", [](const Row& r) -> Result<void> { LG_TRY(r.read_text(0)); return {}; },
       "Invalid column type Null at index: 0, name: value"},
      {"SELECT qty FROM t WHERE id = 1", [](const Row& r) -> Result<void> { LG_TRY(r.read_i64(0)); return {}; },
       "Invalid column type Real at index: 0, name: qty"},
      {"SELECT '5'", [](const Row& r) -> Result<void> { LG_TRY(r.read_i64(0)); return {}; },
       "Invalid column type Text at index: 0, name: '5'"},
      {"SELECT 5 AS n", [](const Row& r) -> Result<void> { LG_TRY(r.read_text(0)); return {}; },
       "Invalid column type Integer at index: 0, name: n"},
      {"SELECT COALESCE(qty, 0) FROM t WHERE id = 1",
       [](const Row& r) -> Result<void> { LG_TRY(r.read_text(0)); return {}; },
       "Invalid column type Real at index: 0, name: COALESCE(qty, 0)"},
      {"SELECT NULL AS b", [](const Row& r) -> Result<void> { LG_TRY(r.read_bool(0)); return {}; },
       "Invalid column type Null at index: 0, name: b"},
      {"SELECT blob FROM t WHERE id = 3", [](const Row& r) -> Result<void> { LG_TRY(r.read_optional_text(0)); return {}; },
       "Invalid column type Blob at index: 0, name: blob"},
      {"SELECT 1, 2", [](const Row& r) -> Result<void> { LG_TRY(r.read_i64(3)); return {}; },
       "Invalid column index: 3"},
      {"SELECT CAST(x'61ff' AS TEXT) AS v", [](const Row& r) -> Result<void> { LG_TRY(r.read_text(0)); return {}; },
       "Conversion error from type Text at index: 0, invalid utf-8 sequence of 1 bytes from index 1"},
  };
  for (const auto& c : cases) {
    auto r = query_one_row(conn(), c.sql, {}, c.read);
    ASSERT_FALSE(r.ok()) << c.sql;
    EXPECT_EQ(err_text(r.error()), c.want) << c.sql;
  }
}

TEST_F(DbLayer, ReadsConvertOnlyIntegerToFloat) {
  // COUNT(*) yields an integer, and reading it as a float is the one conversion allowed.
  auto qty = query_one_row(conn(), "SELECT COUNT(*) FROM t", {}, f64_0);
  ASSERT_TRUE(qty.ok());
  EXPECT_EQ(*qty, 4.0);
  // A bool is stored as an integer, and a value other than 0, here 2, reads as true.
  auto b = query_one_row(conn(), "SELECT 2", {}, [](const Row& r) { return r.read_bool(0); });
  ASSERT_TRUE(b.ok());
  EXPECT_TRUE(*b);
  // The return type is spelled out because the lambda has two kinds of exit: LG_TRY may return an
  // error, while the last line returns a plain bool.
  auto opt = query_one_row(conn(), "SELECT NULL, NULL, NULL", {}, [](const Row& r) -> Result<bool> {
    auto t = LG_TRY(r.read_optional_text(0));
    auto i = LG_TRY(r.read_optional_i64(1));
    auto f = LG_TRY(r.read_optional_f64(2));
    return !t && !i && !f;
  });
  ASSERT_TRUE(opt.ok());
  EXPECT_TRUE(*opt);
}

TEST_F(DbLayer, ParameterCountRule) {
  // The count is checked in both directions, so surplus values are refused instead of being
  // ignored and missing ones are not bound as NULL.
  auto many = query_one_row(conn(), "SELECT ?1 + ?2", {1, 2, 3}, i64_0);
  ASSERT_FALSE(many.ok());
  EXPECT_EQ(err_text(many.error()), "Wrong number of parameters passed to query. Got 3, needed 2");
  auto few = query_one_row(conn(), "SELECT ?1 + ?2", {1}, i64_0);
  ASSERT_FALSE(few.ok());
  EXPECT_EQ(err_text(few.error()), "Wrong number of parameters passed to query. Got 1, needed 2");
  // Four values are given but the error says 2: counting stops at the first value beyond the one
  // that is needed.
  auto many_more = execute(conn(), "UPDATE t SET qty = ?1", {1, 2, 3, 4});
  ASSERT_FALSE(many_more.ok());
  EXPECT_EQ(err_text(many_more.error()), "Wrong number of parameters passed to query. Got 2, needed 1");
}

TEST_F(DbLayer, AllRowsIsAllOrNothing) {
  auto three = query_all_rows(conn(), "SELECT value FROM t WHERE id <= 3 ORDER BY id", {}, text0);
  ASSERT_TRUE(three.ok());
  EXPECT_EQ(*three, (std::vector<std::string>{"a", "b", "c"}));
  // Without the id limit the query reaches row 4, whose NULL fails the read. The three texts
  // already read are dropped and only the error comes back.
  auto four = query_all_rows(conn(), "SELECT value FROM t ORDER BY id", {}, text0);
  ASSERT_FALSE(four.ok());
  EXPECT_EQ(err_text(four.error()), "Invalid column type Null at index: 0, name: value");
  // No rows is a success with an empty vector here, unlike in query_one_row.
  auto empty = query_all_rows(conn(), "SELECT value FROM t WHERE id > 10", {}, text0);
  ASSERT_TRUE(empty.ok());
  EXPECT_TRUE(empty->empty());
  // The connection stays usable after a failed read.
  EXPECT_TRUE(query_one_row(conn(), "SELECT value FROM t WHERE id = 1", {}, text0).ok());
}

TEST_F(DbLayer, ExecuteCountsChangesAndRefusesRows) {
  // The returned count is the number of rows changed, ids 1 and 2.
  auto changed = execute(conn(), "UPDATE t SET qty = qty + 1 WHERE id <= ?1", {2});
  ASSERT_TRUE(changed.ok());
  EXPECT_EQ(*changed, 2);
  // A statement that yields rows is refused, so a query run through execute by mistake does not
  // pass silently.
  auto rows = execute(conn(), "SELECT 1");
  ASSERT_FALSE(rows.ok());
  EXPECT_EQ(err_text(rows.error()), "Execute returned results - did you mean to call query?");
}

TEST_F(DbLayer, PrepareErrorsCarrySqliteText) {
  // SQLite names the table but gives no position for it.
  auto missing = query_one_row(conn(), "SELECT x FROM nowhere", {}, i64_0);
  ASSERT_FALSE(missing.ok());
  EXPECT_EQ(err_text(missing.error()), "no such table: nowhere");
  // The offset counts from zero into the statement: "SELECT " takes 7 characters, so nope starts
  // at 7. In the UPDATE below, WHERE starts at 13 in the same way.
  auto column = query_one_row(conn(), "SELECT nope FROM t", {}, i64_0);
  ASSERT_FALSE(column.ok());
  EXPECT_EQ(err_text(column.error()), "no such column: nope in SELECT nope FROM t at offset 7");
  auto syntax = execute(conn(), "UPDATE t SET WHERE");
  ASSERT_FALSE(syntax.ok());
  EXPECT_EQ(err_text(syntax.error()), "near \"WHERE\": syntax error in UPDATE t SET WHERE at offset 13");
}

// The busy wait covers the set-up statements: switching a rollback-journal
// file to WAL waits for a writer that holds the file for a moment instead of
// failing at once with "database is locked".
TEST(DbOpen, SetUpWaitsForAWriterWithinTheBusyTimeout) {
  testing::TempDir dir;
  const std::string path = dir.path() + "/shop.db";
  sqlite3* writer = nullptr;
  ASSERT_EQ(sqlite3_open(path.c_str(), &writer), SQLITE_OK);
  // The table is created and committed first; then BEGIN EXCLUSIVE keeps the file locked, with the
  // new row still uncommitted, until the thread commits.
  ASSERT_EQ(sqlite3_exec(writer, "CREATE TABLE t (a); BEGIN EXCLUSIVE; INSERT INTO t VALUES (1);", nullptr,
                         nullptr, nullptr),
            SQLITE_OK);
  // The lock is released after 300 ms, well inside the 5000 ms that the open below may wait.
  std::thread finish([writer] {
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    sqlite3_exec(writer, "COMMIT", nullptr, nullptr, nullptr);
  });
  auto conn = Connection::open(path, {.busy_timeout_ms = 5000});
  // The join must come before the close, since the thread still uses writer, and before the fatal
  // check, since leaving the function with an unjoined thread would end the program.
  finish.join();
  sqlite3_close(writer);
  ASSERT_TRUE(conn.ok()) << conn.error().display();
  auto mode = query_one_row(*conn, "PRAGMA journal_mode", {}, text0);
  ASSERT_TRUE(mode.ok());
  EXPECT_EQ(*mode, "wal");
  // Seeing the row shows that the open waited for the writer's commit and that the switch to WAL
  // kept its data.
  EXPECT_EQ(*query_one_row(*conn, "SELECT COUNT(*) FROM t", {}, i64_0), 1);
}

// Several first-time opens of one new file at once: SQLite refuses one of two
// connections racing to switch the file to WAL without waiting, so the open
// itself must wait and try again.
TEST(DbOpen, SimultaneousFirstOpensAllSucceed) {
  testing::TempDir dir;
  int failures = 0;
  std::string first_error;
  for (int round = 0; round < 40; ++round) {
    // A new file per round makes the six openers race for the first switch to WAL again; a file
    // already in WAL mode would not show the conflict.
    const std::string path = dir.path() + "/app" + std::to_string(round) + ".db";
    std::vector<std::thread> openers;
    // The vector gets its full size before any thread starts, so the references to its slots stay
    // valid. Each thread writes only to its own slot, which is why no lock is needed.
    std::vector<std::string> errors(6);
    for (auto& error : errors) {
      openers.emplace_back([&path, &error] {
        auto conn = Connection::open(path, {.busy_timeout_ms = 5000});
        if (!conn.ok()) {
          error = "open: " + conn.error().display();
          return;
        }
        // All six threads ask for the same table, so IF NOT EXISTS lets the later ones succeed. It
        // also exercises a write right after the open.
        auto made = execute(*conn, "CREATE TABLE IF NOT EXISTS prefs (k TEXT PRIMARY KEY, v TEXT)", {});
        if (!made.ok()) error = "create: " + made.error().display();
      });
    }
    // All threads must be joined before the errors are read and before path, which they hold by
    // reference, goes out of scope.
    for (auto& t : openers) t.join();
    for (const auto& error : errors) {
      if (error.empty()) continue;
      ++failures;
      if (first_error.empty()) first_error = error;
    }
  }
  EXPECT_EQ(failures, 0) << first_error;
}

TEST_F(DbLayer, ParamsBindEveryKind) {
  std::optional<std::string> none;
  // The joined type names show how each value was bound: a bool becomes an integer and an empty
  // optional becomes NULL.
  auto r = query_one_row(conn(), "SELECT typeof(?1) || typeof(?2) || typeof(?3) || typeof(?4) || typeof(?5)",
                         {std::string("x"), int64_t{5}, 2.5, true, none}, text0);
  ASSERT_TRUE(r.ok());
  EXPECT_EQ(*r, "textintegerrealintegernull");
}

TEST_F(DbLayer, TransactionRollsBackUnlessCommitted) {
  {
    // The transaction object leaves the block without a commit, so its destructor undoes the
    // DELETE and all four rows are back.
    auto tx = Transaction::begin(conn());
    ASSERT_TRUE(tx.ok());
    ASSERT_TRUE(execute(conn(), "DELETE FROM t").ok());
  }
  EXPECT_EQ(*query_one_row(conn(), "SELECT COUNT(*) FROM t", {}, i64_0), 4);
  // Returning success commits the outer scope. The final count of 3 tells the outcomes apart: it
  // would be 4 if the inner failure undid the outer delete, and 0 if the inner delete were kept.
  auto outer = in_transaction(conn(), [&]() -> Result<void> {
    LG_TRY(execute(conn(), "DELETE FROM t WHERE id = 1"));
    // A nested scope that fails leaves the outer work in place.
    auto inner = in_transaction(conn(), [&]() -> Result<void> {
      LG_TRY(execute(conn(), "DELETE FROM t"));
      return AppError::invalid("stop");
    });
    EXPECT_FALSE(inner.ok());
    return {};
  });
  ASSERT_TRUE(outer.ok());
  EXPECT_EQ(*query_one_row(conn(), "SELECT COUNT(*) FROM t", {}, i64_0), 3);
}

TEST_F(DbLayer, NestedUseOfOneStatementText) {
  // A reader that runs the same SQL again gets its own statement.
  const char* sql = "SELECT id FROM t WHERE id <= ?1 ORDER BY id";
  auto outer = query_all_rows(conn(), sql, {2}, [&](const Row& r) -> Result<int64_t> {
    int64_t id = LG_TRY(r.read_i64(0));
    // The inner query runs while the outer one is between rows. Sharing one statement would rebind
    // and reset the outer cursor; with separate ones, id 1 counts one row and id 2 counts two.
    auto inner = LG_TRY(query_all_rows(conn(), sql, {id}, i64_0));
    return static_cast<int64_t>(inner.size());
  });
  ASSERT_TRUE(outer.ok());
  EXPECT_EQ(*outer, (std::vector<int64_t>{1, 2}));
}

}  // namespace
}  // namespace ledgora::db

namespace ledgora::db {
namespace {

// contains_ci must answer what LIKE '%needle%' answers for needles without
// wildcards: ASCII letters without case, every other byte exactly.
TEST_F(DbLayer, ContainsCiAgreesWithLike) {
  // "aaab" with "aab" needs a fresh start at the second letter after a partial match at the first.
  // The empty needle matches even an empty text. The literals are split before "cole" because c is
  // a hex digit and would otherwise be read as part of the escape.
  const char* cases[][2] = {
      {"Cabbage", "ab"},      {"Cabbage", "AB"},     {"Cabbage", "bbx"},   {"ABACUS", "acus"},
      {"", ""},               {"abc", ""},           {"ab", "abc"},        {"8901234567890", "0123"},
      {"\xC3\x89" "cole", "\xC3\xA9" "cole"},  // É vs é: LIKE folds ASCII only
      {"x\xC3\xA9y", "\xC3\xA9"}, {"aaab", "aab"},  {"Paneer Tikka", "R T"},
  };
  for (const auto& c : cases) {
    // SQLite's own LIKE supplies the expected answer, so the table holds no results that could be
    // wrong.
    auto like = query_one_row(conn(), "SELECT ?1 LIKE '%' || ?2 || '%'", {c[0], c[1]}, i64_0);
    auto fast = query_one_row(conn(), "SELECT contains_ci(?1, ?2)", {c[0], c[1]}, i64_0);
    ASSERT_TRUE(like.ok() && fast.ok());
    EXPECT_EQ(*fast, *like) << c[0] << " / " << c[1];
  }
  // NULL is checked apart from the table because the two differ there: LIKE yields NULL, while
  // contains_ci answers 0.
  auto null_hay = query_one_row(conn(), "SELECT contains_ci(NULL, 'a')", {}, i64_0);
  EXPECT_EQ(*null_hay, 0);
}

}  // namespace
}  // namespace ledgora::db
