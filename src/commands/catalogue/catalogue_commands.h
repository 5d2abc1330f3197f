// The bodies of the catalogue area's commands, one declaration each, grouped by
// the file that defines them; register.cpp adds them to the table.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "app/db_state.h"
#include "base/result.h"
#include "records/catalogue_records.h"

namespace ledgora::commands {

// barcode.cpp
Result<std::optional<Item>> find_item_by_barcode(DbState& state, std::string barcode);
Result<std::optional<ItemVariant>> find_variant_by_barcode(DbState& state, std::string barcode);
Result<BarcodeLookup> lookup_barcode(DbState& state, std::string barcode);

// items.cpp
Result<std::vector<Item>> list_items(DbState& state, std::optional<std::string> search,
                                     std::optional<std::string> item_kind);
// An empty id creates the item under a new UUID; any other id updates that row. Opening stock
// writes a movement only on creation and only when it is not zero.
Result<Item> save_item(DbState& state, Item item);
// Succeeds without touching any variants when no item has this id.
Result<void> delete_item(DbState& state, std::string id);
// change_qty is a signed difference, not the new level, and is recorded with the reason
// "adjustment".
Result<void> adjust_stock(DbState& state, std::string item_id, double change_qty,
                          std::optional<std::string> note);
Result<std::vector<Item>> low_stock_items(DbState& state);

// items_addons.cpp
Result<std::vector<ItemAddon>> list_item_addons(DbState& state, std::string item_id);
Result<ItemAddon> save_item_addon(DbState& state, std::optional<std::string> id, std::string item_id,
                                  std::string name, double price, std::optional<int64_t> sort_order);
Result<void> delete_item_addon(DbState& state, std::string id);

// items_variants.cpp
Result<std::vector<ItemVariant>> list_item_variants(DbState& state, std::string item_id);
// stock_qty is the new level, not a change, and leaving it out means 0 rather than "unchanged";
// price and sort_order likewise replace what the variant had. A blank id creates a variant.
Result<ItemVariant> save_item_variant(DbState& state, std::optional<std::string> id, std::string item_id,
                                      std::string name, double price, std::optional<int64_t> sort_order,
                                      std::optional<std::string> size, std::optional<std::string> colour,
                                      std::optional<std::string> barcode, std::optional<std::string> sku,
                                      std::optional<double> stock_qty);
// Makes one variant for each pair of size and colour, sizes in the outer loop: M, L with Red, Blue
// gives M Red, M Blue, L Red, L Blue with sort orders 0 to 3. Without default_price they are
// priced 0.
Result<std::vector<ItemVariant>> create_variant_matrix(DbState& state, std::string item_id,
                                                       std::vector<std::string> sizes,
                                                       std::vector<std::string> colours, double default_stock,
                                                       std::optional<double> default_price);
// Unlike save_item_variant this takes a difference: a stock of 5 with change_qty -2 becomes 3. The
// answer carries the new stock.
Result<ItemVariant> adjust_variant_stock_command(DbState& state, std::string variant_id, double change_qty,
                                                 std::optional<std::string> note);
// Also takes the variant's stock out of the movements, and succeeds when the id is unknown.
Result<void> delete_item_variant(DbState& state, std::string id);

// recipes.cpp
Result<std::vector<ItemRecipeLine>> list_item_recipe_lines(DbState& state, std::string menu_item_id);
Result<ItemRecipeLine> save_item_recipe_line(DbState& state, std::string menu_item_id,
                                             std::string ingredient_item_id, double qty,
                                             std::optional<std::string> id);
Result<void> delete_item_recipe_line(DbState& state, std::string id);

// sample_data.cpp
Result<int64_t> seed_restaurant_menu(DbState& state);
Result<int64_t> seed_restaurant_raw_stock(DbState& state);
Result<int64_t> seed_clothing_styles(DbState& state);
Result<void> seed_sample_data(DbState& state);

}  // namespace ledgora::commands
