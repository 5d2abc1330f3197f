/*
 * Prepares company databases in the state a migration test starts from and reads back what a test
 * needs to check. A test can open a company's file without migrating it, then either run the first
 * steps with build_at_version or load the old shop in kVersion0Shop through exec. value_of,
 * count_of, stored_version and file_bytes look at the result. The helpers report trouble in
 * different ways: the path and open helpers throw, exec and build_at_version raise a test failure,
 * and the readers return a marker value.
 */
#include "fixtures.h"

#include <fstream>
#include <sstream>

#include "app/connections.h"
#include "schema/migration.h"

namespace ledgora::schema_test {

// Throws instead of asserting, because a gtest ASSERT can only be used in a function that returns
// void.
std::string company_file(const std::string& company_id) {
  auto path = company_db_path(company_id);
  if (!path.ok()) throw std::runtime_error(path.error().display());
  return *path;
}

// Opens the file directly and runs no migration step, so the test sees the schema exactly as it
// was left and decides itself when to migrate.
db::Connection open_unmigrated(const std::string& company_id) {
  auto conn = db::Connection::open(company_file(company_id), {});
  if (!conn.ok()) throw std::runtime_error(conn.error().display());
  return std::move(conn).value();
}

// Runs steps 0 to version - 1 in order, so version 3 means steps 0, 1 and 2, and version 0 runs
// none. The connection should hold a database on which step 0 can run, since nothing here looks at
// the version already stored.
void build_at_version(db::Connection& conn, const std::string& company_id, int version) {
  schema::Migration m(conn, company_id);
  for (int v = 0; v < version; ++v) {
    bool keys_off = schema::step_needs_foreign_keys_off(v);
    if (keys_off) exec(conn, "PRAGMA foreign_keys=OFF");
    auto done = schema::run_step(m, v);
    // A failed step leaves this function at once, before foreign keys are switched back on and
    // before the version is written. The caller goes on running unless it checks for a fatal
    // failure.
    ASSERT_TRUE(done.ok()) << "step " << v << ": " << done.error().message;
    if (keys_off) exec(conn, "PRAGMA foreign_keys=ON");
  }
  exec(conn, "PRAGMA user_version = " + std::to_string(version));
}

// Runs one or several statements from a single string. The assertion ends only this helper, so a
// caller that must not continue after bad SQL has to check for the failure itself.
void exec(db::Connection& conn, const std::string& sql) {
  auto r = conn.execute_batch(sql);
  ASSERT_TRUE(r.ok()) << r.error().message << "\n in: " << sql;
}

// Gives the first column of a single row as text, so a test can compare values of different types
// with plain strings. A failed query comes back as text starting with "error: ", which makes the
// comparison fail and show the reason.
std::string value_of(db::Connection& conn, const std::string& sql) {
  auto v = db::query_one_row(conn, sql, {}, [](const db::Row& r) -> Result<std::string> {
    if (r.column_type(0) == SQLITE_NULL) return std::string("NULL");
    if (r.column_type(0) == SQLITE_TEXT) return r.read_text(0);
    if (r.column_type(0) == SQLITE_INTEGER) return std::to_string(*r.read_i64(0));
    std::ostringstream s;
    // The stream prints six significant digits by default: 12.5 stays 12.5, 40.0 becomes 40, and a
    // sum like 0.1 + 0.2 reads 0.3.
    s << *r.read_f64(0);
    return s.str();
  });
  return v.ok() ? *v : "error: " + v.error().message;
}

int64_t count_of(db::Connection& conn, const std::string& sql) {
  auto v = db::query_one_row(conn, sql, {}, db::i64_0);
  // EXPECT is used because the function must return a number. The failure is recorded here, and
  // the -1 returned next cannot be mistaken for a row count.
  EXPECT_TRUE(v.ok()) << sql << ": " << (v.ok() ? "" : v.error().message);
  return v.ok() ? *v : -1;
}

int64_t stored_version(const std::string& company_id) {
  // Creation is switched off, so that asking for the version of a missing file does not bring an
  // empty one into being.
  auto conn = db::Connection::open(company_file(company_id), {.create = false});
  // Differs from the -1 that count_of gives for a failed query, so a file that cannot be opened
  // can be told from one that cannot be read.
  if (!conn.ok()) return -1000;
  return count_of(*conn, "PRAGMA user_version");
}

// Reads in binary mode so that two copies can be compared byte for byte. A file that cannot be
// opened yields an empty string, the same as an empty file.
std::string file_bytes(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream s;
  s << in.rdbuf();
  return s.str();
}

// A small shop with tables and rows but no user_version statement. Parents are inserted before the
// rows that reference them, so the script also loads with foreign keys on; keep that order when
// adding rows. Some values belong together: the pen's movements of 50 and -10 add up to its stock
// of 40, and the invoice total of 118 matches both its open balance and the balance of its party.
// Rows that name only some columns rely on the defaults declared above them, such as paid_amount
// 0. One item has no category, which covers the null reference.
const char* const kVersion0Shop = R"SQL(
CREATE TABLE business_profile (id INTEGER PRIMARY KEY CHECK (id = 1), name TEXT NOT NULL, legal_name TEXT,
  gstin TEXT, pan TEXT, state_code TEXT, address TEXT, city TEXT, pincode TEXT, phone TEXT, email TEXT,
  logo_path TEXT, invoice_prefix TEXT DEFAULT 'INV', financial_year_start TEXT, created_at TEXT NOT NULL,
  updated_at TEXT NOT NULL);
CREATE TABLE parties (id TEXT PRIMARY KEY, party_type TEXT NOT NULL, name TEXT NOT NULL, gstin TEXT, phone TEXT,
  email TEXT, billing_address TEXT, shipping_address TEXT, state_code TEXT,
  opening_balance REAL NOT NULL DEFAULT 0, balance REAL NOT NULL DEFAULT 0, credit_limit REAL, notes TEXT,
  created_at TEXT NOT NULL, updated_at TEXT NOT NULL);
CREATE TABLE item_units (id TEXT PRIMARY KEY, name TEXT NOT NULL, short TEXT NOT NULL);
CREATE TABLE item_categories (id TEXT PRIMARY KEY, name TEXT NOT NULL);
CREATE TABLE godowns (id TEXT PRIMARY KEY, name TEXT NOT NULL, address TEXT, is_default INTEGER NOT NULL DEFAULT 0);
CREATE TABLE items (id TEXT PRIMARY KEY, item_type TEXT NOT NULL DEFAULT 'product', name TEXT NOT NULL, sku TEXT,
  barcode TEXT, hsn_sac TEXT, category_id TEXT REFERENCES item_categories(id),
  unit_id TEXT REFERENCES item_units(id), gst_rate REAL NOT NULL DEFAULT 0, sale_price REAL NOT NULL DEFAULT 0,
  purchase_price REAL NOT NULL DEFAULT 0, mrp REAL, price_includes_tax INTEGER NOT NULL DEFAULT 0,
  stock_qty REAL NOT NULL DEFAULT 0, low_stock_alert REAL, opening_stock REAL NOT NULL DEFAULT 0,
  is_active INTEGER NOT NULL DEFAULT 1, created_at TEXT NOT NULL, updated_at TEXT NOT NULL);
CREATE TABLE invoices (id TEXT PRIMARY KEY, doc_type TEXT NOT NULL, invoice_number TEXT NOT NULL,
  party_id TEXT REFERENCES parties(id), party_name TEXT, party_gstin TEXT, invoice_date TEXT NOT NULL,
  due_date TEXT, is_inter_state INTEGER NOT NULL DEFAULT 0, subtotal REAL NOT NULL DEFAULT 0,
  discount_amount REAL NOT NULL DEFAULT 0, taxable_amount REAL NOT NULL DEFAULT 0, cgst REAL NOT NULL DEFAULT 0,
  sgst REAL NOT NULL DEFAULT 0, igst REAL NOT NULL DEFAULT 0, total_tax REAL NOT NULL DEFAULT 0,
  round_off REAL NOT NULL DEFAULT 0, grand_total REAL NOT NULL DEFAULT 0, paid_amount REAL NOT NULL DEFAULT 0,
  balance_amount REAL NOT NULL DEFAULT 0, profit REAL NOT NULL DEFAULT 0, status TEXT NOT NULL DEFAULT 'unpaid',
  notes TEXT, terms TEXT, salesman TEXT, template_id TEXT, created_at TEXT NOT NULL, updated_at TEXT NOT NULL);
CREATE TABLE invoice_lines (id TEXT PRIMARY KEY,
  invoice_id TEXT NOT NULL REFERENCES invoices(id) ON DELETE CASCADE, item_id TEXT, item_name TEXT NOT NULL,
  hsn_sac TEXT, quantity REAL NOT NULL DEFAULT 1, unit TEXT, price REAL NOT NULL DEFAULT 0,
  discount_pct REAL NOT NULL DEFAULT 0, discount_amount REAL NOT NULL DEFAULT 0, gst_rate REAL NOT NULL DEFAULT 0,
  taxable_amount REAL NOT NULL DEFAULT 0, cgst REAL NOT NULL DEFAULT 0, sgst REAL NOT NULL DEFAULT 0,
  igst REAL NOT NULL DEFAULT 0, line_total REAL NOT NULL DEFAULT 0, cost_price REAL NOT NULL DEFAULT 0);
CREATE TABLE payments (id TEXT PRIMARY KEY, payment_type TEXT NOT NULL, party_id TEXT REFERENCES parties(id),
  party_name TEXT, amount REAL NOT NULL, mode TEXT NOT NULL, reference TEXT, payment_date TEXT NOT NULL,
  notes TEXT, created_at TEXT NOT NULL);
CREATE TABLE stock_movements (id TEXT PRIMARY KEY, item_id TEXT NOT NULL REFERENCES items(id), godown_id TEXT,
  change_qty REAL NOT NULL, reason TEXT NOT NULL, ref_id TEXT, note TEXT, created_at TEXT NOT NULL);
CREATE TABLE settings (key TEXT PRIMARY KEY, value TEXT);

INSERT INTO business_profile (id, name, gstin, created_at, updated_at)
  VALUES (1, 'Old Shop', '27AAAAA0000A1Z5', '2023-04-01T09:00:00+00:00', '2023-04-01T09:00:00+00:00');
INSERT INTO item_units VALUES ('unit-pcs', 'Piece', 'PCS'), ('unit-kg', 'Kilogram', 'KG'),
  ('unit-box', 'Carton', 'CTN');
INSERT INTO item_categories VALUES ('cat-mains', 'Mains'), ('c-user', 'Stationery');
INSERT INTO godowns VALUES ('godown-main', 'Main Store', NULL, 1), ('g-back', 'Back room', 'Lane 2', 0);
INSERT INTO items (id, name, category_id, unit_id, sale_price, purchase_price, stock_qty, created_at, updated_at)
  VALUES ('i-pen', 'Pen', 'c-user', 'unit-pcs', 10, 6, 40, '2023-04-02T10:00:00+00:00', '2023-04-02T10:00:00+00:00'),
         ('i-rice', 'Rice', 'cat-mains', 'unit-kg', 60, 45, 12.5, '2023-04-02T10:00:00+00:00', '2023-04-02T10:00:00+00:00'),
         ('i-pens', 'Pen box', NULL, 'unit-box', 100, 60, 3, '2023-04-02T10:00:00+00:00', '2023-04-02T10:00:00+00:00');
INSERT INTO parties (id, party_type, name, balance, created_at, updated_at)
  VALUES ('p-ravi', 'customer', 'Ravi', 118, '2023-04-03T10:00:00+00:00', '2023-04-03T10:00:00+00:00');
INSERT INTO invoices (id, doc_type, invoice_number, party_id, party_name, invoice_date, subtotal, grand_total,
  balance_amount, created_at, updated_at)
  VALUES ('inv-1', 'sale', 'INV-1', 'p-ravi', 'Ravi', '2023-04-03', 100, 118, 118,
          '2023-04-03T10:00:00+00:00', '2023-04-03T10:00:00+00:00');
INSERT INTO invoice_lines (id, invoice_id, item_id, item_name, quantity, unit, price, line_total)
  VALUES ('line-1', 'inv-1', 'i-pen', 'Pen', 10, 'PCS', 10, 118);
INSERT INTO payments (id, payment_type, party_id, amount, mode, payment_date, created_at)
  VALUES ('pay-1', 'in', 'p-ravi', 50, 'cash', '2023-04-04', '2023-04-04T10:00:00+00:00');
INSERT INTO stock_movements (id, item_id, godown_id, change_qty, reason, created_at)
  VALUES ('mv-1', 'i-pen', 'godown-main', 50, 'opening', '2023-04-02T10:00:00+00:00'),
         ('mv-2', 'i-pen', 'g-back', -10, 'sale', '2023-04-03T10:00:00+00:00');
INSERT INTO settings VALUES ('invoice.footer', 'Thank you');
)SQL";

}  // namespace ledgora::schema_test
