/*
 * Two single-row catalogue reads that replace a failed read with fixed text instead of reporting
 * it.
 */
#include "records/queries_catalogue.h"

#include "records/rows.h"

namespace ledgora {

std::string query_recipe_ingredient_label(db::Connection& conn, const std::string& ingredient_item_id) {
  return or_value(db::query_one_row(conn, sql::query_recipe_ingredient_label_stmt, {ingredient_item_id}, db::text0),
                  "Ingredient");
}

std::string query_seed_invoice_prefix(db::Connection& conn) {
  auto prefix = or_value(db::query_one_row(conn, sql::query_sample_invoice_prefix, {}, db::optional_text0),
                         std::optional<std::string>());
  // The SQL already turns a NULL prefix into INV; this covers a failed read and a stored empty
  // string.
  return prefix && !prefix->empty() ? *prefix : "INV";
}

}  // namespace ledgora
