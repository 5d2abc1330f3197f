// The building blocks of a company migration: the context a step runs in, the
// supporting operations on the live schema, and the steps themselves.
//
// Table and column names that reach SQL text come from literals in this
// folder only; add_column_if_missing and rekey_seed_row refuse anything that
// is not a plain lower-case identifier.
#pragma once

#include <map>
#include <set>
#include <string>
#include <string_view>

#include "base/result.h"
#include "records/db.h"

namespace ledgora::schema {

// One migration run on one connection. Caches the names of tables, indexes
// and columns it has looked at; schema changes made through run_ddl or
// add_column_if_missing keep the cache right. A failed step ends the run,
// so the cache never outlives a rolled-back change.
class Migration {
 public:
  Migration(db::Connection& conn, std::string company_id) : conn_(conn), company_id_(std::move(company_id)) {}

  db::Connection& conn() { return conn_; }
  const std::string& company_id() const { return company_id_; }

  // Executes a batch of DDL; forgets the cached schema when the batch
  // changed it. A batch made only of CREATE ... IF NOT EXISTS statements
  // whose objects all exist is a no-op and is not run at all.
  Result<void> run_ddl(std::string_view sql);

  Result<bool> table_exists(std::string_view table);
  Result<bool> column_exists(std::string_view table, std::string_view column);
  // ALTER TABLE table ADD COLUMN column declaration, unless the column exists.
  Result<void> add_column_if_missing(std::string_view table, std::string_view column,
                                     std::string_view declaration);

 private:
  Result<const std::set<std::string, std::less<>>*> columns_of(std::string_view table);
  Result<int64_t> schema_version();
  Result<bool> creates_only_existing_objects(std::string_view sql);
  void forget_schema();

  using NameSet = std::set<std::string, std::less<>>;
  db::Connection& conn_;
  std::string company_id_;
  std::map<std::string, NameSet, std::less<>> columns_;  // per table; empty: no such table
  bool objects_loaded_ = false;
  NameSet tables_, indexes_;
};

// True for a non-empty name of a-z, 0-9 and '_' only.
bool is_plain_identifier(std::string_view name);

Result<int64_t> read_user_version(db::Connection& conn);
Result<void> set_user_version(db::Connection& conn, int version);
// lower(trim(business_type)) of the profile row; empty on any failure.
std::string read_business_type(db::Connection& conn);

// --- Base batch and numbered steps (migration_steps.cpp) ---------------------

// The work of the step that runs at `version` (0: the base batch), without
// the raise of user_version. Versions outside 0..31 are an error.
Result<void> run_step(Migration& m, int version);
// True for the steps that must run with foreign keys switched off (the
// re-keying of seeded rows); the switch only works outside a transaction.
bool step_needs_foreign_keys_off(int version);

// --- Re-keying of seeded rows (rekey.cpp) ------------------------------------

// Moves the row `old_key` of `table` to `new_key`; when both exist, the old
// row is deleted and the existing one kept.
Result<void> rekey_seed_row(db::Connection& conn, std::string_view table, const std::string& old_key,
                            const std::string& new_key);
Result<void> rekey_seeds_to_legacy(Migration& m);
Result<void> rekey_seeds_to_scoped(Migration& m);

// --- Ensure routines (ensure.cpp, dining.cpp) --------------------------------

Result<void> ensure_catalogue_and_dining(Migration& m);
Result<void> fix_restaurant_item_kinds(Migration& m);
Result<void> rebuild_dining_orders(Migration& m);
Result<void> ensure_recipe_lines(Migration& m);
Result<void> ensure_bom_lines(Migration& m);
Result<void> ensure_production_orders(Migration& m);
Result<void> ensure_bom_costing(Migration& m);
Result<void> ensure_work_centers(Migration& m);
Result<void> ensure_production(Migration& m);
Result<void> ensure_capacity_planning(Migration& m);
Result<void> ensure_variant_columns(Migration& m);
Result<void> sync_item_stock_from_variants(Migration& m);
Result<void> ensure_invoice_indexes(Migration& m);
Result<void> drop_covered_indexes(Migration& m);
Result<void> ensure_batch_takes(Migration& m);
Result<void> ensure_revoked_allocations(Migration& m);
Result<void> ensure_sync_blocked_rows(Migration& m);
Result<void> ensure_sync_indexes(Migration& m);
Result<void> ensure_sync_journal(Migration& m);
// The tables kept by triggers from others (derived_tables.cpp): the item
// search index, the sold items by month and the documents by day, filled
// anew when a trigger of theirs is missing.
Result<void> ensure_item_search(Migration& m);
Result<void> ensure_sale_item_totals(Migration& m);
Result<void> ensure_invoice_day_totals(Migration& m);
// Every ensure routine in the order each open runs them.
Result<void> run_ensure_block(Migration& m);

}  // namespace ledgora::schema
