// ensure_catalogue_and_dining: the catalogue columns of the restaurant wing,
// the rebuild of dining_orders into its current form, and the recovery of a
// rebuild that an older build left half done.
#include "schema/migration.h"
#include "schema/schema_sql.h"

#include <initializer_list>
#include <string>
#include <string_view>

namespace ledgora::schema {
namespace {

// A leftover of an interrupted rebuild qualifies when it holds token_no while
// dining_orders is missing or lacks it.
Result<bool> leftover_qualifies(Migration& m, std::string_view leftover) {
  if (!LG_TRY(m.table_exists(leftover))) return false;
  if (!LG_TRY(m.column_exists(leftover, "token_no"))) return false;
  if (!LG_TRY(m.table_exists("dining_orders"))) return true;
  return !LG_TRY(m.column_exists("dining_orders", "token_no"));
}

constexpr const char* kRecoverV11 =
    "DROP TABLE IF EXISTS dining_orders;"
    "ALTER TABLE dining_orders_v11 RENAME TO dining_orders;"
    "CREATE INDEX IF NOT EXISTS idx_dining_orders_table ON dining_orders(table_id);"
    "CREATE INDEX IF NOT EXISTS idx_dining_orders_status ON dining_orders(status);"
    "CREATE INDEX IF NOT EXISTS idx_dining_orders_type ON dining_orders(order_type);";

constexpr const char* kRecoverSvc =
    "DROP TABLE IF EXISTS dining_orders;"
    "ALTER TABLE dining_orders__svc RENAME TO dining_orders;"
    "CREATE INDEX IF NOT EXISTS idx_dining_orders_table ON dining_orders(table_id);"
    "CREATE INDEX IF NOT EXISTS idx_dining_orders_status ON dining_orders(status);"
    "CREATE INDEX IF NOT EXISTS idx_dining_orders_type ON dining_orders(order_type);";

Result<void> recover_interrupted_rebuild(Migration& m) {
  if (LG_TRY(leftover_qualifies(m, "dining_orders_v11"))) return m.run_ddl(kRecoverV11);
  if (LG_TRY(leftover_qualifies(m, "dining_orders__svc"))) return m.run_ddl(kRecoverSvc);
  return {};
}

}  // namespace

namespace {

constexpr const char* kNeedsRaw =
    "sale_price = 0 AND purchase_price > 0 AND (image_path IS NULL OR trim(image_path) = '') "
    "AND item_kind IS NOT 'raw'";
constexpr const char* kNeedsDish =
    "(sale_price > 0 OR (image_path IS NOT NULL AND trim(image_path) <> '')) AND item_kind IS NOT 'dish'";
constexpr const char* kDishHoldsStock = "item_kind = 'dish' AND (stock_qty != 0 OR opening_stock != 0)";
constexpr const char* kDishHoldsOwnStock =
    "item_kind = 'dish' AND (opening_stock != 0 OR (stock_qty != 0 AND NOT EXISTS (SELECT 1 FROM "
    "item_variants v WHERE v.item_id = items.id AND COALESCE(v.is_active, 1) = 1)))";

// Appends in place: GCC 12 warns (falsely) on chains of + over literals.
std::string joined(std::initializer_list<std::string_view> parts) {
  std::string out;
  for (std::string_view part : parts) out += part;
  return out;
}

}  // namespace

std::string kind_fix_candidates() {
  return joined({"(", kNeedsRaw, ") OR (", kNeedsDish, ") OR (", kDishHoldsStock, ")"});
}

Result<void> fix_restaurant_item_kinds(Migration& m) {
  if (read_business_type(m.conn()) != "restaurant") return {};
  // A dish with active variants takes their total in sync_item_stock_from_variants
  // straight after; zeroing it here first would rewrite it on every open.
  const bool variants_hold_stock =
      LG_TRY(m.table_exists("item_variants")) && LG_TRY(m.column_exists("item_variants", "stock_qty"));
  const char* dish_stock = variants_hold_stock ? kDishHoldsOwnStock : kDishHoldsStock;
  // The partial index holds only the rows the updates below may change
  // (dishes holding stock through their variants among them), so on a
  // catalogue that is already right, every open but the first, the probe
  // reads a few index entries instead of the whole table.
  const std::string candidates = kind_fix_candidates();
  LG_TRY(m.run_ddl("CREATE INDEX IF NOT EXISTS idx_items_kind_fix ON items(id) WHERE " + candidates));
  const std::string probe = joined({"SELECT EXISTS (SELECT 1 FROM items INDEXED BY idx_items_kind_fix WHERE (",
                                     candidates, ") AND ((", kNeedsRaw, ") OR (", kNeedsDish, ") OR (", dish_stock,
                                     ")))"});
  if (LG_TRY(db::query_one_row(m.conn(), probe, {}, db::i64_0)) == 0) return {};
  LG_TRY(db::execute(m.conn(), joined({"UPDATE items SET item_kind = 'raw' WHERE ", kNeedsRaw})));
  LG_TRY(db::execute(m.conn(), joined({"UPDATE items SET item_kind = 'dish' WHERE ", kNeedsDish})));
  if (!variants_hold_stock) {
    LG_TRY(db::execute(m.conn(), joined({"UPDATE items SET stock_qty = 0, opening_stock = 0 WHERE ", dish_stock})));
    return {};
  }
  LG_TRY(db::execute(m.conn(),
                     std::string("UPDATE items SET opening_stock = 0, stock_qty = CASE WHEN EXISTS (SELECT 1 FROM "
                                 "item_variants v WHERE v.item_id = items.id AND COALESCE(v.is_active, 1) = 1) "
                                 "THEN stock_qty ELSE 0 END WHERE ") +
                         dish_stock));
  return {};
}

Result<void> rebuild_dining_orders(Migration& m) {
  LG_TRY(m.run_ddl("DROP TABLE IF EXISTS dining_orders__svc;"));
  LG_TRY(m.run_ddl(sql::kDiningOrdersSvc));
  LG_TRY(m.conn().execute_batch(sql::kDiningCopyRows));
  LG_TRY(m.run_ddl(sql::kDiningSwap));
  return {};
}

Result<void> ensure_catalogue_and_dining(Migration& m) {
  LG_TRY(m.add_column_if_missing("items", "is_veg", "INTEGER NOT NULL DEFAULT 1"));
  LG_TRY(m.add_column_if_missing("items", "image_path", "TEXT"));
  LG_TRY(m.add_column_if_missing("items", "item_kind", "TEXT NOT NULL DEFAULT 'dish'"));
  // The rows fix_restaurant_item_kinds may change; in every shop, so that
  // one schema serves all business types.
  LG_TRY(m.run_ddl("CREATE INDEX IF NOT EXISTS idx_items_kind_fix ON items(id) WHERE " + kind_fix_candidates()));
  LG_TRY(fix_restaurant_item_kinds(m));
  LG_TRY(recover_interrupted_rebuild(m));

  if (LG_TRY(m.table_exists("dining_orders"))) {
    if (!LG_TRY(m.column_exists("dining_orders", "token_no"))) {
      LG_TRY(rebuild_dining_orders(m));
    } else {
      LG_TRY(m.add_column_if_missing("dining_orders", "order_type", "TEXT NOT NULL DEFAULT 'dine_in'"));
      LG_TRY(m.add_column_if_missing("dining_orders", "bill_discount", "REAL NOT NULL DEFAULT 0"));
      LG_TRY(m.add_column_if_missing("dining_orders", "guest_count", "INTEGER NOT NULL DEFAULT 0"));
    }
  }
  if (LG_TRY(m.table_exists("dining_order_lines"))) {
    LG_TRY(m.add_column_if_missing("dining_order_lines", "variant_id", "TEXT"));
    LG_TRY(m.add_column_if_missing("dining_order_lines", "variant_name", "TEXT"));
    LG_TRY(m.add_column_if_missing("dining_order_lines", "addons_json", "TEXT"));
    LG_TRY(m.add_column_if_missing("dining_order_lines", "voided", "INTEGER NOT NULL DEFAULT 0"));
  }
  LG_TRY(m.run_ddl(sql::kCatalogueExtras));

  if (LG_TRY(m.table_exists("dining_orders")) && LG_TRY(m.column_exists("dining_orders", "token_no"))) {
    // Skipped when there is nothing to drop, so a clean open stays read-only.
    if (LG_TRY(m.table_exists("dining_orders_v11")) || LG_TRY(m.table_exists("dining_orders__svc"))) {
      LG_TRY(m.run_ddl("DROP TABLE IF EXISTS dining_orders_v11; DROP TABLE IF EXISTS dining_orders__svc;"));
    }
  }
  return {};
}

}  // namespace ledgora::schema
