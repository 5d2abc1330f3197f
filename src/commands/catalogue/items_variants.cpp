// Item variants: listing, saving one, a size by colour matrix, relative stock
// changes and deletion. Every change of a variant's stock writes a movement
// naming the item and the variant, and rolls the item's stock up. The
// item's own stock that its first variant replaces goes out by a movement,
// and a deleted variant's stock goes out by one, so the movements of an item
// always add up to its stock.
#include <cmath>
#include <optional>
#include <string>
#include <vector>

#include "base/clock.h"
#include "base/text.h"
#include "base/uuid.h"
#include "commands/catalogue/catalogue_commands.h"
#include "commands/catalogue/items_internal.h"
#include "domain/item_stock.h"
#include "domain/money.h"
#include "records/queries_catalogue.h"
#include "records/rows.h"

namespace ledgora::commands {

namespace {

// The given name, trimmed; when blank, size and colour joined by " · ".
std::string variant_name(const std::string& name, const std::optional<std::string>& size,
                         const std::optional<std::string>& colour) {
  // A name that is not blank wins over size and colour. With a blank name, "M" and "Red" give "M ·
  // Red", "M" alone gives "M", and nothing at all gives the empty text, which save_variant_core
  // refuses.
  std::string trimmed = trim_unicode(name);
  if (!trimmed.empty()) return trimmed;
  std::string s = size ? trim_unicode(*size) : std::string();
  std::string c = colour ? trim_unicode(*colour) : std::string();
  if (!s.empty() && !c.empty()) return s + " \u00B7 " + c;
  return s.empty() ? c : s;
}

// Stock moved between an item's own count and its variants: an adjustment
// with the note "Variant stock".
Result<void> write_variant_stock_move(db::Connection& conn, const std::string& item_id,
                                      const std::optional<std::string>& variant_id, double change_qty,
                                      const std::string& now) {
  StockMovement m;
  m.item_id = item_id;
  // None when the stock belongs to the item itself rather than to one of its variants.
  m.variant_id = variant_id;
  m.change_qty = change_qty;
  m.reason = "adjustment";
  m.note = "Variant stock";
  m.created_at = now;
  m.updated_at = now;
  LG_TRY(insert_stock_movement(conn, m));
  return {};
}

}  // namespace

// Checks the name and barcode first, then works in one transaction: read the old state, upsert,
// write the movement, roll up. create_variant_matrix calls this inside a transaction of its own,
// so in_transaction has to work nested. Price and stock are not checked here; callers do that.
Result<ItemVariant> save_variant_core(db::Connection& conn, const std::optional<std::string>& id,
                                      const std::string& item_id, const std::string& name, double price,
                                      int64_t sort_order, const std::optional<std::string>& size,
                                      const std::optional<std::string>& colour,
                                      const std::optional<std::string>& barcode,
                                      const std::optional<std::string>& sku, double stock) {
  std::string final_name = variant_name(name, size, colour);
  if (final_name.empty()) return AppError::invalid("variant needs a name or size/colour");
  if (barcode) {
    // The variant's own id goes into the query, as the empty text when there is none, so that
    // saving a variant again with its own barcode can be told from a clash.
    auto owner = LG_TRY(db::query_optional_row(conn, sql::query_variant_barcode_owner,
                                               {*barcode, id.value_or(std::string())}, db::text0));
    if (owner) return AppError::invalid("another variant already uses this barcode");
  }
  const std::string now = now_rfc3339();
  // An id that is given but not yet in the table creates a variant under that id, since the steps
  // below go by whether a row exists.
  const std::string final_id = id && !trim_unicode(*id).empty() ? *id : new_uuid_v4();

  return db::in_transaction(conn, [&]() -> Result<ItemVariant> {
    // Must be read before the upsert overwrites it. A new variant has no row and counts as 0, so
    // its whole stock becomes the difference.
    double old_stock = or_value(db::query_one_row(conn, sql::query_variant_stock_qty, {final_id}, db::f64_0), 0.0);
    // An existing variant stays with its own item: its movement and roll-up
    // go there, whatever item the caller named.
    std::string owner_item = item_id;
    // Also has to run before the upsert, after which a new variant would look like an existing
    // one.
    auto existing_item = LG_TRY(db::query_optional_row(conn, sql::query_variant_item_id, {final_id}, db::text0));
    if (existing_item) owner_item = *existing_item;
    // The first active variant takes the place of the item's own stock: that stock goes out.
    if (!existing_item &&
        LG_TRY(db::query_one_row(conn, sql::query_active_variant_count, {owner_item}, db::i64_0)) == 0) {
      // With 12 on the item and a first variant of 5, the movements are -12 without a variant and
      // then +5 for the variant; together with the earlier 12 they add up to 5.
      const double own = or_value(
          db::query_one_row(conn, sql::query_item_stock_for_recompute, {owner_item}, db::f64_0), 0.0);
      // Binary residue close to zero is not worth a movement.
      if (std::fabs(own) >= money::kQuantityTolerance) {
        LG_TRY(write_variant_stock_move(conn, owner_item, std::nullopt, -own, now));
      }
    }

    LG_TRY(db::execute(conn, sql::upsert_item_variant,
                       {final_id, item_id, final_name, price, sort_order, size, colour, barcode, sku, stock, now}));
    (void)db::execute(conn, sql::clear_item_variant_sync_id, {final_id});
    // Raising the stock from 5 to 8 writes +3; saving the same stock again writes no movement.
    const double difference = stock - old_stock;
    if (difference != 0) {
      StockMovement m;
      m.item_id = owner_item;
      m.variant_id = final_id;
      m.change_qty = difference;
      m.reason = "adjustment";
      m.note = "Variant stock";
      m.created_at = now;
      m.updated_at = now;
      LG_TRY(insert_stock_movement(conn, m));
    }
    // Comes after the upsert so that the roll-up counts the new stock.
    LG_TRY(recompute_item_stock_from_variants(conn, owner_item));
    ItemVariant saved;
    saved.id = final_id;
    // The item the variant really belongs to, which may differ from the one the caller named.
    saved.item_id = owner_item;
    saved.name = final_name;
    saved.price = price;
    saved.sort_order = sort_order;
    saved.is_active = true;
    saved.size = size;
    saved.colour = colour;
    saved.barcode = barcode;
    saved.sku = sku;
    saved.stock_qty = stock;
    return saved;
  });
}

Result<std::vector<ItemVariant>> list_item_variants(DbState& state, std::string item_id) {
  return with_fresh_company_conn(state, [&](db::Connection& conn) {
    return db::query_all_rows(conn, sql::list_item_variants, {item_id}, item_variant_from_row);
  });
}

Result<ItemVariant> save_item_variant(DbState& state, std::optional<std::string> id, std::string item_id,
                                      std::string name, double price, std::optional<int64_t> sort_order,
                                      std::optional<std::string> size, std::optional<std::string> colour,
                                      std::optional<std::string> barcode, std::optional<std::string> sku,
                                      std::optional<double> stock_qty) {
  if (price < 0) return AppError::invalid("variant price cannot be negative");
  if (stock_qty && *stock_qty < 0) return AppError::invalid("variant stock cannot be negative");
  const double stock = stock_qty.value_or(0.0);
  // Blanks have to become none here: save_variant_core checks any barcode it is given, so an empty
  // one would be compared like a real code.
  auto s = trimmed_or_none(size), c = trimmed_or_none(colour), b = trimmed_or_none(barcode),
       k = trimmed_or_none(sku);
  const int64_t order = sort_order.value_or(0);
  return with_company_conn(state, [&](db::Connection& conn) {
    return save_variant_core(conn, id, item_id, name, price, order, s, c, b, k, stock);
  });
}

Result<ItemVariant> adjust_variant_stock_command(DbState& state, std::string variant_id, double change_qty,
                                                 std::optional<std::string> note) {
  return with_company_conn(state, [&](db::Connection& conn) -> Result<ItemVariant> {
    const std::string now = now_rfc3339();
    return db::in_transaction(conn, [&]() -> Result<ItemVariant> {
      // Read inside the transaction, so the new level is worked out from the one being replaced.
      // An unknown variant fails here, before anything is written.
      ItemVariant variant = LG_TRY(
          db::query_one_row(conn, sql::query_item_variant_row_by_id, {variant_id}, item_variant_from_row));
      double new_stock = variant.stock_qty + change_qty;
      // Decimal steps leave binary residue (0.3 - 0.1 - 0.1 - 0.1 is about
      // -3e-17): a result that close to zero is zero.
      if (std::fabs(new_stock) < money::kQuantityTolerance) new_stock = 0;
      // Checked after the rounding to zero, so residue such as -3e-17 is not refused, while 2 with
      // a change of -3 is.
      if (new_stock < 0) return AppError::invalid("variant stock cannot go negative");
      LG_TRY(set_variant_stock(conn, variant_id, new_stock));
      StockMovement m;
      m.item_id = variant.item_id;
      m.variant_id = variant_id;
      // The change as requested, even when the resulting stock was rounded to zero.
      m.change_qty = change_qty;
      m.reason = "adjustment";
      m.note = note;
      m.created_at = now;
      m.updated_at = now;
      LG_TRY(insert_stock_movement(conn, m));
      LG_TRY(recompute_item_stock_from_variants(conn, variant.item_id));
      variant.stock_qty = new_stock;
      return variant;
    });
  });
}

Result<void> delete_item_variant(DbState& state, std::string id) {
  return with_company_conn(state, [&](db::Connection& conn) -> Result<void> {
    return db::in_transaction(conn, [&]() -> Result<void> {
      // Item, stock and active flag are needed after the row is gone, so they are read before the
      // delete. Inside this lambda the name state hides the DbState parameter.
      auto state = LG_TRY(db::query_optional_row(conn, sql::query_variant_removal_state, {id},
                                                 read_tuple<std::string, double, bool>));
      LG_TRY(db::execute(conn, sql::delete_item_variant, {id}));
      // No such variant: nothing to book out, and the call still succeeds.
      if (!state) return {};
      const auto& [item_id, stock, active] = *state;
      const std::string now = now_rfc3339();
      // The variant's stock leaves with it.
      if (stock != 0) LG_TRY(write_variant_stock_move(conn, item_id, id, -stock, now));
      if (!active) return {};
      // With no active variant left the roll-up leaves the item alone: its stock loses the variant's by itself.
      if (LG_TRY(db::query_one_row(conn, sql::query_active_variant_count, {item_id}, db::i64_0)) == 0) {
        // If the last active variant held 4 and the item stands at 4, the item goes to 0.
        if (stock != 0) LG_TRY(add_to_item_stock(conn, item_id, -stock));
        return {};
      }
      // Other active variants remain, so the item's stock is worked out again from them, without
      // the deleted one.
      return recompute_item_stock_from_variants(conn, item_id);
    });
  });
}

namespace {

// Drops blank entries; order and repeats stay as given, and the order decides the sort order of
// the matrix.
std::vector<std::string> trimmed_entries(const std::vector<std::string>& entries) {
  std::vector<std::string> out;
  for (const std::string& e : entries) {
    std::string t = trim_unicode(e);
    if (!t.empty()) out.push_back(std::move(t));
  }
  return out;
}

}  // namespace

Result<std::vector<ItemVariant>> create_variant_matrix(DbState& state, std::string item_id,
                                                       std::vector<std::string> sizes,
                                                       std::vector<std::string> colours, double default_stock,
                                                       std::optional<double> default_price) {
  if (default_stock < 0) return AppError::invalid("default stock cannot be negative");
  std::vector<std::string> size_list = trimmed_entries(sizes), colour_list = trimmed_entries(colours);
  // Tested after trimming, so a list holding only blanks is refused like an empty one.
  if (size_list.empty() || colour_list.empty()) return AppError::invalid("add at least one size and one colour");
  if (default_price && *default_price < 0) return AppError::invalid("price cannot be negative");
  const double price = default_price.value_or(0.0);
  return with_company_conn(state, [&](db::Connection& conn) {
    // The outer transaction makes the whole matrix one unit: if any pair fails, the variants saved
    // before it are undone as well.
    return db::in_transaction(conn, [&]() -> Result<std::vector<ItemVariant>> {
      std::vector<ItemVariant> created;
      int64_t order = 0;
      for (const std::string& size : size_list) {
        for (const std::string& colour : colour_list) {
          // No id makes each pair a new variant, and the empty name lets size and colour name it.
          // Only the first pair can replace the item's own stock, as later ones find an active
          // variant. Two sizes and two colours with a default stock of 5 bring in four movements
          // of +5.
          created.push_back(LG_TRY(save_variant_core(conn, std::nullopt, item_id, "", price, order++, size, colour,
                                                     std::nullopt, std::nullopt, default_stock)));
        }
      }
      return created;
    });
  });
}

}  // namespace ledgora::commands
