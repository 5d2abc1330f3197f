// The core tables as a version-0 database gets them, and the batches of the
// early steps that add to them.
#include "schema/schema_sql.h"

namespace ledgora::schema::sql {

// Can be run again without harm to existing rows: tables and indexes are skipped when their name
// exists, and seed rows when their fixed id does. A renamed 'unit-kg' therefore keeps its new
// name, but a deleted one comes back. For the same reason a column added to a CREATE TABLE here
// does not reach a database that already has the table; that takes an ALTER TABLE step. Numbers in
// invoices are unique per doc_type, so two types may share one. SQLite applies the REFERENCES and
// CASCADE clauses only on connections with foreign_keys switched on.
const char* const kBaseBatch = R"SQL(
CREATE TABLE IF NOT EXISTS business_profile (
  id INTEGER PRIMARY KEY CHECK (id = 1),
  name TEXT NOT NULL,
  legal_name TEXT,
  gstin TEXT,
  pan TEXT,
  state_code TEXT,
  address TEXT,
  city TEXT,
  pincode TEXT,
  phone TEXT,
  email TEXT,
  logo_path TEXT,
  invoice_prefix TEXT DEFAULT 'INV',
  financial_year_start TEXT,
  created_at TEXT NOT NULL,
  updated_at TEXT NOT NULL
);

CREATE TABLE IF NOT EXISTS parties (
  id TEXT PRIMARY KEY,
  party_type TEXT NOT NULL,
  name TEXT NOT NULL,
  gstin TEXT,
  phone TEXT,
  email TEXT,
  billing_address TEXT,
  shipping_address TEXT,
  state_code TEXT,
  opening_balance REAL NOT NULL DEFAULT 0,
  balance REAL NOT NULL DEFAULT 0,
  credit_limit REAL,
  notes TEXT,
  created_at TEXT NOT NULL,
  updated_at TEXT NOT NULL
);
CREATE INDEX IF NOT EXISTS idx_parties_name ON parties(name);
CREATE INDEX IF NOT EXISTS idx_parties_type ON parties(party_type);

CREATE TABLE IF NOT EXISTS item_units (
  id TEXT PRIMARY KEY,
  name TEXT NOT NULL,
  short TEXT NOT NULL
);

CREATE TABLE IF NOT EXISTS item_categories (
  id TEXT PRIMARY KEY,
  name TEXT NOT NULL
);

CREATE TABLE IF NOT EXISTS godowns (
  id TEXT PRIMARY KEY,
  name TEXT NOT NULL,
  address TEXT,
  is_default INTEGER NOT NULL DEFAULT 0
);

CREATE TABLE IF NOT EXISTS items (
  id TEXT PRIMARY KEY,
  item_type TEXT NOT NULL DEFAULT 'product',
  name TEXT NOT NULL,
  sku TEXT,
  barcode TEXT,
  hsn_sac TEXT,
  category_id TEXT REFERENCES item_categories(id),
  unit_id TEXT REFERENCES item_units(id),
  gst_rate REAL NOT NULL DEFAULT 0,
  sale_price REAL NOT NULL DEFAULT 0,
  purchase_price REAL NOT NULL DEFAULT 0,
  mrp REAL,
  price_includes_tax INTEGER NOT NULL DEFAULT 0,
  stock_qty REAL NOT NULL DEFAULT 0,
  low_stock_alert REAL,
  opening_stock REAL NOT NULL DEFAULT 0,
  is_active INTEGER NOT NULL DEFAULT 1,
  created_at TEXT NOT NULL,
  updated_at TEXT NOT NULL
);
CREATE INDEX IF NOT EXISTS idx_items_name ON items(name);
CREATE INDEX IF NOT EXISTS idx_items_barcode ON items(barcode);

CREATE TABLE IF NOT EXISTS invoices (
  id TEXT PRIMARY KEY,
  doc_type TEXT NOT NULL,
  invoice_number TEXT NOT NULL,
  party_id TEXT REFERENCES parties(id),
  party_name TEXT,
  party_gstin TEXT,
  invoice_date TEXT NOT NULL,
  due_date TEXT,
  is_inter_state INTEGER NOT NULL DEFAULT 0,
  subtotal REAL NOT NULL DEFAULT 0,
  discount_amount REAL NOT NULL DEFAULT 0,
  taxable_amount REAL NOT NULL DEFAULT 0,
  cgst REAL NOT NULL DEFAULT 0,
  sgst REAL NOT NULL DEFAULT 0,
  igst REAL NOT NULL DEFAULT 0,
  total_tax REAL NOT NULL DEFAULT 0,
  round_off REAL NOT NULL DEFAULT 0,
  grand_total REAL NOT NULL DEFAULT 0,
  paid_amount REAL NOT NULL DEFAULT 0,
  balance_amount REAL NOT NULL DEFAULT 0,
  profit REAL NOT NULL DEFAULT 0,
  status TEXT NOT NULL DEFAULT 'unpaid',
  notes TEXT,
  terms TEXT,
  salesman TEXT,
  template_id TEXT,
  created_at TEXT NOT NULL,
  updated_at TEXT NOT NULL
);
CREATE INDEX IF NOT EXISTS idx_invoices_type ON invoices(doc_type);
CREATE INDEX IF NOT EXISTS idx_invoices_date ON invoices(invoice_date);
CREATE INDEX IF NOT EXISTS idx_invoices_party ON invoices(party_id);
CREATE UNIQUE INDEX IF NOT EXISTS idx_invoices_number ON invoices(doc_type, invoice_number);

CREATE TABLE IF NOT EXISTS invoice_lines (
  id TEXT PRIMARY KEY,
  invoice_id TEXT NOT NULL REFERENCES invoices(id) ON DELETE CASCADE,
  item_id TEXT,
  item_name TEXT NOT NULL,
  hsn_sac TEXT,
  quantity REAL NOT NULL DEFAULT 1,
  unit TEXT,
  price REAL NOT NULL DEFAULT 0,
  discount_pct REAL NOT NULL DEFAULT 0,
  discount_amount REAL NOT NULL DEFAULT 0,
  gst_rate REAL NOT NULL DEFAULT 0,
  taxable_amount REAL NOT NULL DEFAULT 0,
  cgst REAL NOT NULL DEFAULT 0,
  sgst REAL NOT NULL DEFAULT 0,
  igst REAL NOT NULL DEFAULT 0,
  line_total REAL NOT NULL DEFAULT 0,
  cost_price REAL NOT NULL DEFAULT 0
);
CREATE INDEX IF NOT EXISTS idx_lines_invoice ON invoice_lines(invoice_id);

CREATE TABLE IF NOT EXISTS payments (
  id TEXT PRIMARY KEY,
  payment_type TEXT NOT NULL,
  party_id TEXT REFERENCES parties(id),
  party_name TEXT,
  amount REAL NOT NULL,
  mode TEXT NOT NULL,
  reference TEXT,
  payment_date TEXT NOT NULL,
  notes TEXT,
  created_at TEXT NOT NULL
);
CREATE INDEX IF NOT EXISTS idx_payments_party ON payments(party_id);
CREATE INDEX IF NOT EXISTS idx_payments_date ON payments(payment_date);

CREATE TABLE IF NOT EXISTS payment_allocations (
  id TEXT PRIMARY KEY,
  payment_id TEXT NOT NULL REFERENCES payments(id) ON DELETE CASCADE,
  invoice_id TEXT NOT NULL REFERENCES invoices(id),
  amount REAL NOT NULL
);

CREATE TABLE IF NOT EXISTS stock_movements (
  id TEXT PRIMARY KEY,
  item_id TEXT NOT NULL REFERENCES items(id),
  godown_id TEXT,
  change_qty REAL NOT NULL,
  reason TEXT NOT NULL,
  ref_id TEXT,
  note TEXT,
  created_at TEXT NOT NULL
);
CREATE INDEX IF NOT EXISTS idx_stock_item ON stock_movements(item_id);

CREATE TABLE IF NOT EXISTS users_local (
  id TEXT PRIMARY KEY,
  name TEXT NOT NULL,
  role TEXT NOT NULL,
  pin_hash TEXT,
  is_active INTEGER NOT NULL DEFAULT 1,
  created_at TEXT NOT NULL
);

CREATE TABLE IF NOT EXISTS settings (
  key TEXT PRIMARY KEY,
  value TEXT
);

CREATE TABLE IF NOT EXISTS printer_profiles (
  id TEXT PRIMARY KEY,
  name TEXT NOT NULL,
  printer_name TEXT,
  paper_size TEXT NOT NULL DEFAULT 'A4',
  copies INTEGER NOT NULL DEFAULT 1,
  is_thermal INTEGER NOT NULL DEFAULT 0,
  is_default INTEGER NOT NULL DEFAULT 0,
  created_at TEXT NOT NULL
);

CREATE TABLE IF NOT EXISTS invoice_templates (
  id TEXT PRIMARY KEY,
  name TEXT NOT NULL,
  format TEXT NOT NULL DEFAULT 'a4',
  config_json TEXT NOT NULL,
  is_default INTEGER NOT NULL DEFAULT 0,
  created_at TEXT NOT NULL
);

CREATE TABLE IF NOT EXISTS backup_history (
  id TEXT PRIMARY KEY,
  company_id TEXT NOT NULL,
  created_at TEXT NOT NULL,
  destination TEXT NOT NULL,
  path_or_file_id TEXT NOT NULL,
  size_bytes INTEGER NOT NULL DEFAULT 0,
  status TEXT NOT NULL DEFAULT 'ok'
);
CREATE INDEX IF NOT EXISTS idx_backup_created ON backup_history(created_at);

CREATE TABLE IF NOT EXISTS audit_log (
  id TEXT PRIMARY KEY,
  action TEXT NOT NULL,
  entity TEXT,
  entity_id TEXT,
  detail TEXT,
  created_at TEXT NOT NULL
);

CREATE TABLE IF NOT EXISTS doc_counters (
  doc_type TEXT PRIMARY KEY,
  next_number INTEGER NOT NULL DEFAULT 1
);

INSERT OR IGNORE INTO item_units (id, name, short) VALUES
  ('unit-pcs', 'Piece', 'PCS'),
  ('unit-kg', 'Kilogram', 'KG'),
  ('unit-g', 'Gram', 'G'),
  ('unit-ltr', 'Litre', 'LTR'),
  ('unit-box', 'Box', 'BOX'),
  ('unit-dozen', 'Dozen', 'DOZ'),
  ('unit-mtr', 'Meter', 'MTR'),
  ('unit-hr', 'Hour', 'HR');
INSERT OR IGNORE INTO godowns (id, name, is_default) VALUES ('godown-main', 'Main Store', 1);
)SQL";

// OR IGNORE skips a seed row when either its id or its code is taken: if a row with code 'upi'
// exists under another id, 'pm-upi' is not added and the existing row stays as it is. SQLite keeps
// 'now' fixed within one statement, so the five rows share one UTC timestamp in both columns. Rows
// inserted without the flags get is_system 0 and sort_order 0, which puts them before Cash in an
// ascending sort. The mode column of payments, as kBaseBatch creates it, has no foreign key to
// this table, so removing a mode leaves payments untouched.
const char* const kPaymentModes = R"SQL(
CREATE TABLE IF NOT EXISTS payment_modes (
  id TEXT PRIMARY KEY,
  name TEXT NOT NULL,
  code TEXT NOT NULL UNIQUE,
  is_active INTEGER NOT NULL DEFAULT 1,
  sort_order INTEGER NOT NULL DEFAULT 0,
  is_system INTEGER NOT NULL DEFAULT 0,
  created_at TEXT NOT NULL,
  updated_at TEXT NOT NULL
);
INSERT OR IGNORE INTO payment_modes (id, name, code, is_active, sort_order, is_system, created_at, updated_at)
VALUES
  ('pm-cash', 'Cash', 'cash', 1, 1, 1, datetime('now'), datetime('now')),
  ('pm-upi', 'UPI', 'upi', 1, 2, 1, datetime('now'), datetime('now')),
  ('pm-card', 'Card', 'card', 1, 3, 1, datetime('now'), datetime('now')),
  ('pm-bank', 'Bank', 'bank', 1, 4, 1, datetime('now'), datetime('now')),
  ('pm-cheque', 'Cheque', 'cheque', 1, 5, 1, datetime('now'), datetime('now'));
)SQL";

// Needs payments.updated_at to exist already. kBaseBatch creates payments without it, while
// parties, items and invoices have theirs from the start; if the column is not added first, the
// UPDATE fails with an unknown column. Rows that predate the column hold NULL, and a comparison
// such as updated_at > x is not true for NULL, so a query for changed rows would pass over them
// until they take their created_at. Stamps already set are kept, which makes a second run
// harmless. Payments inserted later are not covered and must bring their own value.
const char* const kUpdatedIndexes = R"SQL(
UPDATE payments SET updated_at = created_at WHERE updated_at IS NULL;
CREATE INDEX IF NOT EXISTS idx_parties_updated ON parties(updated_at);
CREATE INDEX IF NOT EXISTS idx_items_updated ON items(updated_at);
CREATE INDEX IF NOT EXISTS idx_invoices_updated ON invoices(updated_at);
CREATE INDEX IF NOT EXISTS idx_payments_updated ON payments(updated_at);
)SQL";

// Run this after updated_at has been added to all eight tables, and created_at to item_units,
// item_categories and godowns, since kBaseBatch creates them without these columns. SQLite refuses
// datetime('now') as the default of an added column, so old rows start as NULL and are filled
// here. For those three tables the order counts: created_at is set first and updated_at then
// copies it, so a seeded 'unit-kg' with neither ends up with two equal stamps, even if the clock
// ticks between the statements. doc_counters has no created_at in the base batch to copy, so it
// takes the current time.
const char* const kStampBatch = R"SQL(
UPDATE users_local SET updated_at = created_at WHERE updated_at IS NULL;
UPDATE printer_profiles SET updated_at = created_at WHERE updated_at IS NULL;
UPDATE invoice_templates SET updated_at = created_at WHERE updated_at IS NULL;
UPDATE item_units SET created_at = datetime('now') WHERE created_at IS NULL;
UPDATE item_units SET updated_at = COALESCE(created_at, datetime('now')) WHERE updated_at IS NULL;
UPDATE item_categories SET created_at = datetime('now') WHERE created_at IS NULL;
UPDATE item_categories SET updated_at = COALESCE(created_at, datetime('now')) WHERE updated_at IS NULL;
UPDATE godowns SET created_at = datetime('now') WHERE created_at IS NULL;
UPDATE godowns SET updated_at = COALESCE(created_at, datetime('now')) WHERE updated_at IS NULL;
UPDATE stock_movements SET updated_at = created_at WHERE updated_at IS NULL;
UPDATE doc_counters SET updated_at = datetime('now') WHERE updated_at IS NULL;
)SQL";

// IF NOT EXISTS goes by the index name and does not compare columns. idx_invoices_date and
// idx_invoices_party are already made by kBaseBatch, so those two lines do nothing on a database
// that ran it; changing the columns of an index under its old name would likewise have no effect
// there without a DROP INDEX first. The two on payment_allocations are new, as the base batch
// gives that table no index of its own on these columns. With foreign keys on, deleting a payment
// makes SQLite look up its allocations by payment_id, which without the index means scanning the
// whole table.
const char* const kLinkIndexes = R"SQL(
CREATE INDEX IF NOT EXISTS idx_alloc_payment ON payment_allocations(payment_id);
CREATE INDEX IF NOT EXISTS idx_alloc_invoice ON payment_allocations(invoice_id);
CREATE INDEX IF NOT EXISTS idx_invoice_lines_invoice ON invoice_lines(invoice_id);
CREATE INDEX IF NOT EXISTS idx_invoices_date ON invoices(invoice_date);
CREATE INDEX IF NOT EXISTS idx_invoices_party ON invoices(party_id);
CREATE INDEX IF NOT EXISTS idx_invoices_doc_type ON invoices(doc_type);
)SQL";

}  // namespace ledgora::schema::sql
