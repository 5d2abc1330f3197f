/*
 * Lists the fields of items, their variants, categories, add-ons and recipe lines, and of the
 * answer to a barcode look-up. Each spec() creates its table once and returns the shared object.
 * Field order matters wherever a record's rows are read by position, and read_or_default marks the
 * columns whose failed read is replaced by a default instead of spoiling the row.
 */
#include "records/catalogue_records.h"

namespace ledgora {

// Counting from id, stock_qty is the fourteenth field, which lines it up with the effective stock
// column of `item_select`; inserting a field above it would break that match. A fallback by itself
// covers a missing key, and read_or_default covers a column that cannot be read. is_active has
// only the former, so an unreadable is_active is not taken as true.
const RecordSpec<Item>& Item::spec() {
  using I = Item;
  static const RecordSpec<I> s{
      "Item",
      {field("id", &I::id, std::string()), field("item_type", &I::item_type, std::string("product")),
       field("name", &I::name), field("sku", &I::sku), field("barcode", &I::barcode), field("hsn_sac", &I::hsn_sac),
       field("category_id", &I::category_id), field("unit_id", &I::unit_id), field("gst_rate", &I::gst_rate, 0.0),
       field("sale_price", &I::sale_price, 0.0), field("purchase_price", &I::purchase_price, 0.0),
       field("mrp", &I::mrp), field("price_includes_tax", &I::price_includes_tax, false),
       field("stock_qty", &I::stock_qty, 0.0), field("low_stock_alert", &I::low_stock_alert),
       field("opening_stock", &I::opening_stock, 0.0),
       field("allow_negative_stock", &I::allow_negative_stock, false).read_or_default(),
       field("wholesale_price", &I::wholesale_price, 0.0).read_or_default(),
       field("wholesale_min_qty", &I::wholesale_min_qty, 0.0).read_or_default(),
       field("is_veg", &I::is_veg, int64_t{1}).read_or_default(),
       field("image_path", &I::image_path, std::nullopt).read_or_default(),
       field("item_kind", &I::item_kind, std::string("dish")).read_or_default(),
       field("is_active", &I::is_active, true)}};
  return s;
}

// stock_qty is the one field with a fallback and read_or_default: a variant whose stock is NULL
// shows 0, while the other columns get no such replacement.
const RecordSpec<ItemVariant>& ItemVariant::spec() {
  using V = ItemVariant;
  static const RecordSpec<V> s{
      "ItemVariant",
      {field("id", &V::id), field("item_id", &V::item_id), field("name", &V::name), field("price", &V::price),
       field("sort_order", &V::sort_order), field("is_active", &V::is_active), field("size", &V::size),
       field("colour", &V::colour), field("barcode", &V::barcode), field("sku", &V::sku),
       field("stock_qty", &V::stock_qty, 0.0).read_or_default()}};
  return s;
}

// existing and existing_variant nest whole Item and ItemVariant records, so a change to either
// table also changes this answer.
const RecordSpec<BarcodeLookup>& BarcodeLookup::spec() {
  using B = BarcodeLookup;
  static const RecordSpec<B> s{
      "BarcodeLookup",
      {field("barcode", &B::barcode), field("existing", &B::existing),
       field("existing_variant", &B::existing_variant), field("name", &B::name), field("brand", &B::brand),
       field("category", &B::category), field("pack_size", &B::pack_size), field("unit_hint", &B::unit_hint),
       field("symbology", &B::symbology), field("origin", &B::origin), field("checksum_ok", &B::checksum_ok),
       field("source", &B::source), field("lookup_error", &B::lookup_error)}};
  return s;
}

// Only id may be left out, so a category can arrive with just its name.
const RecordSpec<ItemCategory>& ItemCategory::spec() {
  static const RecordSpec<ItemCategory> s{
      "ItemCategory", {field("id", &ItemCategory::id, std::string()), field("name", &ItemCategory::name)}};
  return s;
}

const RecordSpec<ItemAddon>& ItemAddon::spec() {
  using A = ItemAddon;
  static const RecordSpec<A> s{"ItemAddon",
                               {field("id", &A::id), field("item_id", &A::item_id), field("name", &A::name),
                                field("price", &A::price), field("sort_order", &A::sort_order),
                                field("is_active", &A::is_active)}};
  return s;
}

// The substitute name for a vanished ingredient comes from the row reading, not from this table,
// which gives ingredient_name no fallback.
const RecordSpec<ItemRecipeLine>& ItemRecipeLine::spec() {
  using L = ItemRecipeLine;
  static const RecordSpec<L> s{"ItemRecipeLine",
                               {field("id", &L::id), field("menu_item_id", &L::menu_item_id),
                                field("ingredient_item_id", &L::ingredient_item_id),
                                field("ingredient_name", &L::ingredient_name), field("qty", &L::qty)}};
  return s;
}

}  // namespace ledgora
