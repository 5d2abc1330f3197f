// The ensure routines: idempotent work of the later steps, repeated on every
// open so that a database left half-shaped reaches the current schema. On an
// up-to-date database every CREATE is a no-op and every column is found in
// the migration's column cache, so the block costs little.
#include <algorithm>
#include <string>

#include "records/queries_settings.h"
#include "records/queries_sync.h"
#include "records/sync_changes.h"
#include "records/rows.h"
#include "schema/migration.h"
#include "schema/schema_sql.h"

namespace ledgora::schema {

Result<void> ensure_recipe_lines(Migration& m) {
  LG_TRY(m.run_ddl(sql::kRecipeLines));
  LG_TRY(m.add_column_if_missing("item_recipe_lines", "sync_id", "TEXT"));
  LG_TRY(m.add_column_if_missing("item_recipe_lines", "deleted_at", "TEXT"));
  return {};
}

Result<void> ensure_bom_lines(Migration& m) {
  LG_TRY(m.run_ddl(sql::kBomLines));
  LG_TRY(m.add_column_if_missing("bom_lines", "sync_id", "TEXT"));
  LG_TRY(m.add_column_if_missing("bom_lines", "deleted_at", "TEXT"));
  return {};
}

Result<void> ensure_production_orders(Migration& m) {
  LG_TRY(m.run_ddl(sql::kProductionOrders));
  LG_TRY(m.add_column_if_missing("production_orders", "sync_id", "TEXT"));
  return {};
}

Result<void> ensure_bom_costing(Migration& m) {
  LG_TRY(m.run_ddl(sql::kBomCosting));
  LG_TRY(m.add_column_if_missing("bom_costing", "sync_id", "TEXT"));
  LG_TRY(m.add_column_if_missing("bom_operations", "sync_id", "TEXT"));
  LG_TRY(m.add_column_if_missing("bom_operations", "deleted_at", "TEXT"));
  LG_TRY(m.add_column_if_missing("production_orders", "worker_name", "TEXT"));
  for (const char* cost : {"labour_cost", "overhead_cost", "material_cost", "std_material_cost",
                           "std_labour_cost", "std_overhead_cost"}) {
    LG_TRY(m.add_column_if_missing("production_orders", cost, "REAL NOT NULL DEFAULT 0"));
  }
  return {};
}

Result<void> ensure_work_centers(Migration& m) {
  LG_TRY(m.run_ddl(sql::kWorkCenters));
  LG_TRY(m.add_column_if_missing("work_centers", "sync_id", "TEXT"));
  LG_TRY(m.add_column_if_missing("job_work_orders", "sync_id", "TEXT"));
  LG_TRY(m.add_column_if_missing("bom_operations", "work_center_id", "TEXT"));
  LG_TRY(m.add_column_if_missing("production_orders", "qty_rejected", "REAL NOT NULL DEFAULT 0"));
  LG_TRY(m.add_column_if_missing("production_orders", "qc_notes", "TEXT"));
  return {};
}

Result<void> ensure_production(Migration& m) {
  LG_TRY(ensure_production_orders(m));
  LG_TRY(ensure_bom_costing(m));
  LG_TRY(m.add_column_if_missing("production_orders", "materials_issued", "INTEGER NOT NULL DEFAULT 0"));
  LG_TRY(m.add_column_if_missing("production_orders", "materials_issued_at", "TEXT"));
  LG_TRY(m.add_column_if_missing("production_order_lines", "qty_issued", "REAL NOT NULL DEFAULT 0"));
  LG_TRY(m.add_column_if_missing("production_order_operations", "work_center_id", "TEXT"));
  return {};
}

Result<void> ensure_capacity_planning(Migration& m) {
  LG_TRY(ensure_work_centers(m));
  LG_TRY(m.run_ddl(sql::kCapacityPlanning));
  return {};
}

Result<void> ensure_variant_columns(Migration& m) {
  LG_TRY(m.add_column_if_missing("item_variants", "size", "TEXT"));
  LG_TRY(m.add_column_if_missing("item_variants", "colour", "TEXT"));
  LG_TRY(m.add_column_if_missing("item_variants", "barcode", "TEXT"));
  LG_TRY(m.add_column_if_missing("item_variants", "sku", "TEXT"));
  LG_TRY(m.add_column_if_missing("item_variants", "stock_qty", "REAL NOT NULL DEFAULT 0"));
  LG_TRY(m.add_column_if_missing("item_variants", "sync_id", "TEXT"));
  LG_TRY(m.add_column_if_missing("stock_movements", "variant_id", "TEXT"));
  LG_TRY(
      m.run_ddl("CREATE INDEX IF NOT EXISTS idx_item_variants_barcode ON item_variants(barcode);"
                "CREATE INDEX IF NOT EXISTS idx_stock_variant ON stock_movements(variant_id);"
                // A document's own movements, which follow its winning version.
                "CREATE INDEX IF NOT EXISTS idx_stock_ref ON stock_movements(ref_id);"));
  return {};
}

Result<void> sync_item_stock_from_variants(Migration& m) {
  if (!LG_TRY(m.table_exists("item_variants"))) return {};
  if (!LG_TRY(m.column_exists("item_variants", "stock_qty"))) return {};
  // Driven by the variants, so a catalogue without variants costs one probe.
  // An item with variants holds theirs and what moved on the item itself.
  LG_TRY(db::execute(m.conn(),
                     "UPDATE items SET stock_qty = v.total "
                     "FROM (SELECT w.item_id, SUM(w.stock_qty) + COALESCE((SELECT SUM(s.change_qty) FROM "
                     "stock_movements s WHERE s.item_id = w.item_id AND IFNULL(s.variant_id, '') = ''), 0) AS total "
                     "FROM item_variants w WHERE COALESCE(w.is_active, 1) = 1 GROUP BY w.item_id) AS v "
                     "WHERE items.id = v.item_id AND abs(items.stock_qty - v.total) > 1e-9"));
  return {};
}

// The numbering scan reads the highest number of a type first, and the
// document list walks the documents (or one type of them) by date, testing
// its search on the index alone; both stay fast on a large company. The
// expression is the one next_series_number_row orders by. The dashboard's
// totals and days read their amounts from the fourth index alone, the
// outstanding-parties report each party's dues from the fifth.
Result<void> ensure_invoice_indexes(Migration& m) {
  // Both travel with a document's versions.
  LG_TRY(m.add_column_if_missing("invoices", "godown_id", "TEXT"));
  LG_TRY(m.add_column_if_missing("invoices", "source_doc_id", "TEXT"));
  if (!LG_TRY(m.column_exists("invoices", "number_clash"))) {
    // A document from another PC whose number a document here holds goes
    // in marked (1); the number stays unique among the unmarked.
    LG_TRY(m.add_column_if_missing("invoices", "number_clash", "INTEGER NOT NULL DEFAULT 0"));
    LG_TRY(m.run_ddl("DROP INDEX IF EXISTS idx_invoices_number;"
                     "CREATE UNIQUE INDEX idx_invoices_number ON invoices(doc_type, invoice_number) "
                     "WHERE number_clash = 0;"));
  }
  return m.run_ddl(
      // The sale an estimate became.
      "CREATE INDEX IF NOT EXISTS idx_invoices_source ON invoices(source_doc_id);"
      "CREATE INDEX IF NOT EXISTS idx_invoices_clash ON invoices(doc_type, invoice_number) WHERE number_clash = 1;"
      "CREATE INDEX IF NOT EXISTS idx_invoices_number_tail ON invoices(doc_type, "
      "CAST(substr(invoice_number, length(rtrim(invoice_number, '+0123456789')) + 1) AS INTEGER), "
      "invoice_number);"
      "CREATE INDEX IF NOT EXISTS idx_invoices_type_date ON invoices(doc_type, invoice_date, created_at, "
      "invoice_number, party_name, party_gstin, deleted_at);"
      "CREATE INDEX IF NOT EXISTS idx_invoices_date_search ON invoices(invoice_date, created_at, invoice_number, "
      "party_name, party_gstin, deleted_at);"
      "CREATE INDEX IF NOT EXISTS idx_invoices_type_date_total ON invoices(doc_type, invoice_date, deleted_at, "
      "grand_total);"
      "CREATE INDEX IF NOT EXISTS idx_invoices_party_due ON invoices(party_id, doc_type, balance_amount, deleted_at);");
}

// The godown-stock report sums each godown's movements per item from this
// index alone, in its order, without sorting the movements.
Result<void> ensure_report_indexes(Migration& m) {
  return m.run_ddl(
      "CREATE INDEX IF NOT EXISTS idx_stock_movements_godown_item ON stock_movements(godown_id, item_id, "
      "change_qty) WHERE godown_id IS NOT NULL;");
}

// What each posted document line took from each batch, so that a reversal
// gives exactly that back. Local to this PC: never synced.
Result<void> ensure_batch_takes(Migration& m) {
  return m.run_ddl(
      "CREATE TABLE IF NOT EXISTS batch_takes ("
      "id INTEGER PRIMARY KEY, document_id TEXT NOT NULL, item_id TEXT NOT NULL, batch_id TEXT NOT NULL, "
      "qty REAL NOT NULL, created_at TEXT NOT NULL);"
      "CREATE INDEX IF NOT EXISTS idx_batch_takes_document ON batch_takes(document_id, item_id);");
}

// The allocations of payments saved on their own that a revoked or deleted
// bill lost, given back under their own ids (as far as each payment is
// still free) when a live version of the bill comes back. Local to this PC:
// never synced.
Result<void> ensure_revoked_allocations(Migration& m) {
  LG_TRY(m.run_ddl(
      "CREATE TABLE IF NOT EXISTS revoked_allocations ("
      "id INTEGER PRIMARY KEY, document_id TEXT NOT NULL, payment_id TEXT NOT NULL, amount REAL NOT NULL, "
      "revoked_at TEXT NOT NULL);"
      "CREATE INDEX IF NOT EXISTS idx_revoked_allocations_document ON revoked_allocations(document_id);"));
  return m.add_column_if_missing("revoked_allocations", "allocation_id", "TEXT");
}

// Received rows that could not be applied (a number another document has, a
// party that is not here), kept to be tried again with every later change
// set and shown until they go in. Local to this PC: never synced.
Result<void> ensure_sync_blocked_rows(Migration& m) {
  LG_TRY(m.run_ddl(
      "CREATE TABLE IF NOT EXISTS sync_blocked_rows ("
      "table_key TEXT NOT NULL, row_key TEXT NOT NULL, reason TEXT NOT NULL, row_json TEXT NOT NULL, "
      "blocked_at TEXT NOT NULL, PRIMARY KEY (table_key, row_key));"));
  // Where the row came from: it goes in later as a row of that peer.
  return m.add_column_if_missing("sync_blocked_rows", "origin", "TEXT NOT NULL DEFAULT ''");
}

namespace {

// A file that had no journal: one entry for every row, those the stamp-based
// push had still to send after the others, so that the push goes on from
// where it was.
Result<void> backfill_sync_journal(Migration& m) {
  db::Connection& conn = m.conn();
  auto cursor = LG_TRY(db::query_optional_row(conn, ledgora::sql::query_setting_value, {"sync.push_since"}, db::text0));
  auto settings_hash = LG_TRY(db::query_optional_row(conn, ledgora::sql::query_setting_value, {"sync.settings_hash"}, db::text0));
  auto profile_due = LG_TRY(db::query_optional_row(conn, ledgora::sql::query_setting_value, {"sync.profile_pending"}, db::text0));
  const std::string since = cursor.value_or("1970-01-01T00:00:00.000Z");
  for (int pending = 0; pending <= 1; ++pending) {
    for (const ledgora::sql::SyncTable& t : ledgora::sql::sync_tables) {
      if (!LG_TRY(m.table_exists(t.table))) continue;
      const int64_t last = LG_TRY(db::query_one_row(conn, ledgora::sql::query_sync_journal_last_seq, {}, db::i64_0));
      const std::string sql = LG_TRY(sync_journal_backfill_sql(t));
      if (t.form == ledgora::sql::SyncForm::Settings) {
        // Settings went by their hash: all of them were due, or none. A
        // stored hash that is not the settings' own means a change was
        // still to go.
        const bool due = !cursor || !settings_hash || *settings_hash != LG_TRY(ledgora::settings_hash(conn));
        if (due == (pending == 1)) LG_TRY(db::execute(conn, sql, {last}));
        continue;
      }
      const bool profile_flag = t.form == ledgora::sql::SyncForm::Profile && profile_due && *profile_due == "1";
      LG_TRY(db::execute(conn, sql, {last, profile_flag ? std::string() : since, int64_t{pending}}));
    }
    if (pending == 0 && cursor) {
      const int64_t sent = LG_TRY(db::query_one_row(conn, ledgora::sql::query_sync_journal_last_seq, {}, db::i64_0));
      LG_TRY(db::execute(conn, ledgora::sql::query_upsert_setting, {"sync.push_seq", std::to_string(sent)}));
    }
  }
  return {};
}

}  // namespace

// The sync journal (the order of this PC's writes, see queries_sync.h) with
// the triggers of every synchronised table. Last in the block: every table
// exists by then.
Result<void> ensure_sync_journal(Migration& m) {
  const bool had_journal = LG_TRY(m.table_exists("sync_journal"));
  LG_TRY(m.run_ddl(
      "CREATE TABLE IF NOT EXISTS sync_journal (tbl TEXT NOT NULL, row_key TEXT NOT NULL, seq INTEGER NOT NULL, "
      "origin TEXT NOT NULL DEFAULT '', PRIMARY KEY (tbl, row_key)) WITHOUT ROWID;"
      "CREATE INDEX IF NOT EXISTS idx_sync_journal_seq ON sync_journal(seq);"
      "CREATE TABLE IF NOT EXISTS sync_apply_origin (id INTEGER PRIMARY KEY CHECK (id = 1), origin TEXT NOT NULL);"
      // Rows deleted here or received as deleted: what travels for them.
      "CREATE TABLE IF NOT EXISTS sync_deleted_rows (tbl TEXT NOT NULL, row_key TEXT NOT NULL, deleted_at TEXT NOT "
      "NULL, row_json TEXT NOT NULL DEFAULT '{}', PRIMARY KEY (tbl, row_key)) WITHOUT ROWID;"
      // The pruning after each push reads only the marks old enough to go.
      "CREATE INDEX IF NOT EXISTS idx_sync_deleted_rows_at ON sync_deleted_rows(deleted_at);"
      // The place and origin of the next entry: one past the last and never
      // behind the clock (in milliseconds), and the origin an apply set.
      // The last place is a look-up of the seq index (a MAX inside a wider
      // select would read the whole journal on every write).
      "CREATE VIEW IF NOT EXISTS sync_journal_next AS SELECT MAX(IFNULL((SELECT MAX(seq) FROM sync_journal), 0) + 1, "
      "CAST((julianday('now') - 2440587.5) * 86400000 AS INTEGER)) AS seq, "
      "IFNULL((SELECT origin FROM sync_apply_origin WHERE id = 1), '') AS origin;"));
  if (!had_journal) LG_TRY(backfill_sync_journal(m));
  // A delete trigger of an older build called a function only this program
  // has, or stamped a row never edited by the clock alone: it is made again.
  auto calling = LG_TRY(db::query_all_rows(
      m.conn(),
      "SELECT name FROM sqlite_master WHERE type = 'trigger' AND (sql LIKE '%sync_stamp()%' OR sql LIKE "
      "'%julianday(OLD.updated_at)%')",
      {}, db::text0));
  std::sort(calling.begin(), calling.end());
  for (const ledgora::sql::SyncTable& t : ledgora::sql::sync_tables) {
    const std::string name = sync_delete_trigger_name(t);
    if (std::binary_search(calling.begin(), calling.end(), name)) {
      LG_TRY(m.conn().execute_batch("DROP TRIGGER IF EXISTS " + name + ";"));
    }
  }
  auto triggers = LG_TRY(db::query_all_rows(m.conn(), "SELECT name FROM sqlite_master WHERE type = 'trigger'", {},
                                            db::text0));
  std::sort(triggers.begin(), triggers.end());
  for (const ledgora::sql::SyncTable& t : ledgora::sql::sync_tables) {
    const bool deletes = sync_deletion_travels(t);
    if (std::binary_search(triggers.begin(), triggers.end(), sync_journal_trigger_name(t, false)) &&
        std::binary_search(triggers.begin(), triggers.end(), sync_journal_trigger_name(t, true)) &&
        (!deletes || std::binary_search(triggers.begin(), triggers.end(), sync_delete_trigger_name(t)))) {
      continue;
    }
    if (!LG_TRY(m.table_exists(t.table))) continue;
    LG_TRY(m.conn().execute_batch(LG_TRY(sync_journal_triggers_sql(t))));
    if (deletes) LG_TRY(m.conn().execute_batch(LG_TRY(sync_delete_trigger_sql(t))));
  }
  return {};
}

// The stamp-based collection's indexes: the journal took their place, and
// every write to those tables paid for them.
Result<void> ensure_sync_indexes(Migration& m) {
  std::string ddl;
  for (const char* table :
       {"parties", "items", "item_recipe_lines", "item_variants", "invoices", "payments", "stock_movements"}) {
    const std::string t(table);
    ddl += "DROP INDEX IF EXISTS idx_" + t + "_sync_stamp;DROP INDEX IF EXISTS idx_" + t + "_sync_unsent;";
  }
  // Those of the first stamp-based push (step 3), which no statement reads.
  for (const char* table : {"parties", "items", "invoices", "payments"}) {
    ddl += "DROP INDEX IF EXISTS idx_" + std::string(table) + "_updated;";
  }
  return m.run_ddl(ddl);
}

// Indexes another one serves as well: the same column twice, or the first
// columns of a wider index (named beside each), which every statement that
// read the narrow one reads the same way. Each cost every write to its
// table, a pulled page's apply most, whose commit writes every index page it
// touched.
Result<void> drop_covered_indexes(Migration& m) {
  return m.run_ddl(
      "DROP INDEX IF EXISTS idx_lines_invoice;"     // idx_invoice_lines_invoice
      "DROP INDEX IF EXISTS idx_invoices_type;"     // idx_invoices_type_date and the other two of doc_type first
      "DROP INDEX IF EXISTS idx_invoices_doc_type;" // the same
      "DROP INDEX IF EXISTS idx_invoices_date;"     // idx_invoices_date_search
      "DROP INDEX IF EXISTS idx_invoices_party;");  // idx_invoices_party_due
}

Result<void> run_ensure_block(Migration& m) {
  LG_TRY(ensure_catalogue_and_dining(m));
  LG_TRY(ensure_recipe_lines(m));
  LG_TRY(ensure_bom_lines(m));
  LG_TRY(ensure_production_orders(m));
  LG_TRY(ensure_bom_costing(m));
  LG_TRY(ensure_work_centers(m));
  LG_TRY(ensure_production(m));
  LG_TRY(ensure_capacity_planning(m));
  LG_TRY(ensure_variant_columns(m));
  LG_TRY(sync_item_stock_from_variants(m));
  LG_TRY(ensure_invoice_indexes(m));
  LG_TRY(drop_covered_indexes(m));
  LG_TRY(ensure_report_indexes(m));
  LG_TRY(ensure_batch_takes(m));
  LG_TRY(ensure_revoked_allocations(m));
  LG_TRY(ensure_sync_indexes(m));
  LG_TRY(ensure_sync_blocked_rows(m));
  LG_TRY(ensure_sync_journal(m));
  LG_TRY(ensure_item_search(m));
  LG_TRY(ensure_sale_item_totals(m));
  LG_TRY(ensure_invoice_day_totals(m));
  return {};
}

}  // namespace ledgora::schema
