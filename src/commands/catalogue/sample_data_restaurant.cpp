// The restaurant's sample menu and raw stock. Items are matched by name
// (ASCII case ignored): one already on file is brought up to date instead of
// being added again, so both seeds may run any number of times.
#include <string>

#include "base/uuid.h"
#include "domain/item_stock.h"
#include "commands/catalogue/sample_data.h"
#include "records/queries_catalogue.h"
#include "records/rows.h"

namespace ledgora::commands {
namespace {

// Builds a sample menu and a list of raw ingredients from constant tables, looking for each name
// before adding it and counting only the rows that are new. The menu seed settles the unit and the
// categories first, because each new dish needs the ids of both. The raw-stock seed creates no
// unit; it searches for a fitting one in three steps and fails if there is none. The two seeds do
// not depend on each other's rows and can run in either order.
struct MenuCategory {
  const char* key;
  const char* name;
};
// The dish table repeats these keys and names, so a category renamed here must be renamed there as
// well, or its dishes will not find it by name.
constexpr MenuCategory kCategories[] = {
    {"cat-starters", "Starters"}, {"cat-mains", "Mains"},       {"cat-breads", "Breads"},
    {"cat-drinks", "Drinks"},     {"cat-desserts", "Desserts"},
};

struct Dish {
  const char* name;
  const char* category_key;
  const char* category_name;
  double price;
  int64_t is_veg;
  const char* image;
};
constexpr Dish kDishes[] = {
    {"Veg Spring Roll", "cat-starters", "Starters", 120, 1, "/sample-dishes/veg-spring-roll.jpg"},
    {"Chicken Wings", "cat-starters", "Starters", 220, 0, "/sample-dishes/chicken-wings.jpg"},
    {"Butter Chicken", "cat-mains", "Mains", 320, 0, "/sample-dishes/butter-chicken.jpg"},
    {"Paneer Butter Masala", "cat-mains", "Mains", 280, 1, "/sample-dishes/paneer-butter-masala.jpg"},
    {"Chicken Biryani", "cat-mains", "Mains", 260, 0, "/sample-dishes/chicken-biryani.jpg"},
    {"Dal Tadka", "cat-mains", "Mains", 180, 1, "/sample-dishes/dal-tadka.jpg"},
    {"Masala Dosa", "cat-mains", "Mains", 140, 1, "/sample-dishes/masala-dosa.jpg"},
    {"Garlic Naan", "cat-breads", "Breads", 60, 1, "/sample-dishes/garlic-naan.jpg"},
    {"Fresh Lime Soda", "cat-drinks", "Drinks", 80, 1, "/sample-dishes/fresh-lime-soda.jpg"},
    {"Gulab Jamun", "cat-desserts", "Desserts", 90, 1, "/sample-dishes/gulab-jamun.jpg"},
};

struct RawItem {
  const char* key;
  const char* name;
  const char* unit_key;
  double purchase_price;
  double opening_stock;
};
// Price and opening stock are both per the row's unit: mint is 120 a kilogram with half a kilogram
// in stock.
constexpr RawItem kRawStock[] = {
    {"raw-paneer", "Paneer", "unit-kg", 320, 5},
    {"raw-chicken", "Chicken (boneless)", "unit-kg", 280, 8},
    {"raw-tomato", "Tomato", "unit-kg", 45, 12},
    {"raw-onion", "Onion", "unit-kg", 35, 15},
    {"raw-butter", "Butter", "unit-kg", 520, 3},
    {"raw-cream", "Fresh cream", "unit-ltr", 140, 2},
    {"raw-rice", "Basmati rice", "unit-kg", 95, 25},
    {"raw-oil", "Cooking oil", "unit-ltr", 160, 8},
    {"raw-gg-paste", "Ginger-garlic paste", "unit-kg", 180, 2},
    {"raw-curd", "Curd", "unit-kg", 60, 5},
    {"raw-maida", "Maida", "unit-kg", 42, 10},
    {"raw-capsicum", "Capsicum", "unit-kg", 70, 4},
    {"raw-mint", "Mint leaves", "unit-kg", 120, 0.5},
    {"raw-lemon", "Lemon", "unit-kg", 80, 2},
    {"raw-salt", "Salt", "unit-kg", 25, 5},
};

// Tries the stable id, then the name. In a shop that already had its own "Mains", the seed adds no
// second one, so the first lookup misses and the second returns the shop's id.
Result<std::string> resolve_seed_category_id(db::Connection& conn, const std::string& seed_id,
                                             const std::string& name) {
  auto by_id = LG_TRY(db::query_optional_row(conn, sql::query_menu_seed_category_by_id, {seed_id}, db::text0));
  if (by_id) return *by_id;
  auto by_name = LG_TRY(db::query_optional_row(conn, sql::query_menu_seed_category_by_name, {name}, db::text0));
  if (by_name) return *by_name;
  // A last resort that names no confirmed row; the menu seed avoids it by making sure of the
  // categories before it asks.
  return seed_id;
}

// Taking a string_view makes == compare the text; with two const char* it would compare addresses.
// An unknown key counts as kilograms.
const char* unit_short_code(std::string_view unit_key) {
  if (unit_key == "unit-kg") return "KG";
  if (unit_key == "unit-g") return "G";
  if (unit_key == "unit-ltr") return "LTR";
  if (unit_key == "unit-pcs") return "PCS";
  return "KG";
}

// For "unit-ltr" this tries the company's stable id, then a unit with the short code LTR, then the
// first unit by name.
Result<std::string> resolve_seed_unit_id(db::Connection& conn, const std::string& company_id,
                                         const std::string& unit_key) {
  const std::string stable = stable_seed_id(company_id, unit_key);
  // Tested with ok() instead of LG_TRY, because a missing row is an ordinary case that should lead
  // to the next lookup. A database error at this step moves on in the same way.
  auto by_id = db::query_one_row(conn, sql::query_raw_seed_unit_by_id, {stable}, db::text0);
  if (by_id.ok()) return *by_id;
  auto by_short = db::query_one_row(conn, sql::query_unit_by_short, {std::string(unit_short_code(unit_key))}, db::text0);
  if (by_short.ok()) return *by_short;
  // Only this last lookup can report an error, so a shop without a single unit stops the raw-stock
  // seed here.
  return db::query_one_row(conn, sql::query_first_unit_by_name, {}, db::text0);
}

// A count is enough, since the refresh statements are given the name and not an id.
Result<int64_t> items_named(db::Connection& conn, const std::string& name) {
  return db::query_one_row(conn, sql::query_raw_seed_item_count, {name}, db::i64_0);
}

}  // namespace

Result<int64_t> seed_restaurant_menu_rows(db::Connection& conn, const std::string& company_id,
                                          const std::string& now) {
  const std::string piece = stable_seed_id(company_id, "unit-pcs");
  LG_TRY(insert_seed_unit(conn, piece, "Piece", "PCS", std::nullopt, true));
  // The id is looked up again rather than assumed. If it is not there, the first unit by name
  // serves, and failing that the stable id, so these lookups cannot stop the seed.
  auto unit_found = db::query_one_row(conn, sql::query_menu_seed_unit_by_id, {piece}, db::text0);
  if (!unit_found.ok()) unit_found = db::query_one_row(conn, sql::query_first_unit_by_name, {}, db::text0);
  const std::string unit = or_value(std::move(unit_found), piece);

  for (const MenuCategory& c : kCategories) {
    auto existing = LG_TRY(db::query_optional_row(conn, sql::query_menu_seed_category, {std::string(c.name)}, db::text0));
    // A category found by name is left as it is.
    if (existing) continue;
    const std::string id = stable_seed_id(company_id, c.key);
    LG_TRY(db::execute(conn, sql::insert_menu_seed_category, {id, std::string(c.name)}));
    (void)db::execute(conn, sql::seed_stamp_category, {id, now});
  }

  int64_t inserted = 0;
  for (const Dish& d : kDishes) {
    // Resolved before the name check because the refresh and the insert both use it.
    const std::string category =
        LG_TRY(resolve_seed_category_id(conn, stable_seed_id(company_id, d.category_key), d.category_name));
    if (LG_TRY(items_named(conn, d.name)) > 0) {
      // No price is passed, so the refresh has no sample price to put over the one the shop has
      // set.
      LG_TRY(db::execute(conn, sql::seed_refresh_dish, {std::string(d.name), std::string(d.image), category, d.is_veg, now}));
      continue;
    }
    SeedItem dish;
    // A random id will do, as later runs recognise a dish by its name.
    dish.id = new_uuid_v4();
    dish.name = d.name;
    dish.category_id = category;
    dish.unit_id = unit;
    dish.gst_rate = 5;
    dish.sale_price = d.price;
    // No stock is set on a dish, because what a sale uses up is its ingredients; the dish's own
    // count may therefore go below zero.
    dish.allow_negative_stock = true;
    dish.is_veg = d.is_veg;
    dish.image_path = d.image;
    // The kind that save_item_recipe_line demands of the menu item.
    dish.item_kind = "dish";
    LG_TRY(insert_seed_item(conn, dish, now));
    ++inserted;
  }
  return inserted;
}

Result<int64_t> seed_restaurant_raw_stock_rows(db::Connection& conn, const std::string& company_id,
                                               const std::string& now) {
  int64_t inserted = 0;
  for (const RawItem& r : kRawStock) {
    if (LG_TRY(items_named(conn, r.name)) > 0) {
      const std::string unit = LG_TRY(resolve_seed_unit_id(conn, company_id, r.unit_key));
      // Price and unit are handed over but no stock, and no opening movement follows, so a second
      // run does not add the opening quantity again.
      LG_TRY(db::execute(conn, sql::seed_refresh_raw_item, {std::string(r.name), r.purchase_price, unit, now}));
      continue;
    }
    SeedItem item;
    // Unlike the dishes, ingredients take a stable id, the same on every PC of the company.
    item.id = stable_seed_id(company_id, r.key);
    item.unit_id = LG_TRY(resolve_seed_unit_id(conn, company_id, r.unit_key));
    item.name = r.name;
    item.purchase_price = r.purchase_price;
    item.stock = r.opening_stock;
    item.is_veg = 1;
    // The kind a recipe line demands of its ingredient.
    item.item_kind = "raw";
    LG_TRY(insert_seed_item(conn, item, now));
    // A row with an opening stock of 0 would be inserted without a movement, as there is no change
    // to record.
    if (r.opening_stock != 0) {
      StockMovement opening;
      opening.item_id = item.id;
      opening.change_qty = r.opening_stock;
      opening.reason = "opening";
      opening.note = "Sample raw stock";
      opening.created_at = now;
      LG_TRY(insert_stock_movement(conn, opening));
    }
    ++inserted;
  }
  return inserted;
}

}  // namespace ledgora::commands
