// Records of the catalogue: items, item categories, add-ons and the recipe
// lines of a dish. Field tables are in catalogue_records.cpp.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "records/record.h"

namespace ledgora {

// Read with `item_select` (its fourteenth column is the effective stock).
// allow_negative_stock, wholesale_price, wholesale_min_qty, is_veg,
// image_path and item_kind take their defaults when their read fails.
struct Item {
  std::string id;
  std::string item_type = "product";  // "product" or "service"
  std::string name;
  std::optional<std::string> sku, barcode, hsn_sac, category_id, unit_id;
  double gst_rate = 0, sale_price = 0, purchase_price = 0;
  std::optional<double> mrp;
  bool price_includes_tax = false;
  double stock_qty = 0;  // written: the active variants' sum when the item has any
  std::optional<double> low_stock_alert;
  double opening_stock = 0;
  bool allow_negative_stock = false;
  double wholesale_price = 0, wholesale_min_qty = 0;
  int64_t is_veg = 1;  // 1 vegetarian, 0 not
  std::optional<std::string> image_path;
  std::string item_kind = "dish";  // "dish"/"raw" (restaurant), "fg"/"raw"/"semi" (manufacturing)
  bool is_active = true;
  static const RecordSpec<Item>& spec();
};

// Written only; rows read with `item_variant_select` in field order, a
// stock_qty that is NULL or unreadable reading 0.
struct ItemVariant {
  std::string id, item_id, name;
  double price = 0;
  int64_t sort_order = 0;
  bool is_active = true;
  std::optional<std::string> size, colour, barcode, sku;
  double stock_qty = 0;
  static const RecordSpec<ItemVariant>& spec();
};

// The answer of a barcode look-up (written only).
struct BarcodeLookup {
  std::string barcode;  // the input's digits, or the trimmed input when it has none
  std::optional<Item> existing;  // for a variant match, the variant's item
  std::optional<ItemVariant> existing_variant;
  std::optional<std::string> name, brand, category, pack_size;
  std::optional<std::string> unit_hint;  // "KG", "G", "ML" or "L"
  std::optional<std::string> symbology, origin;
  bool checksum_ok = false;
  std::string source = "none";  // "none", "catalogue", "openfoodfacts" or "upcitemdb"
  std::optional<std::string> lookup_error;
  static const RecordSpec<BarcodeLookup>& spec();
};

struct ItemCategory {
  std::string id;
  std::string name;
  static const RecordSpec<ItemCategory>& spec();
};

// Written only; rows of the add-on list read in field order.
struct ItemAddon {
  std::string id, item_id, name;
  double price = 0;
  int64_t sort_order = 0;
  bool is_active = false;
  static const RecordSpec<ItemAddon>& spec();
};

// Written only; the ingredient's name reads "Ingredient" when the item is gone.
struct ItemRecipeLine {
  std::string id, menu_item_id, ingredient_item_id, ingredient_name;
  double qty = 0;
  static const RecordSpec<ItemRecipeLine>& spec();
};

}  // namespace ledgora
