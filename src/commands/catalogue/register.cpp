// The catalogue area's commands, one line each: add(table, "name", {"argKey", ...},
// body[, dispatch::Mode::Async]).
#include "commands/catalogue/catalogue_commands.h"
#include "commands/program/program_table.h"

namespace ledgora::commands {

// Ties the command names that callers send to the functions that answer them. The argument keys
// stand in the order of the function's parameters after DbState: for save_item_recipe_line,
// menuItemId, ingredientItemId, qty and id fill menu_item_id, ingredient_item_id, qty and id. C++
// parameter names are not visible to the table, so swapping two keys of the same type would still
// compile and hand over the values crosswise.
void register_catalogue_commands(dispatch::CommandTable& table) {
  using dispatch::add;
  add(table, "find_item_by_barcode", {"barcode"}, find_item_by_barcode);
  add(table, "find_variant_by_barcode", {"barcode"}, find_variant_by_barcode);
  add(table, "lookup_barcode", {"barcode"}, lookup_barcode);
  add(table, "list_items", {"search", "itemKind"}, list_items);
  add(table, "save_item", {"item"}, save_item);
  add(table, "delete_item", {"id"}, delete_item);
  add(table, "adjust_stock", {"itemId", "changeQty", "note"}, adjust_stock);
  add(table, "low_stock_items", {}, low_stock_items);
  add(table, "list_item_addons", {"itemId"}, list_item_addons);
  add(table, "save_item_addon", {"id", "itemId", "name", "price", "sortOrder"}, save_item_addon);
  add(table, "delete_item_addon", {"id"}, delete_item_addon);
  add(table, "list_item_variants", {"itemId"}, list_item_variants);
  add(table, "save_item_variant",
      {"id", "itemId", "name", "price", "sortOrder", "size", "colour", "barcode", "sku", "stockQty"},
      save_item_variant);
  add(table, "create_variant_matrix",
      {"itemId", "sizes", "colours", "defaultStock", "defaultPrice"},
      create_variant_matrix);
  // The function's name differs from the command's here; callers depend on the quoted one.
  add(table, "adjust_variant_stock", {"variantId", "changeQty", "note"}, adjust_variant_stock_command);
  add(table, "delete_item_variant", {"id"}, delete_item_variant);
  add(table, "list_item_recipe_lines", {"menuItemId"}, list_item_recipe_lines);
  add(table, "save_item_recipe_line", {"menuItemId", "ingredientItemId", "qty", "id"}, save_item_recipe_line);
  add(table, "delete_item_recipe_line", {"id"}, delete_item_recipe_line);
  // The seeds take no keys: the company they fill is the one open in DbState.
  add(table, "seed_restaurant_menu", {}, seed_restaurant_menu);
  add(table, "seed_restaurant_raw_stock", {}, seed_restaurant_raw_stock);
  add(table, "seed_clothing_styles", {}, seed_clothing_styles);
  add(table, "seed_sample_data", {}, seed_sample_data);
}

}  // namespace ledgora::commands
