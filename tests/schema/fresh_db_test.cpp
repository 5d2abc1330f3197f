// A new company database: its whole schema and seeded rows against the
// golden description, and the constraints the other areas rely on.
#include <gtest/gtest.h>

#include <filesystem>

#include "describe_db.h"
#include "schema/company_db.h"
#include "support/test_env.h"

namespace ledgora {
namespace {
using schema_test::describe_database;
using schema_test::dump_rows;
using schema_test::same_text;

// Opens company "shop1" in a fresh temporary data folder before each test, so every test starts
// from a newly created and migrated file. The tests compare that file with the golden text, check
// its seeded rows and connection settings, and show that migrating again leaves it alone. The
// constraint tests run SQL through the shared connection and match SQLite's own error texts. Rows
// written by one statement stay for the next unless a savepoint undoes them, so the order of
// statements within a test matters.
class FreshCompanyDb : public ::testing::Test {
 protected:
  // A fatal failure here makes gtest skip the test body, so the tests can use conn() without
  // checking that the open succeeded.
  void SetUp() override {
    auto c = open_company_db("shop1");
    ASSERT_TRUE(c.ok()) << c.error().display();
    conn_.emplace(std::move(c).value());
  }
  // Valid only while conn_ holds a connection, so a test that resets conn_ must not call this
  // afterwards.
  db::Connection& conn() { return *conn_; }
  // Hands the result back instead of failing the test, because many callers expect the statement
  // to be refused and then inspect the error.
  Result<int64_t> exec(const std::string& sql) { return db::execute(conn(), sql); }

  // Members are destroyed in reverse order, so the connection declared below closes before this
  // folder object goes. Keep the two in this order.
  testing::TempDataDir data_;
  std::optional<db::Connection> conn_;
};

TEST_F(FreshCompanyDb, MatchesTheGoldenDescription) {
  // Any difference fails, so an intended change to the schema or the seeded rows has to be made in
  // the golden file as well.
  EXPECT_TRUE(same_text(describe_database(conn()), schema_test::read_test_file("fresh_company_db.golden")));
}

TEST_F(FreshCompanyDb, SeededRowsCarryMigrationStampsAndNoProfile) {
  // datetime('now') form: date, one blank, time to the second, no offset.
  for (const char* table : {"item_units", "godowns", "payment_modes"}) {
    // Counts the rows that break the rule, so 0 is the good answer. IS NOT also treats a NULL
    // updated_at beside a filled created_at as a difference, where != would yield NULL and miss
    // it. GLOB must match the whole text: '2024-01-01 10:20:30' passes, while
    // '2024-01-01T10:20:30Z' is counted. The table name is joined into the text because SQL
    // parameters cannot stand for names.
    auto bad = db::query_one_row(conn(),
                                 std::string("SELECT COUNT(*) FROM ") + table +
                                     " WHERE created_at IS NULL OR updated_at IS NOT created_at "
                                     "OR created_at NOT GLOB '[0-9][0-9][0-9][0-9]-[0-9][0-9]-[0-9][0-9] "
                                     "[0-9][0-9]:[0-9][0-9]:[0-9][0-9]'",
                                 {}, db::i64_0);
    ASSERT_TRUE(bad.ok());
    EXPECT_EQ(*bad, 0) << table;
  }
  // The profile row is not seeded, so code that reads it must cope with an empty table in a new
  // company.
  auto profiles = db::query_one_row(conn(), "SELECT COUNT(*) FROM business_profile", {}, db::i64_0);
  EXPECT_EQ(*profiles, 0);
}

TEST_F(FreshCompanyDb, FileIsPrivateAndInWalMode) {
  namespace fs = std::filesystem;
  // The mask keeps only the nine read, write and execute bits, so the check is for exactly 0600:
  // group and others get nothing.
  auto perms = fs::status(data_.path() + "/companies/shop1.db").permissions();
  EXPECT_EQ(perms & fs::perms::all, fs::perms::owner_read | fs::perms::owner_write);
  // WAL mode is stored in the file, but foreign key enforcement belongs to the connection and has
  // to be switched on at each open. Without it, the refusals expected in the tests below would not
  // happen.
  EXPECT_EQ(*db::query_one_row(conn(), "PRAGMA journal_mode", {}, db::text0), "wal");
  EXPECT_EQ(*db::query_one_row(conn(), "PRAGMA foreign_keys", {}, db::i64_0), 1);
}

TEST_F(FreshCompanyDb, MigratingAgainOrReopeningChangesNothing) {
  // A profile and an item give the migration data to act on. With empty tables, a step that
  // rewrites rows each time would go unnoticed.
  ASSERT_TRUE(exec("INSERT INTO business_profile (id, name, business_type, created_at, updated_at) "
                   "VALUES (1, 'Shop', 'restaurant', 't', 't')")
                  .ok());
  ASSERT_TRUE(exec("INSERT INTO items (id, name, sale_price, purchase_price, created_at, updated_at) "
                   "VALUES ('i1', 'Tea', 0, 5, 't', 't')")
                  .ok());
  // This run may still change data, because the rows were added after the open had migrated the
  // file. The reference snapshot is therefore taken after it, and only the runs that follow must
  // change nothing.
  ASSERT_TRUE(migrate_company_db(conn(), "shop1").ok());  // classifies Tea as raw
  const std::string before = describe_database(conn()) + dump_rows(conn());
  ASSERT_TRUE(migrate_company_db(conn(), "shop1").ok());
  EXPECT_TRUE(same_text(describe_database(conn()) + dump_rows(conn()), before));
  // Closes the first connection, so the reopening below starts from a closed file and goes through
  // the full open path. From here on only `again` may be used.
  conn_.reset();
  auto again = open_company_db("shop1");
  ASSERT_TRUE(again.ok());
  EXPECT_TRUE(same_text(describe_database(*again) + dump_rows(*again), before));
}

TEST_F(FreshCompanyDb, ConstraintsOfTheCoreTables) {
  struct Case {
    const char* sql;
    const char* error;  // nullptr: accepted
  };
  // The cases run in order on one database and build on each other. Invoice v2 is refused because
  // ('sale', '1') is taken by v1, while v3 may use number 1 again as a purchase. The first delete
  // of v1 fails because allocation a1 points to it; deleting pay1 removes a1, and the same delete
  // then succeeds. Unit, item and category follow the same pattern, each refused while a row still
  // uses it. Moving or removing a case can change the outcome of later ones.
  const Case cases[] = {
      {"INSERT INTO business_profile (id, name, created_at, updated_at) VALUES (2, 'x', 't', 't')",
       "CHECK constraint failed: id = 1"},
      {"INSERT INTO business_profile (id, name, created_at, updated_at) VALUES (1, 'x', 't', 't')", nullptr},
      {"INSERT INTO parties (id, party_type, name, created_at, updated_at) VALUES ('p1', 'customer', 'A', "
       "'t', 't')",
       nullptr},
      {"INSERT INTO invoices (id, doc_type, invoice_number, party_id, invoice_date, created_at, updated_at) "
       "VALUES ('v1', 'sale', '1', 'p1', '2024-01-01', 't', 't')",
       nullptr},
      {"INSERT INTO invoices (id, doc_type, invoice_number, invoice_date, created_at, updated_at) "
       "VALUES ('v2', 'sale', '1', '2024-01-01', 't', 't')",
       "UNIQUE constraint failed: invoices.doc_type, invoices.invoice_number"},
      {"INSERT INTO invoices (id, doc_type, invoice_number, invoice_date, created_at, updated_at) "
       "VALUES ('v3', 'purchase', '1', '2024-01-01', 't', 't')",
       nullptr},
      {"INSERT INTO invoices (id, doc_type, invoice_number, party_id, invoice_date, created_at, updated_at) "
       "VALUES ('v4', 'sale', '2', 'nobody', '2024-01-01', 't', 't')",
       "FOREIGN KEY constraint failed"},
      {"INSERT INTO payment_modes (id, name, code, created_at, updated_at) VALUES ('m', 'Cash 2', 'cash', "
       "'t', 't')",
       "UNIQUE constraint failed: payment_modes.code"},
      {"INSERT INTO invoice_lines (id, invoice_id, item_name) VALUES ('l1', 'v1', 'Pen')", nullptr},
      {"INSERT INTO payments (id, payment_type, party_id, amount, mode, payment_date, created_at) "
       "VALUES ('pay1', 'in', 'p1', 10, 'cash', '2024-01-01', 't')",
       nullptr},
      {"INSERT INTO payment_allocations (id, payment_id, invoice_id, amount) VALUES ('a1', 'pay1', 'v1', 10)",
       nullptr},
      {"DELETE FROM invoices WHERE id = 'v1'", "FOREIGN KEY constraint failed"},
      {"DELETE FROM payments WHERE id = 'pay1'", nullptr},  // takes its allocation with it
      {"DELETE FROM invoices WHERE id = 'v1'", nullptr},    // and its lines
      {"INSERT INTO items (id, name, unit_id, created_at, updated_at) VALUES ('it1', 'Pen', "
       "'3906d27b-24d4-564e-9894-c5f6ccc835b5', 't', 't')",
       nullptr},
      {"INSERT INTO items (id, name, unit_id, created_at, updated_at) VALUES ('it2', 'Ink', 'unit-pcs', 't', "
       "'t')",
       "FOREIGN KEY constraint failed"},
      {"INSERT INTO stock_movements (id, item_id, change_qty, reason, created_at) VALUES ('s1', 'it1', 5, "
       "'opening', 't')",
       nullptr},
      {"DELETE FROM items WHERE id = 'it1'", "FOREIGN KEY constraint failed"},
      {"DELETE FROM item_units WHERE name = 'Piece'", "FOREIGN KEY constraint failed"},
      {"INSERT INTO item_categories (id, name) VALUES ('cat1', 'Pens')", nullptr},
      {"UPDATE items SET category_id = 'cat1' WHERE id = 'it1'", nullptr},
      {"DELETE FROM item_categories WHERE id = 'cat1'", "FOREIGN KEY constraint failed"},
  };
  for (const Case& c : cases) {
    auto r = exec(c.sql);
    if (c.error) {
      // Stops the test here, since error() is read next and later cases depend on this one having
      // been refused.
      ASSERT_FALSE(r.ok()) << c.sql;
      // The full message is compared, so a statement refused by a different constraint than the
      // intended one also fails the test.
      EXPECT_EQ(r.error().message, c.error) << c.sql;
    } else {
      // gtest evaluates the streamed part only when the check fails, so error() is not touched on
      // a successful result.
      EXPECT_TRUE(r.ok()) << c.sql << ": " << r.error().message;
    }
  }
  // Both tables received one row above. Zero shows that a1 went with its payment and l1 with its
  // invoice, rather than staying behind as orphans.
  EXPECT_EQ(*db::query_one_row(conn(), "SELECT COUNT(*) FROM payment_allocations", {}, db::i64_0), 0);
  EXPECT_EQ(*db::query_one_row(conn(), "SELECT COUNT(*) FROM invoice_lines", {}, db::i64_0), 0);
}

TEST_F(FreshCompanyDb, ReferencesOfTheWingTables) {
  // Parents come before children, because each reference is checked as its statement ends. The
  // last row also shows that a dining order may have no table.
  const char* setup =
      "INSERT INTO items (id, name, created_at, updated_at) VALUES ('fg', 'Chair', 't', 't'), "
      "('rm', 'Wood', 't', 't');"
      "INSERT INTO godowns (id, name, godown_kind) VALUES ('van', 'Van 1', 'van');"
      "INSERT INTO parties (id, party_type, name, created_at, updated_at) VALUES ('jw', 'supplier', "
      "'Jobber', 't', 't');"
      "INSERT INTO work_centers (id, name, created_at, updated_at) VALUES ('wc', 'Saw', 't', 't');"
      "INSERT INTO work_center_capacities (work_center_id, created_at, updated_at) VALUES ('wc', 't', 't');"
      "INSERT INTO production_orders (id, order_number, finished_item_id, qty_planned, godown_id, "
      "order_date, "
      "created_at, updated_at) VALUES ('po', 'PO-1', 'fg', 2, 'van', '2024-01-01', 't', 't');"
      "INSERT INTO production_order_lines (id, order_id, component_item_id, qty_per_unit, qty_required) "
      "VALUES ('pl', 'po', 'rm', 1, 2);"
      "INSERT INTO production_order_operations (id, order_id, name) VALUES ('pop', 'po', 'Cut');"
      "INSERT INTO schedule_entries (id, title, order_id, work_center_id, start_date, end_date, created_at, "
      "updated_at) VALUES ('se', 'Cut chairs', 'po', 'wc', '2024-01-01', '2024-01-02', 't', 't');"
      "INSERT INTO job_work_orders (id, job_number, party_id, created_at, updated_at) VALUES ('jo', 'J1', "
      "'jw', 't', 't');"
      "INSERT INTO job_work_lines (id, job_id, item_id) VALUES ('jl', 'jo', 'rm');"
      "INSERT INTO dining_orders (id, table_id, created_at, updated_at) VALUES ('parcel', NULL, 't', 't');";
  ASSERT_TRUE(conn().execute_batch(setup).ok()) << conn().last_error();

  // Each row is held by something in the setup: the van by order po, the wood by the order line
  // and the job line, the chair by po, and the jobber by job order jo.
  for (const char* refused : {"DELETE FROM godowns WHERE id = 'van'", "DELETE FROM items WHERE id = 'rm'",
                              "DELETE FROM items WHERE id = 'fg'", "DELETE FROM parties WHERE id = 'jw'"}) {
    auto r = exec(refused);
    ASSERT_FALSE(r.ok()) << refused;
    EXPECT_EQ(r.error().message, "FOREIGN KEY constraint failed");
  }
  // Succeeds although lines, operations and a schedule entry point to the order, because those
  // references do not block the delete.
  ASSERT_TRUE(exec("DELETE FROM production_orders WHERE id = 'po'").ok());
  ASSERT_TRUE(exec("DELETE FROM work_centers WHERE id = 'wc'").ok());
  // Dereferences the result directly, so it suits only queries that are known to succeed and
  // return a row.
  auto count = [&](const char* sql) { return *db::query_one_row(conn(), sql, {}, db::i64_0); };
  EXPECT_EQ(count("SELECT COUNT(*) FROM production_order_lines"), 0);
  EXPECT_EQ(count("SELECT COUNT(*) FROM production_order_operations"), 0);
  EXPECT_EQ(count("SELECT COUNT(*) FROM work_center_capacities"), 0);
  // The schedule entry must outlive both its order and its work centre, with each link set to
  // NULL. That is why it is counted after both deletes: after the first one alone, work_center_id
  // would still be filled.
  EXPECT_EQ(count("SELECT COUNT(*) FROM schedule_entries WHERE order_id IS NULL AND work_center_id IS NULL"),
            1);
}

// Each reference of the wing tables keeps its item, godown or party alive.
TEST_F(FreshCompanyDb, EveryWingReferenceRefusesTheDelete) {
  // The documents created here use only 'other', 'gd2' and 'pt2'. Rows 'it', 'gd' and 'pt' stay
  // unreferenced, so in each case below a refusal can come only from the reference that the case
  // adds.
  ASSERT_TRUE(
      conn()
          .execute_batch(
              "INSERT INTO items (id, name, created_at, updated_at) VALUES ('it', 'Pen', 't', 't'),"
              " ('other', 'Ink', 't', 't');"
              "INSERT INTO godowns (id, name) VALUES ('gd', 'Shop'), ('gd2', 'Store');"
              "INSERT INTO parties (id, party_type, name, created_at, updated_at) VALUES"
              " ('pt', 'supplier', 'A', 't', 't'), ('pt2', 'supplier', 'B', 't', 't');"
              "INSERT INTO stock_transfers (id, transfer_number, from_godown_id, to_godown_id,"
              " transfer_date, created_at, updated_at) VALUES ('st', 'T1', 'gd2', 'gd2', 'd', 't', 't');"
              "INSERT INTO van_dispatches (id, dispatch_number, warehouse_godown_id, van_godown_id,"
              " dispatch_date, created_at, updated_at) VALUES ('vd', 'V1', 'gd2', 'gd2', 'd', 't', 't');"
              "INSERT INTO production_orders (id, order_number, finished_item_id, qty_planned,"
              " order_date, created_at, updated_at) VALUES ('po', 'P1', 'other', 1, 'd', 't', 't');"
              "INSERT INTO job_work_orders (id, job_number, party_id, created_at, updated_at)"
              " VALUES ('jo', 'J1', 'pt2', 't', 't');")
          .ok())
      << conn().last_error();
  const char* kItem = "DELETE FROM items WHERE id = 'it'";
  const char* kGodown = "DELETE FROM godowns WHERE id = 'gd'";
  struct Case {
    const char* reference;
    const char* refused;
  };
  // Each case adds a single reference to 'it', 'gd' or 'pt'. A table with two such columns gets
  // one case per column, with the neutral row in the other: a transfer is tried from 'gd' to 'gd2'
  // and then from 'gd2' to 'gd'.
  const Case cases[] = {
      {"INSERT INTO stock_transfers (id, transfer_number, from_godown_id, to_godown_id, transfer_date,"
       " created_at, updated_at) VALUES ('x', 'T2', 'gd', 'gd2', 'd', 't', 't')",
       kGodown},
      {"INSERT INTO stock_transfers (id, transfer_number, from_godown_id, to_godown_id, transfer_date,"
       " created_at, updated_at) VALUES ('x', 'T2', 'gd2', 'gd', 'd', 't', 't')",
       kGodown},
      {"INSERT INTO stock_transfer_lines (id, transfer_id, item_id, qty) VALUES ('x', 'st', 'it', 1)", kItem},
      {"INSERT INTO item_batches (id, item_id, batch_no, created_at, updated_at) VALUES ('x', 'it', 'B', "
       "'t', 't')",
       kItem},
      {"INSERT INTO item_batches (id, item_id, batch_no, godown_id, created_at, updated_at)"
       " VALUES ('x', 'other', 'B', 'gd', 't', 't')",
       kGodown},
      {"INSERT INTO van_dispatches (id, dispatch_number, warehouse_godown_id, van_godown_id, dispatch_date,"
       " created_at, updated_at) VALUES ('x', 'V2', 'gd', 'gd2', 'd', 't', 't')",
       kGodown},
      {"INSERT INTO van_dispatches (id, dispatch_number, warehouse_godown_id, van_godown_id, dispatch_date,"
       " created_at, updated_at) VALUES ('x', 'V2', 'gd2', 'gd', 'd', 't', 't')",
       kGodown},
      {"INSERT INTO van_dispatch_lines (id, dispatch_id, item_id, qty_loaded) VALUES ('x', 'vd', 'it', 1)",
       kItem},
      {"INSERT INTO bom_lines (id, finished_item_id, component_item_id, created_at, updated_at)"
       " VALUES ('x', 'it', 'other', 't', 't')",
       kItem},
      {"INSERT INTO bom_lines (id, finished_item_id, component_item_id, created_at, updated_at)"
       " VALUES ('x', 'other', 'it', 't', 't')",
       kItem},
      {"INSERT INTO bom_costing (finished_item_id, created_at, updated_at) VALUES ('it', 't', 't')", kItem},
      {"INSERT INTO bom_operations (id, finished_item_id, name, created_at, updated_at)"
       " VALUES ('x', 'it', 'Cut', 't', 't')",
       kItem},
      {"INSERT INTO production_orders (id, order_number, finished_item_id, qty_planned, order_date, "
       "created_at,"
       " updated_at) VALUES ('x', 'P2', 'it', 1, 'd', 't', 't')",
       kItem},
      {"INSERT INTO production_orders (id, order_number, finished_item_id, qty_planned, godown_id, "
       "order_date,"
       " created_at, updated_at) VALUES ('x', 'P2', 'other', 1, 'gd', 'd', 't', 't')",
       kGodown},
      {"INSERT INTO production_order_lines (id, order_id, component_item_id, qty_per_unit, qty_required)"
       " VALUES ('x', 'po', 'it', 1, 1)",
       kItem},
      {"INSERT INTO job_work_lines (id, job_id, item_id) VALUES ('x', 'jo', 'it')", kItem},
      {"INSERT INTO job_work_orders (id, job_number, party_id, created_at, updated_at)"
       " VALUES ('x', 'J2', 'pt', 't', 't')",
       "DELETE FROM parties WHERE id = 'pt'"},
  };
  for (const Case& c : cases) {
    // The savepoint confines the case's row. If it stayed, it would keep blocking deletes in later
    // cases and hide a missing constraint there, and the id 'x' could not be used again in the
    // same table.
    ASSERT_TRUE(conn().execute_batch("SAVEPOINT ref").ok());
    ASSERT_TRUE(exec(c.reference).ok()) << c.reference << ": " << conn().last_error();
    auto r = exec(c.refused);
    ASSERT_FALSE(r.ok()) << c.reference;
    EXPECT_EQ(r.error().message, "FOREIGN KEY constraint failed");
    // ROLLBACK TO undoes the insert but leaves the savepoint open, so RELEASE is needed to close
    // it before the next round. The refused delete undid only its own statement, so the savepoint
    // still exists here.
    ASSERT_TRUE(conn().execute_batch("ROLLBACK TO ref; RELEASE ref").ok());
  }
  // Without the references all three go.
  EXPECT_TRUE(exec(kItem).ok());
  EXPECT_TRUE(exec(kGodown).ok());
  EXPECT_TRUE(exec("DELETE FROM parties WHERE id = 'pt'").ok());
}

}  // namespace
}  // namespace ledgora
