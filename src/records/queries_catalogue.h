// Named queries of the catalogue: items, variants and their stock roll-up,
// recipes, add-ons and the sample catalogues. Each comment gives the
// parameters, the row, and what the caller does when the read fails.
#pragma once

#include <string>

#include "records/db.h"

namespace ledgora::sql {

#define LEDGORA_ITEM_SELECT \
  "SELECT id, item_type, name, sku, barcode, hsn_sac, category_id, unit_id, gst_rate, sale_price, " \
  "purchase_price, mrp, price_includes_tax, CASE WHEN EXISTS ( SELECT 1 FROM item_variants v " \
  "WHERE v.item_id = items.id AND COALESCE(v.is_active, 1) = 1 ) THEN ( SELECT " \
  "COALESCE(SUM(v.stock_qty), 0) FROM item_variants v WHERE v.item_id = items.id AND " \
  "COALESCE(v.is_active, 1) = 1 ) ELSE items.stock_qty END, low_stock_alert, opening_stock, " \
  "COALESCE(allow_negative_stock, 0), COALESCE(wholesale_price, 0), COALESCE(wholesale_min_qty, " \
  "0), COALESCE(is_veg, 1), image_path, COALESCE(item_kind, 'dish'), is_active FROM items"

#define LEDGORA_ITEM_VARIANT_SELECT \
  "SELECT id, item_id, name, price, sort_order, is_active, size, colour, barcode, sku, stock_qty " \
  "FROM item_variants"

// Rows read with read_record<Item>; column 13 is the effective stock (the active variants' sum when
// the item has any). A filter follows.
inline constexpr const char* item_select = LEDGORA_ITEM_SELECT;

// Rows of item variants (id, item_id, name, price, sort_order, is_active, size, colour, barcode, sku,
// stock_qty); a filter follows.
inline constexpr const char* item_variant_select = LEDGORA_ITEM_VARIANT_SELECT;

// ?1 item id -> Item. Passed on.
inline constexpr const char* query_item_row_by_id = LEDGORA_ITEM_SELECT " WHERE id = ?1";

// ?1 barcode -> Item, the first in SQLite's order. No row: absent.
inline constexpr const char* query_item_row_by_barcode = LEDGORA_ITEM_SELECT " WHERE barcode = ?1 LIMIT 1";

// ?1 barcode -> the variant row. No row: absent.
inline constexpr const char* query_item_variant_row_by_barcode =
    LEDGORA_ITEM_VARIANT_SELECT " WHERE barcode = ?1 LIMIT 1";

// ?1 variant id -> the variant row. Passed on.
inline constexpr const char* query_item_variant_row_by_id = LEDGORA_ITEM_VARIANT_SELECT " WHERE id = ?1";

// ?1 barcode, ?2 the variant's own id (empty text for a new one, never NULL) -> text, another variant
// holding the barcode. No row: absent.
inline constexpr const char* query_variant_barcode_owner =
    "SELECT id FROM item_variants WHERE barcode = ?1 AND id != COALESCE(?2, '') LIMIT 1";

// ?1 variant id -> f64 stock. Any failure: 0.
inline constexpr const char* query_variant_stock_qty =
    "SELECT COALESCE(stock_qty, 0) FROM item_variants WHERE id = ?1";

// Stock recompute, first. ?1 item id -> i64 (0 leaves the item alone). Passed on.
inline constexpr const char* query_active_variant_count =
    "SELECT COUNT(*) FROM item_variants WHERE item_id = ?1 AND is_active = 1";

// Stock recompute, second. ?1 item id -> f64. Passed on.
inline constexpr const char* query_active_variant_stock_sum =
    "SELECT COALESCE(SUM(stock_qty), 0) FROM item_variants WHERE item_id = ?1 AND is_active = 1";

// Stock recompute, third. ?1 item id -> f64 (no write within 1e-9 of the sum). Any failure: 0.
inline constexpr const char* query_item_stock_for_recompute =
    "SELECT COALESCE(stock_qty, 0) FROM items WHERE id = ?1";

// ?1 variant id -> text, the parent item. No row: absent.
inline constexpr const char* query_variant_item_id = "SELECT item_id FROM item_variants WHERE id = ?1";

// ?1 menu item id -> text kind ("dish" when NULL). Any failure: NotFound "menu item not found".
inline constexpr const char* query_recipe_menu_item_kind =
    "SELECT lower(trim(COALESCE(item_kind, 'dish'))) FROM items WHERE id = ?1";

// ?1 ingredient item id -> text kind. Any failure: NotFound "ingredient not found".
inline constexpr const char* query_recipe_ingredient_kind = query_recipe_menu_item_kind;

// ?1 ingredient item id -> text name. Any failure: "Ingredient".
inline constexpr const char* query_recipe_ingredient_name = "SELECT name FROM items WHERE id = ?1";

// ?1 menu item id, ?2 ingredient item id -> text, the existing line. No row: absent.
inline constexpr const char* query_recipe_line_id =
    "SELECT id FROM item_recipe_lines WHERE menu_item_id = ?1 AND ingredient_item_id = ?2";

// ?1 ingredient item id -> text name of the saved line. Any failure: "Ingredient".
inline constexpr const char* query_recipe_ingredient_label_stmt = "SELECT name FROM items WHERE id = ?1";

// All rows. ?1 item id -> read_record<ItemAddon>. Passed on.
inline constexpr const char* next_item_addon_row =
    "SELECT id, item_id, name, price, sort_order, is_active FROM item_addons WHERE item_id = ?1 "
    "ORDER BY sort_order, name";

// All rows. ?1 dining order id -> (optional text item id, f64 quantity) of its live lines. Passed on.
inline constexpr const char* next_order_line_qty_row =
    "SELECT item_id, quantity FROM dining_order_lines WHERE order_id = ?1 AND voided = 0 AND "
    "item_id IS NOT NULL";

// All rows. ?1 menu item id -> (optional text ingredient id, f64 qty) of the dish's recipe. Passed on.
inline constexpr const char* next_recipe_line_qty_row =
    "SELECT ingredient_item_id, qty FROM item_recipe_lines WHERE menu_item_id = ?1";

// ?1 the unit's stable id -> text. Any failure: query_unit_by_short.
inline constexpr const char* query_raw_seed_unit_by_id = "SELECT id FROM item_units WHERE id = ?1 LIMIT 1";

// ?1 short name in capitals -> text. Any failure: query_first_unit_by_name.
inline constexpr const char* query_unit_by_short =
    "SELECT id FROM item_units WHERE upper(short) = ?1 ORDER BY name LIMIT 1";

// The last fallback for a seeded unit -> text. Passed on.
inline constexpr const char* query_first_unit_by_name = "SELECT id FROM item_units ORDER BY name LIMIT 1";

// ?1 item name -> i64 (below 1: insert, else update in place). Passed on.
inline constexpr const char* query_raw_seed_item_count =
    "SELECT COUNT(*) FROM items WHERE lower(name) = lower(?1)";

// ?1 dish name -> i64 (1 or more: update in place). Passed on.
inline constexpr const char* query_menu_seed_item_count = query_raw_seed_item_count;

// ?1 the menu unit's stable id -> text. Any failure: query_first_unit_by_name.
inline constexpr const char* query_menu_seed_unit_by_id = "SELECT id FROM item_units WHERE id = ?1 LIMIT 1";

// ?1 category name -> text. No row: absent (insert_menu_seed_category).
inline constexpr const char* query_menu_seed_category =
    "SELECT id FROM item_categories WHERE lower(name) = lower(?1) LIMIT 1";

// ?1 id, ?2 name.
inline constexpr const char* insert_menu_seed_category =
    "INSERT INTO item_categories (id, name) VALUES (?1, ?2)";

// ?1 the category's stable id -> text. No row: absent (then by name).
inline constexpr const char* query_menu_seed_category_by_id =
    "SELECT id FROM item_categories WHERE id = ?1 LIMIT 1";

// ?1 category name -> text. No row: absent (the category is created).
inline constexpr const char* query_menu_seed_category_by_name =
    "SELECT id FROM item_categories WHERE lower(name) = lower(?1) LIMIT 1";

// ?1 category name -> text. No row: absent (insert_clothing_seed_category).
inline constexpr const char* query_clothing_seed_category =
    "SELECT id FROM item_categories WHERE lower(name) = lower(?1) LIMIT 1";

// ?1 id, ?2 name.
inline constexpr const char* insert_clothing_seed_category =
    "INSERT OR IGNORE INTO item_categories (id, name) VALUES (?1, ?2)";

// ?1 the style item's stable id -> i64 (0: newly created). Passed on.
inline constexpr const char* query_clothing_seed_item_count = "SELECT COUNT(*) FROM items WHERE id = ?1";

// ?1 the sample variant's stable id -> i64 (0 skips the sample sale). Passed on.
inline constexpr const char* query_sample_variant_count = "SELECT COUNT(*) FROM item_variants WHERE id = ?1";

// No parameters -> optional text. Any failure, absent or empty: "INV".
inline constexpr const char* query_sample_invoice_prefix =
    "SELECT COALESCE(invoice_prefix, 'INV') FROM business_profile WHERE id = 1";

// Stock writes. ?1 id, ?2 item id, ?3 godown id, ?4 variant id, ?5 change, ?6 reason, ?7 ref id,
// ?8 note, ?9 created_at, ?10 updated_at (NULL binds leave the column NULL).
inline constexpr const char* insert_stock_movement =
    "INSERT INTO stock_movements (id, item_id, godown_id, variant_id, change_qty, reason, ref_id, note, "
    "created_at, updated_at) VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7, ?8, ?9, ?10)";

// ?1 item id, ?2 signed change, ?3 now.
inline constexpr const char* update_item_stock_delta =
    "UPDATE items SET stock_qty = stock_qty + ?2, updated_at = ?3 WHERE id = ?1";

// ?1 item id, ?2 the active variants' sum, ?3 now.
inline constexpr const char* update_item_stock_rollup =
    "UPDATE items SET stock_qty = ?2, updated_at = ?3 WHERE id = ?1";

// ?1 variant id, ?2 signed change, ?3 now.
inline constexpr const char* update_variant_stock_delta =
    "UPDATE item_variants SET stock_qty = stock_qty + ?2, updated_at = ?3, sync_id = NULL WHERE id = ?1";

// ?1 variant id, ?2 the new stock, ?3 now.
inline constexpr const char* update_variant_stock_absolute =
    "UPDATE item_variants SET stock_qty = ?2, updated_at = ?3, sync_id = NULL WHERE id = ?1";

// Every statement above, for the test that prepares them all.
inline constexpr const char* const catalogue_queries[] = {
    item_select, item_variant_select, query_item_row_by_id, query_item_row_by_barcode,
    query_item_variant_row_by_barcode, query_item_variant_row_by_id, query_variant_barcode_owner,
    query_variant_stock_qty, query_active_variant_count, query_active_variant_stock_sum,
    query_item_stock_for_recompute, query_variant_item_id, query_recipe_menu_item_kind,
    query_recipe_ingredient_kind, query_recipe_ingredient_name, query_recipe_line_id,
    query_recipe_ingredient_label_stmt, next_item_addon_row, next_order_line_qty_row,
    next_recipe_line_qty_row, query_raw_seed_unit_by_id, query_unit_by_short, query_first_unit_by_name,
    query_raw_seed_item_count, query_menu_seed_item_count, query_menu_seed_unit_by_id,
    query_menu_seed_category, insert_menu_seed_category, query_menu_seed_category_by_id,
    query_menu_seed_category_by_name, query_clothing_seed_category, insert_clothing_seed_category,
    query_clothing_seed_item_count, query_sample_variant_count, query_sample_invoice_prefix,
    insert_stock_movement, update_item_stock_delta, update_item_stock_rollup, update_variant_stock_delta,
    update_variant_stock_absolute
};

}  // namespace ledgora::sql

#undef LEDGORA_ITEM_SELECT
#undef LEDGORA_ITEM_VARIANT_SELECT

namespace ledgora {

// The ingredient name of a saved recipe line; any failure gives "Ingredient".
std::string query_recipe_ingredient_label(db::Connection& conn, const std::string& ingredient_item_id);

// The prefix of sample invoice numbers; a failure, NULL or empty gives "INV".
std::string query_seed_invoice_prefix(db::Connection& conn);

}  // namespace ledgora
