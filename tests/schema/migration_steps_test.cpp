// The steps one by one: each is safe to run twice, a failing one keeps the
// version at the last completed step, and files that are no sound database
// are refused without being touched.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "describe_db.h"
#include "fixtures.h"
#include "schema/company_db.h"
#include "schema/migration.h"
#include "support/test_env.h"

namespace ledgora {
namespace {
using namespace schema_test;
namespace fs = std::filesystem;

// Drives the upgrade steps directly on old-shape files and compares the outcome with the schema
// part of the golden file, so an upgraded company must end up the same as a new one. Further tests
// make one step fail and then resume, pass unsuitable names to the schema helpers, and open
// damaged files. Most of them switch between open_unmigrated, which shows a file as it stands, and
// open_company_db, which migrates it. Connections live in inner blocks so that a file is closed
// before it is opened again or its bytes are read.
std::string golden_schema() { return schema_part(read_test_file("fresh_company_db.golden")); }
// Includes the rows as well as the schema, so a step that only rewrites data on its second run is
// caught too.
std::string snapshot(db::Connection& conn) { return describe_schema(conn) + dump_rows(conn); }

void run(db::Connection& conn, const std::string& company_id, int version) {
  bool keys_off = schema::step_needs_foreign_keys_off(version);
  if (keys_off) exec(conn, "PRAGMA foreign_keys=OFF");
  schema::Migration m(conn, company_id);  // a fresh context: nothing cached
  auto r = schema::run_step(m, version);
  ASSERT_TRUE(r.ok()) << "step " << version << ": " << r.error().message;
  if (keys_off) exec(conn, "PRAGMA foreign_keys=ON");
}

TEST(MigrationSteps, EveryStepRunTwiceChangesNothing) {
  testing::TempDataDir data;
  auto conn = open_unmigrated("twice");
  exec(conn, kVersion0Shop);
  // Step v takes a file from version v to v + 1, so the last step run is kCompanySchemaVersion -
  // 1.
  for (int v = 0; v < kCompanySchemaVersion; ++v) {
    run(conn, "twice", v);
    const std::string once = snapshot(conn);
    run(conn, "twice", v);
    ASSERT_TRUE(same_text(snapshot(conn), once)) << "step " << v << " changed the database when run again";
    // Stores the version by hand because the steps are called one by one here. It is set only
    // after the comparison, when the step has run twice.
    exec(conn, "PRAGMA user_version = " + std::to_string(v + 1));
    // Give the later fix-ups rows to work on.
    if (v == 9) exec(conn, "UPDATE business_profile SET business_type = 'restaurant'");
    // Test data is added after the step's comparison, so it is not mistaken for a change made by
    // the step. It becomes part of the next step's starting state.
    if (v == 14) {
      exec(conn,
           "INSERT INTO item_recipe_lines (id, menu_item_id, ingredient_item_id, created_at, updated_at)"
           " VALUES ('r1', 'i-pens', 'i-rice', 'c', 'u')");
    }
  }
  schema::Migration m(conn, "twice");
  ASSERT_TRUE(schema::run_ensure_block(m).ok());
  const std::string once = snapshot(conn);
  // A new context makes the second run look at the database again instead of relying on what the
  // first one learned.
  schema::Migration again(conn, "twice");
  ASSERT_TRUE(schema::run_ensure_block(again).ok());
  EXPECT_TRUE(same_text(snapshot(conn), once));
  EXPECT_TRUE(same_text(describe_schema(conn), golden_schema()));
  EXPECT_EQ(
      value_of(conn,
               "SELECT group_concat(id || ':' || item_kind, ' ') FROM (SELECT * FROM items ORDER BY id)"),
      "i-pen:dish i-pens:dish i-rice:dish");
}

TEST(MigrationSteps, AFailingStepLeavesTheVersionAtTheLastCompletedStep) {
  testing::TempDataDir data;
  {
    // A schemes table of some other shape makes step 24 fail at its last index.
    auto old = open_unmigrated("broken");
    exec(old, std::string(kVersion0Shop) + "CREATE TABLE schemes (id TEXT PRIMARY KEY, title TEXT);");
  }
  auto failed = open_company_db("broken");
  ASSERT_FALSE(failed.ok());
  EXPECT_EQ(failed.error().display(), "database error: no such column: is_active");
  // Step 24 would have raised the version to 25. Since it failed, the file stays at 24 and the
  // next open starts with that step again.
  EXPECT_EQ(stored_version("broken"), 24);
  {
    // Opened without migration, so the state left by the failure can be examined before anything
    // retries it.
    auto conn = open_unmigrated("broken");
    // Steps up to 23 are kept; what step 24 did before failing is not.
    EXPECT_EQ(count_of(conn, "SELECT COUNT(*) FROM sqlite_master WHERE name = 'stock_transfers'"), 1);
    EXPECT_EQ(count_of(conn, "SELECT COUNT(*) FROM sqlite_master WHERE name = 'item_batches'"), 0);
    EXPECT_EQ(count_of(conn, "SELECT COUNT(*) FROM pragma_table_info('invoices') WHERE name = 'godown_id'"),
              0);
    EXPECT_EQ(count_of(conn, "SELECT COUNT(*) FROM items"), 3);
    // Removes the cause of the failure. The next open can then finish step 24 and all that follow.
    exec(conn, "DROP TABLE schemes");
  }
  auto mended = open_company_db("broken");
  ASSERT_TRUE(mended.ok()) << mended.error().display();
  EXPECT_TRUE(same_text(describe_schema(*mended), golden_schema()));
}

TEST(MigrationSteps, NamesReachingSqlMustBePlainIdentifiers) {
  auto conn = db::Connection::open_memory();
  ASSERT_TRUE(conn.ok());
  exec(*conn, "CREATE TABLE items (id TEXT)");
  schema::Migration m(*conn, "x");
  // Table and column names cannot be bound as parameters and end up in the SQL text itself, so
  // anything but a plain identifier must be refused before a statement is built.
  auto bad_table = m.add_column_if_missing("items; DROP TABLE items", "c", "TEXT");
  ASSERT_FALSE(bad_table.ok());
  EXPECT_EQ(bad_table.error().message, "refusing schema name 'items; DROP TABLE items'");
  EXPECT_FALSE(m.add_column_if_missing("items", "c TEXT, d", "TEXT").ok());
  EXPECT_FALSE(schema::rekey_seed_row(*conn, "items WHERE 1=1 --", "a", "b").ok());
  // One column left means that none of the refused calls reached the table. A dropped table would
  // give 0.
  EXPECT_EQ(count_of(*conn, "SELECT COUNT(*) FROM pragma_table_info('items')"), 1);
}

TEST(OpeningBadFiles, AreRefusedAndLeftByteIdentical) {
  testing::TempDataDir data;
  // A sound company database to damage, closed and checkpointed.
  std::string sound_wal, sound_rollback;
  int64_t items_root = 0;
  {
    auto conn = open_company_db("sound");
    ASSERT_TRUE(conn.ok());
    exec(*conn, "INSERT INTO items (id, name, created_at, updated_at) VALUES ('i', 'Pen', 'c', 'u')");
    // The root page number depends on how the file was built, so it is read here instead of being
    // fixed in the test.
    items_root = count_of(*conn, "SELECT rootpage FROM sqlite_master WHERE name = 'items'");
  }
  sound_wal = file_bytes(company_file("sound"));
  {
    auto conn = open_unmigrated("sound");
    exec(conn, "PRAGMA journal_mode = DELETE");
  }
  sound_rollback = file_bytes(company_file("sound"));
  // Byte 18 of the SQLite header holds the write version, 2 for WAL and 1 for a rollback journal.
  // This makes sure that the two samples really differ in mode.
  ASSERT_EQ(sound_wal[18], 2);
  ASSERT_EQ(sound_rollback[18], 1);
  // SQLite's default page size. The damage offsets below hold only for files made with it.
  const size_t page = 4096;
  // Works on its own copy, so the sound bytes can be reused. The range includes `from` and
  // excludes `to`.
  auto scribble = [](std::string bytes, size_t from, size_t to) {
    for (size_t i = from; i < to; ++i) bytes[i] = static_cast<char>(0xFF);
    return bytes;
  };

  struct Case {
    const char* name;
    std::string bytes;
    std::string error;
  };
  auto foreign = [&](const char* name) {
    return "database error: the data file " + company_file(name) +
           " is not a database: it is left as it is — restore a backup";
  };
  // Damage starting at byte 100 spares the SQLite header, so the file still passes as a database
  // and fails only when its schema is read. Pages are numbered from 1: with a root page of 5, the
  // items damage covers bytes 16384 to 20479.
  const Case cases[] = {
      {"text", std::string(5000, 'x'), foreign("text")},
      {"tiny", "hello", foreign("tiny")},
      {"wal_schema_page", scribble(sound_wal, 100, page), "database error: database disk image is malformed"},
      {"rollback_schema_page", scribble(sound_rollback, 100, page),
       "database error: database disk image is malformed"},
      {"rollback_items_page",
       scribble(sound_rollback, (static_cast<size_t>(items_root) - 1) * page,
                static_cast<size_t>(items_root) * page),
       "database error: database disk image is malformed"},
  };
  for (const Case& c : cases) {
    const std::string path = company_file(c.name);
    {
      // The block ends before the open, so the stream is flushed and closed and all bytes are on
      // file.
      std::ofstream out(path, std::ios::binary);
      out << c.bytes;
    }
    auto r = open_company_db(c.name);
    ASSERT_FALSE(r.ok()) << c.name;
    EXPECT_EQ(r.error().display(), c.error) << c.name;
    // A plain comparison inside EXPECT_TRUE keeps a failure from printing the whole binary
    // content.
    EXPECT_TRUE(file_bytes(path) == c.bytes) << c.name << " was changed";
    EXPECT_FALSE(fs::exists(path + "-wal")) << c.name;
  }
}

}  // namespace
}  // namespace ledgora
