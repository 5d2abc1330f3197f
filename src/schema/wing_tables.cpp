// Tables of the restaurant, distribution and manufacturing wings, and the
// catalogue tables that came with them. Each batch creates its tables in the
// form of the step that introduced them; later columns are added one by one.
#include "schema/schema_sql.h"

namespace ledgora::schema::sql {

// Holds dining_orders in its first form, where table_id is NOT NULL, so an order cannot be stored
// without a table. If the rebuilt table already exists, IF NOT EXISTS leaves it alone, and the two
// order indexes still work because table_id and status are in both forms. The id columns carry no
// REFERENCES: SQLite neither checks them nor removes lines with their order, and lines find their
// order by id alone.
const char* const kDiningTables = R"SQL(
CREATE TABLE IF NOT EXISTS dining_floors (
  id TEXT PRIMARY KEY,
  name TEXT NOT NULL,
  sort_order INTEGER NOT NULL DEFAULT 0,
  created_at TEXT NOT NULL,
  updated_at TEXT NOT NULL
);
CREATE TABLE IF NOT EXISTS dining_tables (
  id TEXT PRIMARY KEY,
  name TEXT NOT NULL,
  sort_order INTEGER NOT NULL DEFAULT 0,
  floor_id TEXT,
  created_at TEXT NOT NULL,
  updated_at TEXT NOT NULL
);
CREATE TABLE IF NOT EXISTS dining_orders (
  id TEXT PRIMARY KEY,
  table_id TEXT NOT NULL,
  status TEXT NOT NULL DEFAULT 'open',
  notes TEXT,
  invoice_id TEXT,
  created_at TEXT NOT NULL,
  updated_at TEXT NOT NULL
);
CREATE TABLE IF NOT EXISTS dining_order_lines (
  id TEXT PRIMARY KEY,
  order_id TEXT NOT NULL,
  item_id TEXT,
  item_name TEXT NOT NULL,
  quantity REAL NOT NULL DEFAULT 1,
  unit TEXT,
  price REAL NOT NULL DEFAULT 0,
  gst_rate REAL NOT NULL DEFAULT 0,
  kot_sent INTEGER NOT NULL DEFAULT 0,
  sort_order INTEGER NOT NULL DEFAULT 0,
  created_at TEXT NOT NULL,
  updated_at TEXT NOT NULL
);
CREATE INDEX IF NOT EXISTS idx_dining_orders_table ON dining_orders(table_id);
CREATE INDEX IF NOT EXISTS idx_dining_orders_status ON dining_orders(status);
CREATE INDEX IF NOT EXISTS idx_dining_lines_order ON dining_order_lines(order_id);
)SQL";

// Plain CREATE: the rebuild drops any leftover of this name first.
const char* const kDiningOrdersSvc = R"SQL(
CREATE TABLE dining_orders__svc (
  id TEXT PRIMARY KEY,
  table_id TEXT,
  order_type TEXT NOT NULL DEFAULT 'dine_in',
  token_no TEXT,
  status TEXT NOT NULL DEFAULT 'open',
  notes TEXT,
  invoice_id TEXT,
  bill_discount REAL NOT NULL DEFAULT 0,
  guest_count INTEGER NOT NULL DEFAULT 0,
  created_at TEXT NOT NULL,
  updated_at TEXT NOT NULL
);
)SQL";

// Reads only columns of the first form and stamps each row as 'dine_in' with no token and a
// discount of 0; guest_count is not listed and takes its default of 0. Run it only while
// dining_orders is in the first form, because on a rebuilt table it would flatten the real order
// types and tokens. Ids are copied unchanged, which keeps dining_order_lines attached.
const char* const kDiningCopyRows = R"SQL(
INSERT OR IGNORE INTO dining_orders__svc
  (id, table_id, order_type, token_no, status, notes, invoice_id, bill_discount, created_at, updated_at)
SELECT id, table_id, 'dine_in', NULL, status, notes, invoice_id, 0, created_at, updated_at
FROM dining_orders;
)SQL";

// Run this only after the new table exists and the rows are copied, since the first statement
// discards the old ones. The drop must come before the rename to free the table name. The indexes
// must come last: dropping a table drops its indexes too, and an earlier CREATE INDEX IF NOT
// EXISTS would find the old index and do nothing.
const char* const kDiningSwap = R"SQL(
DROP TABLE IF EXISTS dining_orders;
ALTER TABLE dining_orders__svc RENAME TO dining_orders;
CREATE INDEX IF NOT EXISTS idx_dining_orders_table ON dining_orders(table_id);
CREATE INDEX IF NOT EXISTS idx_dining_orders_status ON dining_orders(status);
CREATE INDEX IF NOT EXISTS idx_dining_orders_type ON dining_orders(order_type);
DROP TABLE IF EXISTS dining_orders_v11;
)SQL";

// Both tables have the same shape and hang off an item through item_id, which is indexed but has
// no REFERENCES, so removing an item leaves its rows behind unless the caller deletes them. Names
// are not unique per item. A row can be switched off through is_active, so a query for the current
// choices has to filter on it.
const char* const kCatalogueExtras = R"SQL(
CREATE TABLE IF NOT EXISTS item_variants (
  id TEXT PRIMARY KEY,
  item_id TEXT NOT NULL,
  name TEXT NOT NULL,
  price REAL NOT NULL DEFAULT 0,
  sort_order INTEGER NOT NULL DEFAULT 0,
  is_active INTEGER NOT NULL DEFAULT 1,
  created_at TEXT NOT NULL,
  updated_at TEXT NOT NULL
);
CREATE TABLE IF NOT EXISTS item_addons (
  id TEXT PRIMARY KEY,
  item_id TEXT NOT NULL,
  name TEXT NOT NULL,
  price REAL NOT NULL DEFAULT 0,
  sort_order INTEGER NOT NULL DEFAULT 0,
  is_active INTEGER NOT NULL DEFAULT 1,
  created_at TEXT NOT NULL,
  updated_at TEXT NOT NULL
);
CREATE INDEX IF NOT EXISTS idx_item_variants_item ON item_variants(item_id);
CREATE INDEX IF NOT EXISTS idx_item_addons_item ON item_addons(item_id);
)SQL";

// Links one item to another: the two indexes serve both directions, from a menu item to its
// ingredients and from an ingredient to the menu items that use it. Nothing makes the pair unique,
// so the same ingredient can appear on two lines. Rows with deleted_at set stay in the table and
// in both indexes, so readers must filter them out.
const char* const kRecipeLines = R"SQL(
CREATE TABLE IF NOT EXISTS item_recipe_lines (
  id TEXT PRIMARY KEY,
  menu_item_id TEXT NOT NULL,
  ingredient_item_id TEXT NOT NULL,
  qty REAL NOT NULL DEFAULT 1,
  created_at TEXT NOT NULL,
  updated_at TEXT NOT NULL,
  sync_id TEXT,
  deleted_at TEXT
);
CREATE INDEX IF NOT EXISTS idx_recipe_menu ON item_recipe_lines(menu_item_id);
CREATE INDEX IF NOT EXISTS idx_recipe_ing ON item_recipe_lines(ingredient_item_id);
)SQL";

// A header with its lines. The references have no ON DELETE action, so with foreign keys enforced
// on the connection a transfer can be deleted only after its lines, and a godown or item in use
// cannot be deleted. The schema does not require the two godowns to differ or transfer_number to
// be unique; the writer has to see to both.
const char* const kStockTransfers = R"SQL(
CREATE TABLE IF NOT EXISTS stock_transfers (
  id TEXT PRIMARY KEY,
  transfer_number TEXT NOT NULL,
  from_godown_id TEXT NOT NULL REFERENCES godowns(id),
  to_godown_id TEXT NOT NULL REFERENCES godowns(id),
  transfer_date TEXT NOT NULL,
  notes TEXT,
  status TEXT NOT NULL DEFAULT 'completed',
  created_at TEXT NOT NULL,
  updated_at TEXT NOT NULL,
  sync_id TEXT
);
CREATE INDEX IF NOT EXISTS idx_stock_transfers_date ON stock_transfers(transfer_date);
CREATE TABLE IF NOT EXISTS stock_transfer_lines (
  id TEXT PRIMARY KEY,
  transfer_id TEXT NOT NULL REFERENCES stock_transfers(id),
  item_id TEXT NOT NULL REFERENCES items(id),
  qty REAL NOT NULL
);
CREATE INDEX IF NOT EXISTS idx_stock_transfer_lines_transfer ON stock_transfer_lines(transfer_id);
)SQL";

// A batch number may repeat for an item, for example once per godown, because only id is unique.
// Dates are text, so the expiry index gives calendar order only if they are written year first
// with padded month and day. In schemes, item_id, party_id and both dates may be NULL, and a row
// left at its defaults grants a discount of 0.
const char* const kBatchesAndSchemes = R"SQL(
CREATE TABLE IF NOT EXISTS item_batches (
  id TEXT PRIMARY KEY,
  item_id TEXT NOT NULL REFERENCES items(id),
  batch_no TEXT NOT NULL,
  mfg_date TEXT,
  expiry_date TEXT,
  godown_id TEXT REFERENCES godowns(id),
  qty REAL NOT NULL DEFAULT 0,
  created_at TEXT NOT NULL,
  updated_at TEXT NOT NULL,
  sync_id TEXT
);
CREATE INDEX IF NOT EXISTS idx_item_batches_item ON item_batches(item_id);
CREATE INDEX IF NOT EXISTS idx_item_batches_expiry ON item_batches(expiry_date);
CREATE TABLE IF NOT EXISTS schemes (
  id TEXT PRIMARY KEY,
  name TEXT NOT NULL,
  scheme_type TEXT NOT NULL DEFAULT 'qty_discount',
  min_qty REAL NOT NULL DEFAULT 1,
  discount_pct REAL NOT NULL DEFAULT 0,
  item_id TEXT,
  party_id TEXT,
  starts_on TEXT,
  ends_on TEXT,
  is_active INTEGER NOT NULL DEFAULT 1,
  created_at TEXT NOT NULL,
  updated_at TEXT NOT NULL,
  sync_id TEXT
);
CREATE INDEX IF NOT EXISTS idx_schemes_active ON schemes(is_active);
)SQL";

// Warehouse and van are both rows of godowns, so a van must exist there before anything can be
// dispatched to it. Each line keeps the loaded and returned quantities apart: 50 loaded and 8
// returned leaves 42 that did not come back. No constraint holds qty_returned at or below
// qty_loaded.
const char* const kVanDispatches = R"SQL(
CREATE TABLE IF NOT EXISTS van_dispatches (
  id TEXT PRIMARY KEY,
  dispatch_number TEXT NOT NULL,
  warehouse_godown_id TEXT NOT NULL REFERENCES godowns(id),
  van_godown_id TEXT NOT NULL REFERENCES godowns(id),
  salesman TEXT,
  route_notes TEXT,
  dispatch_date TEXT NOT NULL,
  status TEXT NOT NULL DEFAULT 'open',
  notes TEXT,
  closed_at TEXT,
  created_at TEXT NOT NULL,
  updated_at TEXT NOT NULL,
  sync_id TEXT
);
CREATE INDEX IF NOT EXISTS idx_van_dispatches_date ON van_dispatches(dispatch_date);
CREATE TABLE IF NOT EXISTS van_dispatch_lines (
  id TEXT PRIMARY KEY,
  dispatch_id TEXT NOT NULL REFERENCES van_dispatches(id),
  item_id TEXT NOT NULL REFERENCES items(id),
  qty_loaded REAL NOT NULL,
  qty_returned REAL NOT NULL DEFAULT 0
);
CREATE INDEX IF NOT EXISTS idx_van_dispatch_lines_dispatch ON van_dispatch_lines(dispatch_id);
)SQL";

// Finished item and component are both rows of items, so a component can have lines of its own and
// form a deeper level. Nothing here stops an item from containing itself, directly or through
// others, so code that walks the levels needs its own guard. As with recipe lines, deleted_at
// marks rows that remain stored and indexed.
const char* const kBomLines = R"SQL(
CREATE TABLE IF NOT EXISTS bom_lines (
  id TEXT PRIMARY KEY,
  finished_item_id TEXT NOT NULL REFERENCES items(id),
  component_item_id TEXT NOT NULL REFERENCES items(id),
  qty REAL NOT NULL DEFAULT 1,
  scrap_pct REAL NOT NULL DEFAULT 0,
  sort_order INTEGER NOT NULL DEFAULT 0,
  notes TEXT,
  created_at TEXT NOT NULL,
  updated_at TEXT NOT NULL,
  sync_id TEXT,
  deleted_at TEXT
);
CREATE INDEX IF NOT EXISTS idx_bom_lines_finished ON bom_lines(finished_item_id);
CREATE INDEX IF NOT EXISTS idx_bom_lines_component ON bom_lines(component_item_id);
)SQL";

// Order lines hold their own qty_per_unit, scrap_pct and qty_required and do not point at
// bom_lines, so editing the bill of materials leaves existing orders as they were. qty_required is
// a plain stored value with no default: the writer must supply it, and must rewrite it if
// qty_planned changes. Deleting an order deletes its lines through the cascade, when foreign keys
// are enforced.
const char* const kProductionOrders = R"SQL(
CREATE TABLE IF NOT EXISTS production_orders (
  id TEXT PRIMARY KEY,
  order_number TEXT NOT NULL,
  finished_item_id TEXT NOT NULL REFERENCES items(id),
  qty_planned REAL NOT NULL,
  qty_produced REAL NOT NULL DEFAULT 0,
  godown_id TEXT REFERENCES godowns(id),
  status TEXT NOT NULL DEFAULT 'draft',
  order_date TEXT NOT NULL,
  completed_at TEXT,
  notes TEXT,
  created_at TEXT NOT NULL,
  updated_at TEXT NOT NULL,
  sync_id TEXT
);
CREATE INDEX IF NOT EXISTS idx_production_orders_date ON production_orders(order_date);
CREATE INDEX IF NOT EXISTS idx_production_orders_status ON production_orders(status);
CREATE TABLE IF NOT EXISTS production_order_lines (
  id TEXT PRIMARY KEY,
  order_id TEXT NOT NULL REFERENCES production_orders(id) ON DELETE CASCADE,
  component_item_id TEXT NOT NULL REFERENCES items(id),
  qty_per_unit REAL NOT NULL,
  scrap_pct REAL NOT NULL DEFAULT 0,
  qty_required REAL NOT NULL,
  sort_order INTEGER NOT NULL DEFAULT 0
);
CREATE INDEX IF NOT EXISTS idx_production_order_lines_order ON production_order_lines(order_id);
)SQL";

// bom_costing uses the item id as its primary key, so an item has at most one row and a second
// plain INSERT fails. Operations get ids of their own and can be many per item.
// production_order_operations stores name and sort_order itself without a link to bom_operations,
// so later changes there do not reach an order; its rows go with the order by cascade.
const char* const kBomCosting = R"SQL(
CREATE TABLE IF NOT EXISTS bom_costing (
  finished_item_id TEXT PRIMARY KEY REFERENCES items(id),
  labour_per_unit REAL NOT NULL DEFAULT 0,
  overhead_per_unit REAL NOT NULL DEFAULT 0,
  created_at TEXT NOT NULL,
  updated_at TEXT NOT NULL,
  sync_id TEXT
);
CREATE TABLE IF NOT EXISTS bom_operations (
  id TEXT PRIMARY KEY,
  finished_item_id TEXT NOT NULL REFERENCES items(id),
  name TEXT NOT NULL,
  sort_order INTEGER NOT NULL DEFAULT 0,
  estimated_minutes REAL NOT NULL DEFAULT 0,
  created_at TEXT NOT NULL,
  updated_at TEXT NOT NULL,
  sync_id TEXT,
  deleted_at TEXT
);
CREATE INDEX IF NOT EXISTS idx_bom_operations_finished ON bom_operations(finished_item_id);
CREATE TABLE IF NOT EXISTS production_order_operations (
  id TEXT PRIMARY KEY,
  order_id TEXT NOT NULL REFERENCES production_orders(id) ON DELETE CASCADE,
  name TEXT NOT NULL,
  sort_order INTEGER NOT NULL DEFAULT 0,
  status TEXT NOT NULL DEFAULT 'pending',
  started_at TEXT,
  completed_at TEXT,
  worker_name TEXT
);
CREATE INDEX IF NOT EXISTS idx_production_order_operations_order ON production_order_operations(order_id);
)SQL";

// A job always names a party, while both dates stay NULL until they are filled in. Sent and
// received quantities are separate columns that start at 0, so 100 sent and 60 received shows a
// difference of 40. Lines are deleted with their job by cascade, but a party with jobs cannot be
// deleted under enforced foreign keys. Work centre names are indexed, not unique.
const char* const kWorkCenters = R"SQL(
CREATE TABLE IF NOT EXISTS work_centers (
  id TEXT PRIMARY KEY,
  name TEXT NOT NULL,
  notes TEXT,
  is_active INTEGER NOT NULL DEFAULT 1,
  created_at TEXT NOT NULL,
  updated_at TEXT NOT NULL,
  sync_id TEXT
);
CREATE INDEX IF NOT EXISTS idx_work_centers_name ON work_centers(name);
CREATE TABLE IF NOT EXISTS job_work_orders (
  id TEXT PRIMARY KEY,
  job_number TEXT NOT NULL,
  party_id TEXT NOT NULL REFERENCES parties(id),
  status TEXT NOT NULL DEFAULT 'draft',
  sent_date TEXT,
  received_date TEXT,
  processing_charge REAL NOT NULL DEFAULT 0,
  notes TEXT,
  created_at TEXT NOT NULL,
  updated_at TEXT NOT NULL,
  sync_id TEXT
);
CREATE INDEX IF NOT EXISTS idx_job_work_orders_status ON job_work_orders(status);
CREATE TABLE IF NOT EXISTS job_work_lines (
  id TEXT PRIMARY KEY,
  job_id TEXT NOT NULL REFERENCES job_work_orders(id) ON DELETE CASCADE,
  item_id TEXT NOT NULL REFERENCES items(id),
  qty_sent REAL NOT NULL DEFAULT 0,
  qty_received REAL NOT NULL DEFAULT 0,
  sort_order INTEGER NOT NULL DEFAULT 0
);
CREATE INDEX IF NOT EXISTS idx_job_work_lines_job ON job_work_lines(job_id);
)SQL";

// The capacity row shares its key with the work centre, so there is at most one each and it is
// deleted with the centre. Schedule entries survive instead: SET NULL clears the link and the
// required title still identifies them. operation_id has no REFERENCES, so it is neither checked
// nor cleared. Units differ between the tables: the default 8 hours per day equals 480 planned
// minutes.
const char* const kCapacityPlanning = R"SQL(
CREATE TABLE IF NOT EXISTS work_center_capacities (
  work_center_id TEXT PRIMARY KEY REFERENCES work_centers(id) ON DELETE CASCADE,
  hours_per_day REAL NOT NULL DEFAULT 8,
  created_at TEXT NOT NULL,
  updated_at TEXT NOT NULL,
  sync_id TEXT
);
CREATE TABLE IF NOT EXISTS schedule_entries (
  id TEXT PRIMARY KEY,
  title TEXT NOT NULL,
  order_id TEXT REFERENCES production_orders(id) ON DELETE SET NULL,
  work_center_id TEXT REFERENCES work_centers(id) ON DELETE SET NULL,
  operation_id TEXT,
  start_date TEXT NOT NULL,
  end_date TEXT NOT NULL,
  planned_minutes REAL NOT NULL DEFAULT 0,
  notes TEXT,
  created_at TEXT NOT NULL,
  updated_at TEXT NOT NULL,
  sync_id TEXT,
  deleted_at TEXT
);
CREATE INDEX IF NOT EXISTS idx_schedule_entries_dates ON schedule_entries(start_date, end_date);
CREATE INDEX IF NOT EXISTS idx_schedule_entries_wc ON schedule_entries(work_center_id);
)SQL";

}  // namespace ledgora::schema::sql
