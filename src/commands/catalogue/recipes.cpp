// Recipe lines of menu dishes (which raw ingredient, how much per portion)
// and the deduction of ingredients when a dining order is paid.
#include "commands/catalogue/recipes.h"

#include <optional>
#include <string>
#include <tuple>
#include <vector>

#include "base/clock.h"
#include "base/text.h"
#include "base/uuid.h"
#include "commands/catalogue/catalogue_commands.h"
#include "commands/catalogue/items_internal.h"
#include "domain/item_stock.h"
#include "records/list_readers.h"
#include "records/queries_catalogue.h"
#include "records/rows.h"

namespace ledgora::commands {

// Keeps the recipe lines that tie a dish to its raw ingredients, and turns the dish quantities of
// an order into ingredient deductions. Saving guards the rules: only a dish may own a line, only a
// raw item may be its ingredient, and the quantity must be above zero. The deduction multiplies
// those lines out on the connection it is handed, while list, save and delete start from a DbState
// and obtain their own.
Result<void> deduct_recipe_stock_for_order(db::Connection& conn, const std::string& order_id) {
  // Read once, so all movements of one order share the same time.
  const std::string now = now_rfc3339();
  return db::in_transaction(conn, [&]() -> Result<void> {
    auto lines = LG_TRY(db::query_all_rows(conn, sql::next_order_line_qty_row, {order_id},
                                           read_tuple<std::optional<std::string>, double>));
    for (const auto& [item_id, quantity] : lines) {
      // A line may carry no item id. Written as !(quantity > 0), the test also drops NaN, which
      // quantity <= 0 would let through.
      if (!item_id || !(quantity > 0)) continue;
      auto recipe = LG_TRY(db::query_all_rows(conn, sql::next_recipe_line_qty_row, {*item_id},
                                              next_recipe_ingredient_row));
      for (const auto& [ingredient_id, per_portion] : recipe) {
        // Two portions at 0.25 per portion take 0.5. An ingredient shared by two order lines is
        // deducted and recorded once for each, not summed first.
        const double amount = quantity * per_portion;
        if (!(amount > 0)) continue;
        int64_t changed = LG_TRY(db::execute(conn, sql::deduct_raw_item_stock, {ingredient_id, amount}));
        // Without this exit the movement log would show a deduction that changed no stock.
        if (changed == 0) continue;
        StockMovement m;
        m.item_id = ingredient_id;
        // The statement above takes the amount as a positive number; the movement carries the
        // sign.
        m.change_qty = -amount;
        m.reason = "sale";
        m.ref_id = order_id;
        m.note = "Recipe deduct";
        m.created_at = now;
        LG_TRY(insert_stock_movement(conn, m));
      }
    }
    return {};
  });
}

namespace {

Result<ItemRecipeLine> recipe_line_row(const db::Row& row) { return next_item_recipe_line_row(row); }

}  // namespace

Result<std::vector<ItemRecipeLine>> list_item_recipe_lines(DbState& state, std::string menu_item_id) {
  return with_fresh_company_conn(state, [&](db::Connection& conn) {
    return db::query_all_rows(conn, sql::list_item_recipe_lines, {menu_item_id}, recipe_line_row);
  });
}

Result<ItemRecipeLine> save_item_recipe_line(DbState& state, std::string menu_item_id,
                                             std::string ingredient_item_id, double qty,
                                             std::optional<std::string> id) {
  // Trimming serves only this blank test; the ids are used further down exactly as they were
  // passed.
  if (trim_unicode(menu_item_id).empty() || trim_unicode(ingredient_item_id).empty()) {
    return AppError::invalid("menu and ingredient items are required");
  }
  if (!(qty > 0)) return AppError::invalid("recipe qty must be positive");
  if (menu_item_id == ingredient_item_id) return AppError::invalid("a dish cannot be its own ingredient");
  const std::string now = now_rfc3339();
  return with_company_conn(state, [&](db::Connection& conn) -> Result<ItemRecipeLine> {
    std::string menu_kind = LG_TRY(or_not_found(
        db::query_one_row(conn, sql::query_recipe_menu_item_kind, {menu_item_id}, db::text0), "menu item not found"));
    if (menu_kind != "dish") return AppError::invalid("recipes can only be linked to menu dishes");
    std::string ingredient_kind =
        LG_TRY(or_not_found(db::query_one_row(conn, sql::query_recipe_ingredient_kind, {ingredient_item_id}, db::text0),
                            "ingredient not found"));
    if (ingredient_kind != "raw") {
      // The name is read only to word the error message.
      std::string name = query_recipe_ingredient_label(conn, ingredient_item_id);
      return AppError::invalid("'" + name + "' must be a raw-stock ingredient \u2014 add it under Raw stock first");
    }
    return db::in_transaction(conn, [&]() -> Result<ItemRecipeLine> {
      auto existing = LG_TRY(db::query_optional_row(conn, sql::query_recipe_line_id,
                                                    {menu_item_id, ingredient_item_id}, db::text0));
      // The pair decides the id: if this dish and ingredient already have line "a", a save that
      // passes "b" still writes under "a". The caller's id counts only for a new pair, and a blank
      // one gives way to a fresh UUID.
      std::string line_id = existing                                   ? *existing
                            : id && !trim_unicode(*id).empty()         ? *id
                                                                       : new_uuid_v4();
      LG_TRY(db::execute(conn, sql::upsert_item_recipe_line, {line_id, menu_item_id, ingredient_item_id, qty, now}));
      (void)db::execute(conn, sql::clear_recipe_line_sync_id, {line_id});
      // Built from the arguments rather than read back; only the ingredient's name comes from the
      // database.
      ItemRecipeLine line;
      line.id = line_id;
      line.menu_item_id = menu_item_id;
      line.ingredient_item_id = ingredient_item_id;
      line.ingredient_name = query_recipe_ingredient_label(conn, ingredient_item_id);
      line.qty = qty;
      return line;
    });
  });
}

Result<void> delete_item_recipe_line(DbState& state, std::string id) {
  return with_company_conn(state, [&](db::Connection& conn) -> Result<void> {
    // The number of deleted rows is not looked at, so an id that matches nothing also succeeds.
    LG_TRY(db::execute(conn, sql::delete_item_recipe_line, {id}));
    return {};
  });
}

}  // namespace ledgora::commands
