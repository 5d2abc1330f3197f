// Named queries of the catalogue: items, variants and their stock roll-up,
// recipes, add-ons and the sample catalogues. Each comment gives the
// parameters, the row, and what the caller does when the read fails.
#pragma once

#include <string>

#include "records/db.h"
#include "records/queries_settings.h"

namespace ledgora::sql {

#define LEDGORA_ITEM_SELECT \
  "SELECT id, item_type, name, sku, barcode, hsn_sac, category_id, unit_id, gst_rate, sale_price, " \
  "purchase_price, mrp, price_includes_tax, items.stock_qty, low_stock_alert, opening_stock, " \
  "COALESCE(allow_negative_stock, 0), COALESCE(wholesale_price, 0), COALESCE(wholesale_min_qty, " \
  "0), COALESCE(is_veg, 1), image_path, COALESCE(item_kind, 'dish'), is_active FROM items"

#define LEDGORA_EFFECTIVE_STOCK "items.stock_qty"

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

// Stock recompute, third. ?1 item id -> f64 (no write within 1e-9 of the sum). Any failure: 0.
inline constexpr const char* query_item_stock_for_recompute =
    "SELECT COALESCE(stock_qty, 0) FROM items WHERE id = ?1";

// ?1 variant id -> text, the parent item. No row: absent.
inline constexpr const char* query_variant_item_id = "SELECT item_id FROM item_variants WHERE id = ?1";

// ?1 variant id -> (text item id, f64 stock, i64 active) of a variant about to go. No row: absent.
inline constexpr const char* query_variant_removal_state =
    "SELECT item_id, COALESCE(stock_qty, 0), is_active = 1 FROM item_variants WHERE id = ?1";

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

// ?1 item id, ?2 the active variants' sum. A figure: the row keeps its stamp.
inline constexpr const char* update_item_stock_rollup =
    "UPDATE items SET stock_qty = ?2 WHERE id = ?1";

// ?1 variant id, ?2 signed change. A figure: the row keeps its stamp.
inline constexpr const char* update_variant_stock_delta =
    "UPDATE item_variants SET stock_qty = stock_qty + ?2 WHERE id = ?1";

// ?1 variant id, ?2 the new stock. A figure: the row keeps its stamp.
inline constexpr const char* update_variant_stock_absolute =
    "UPDATE item_variants SET stock_qty = ?2 WHERE id = ?1";

// The effective stock of an item row of `items` (the active variants' sum when it has any, else its
// own stock), laid out over lines; an expression, not a statement (list_low_stock_items uses it).
inline constexpr const char* effective_stock_sql = LEDGORA_EFFECTIVE_STOCK;

// All rows, at most 500, by name. ?1 the kind to keep ("raw" or "dish"; NULL keeps all) -> Item. Passed
// on.
inline constexpr const char* list_items_browse =
    LEDGORA_ITEM_SELECT " WHERE 1=1 AND (?1 IS NULL OR COALESCE(item_kind, 'dish') = ?1) ORDER BY name "
    "LIMIT 500";

// All rows, at most 100: name, barcode or sku containing the text, those whose name or barcode starts
// with it first, then by name (equal names in the order the rows were made). ?1 text + "%", ?2 "%" +
// text + "%", ?3 kind as above -> Item. Passed on. A scan of every item: for texts the search index
// cannot serve. (A name that starts with the text also contains it, so the filter needs no test of
// ?1: one LIKE less per row.)
inline constexpr const char* list_items_search =
    LEDGORA_ITEM_SELECT " WHERE (name LIKE ?2 OR barcode LIKE ?2 OR sku LIKE ?2) AND "
    "(?3 IS NULL OR COALESCE(item_kind, 'dish') = ?3) ORDER BY CASE WHEN name LIKE ?1 OR barcode LIKE ?1 "
    "THEN 0 ELSE 1 END, name, rowid LIMIT 100";

// list_items_search for a text without LIKE wildcards ("%", "_"): the same rows, with the contains
// test done by contains_ci (?2 is the text itself), which costs far less per row of the scan.
inline constexpr const char* list_items_search_plain =
    LEDGORA_ITEM_SELECT " WHERE (contains_ci(name, ?2) OR contains_ci(barcode, ?2) OR contains_ci(sku, ?2)) AND "
    "(?3 IS NULL OR COALESCE(item_kind, 'dish') = ?3) ORDER BY CASE WHEN name LIKE ?1 OR barcode LIKE ?1 "
    "THEN 0 ELSE 1 END, name, rowid LIMIT 100";

// list_items_search through the trigram index: ?4 the index query, phrases that every text matching ?2
// contains; ?1 to ?3 as there. The index gives the candidates; they are tested with the same LIKE
// and ordered on their copies in item_search_rows (small rows), and the hundred are read from items
// and tested again. The same rows in the same order as list_items_search. Passed on.
inline constexpr const char* list_items_search_indexed =
    LEDGORA_ITEM_SELECT " WHERE rowid IN (SELECT r.item_rowid FROM item_search s CROSS JOIN item_search_rows r "
    "ON r.item_rowid = s.rowid WHERE item_search MATCH ?4 AND (r.name LIKE ?2 OR r.barcode LIKE ?2 OR r.sku "
    "LIKE ?2) AND (?3 IS NULL OR COALESCE(r.item_kind, 'dish') = ?3) ORDER BY CASE WHEN r.name LIKE ?1 OR "
    "r.barcode LIKE ?1 THEN 0 ELSE 1 END, r.name, r.item_rowid LIMIT 100) AND (name LIKE ?2 OR barcode LIKE "
    "?2 OR sku LIKE ?2) AND (?3 IS NULL OR COALESCE(item_kind, 'dish') = ?3) ORDER BY CASE WHEN name LIKE ?1 "
    "OR barcode LIKE ?1 THEN 0 ELSE 1 END, name, rowid";

// The first part of list_items_search through the index, for a text that does not start with a
// wildcard: the rowids (and names) of the items whose name or barcode starts with the text, by name,
// at most 100. ?1 text + "%", ?2 kind as above -> (i64 rowid, text name). Passed on.
inline constexpr const char* list_items_search_starts =
    "SELECT item_rowid, name FROM item_search_rows WHERE name LIKE ?1 AND (?2 IS NULL OR COALESCE(item_kind, "
    "'dish') = ?2) UNION SELECT item_rowid, name FROM item_search_rows WHERE barcode LIKE ?1 AND (?2 IS NULL OR "
    "COALESCE(item_kind, 'dish') = ?2) ORDER BY 2, 1 LIMIT 100";

// The rest after list_items_search_starts: the rowids of the other items containing the text, by
// name, at most ?5. ?1 to ?4 as list_items_search_indexed -> i64 rowid. Passed on.
inline constexpr const char* list_items_search_rest =
    "SELECT r.item_rowid FROM item_search s CROSS JOIN item_search_rows r ON r.item_rowid = s.rowid WHERE "
    "item_search MATCH ?4 AND (r.name LIKE ?2 OR r.barcode LIKE ?2 OR r.sku LIKE ?2) AND (?3 IS NULL OR "
    "COALESCE(r.item_kind, 'dish') = ?3) AND CASE WHEN r.name LIKE ?1 OR r.barcode LIKE ?1 THEN 0 ELSE 1 END = 1 "
    "ORDER BY r.name, r.item_rowid LIMIT ?5";

// The items of the rowids in ?2 (a JSON array), in list_items_search's order; ?1 text + "%" -> Item.
// Passed on.
inline constexpr const char* list_items_by_rowids =
    LEDGORA_ITEM_SELECT " WHERE rowid IN (SELECT value FROM json_each(?2)) ORDER BY CASE WHEN name LIKE ?1 OR "
    "barcode LIKE ?1 THEN 0 ELSE 1 END, name, rowid";

// All rows: products with an alert whose effective stock is at or below it, by name -> Item. Passed on.
inline constexpr const char* list_low_stock_items =
    LEDGORA_ITEM_SELECT " WHERE low_stock_alert IS NOT NULL AND (" LEDGORA_EFFECTIVE_STOCK
    ") <= low_stock_alert AND item_type = 'product' ORDER BY name";

// No parameters -> text, the business type trimmed of spaces and ASCII lower-cased. Any failure: "".
inline constexpr const char* query_business_type =
    "SELECT lower(trim(COALESCE(business_type, ''))) FROM business_profile WHERE id = 1";

// ?1 id, ?2 item_type, ?3 name, ?4 sku, ?5 barcode, ?6 hsn_sac, ?7 category_id, ?8 unit_id, ?9 gst_rate,
// ?10 sale_price, ?11 purchase_price, ?12 mrp, ?13 price_includes_tax, ?14 opening stock (also the
// stock), ?15 low_stock_alert, ?16 allow_negative_stock, ?17 wholesale_price, ?18 wholesale_min_qty,
// ?19 is_veg, ?20 image_path, ?21 item_kind, ?22 is_active, ?23 now.
inline constexpr const char* insert_item =
    "INSERT INTO items (id, item_type, name, sku, barcode, hsn_sac, category_id, unit_id, gst_rate, "
    "sale_price, purchase_price, mrp, price_includes_tax, stock_qty, low_stock_alert, opening_stock, "
    "allow_negative_stock, wholesale_price, wholesale_min_qty, is_veg, image_path, item_kind, is_active, "
    "created_at, updated_at) VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7, ?8, ?9, ?10, ?11, ?12, ?13, ?14, ?15, "
    "?14, ?16, ?17, ?18, ?19, ?20, ?21, ?22, ?23, ?23)";

// The parameters of insert_item; stock, opening stock, created_at and sync_id stay.
inline constexpr const char* update_item =
    "UPDATE items SET item_type = ?2, name = ?3, sku = ?4, barcode = ?5, hsn_sac = ?6, category_id = ?7, "
    "unit_id = ?8, gst_rate = ?9, sale_price = ?10, purchase_price = ?11, mrp = ?12, price_includes_tax = "
    "?13, low_stock_alert = ?15, allow_negative_stock = ?16, wholesale_price = ?17, wholesale_min_qty = "
    "?18, is_veg = ?19, image_path = ?20, item_kind = ?21, is_active = ?22, updated_at = ?23 WHERE id = ?1";

// ?1 item id.
inline constexpr const char* delete_item = "DELETE FROM items WHERE id = ?1";

// ?1 item id: the variants of an item that is being deleted.
inline constexpr const char* delete_item_variants_of_item = "DELETE FROM item_variants WHERE item_id = ?1";

// All rows. ?1 item id -> ItemVariant, by sort order then name. Passed on.
inline constexpr const char* list_item_variants =
    LEDGORA_ITEM_VARIANT_SELECT " WHERE item_id = ?1 ORDER BY sort_order, name";

// ?1 id, ?2 item id, ?3 name, ?4 price, ?5 sort order, ?6 size, ?7 colour, ?8 barcode, ?9 sku, ?10 stock,
// ?11 now. An existing row keeps its item, active flag and created_at.
inline constexpr const char* upsert_item_variant =
    "INSERT INTO item_variants (id, item_id, name, price, sort_order, is_active, size, colour, barcode, "
    "sku, stock_qty, created_at, updated_at) VALUES (?1, ?2, ?3, ?4, ?5, 1, ?6, ?7, ?8, ?9, ?10, ?11, ?11) "
    "ON CONFLICT(id) DO UPDATE SET name = excluded.name, price = excluded.price, sort_order = "
    "excluded.sort_order, size = excluded.size, colour = excluded.colour, barcode = excluded.barcode, sku = "
    "excluded.sku, stock_qty = excluded.stock_qty, updated_at = excluded.updated_at";

// ?1 variant id.
inline constexpr const char* clear_item_variant_sync_id = "UPDATE item_variants SET sync_id = NULL WHERE id = ?1";

// ?1 variant id.
inline constexpr const char* delete_item_variant = "DELETE FROM item_variants WHERE id = ?1";

// ?1 id, ?2 item id, ?3 name, ?4 price, ?5 sort order, ?6 now. An existing row keeps its item, active
// flag and created_at.
inline constexpr const char* upsert_item_addon =
    "INSERT INTO item_addons (id, item_id, name, price, sort_order, is_active, created_at, updated_at) "
    "VALUES (?1, ?2, ?3, ?4, ?5, 1, ?6, ?6) ON CONFLICT(id) DO UPDATE SET name = excluded.name, price = "
    "excluded.price, sort_order = excluded.sort_order, updated_at = excluded.updated_at";

// ?1 add-on id.
inline constexpr const char* delete_item_addon = "DELETE FROM item_addons WHERE id = ?1";

// ?1 id, ?2 menu item id, ?3 ingredient item id, ?4 qty, ?5 now. An existing row keeps created_at.
inline constexpr const char* upsert_item_recipe_line =
    "INSERT INTO item_recipe_lines (id, menu_item_id, ingredient_item_id, qty, created_at, updated_at) "
    "VALUES (?1, ?2, ?3, ?4, ?5, ?5) ON CONFLICT(id) DO UPDATE SET menu_item_id = excluded.menu_item_id, "
    "ingredient_item_id = excluded.ingredient_item_id, qty = excluded.qty, updated_at = excluded.updated_at";

// ?1 recipe line id.
inline constexpr const char* clear_recipe_line_sync_id =
    "UPDATE item_recipe_lines SET sync_id = NULL WHERE id = ?1";

// ?1 recipe line id.
inline constexpr const char* delete_item_recipe_line = "DELETE FROM item_recipe_lines WHERE id = ?1";

// All rows. ?1 menu item id -> ItemRecipeLine, by ingredient name (missing ingredients first). Passed on.
inline constexpr const char* list_item_recipe_lines =
    "SELECT r.id, r.menu_item_id, r.ingredient_item_id, COALESCE(i.name, 'Ingredient'), r.qty FROM "
    "item_recipe_lines r LEFT JOIN items i ON i.id = r.ingredient_item_id WHERE r.menu_item_id = ?1 ORDER "
    "BY i.name";

// ?1 ingredient item id, ?2 amount: only a raw item's stock falls.
inline constexpr const char* deduct_raw_item_stock =
    "UPDATE items SET stock_qty = stock_qty - ?2 WHERE id = ?1 AND "
    "lower(trim(COALESCE(item_kind, 'dish'))) = 'raw'";

// ?1 settings key -> text. No row (or NULL): the caller's default.
inline constexpr const char* query_catalogue_setting = query_setting_value;

// Sample data. ?1 id .. ?13 notes as in SeedParty, ?14 price mode (NULL: 'retail'), ?15 now. Passed on.
inline constexpr const char* seed_insert_party =
    "INSERT INTO parties (id, party_type, name, gstin, phone, email, billing_address, shipping_address, "
    "state_code, opening_balance, balance, credit_limit, notes, price_mode, created_at, updated_at) VALUES "
    "(?1, ?2, ?3, ?4, ?5, ?6, ?7, ?8, ?9, ?10, ?11, ?12, ?13, COALESCE(?14, 'retail'), ?15, ?15)";

// Sample data. The parameters of seed_insert_party; a row with the id stays as it is.
inline constexpr const char* seed_insert_party_or_ignore =
    "INSERT OR IGNORE INTO parties (id, party_type, name, gstin, phone, email, billing_address, shipping_address, "
    "state_code, opening_balance, balance, credit_limit, notes, price_mode, created_at, updated_at) VALUES "
    "(?1, ?2, ?3, ?4, ?5, ?6, ?7, ?8, ?9, ?10, ?11, ?12, ?13, COALESCE(?14, 'retail'), ?15, ?15)";

// Sample data. ?1 id .. ?20 item kind as in SeedItem (?13 both stock and opening stock), ?21 now;
// active, prices without tax. Passed on.
inline constexpr const char* seed_insert_item =
    "INSERT INTO items (id, item_type, name, sku, barcode, hsn_sac, category_id, unit_id, gst_rate, sale_price, "
    "purchase_price, mrp, price_includes_tax, stock_qty, low_stock_alert, opening_stock, allow_negative_stock, "
    "wholesale_price, wholesale_min_qty, is_veg, image_path, item_kind, is_active, created_at, updated_at) VALUES "
    "(?1, ?2, ?3, ?4, ?5, ?6, ?7, ?8, ?9, ?10, ?11, ?12, 0, ?13, ?14, ?13, ?15, ?16, ?17, ?18, ?19, ?20, 1, ?21, "
    "?21)";

// Sample data. ?1 id, ?2 name, ?3 short name; no timestamps. Passed on.
inline constexpr const char* seed_insert_unit = "INSERT INTO item_units (id, name, short) VALUES (?1, ?2, ?3)";

// Sample data. The parameters of seed_insert_unit; a row with the id stays.
inline constexpr const char* seed_insert_unit_or_ignore =
    "INSERT OR IGNORE INTO item_units (id, name, short) VALUES (?1, ?2, ?3)";

// Sample data. ?1 id, ?2 name, ?3 short name, ?4 now (created and updated). Passed on.
inline constexpr const char* seed_insert_unit_stamped =
    "INSERT INTO item_units (id, name, short, created_at, updated_at) VALUES (?1, ?2, ?3, ?4, ?4)";

// Sample data. The parameters of seed_insert_unit_stamped; a row with the id stays.
inline constexpr const char* seed_insert_unit_stamped_or_ignore =
    "INSERT OR IGNORE INTO item_units (id, name, short, created_at, updated_at) VALUES (?1, ?2, ?3, ?4, ?4)";

// Sample data. ?1 id, ?2 name, ?3 address, ?4 default flag, ?5 kind, ?6 now. Passed on.
inline constexpr const char* seed_insert_godown =
    "INSERT INTO godowns (id, name, address, is_default, godown_kind, created_at, updated_at) VALUES "
    "(?1, ?2, ?3, ?4, ?5, ?6, ?6)";

// Sample data. The parameters of seed_insert_godown; a row with the id stays.
inline constexpr const char* seed_insert_godown_or_ignore =
    "INSERT OR IGNORE INTO godowns (id, name, address, is_default, godown_kind, created_at, updated_at) VALUES "
    "(?1, ?2, ?3, ?4, ?5, ?6, ?6)";

// Sample data. ?1 id .. ?24 source document as in SeedInvoice, ?25 now; intra-state, no due date, terms
// or template. Passed on.
inline constexpr const char* seed_insert_invoice =
    "INSERT INTO invoices (id, doc_type, invoice_number, party_id, party_name, party_gstin, invoice_date, due_date, "
    "is_inter_state, subtotal, discount_amount, taxable_amount, cgst, sgst, igst, total_tax, round_off, grand_total, "
    "paid_amount, balance_amount, profit, status, notes, terms, salesman, template_id, godown_id, source_doc_id, "
    "created_at, updated_at) VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7, NULL, 0, ?8, ?9, ?10, ?11, ?12, ?13, ?14, ?15, "
    "?16, ?17, ?18, ?19, ?20, ?21, NULL, ?22, NULL, ?23, ?24, ?25, ?25)";

// Sample data. ?1 id, ?2 document .. ?19 variant name as in SeedLine; no timestamps. Passed on.
inline constexpr const char* seed_insert_line =
    "INSERT INTO invoice_lines (id, invoice_id, item_id, item_name, hsn_sac, quantity, unit, price, discount_pct, "
    "discount_amount, gst_rate, taxable_amount, cgst, sgst, igst, line_total, cost_price, variant_id, variant_name) "
    "VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7, ?8, ?9, ?10, ?11, ?12, ?13, ?14, ?15, ?16, ?17, ?18, ?19)";

// Sample data. ?1 id .. ?6 mode, ?7 date, ?8 notes, ?9 now; no reference, no allocation. Passed on.
inline constexpr const char* seed_insert_payment =
    "INSERT INTO payments (id, payment_type, party_id, party_name, amount, mode, reference, payment_date, notes, "
    "created_at) VALUES (?1, ?2, ?3, ?4, ?5, ?6, NULL, ?7, ?8, ?9)";

// Sample data. ?1 id, ?2 payment id, ?3 invoice id, ?4 amount: a sample payment paying its document.
inline constexpr const char* seed_insert_allocation =
    "INSERT INTO payment_allocations (id, payment_id, invoice_id, amount) VALUES (?1, ?2, ?3, ?4)";

// Sample data. ?1 category id, ?2 now; a new category keeps its creation time once set. Passed on.
inline constexpr const char* seed_stamp_category =
    "UPDATE item_categories SET created_at = COALESCE(created_at, ?2), updated_at = ?2 WHERE id = ?1";

// Clothing sample. ?1 id, ?2 name, ?3 HSN, ?4 category, ?5 unit, ?6 GST rate, ?7 sale price, ?8 purchase
// price, ?9 now; no stock of its own (the variants hold it). Passed on.
inline constexpr const char* seed_insert_clothing_style =
    "INSERT INTO items (id, item_type, name, sku, barcode, hsn_sac, category_id, unit_id, gst_rate, sale_price, "
    "purchase_price, mrp, price_includes_tax, stock_qty, low_stock_alert, opening_stock, is_active, created_at, "
    "updated_at) VALUES (?1, 'product', ?2, NULL, NULL, ?3, ?4, ?5, ?6, ?7, ?8, NULL, 0, 0, 5, 0, 1, ?9, ?9)";

// Clothing sample. The parameters of seed_insert_clothing_style; an existing style back at its sample
// values. Passed on.
inline constexpr const char* seed_refresh_clothing_style =
    "UPDATE items SET name = ?2, category_id = ?4, hsn_sac = ?3, unit_id = ?5, gst_rate = ?6, sale_price = ?7, "
    "purchase_price = ?8, updated_at = ?9 WHERE id = ?1";

// Clothing sample. No parameters -> i64, the shop's sale documents (the sample sale only while 0). Passed on.
inline constexpr const char* seed_count_sales = "SELECT COUNT(*) FROM invoices WHERE doc_type = 'sale'";

// Restaurant sample. ?1 dish name (any case), ?2 photo, ?3 category, ?4 veg flag, ?5 now; keeps a photo
// and category already set. Passed on.
inline constexpr const char* seed_refresh_dish =
    "UPDATE items SET image_path = CASE WHEN image_path IS NULL OR image_path = '' THEN ?2 ELSE image_path END, "
    "category_id = COALESCE(category_id, ?3), is_veg = ?4, item_kind = 'dish', updated_at = ?5 "
    "WHERE lower(name) = lower(?1)";

// Restaurant sample. ?1 ingredient name (any case), ?2 purchase price, ?3 unit unless one is set, ?4
// now. Passed on.
inline constexpr const char* seed_refresh_raw_item =
    "UPDATE items SET item_kind = 'raw', purchase_price = ?2, unit_id = COALESCE(unit_id, ?3), updated_at = ?4 "
    "WHERE lower(name) = lower(?1)";

// Every statement above, for the test that prepares them all.
inline constexpr const char* const catalogue_queries[] = {
    item_select, item_variant_select, query_item_row_by_id, query_item_row_by_barcode,
    query_item_variant_row_by_barcode, query_item_variant_row_by_id, query_variant_barcode_owner,
    query_variant_stock_qty, query_active_variant_count,
    query_item_stock_for_recompute, query_variant_item_id, query_recipe_menu_item_kind,
    query_recipe_ingredient_kind, query_recipe_ingredient_name, query_recipe_line_id,
    query_recipe_ingredient_label_stmt, next_item_addon_row, next_order_line_qty_row, next_recipe_line_qty_row,
    query_raw_seed_unit_by_id, query_unit_by_short, query_first_unit_by_name, query_raw_seed_item_count,
    query_menu_seed_item_count, query_menu_seed_unit_by_id, query_menu_seed_category, insert_menu_seed_category,
    query_menu_seed_category_by_id, query_menu_seed_category_by_name, query_clothing_seed_category,
    insert_clothing_seed_category, query_clothing_seed_item_count, query_sample_variant_count,
    query_sample_invoice_prefix, insert_stock_movement, update_item_stock_rollup,
    update_variant_stock_delta, update_variant_stock_absolute, list_items_browse, list_items_search,
    list_items_search_plain, list_items_search_indexed, list_items_search_starts, list_items_search_rest,
    list_items_by_rowids, list_low_stock_items, query_business_type, insert_item, update_item, delete_item,
    delete_item_variants_of_item, list_item_variants, upsert_item_variant, clear_item_variant_sync_id,
    delete_item_variant, query_variant_removal_state, upsert_item_addon, delete_item_addon, upsert_item_recipe_line,
    clear_recipe_line_sync_id, delete_item_recipe_line, list_item_recipe_lines, deduct_raw_item_stock,
    query_catalogue_setting, seed_insert_party, seed_insert_party_or_ignore, seed_insert_item, seed_insert_unit,
    seed_insert_unit_or_ignore, seed_insert_unit_stamped, seed_insert_unit_stamped_or_ignore,
    seed_insert_godown, seed_insert_godown_or_ignore, seed_insert_invoice, seed_insert_line,
    seed_insert_payment, seed_insert_allocation, seed_stamp_category, seed_insert_clothing_style,
    seed_refresh_clothing_style,
    seed_count_sales, seed_refresh_dish, seed_refresh_raw_item
};

}  // namespace ledgora::sql

#undef LEDGORA_ITEM_SELECT
#undef LEDGORA_ITEM_VARIANT_SELECT
#undef LEDGORA_EFFECTIVE_STOCK

namespace ledgora {

// The ingredient name of a saved recipe line; any failure gives "Ingredient".
std::string query_recipe_ingredient_label(db::Connection& conn, const std::string& ingredient_item_id);

// The prefix of sample invoice numbers; a failure, NULL or empty gives "INV".
std::string query_seed_invoice_prefix(db::Connection& conn);

}  // namespace ledgora
