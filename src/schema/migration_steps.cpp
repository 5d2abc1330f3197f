// The base batch and the numbered steps. Step N runs when the stored version
// is N; the caller raises the version to N + 1 in the same transaction.
#include <array>

#include "base/text.h"
#include "schema/migration.h"
#include "schema/schema_sql.h"

namespace ledgora::schema {
namespace {

// Stops at the first failure. Tables that already have the column are passed over, so a repeated
// call adds only what is absent.
Result<void> add_to_each(Migration& m, std::initializer_list<const char*> tables, const char* column,
                         const char* declaration) {
  for (const char* table : tables) LG_TRY(m.add_column_if_missing(table, column, declaration));
  return {};
}

Result<void> step_0(Migration& m) { return m.run_ddl(sql::kBaseBatch); }

Result<void> step_1(Migration& m) {
  LG_TRY(m.run_ddl(sql::kPaymentModes));
  LG_TRY(add_to_each(m, {"parties", "items", "invoices", "payments"}, "sync_id", "TEXT"));
  LG_TRY(add_to_each(m, {"parties", "items", "invoices", "payments"}, "deleted_at", "TEXT"));
  return {};
}

Result<void> step_2(Migration& m) {
  // SQLite accepts a NOT NULL column in ADD COLUMN only with a non-null default, and existing rows
  // then read that default, here 0. The same holds for the other NOT NULL columns added in these
  // steps.
  return m.add_column_if_missing("invoices", "print_count", "INTEGER NOT NULL DEFAULT 0");
}

Result<void> step_3(Migration& m) {
  LG_TRY(m.add_column_if_missing("payments", "updated_at", "TEXT"));
  return m.run_ddl(sql::kUpdatedIndexes);
}

Result<void> step_4(Migration& m) {
  static constexpr std::array<std::pair<const char*, const char*>, 19> kColumns{{
      {"users_local", "updated_at"},
      {"users_local", "sync_id"},
      {"printer_profiles", "updated_at"},
      {"printer_profiles", "sync_id"},
      {"invoice_templates", "updated_at"},
      {"invoice_templates", "sync_id"},
      {"item_units", "created_at"},
      {"item_units", "updated_at"},
      {"item_units", "sync_id"},
      {"item_categories", "created_at"},
      {"item_categories", "updated_at"},
      {"item_categories", "sync_id"},
      {"godowns", "created_at"},
      {"godowns", "updated_at"},
      {"godowns", "sync_id"},
      {"payment_modes", "sync_id"},
      {"stock_movements", "updated_at"},
      {"stock_movements", "sync_id"},
      {"doc_counters", "updated_at"},
  }};
  // These columns are nullable and have no default, so rows already present read NULL in them
  // right after the ALTER.
  for (const auto& [table, column] : kColumns) LG_TRY(m.add_column_if_missing(table, column, "TEXT"));
  // Goes to the connection directly and not through run_ddl, so the batch runs whatever objects
  // exist, and a schema change in it would not clear the cached names.
  return m.conn().execute_batch(sql::kStampBatch);
}

Result<void> step_5(Migration& m) {
  return m.add_column_if_missing("items", "allow_negative_stock", "INTEGER NOT NULL DEFAULT 0");
}

Result<void> step_6(Migration& m) {
  LG_TRY(m.add_column_if_missing("items", "wholesale_price", "REAL NOT NULL DEFAULT 0"));
  return m.add_column_if_missing("items", "wholesale_min_qty", "REAL NOT NULL DEFAULT 0");
}

Result<void> step_7(Migration& m) {
  // Existing parties all become 'retail' through the default.
  return m.add_column_if_missing("parties", "price_mode", "TEXT NOT NULL DEFAULT 'retail'");
}

Result<void> step_8(Migration& m) { return m.run_ddl(sql::kLinkIndexes); }

Result<void> step_9(Migration& m) {
  // Existing profiles get an empty type, which matches neither 'restaurant' in step_17 nor
  // 'manufacturing' in step_26, so both leave such a shop's data alone.
  LG_TRY(m.add_column_if_missing("business_profile", "business_type", "TEXT NOT NULL DEFAULT ''"));
  return m.run_ddl(sql::kDiningTables);
}

Result<void> step_12(Migration& m) { return m.add_column_if_missing("items", "image_path", "TEXT"); }

Result<void> step_13(Migration& m) {
  return m.add_column_if_missing("dining_orders", "guest_count", "INTEGER NOT NULL DEFAULT 0");
}

// A restaurant type left behind by the retail sample data goes back to retail.
Result<void> step_17(Migration& m) {
  // A failed query or an absent profile row reads as an empty type, and the step then ends
  // successfully without a change.
  auto stored = db::query_one_row(
      m.conn(), "SELECT COALESCE(business_type, '') FROM business_profile WHERE id = 1", {}, db::text0);
  if (trim_lower(stored.ok() ? *stored : std::string()) != "restaurant") return {};
  auto samples = db::query_one_row(
      m.conn(), "SELECT COUNT(*) FROM items WHERE name IN ('Notebook A4', 'Ball Pen Blue')", {}, db::i64_0);
  // One of the two sample items is enough to go on. A failed count is treated like zero: the type
  // is kept and the migration continues.
  if (!samples.ok() || *samples == 0) return {};
  LG_TRY(db::execute(m.conn(),
                     "UPDATE business_profile SET business_type = 'retail', updated_at = datetime('now') "
                     "WHERE id = 1"));
  return {};
}

// Sorts items into kinds in three passes whose order matters: the column default makes each
// existing item a 'dish', ingredients then become 'raw', and items with a picture return to
// 'dish'. It reads image_path, which step_12 adds.
Result<void> step_18(Migration& m) {
  LG_TRY(m.add_column_if_missing("items", "item_kind", "TEXT NOT NULL DEFAULT 'dish'"));
  LG_TRY(m.add_column_if_missing("item_recipe_lines", "sync_id", "TEXT"));
  LG_TRY(m.add_column_if_missing("item_recipe_lines", "deleted_at", "TEXT"));
  // An item becomes raw when some recipe uses it and it has no recipe of its own. Flour used in
  // bread turns raw; a sauce that is used in a dish but has its own recipe lines stays a dish.
  LG_TRY(db::execute(m.conn(),
                     "UPDATE items SET item_kind = 'raw' "
                     "WHERE id IN (SELECT ingredient_item_id FROM item_recipe_lines) "
                     "AND id NOT IN (SELECT menu_item_id FROM item_recipe_lines)"));
  // Runs after the raw pass so that it wins: an ingredient that has a picture ends as 'dish'. A
  // NULL or blank path does not count as a picture.
  LG_TRY(db::execute(m.conn(),
                     "UPDATE items SET item_kind = 'dish' "
                     "WHERE image_path IS NOT NULL AND trim(image_path) <> ''"));
  return {};
}

Result<void> step_20(Migration& m) {
  LG_TRY(m.add_column_if_missing("printer_profiles", "is_kot", "INTEGER NOT NULL DEFAULT 0"));
  LG_TRY(m.add_column_if_missing("dining_orders", "customer_name", "TEXT"));
  return m.add_column_if_missing("dining_orders", "customer_phone", "TEXT");
}

Result<void> step_22(Migration& m) {
  // Both columns are nullable, so invoice lines written earlier simply carry no variant.
  LG_TRY(m.add_column_if_missing("invoice_lines", "variant_id", "TEXT"));
  return m.add_column_if_missing("invoice_lines", "variant_name", "TEXT");
}

Result<void> step_23(Migration& m) { return m.run_ddl(sql::kStockTransfers); }

Result<void> step_24(Migration& m) {
  LG_TRY(m.add_column_if_missing("invoices", "godown_id", "TEXT"));
  return m.run_ddl(sql::kBatchesAndSchemes);
}

Result<void> step_25(Migration& m) {
  // Existing godowns all become 'warehouse' through the default.
  LG_TRY(m.add_column_if_missing("godowns", "godown_kind", "TEXT NOT NULL DEFAULT 'warehouse'"));
  LG_TRY(m.add_column_if_missing("invoices", "source_doc_id", "TEXT"));
  return m.run_ddl(sql::kVanDispatches);
}

Result<void> step_26(Migration& m) {
  LG_TRY(ensure_bom_lines(m));
  // read_business_type returns the type trimmed and in lower case, so a plain comparison is
  // enough. It gives an empty string on failure, in which case the items keep their kinds.
  if (read_business_type(m.conn()) != "manufacturing") return {};
  // Only items still at the default kind turn into 'fg'; those marked 'raw' keep their kind. NULL
  // and spellings such as ' Dish ' count as 'dish' as well.
  LG_TRY(db::execute(m.conn(),
                     "UPDATE items SET item_kind = 'fg' "
                     "WHERE lower(trim(COALESCE(item_kind, 'dish'))) = 'dish'"));
  return {};
}

// ensure_production_orders is also step 27, so a run that passes both versions calls it twice, and
// it has to accept its own earlier result.
Result<void> step_28(Migration& m) {
  LG_TRY(ensure_production_orders(m));
  return ensure_bom_costing(m);
}

using StepFn = Result<void> (*)(Migration&);

// The position in this table is the stored version a step starts from, so a new step goes at the
// end and the size grows with it. Moving an entry would make existing databases skip or repeat
// work. With fewer entries than the declared size the code still compiles, but the remaining slots
// are null pointers that run_step would call.
constexpr std::array<StepFn, 32> kSteps{
    step_0,
    step_1,
    step_2,
    step_3,
    step_4,
    step_5,
    step_6,
    step_7,
    step_8,
    step_9,
    ensure_catalogue_and_dining,  // 10
    ensure_catalogue_and_dining,  // 11
    step_12,
    step_13,
    ensure_recipe_lines,    // 14
    rekey_seeds_to_legacy,  // 15
    rekey_seeds_to_scoped,  // 16
    step_17,
    step_18,
    fix_restaurant_item_kinds,  // 19
    step_20,
    ensure_variant_columns,  // 21
    step_22,
    step_23,
    step_24,
    step_25,
    step_26,
    ensure_production_orders,  // 27
    step_28,
    ensure_work_centers,       // 29
    ensure_production,         // 30
    ensure_capacity_planning,  // 31
};

}  // namespace

// The range is checked before the cast, since a negative version would become a huge index.
// Version 32, reached after the last step, is an error here, so the caller has to stop before it.
Result<void> run_step(Migration& m, int version) {
  if (version < 0 || version >= static_cast<int>(kSteps.size())) {
    return AppError::database("no migration step for version " + std::to_string(version));
  }
  return kSteps[static_cast<size_t>(version)](m);
}

// These numbers are the positions of rekey_seeds_to_legacy and rekey_seeds_to_scoped in kSteps and
// must follow them. Both point referring rows at a new key before the seeded row carries it, which
// an enforced foreign key would refuse.
bool step_needs_foreign_keys_off(int version) { return version == 15 || version == 16; }

}  // namespace ledgora::schema
