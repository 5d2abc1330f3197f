// Item add-ons: priced extras chosen with an item (toppings, extra portions).
// They are not synchronised and stamp no sync mark.
#include <optional>
#include <string>
#include <vector>

#include "base/clock.h"
#include "base/text.h"
#include "base/uuid.h"
#include "commands/catalogue/catalogue_commands.h"
#include "commands/catalogue/items_internal.h"
#include "records/queries_catalogue.h"

namespace ledgora::commands {
namespace {

// Lists, upserts and deletes the add-on rows of an item. A save checks the name and price before
// it asks for a connection, then answers with the record it built instead of reading the row back.
Result<ItemAddon> read_addon_row(const db::Row& row) { return read_record<ItemAddon>(row); }

}  // namespace

Result<std::vector<ItemAddon>> list_item_addons(DbState& state, std::string item_id) {
  return with_fresh_company_conn(state, [&](db::Connection& conn) {
    return db::query_all_rows(conn, sql::next_item_addon_row, {item_id}, read_addon_row);
  });
}

Result<ItemAddon> save_item_addon(DbState& state, std::optional<std::string> id, std::string item_id,
                                  std::string name, double price, std::optional<int64_t> sort_order) {
  std::string trimmed = trim_unicode(name);
  if (trimmed.empty()) return AppError::invalid("addon name is required");
  if (price < 0) return AppError::invalid("addon price cannot be negative");
  return with_company_conn(state, [&](db::Connection& conn) -> Result<ItemAddon> {
    const std::string now = now_rfc3339();
    ItemAddon addon;
    // Only an absent or blank id gets a new UUID; any other is used exactly as given, surrounding
    // spaces included.
    addon.id = id && !trim_unicode(*id).empty() ? *id : new_uuid_v4();
    addon.item_id = item_id;
    addon.name = trimmed;
    addon.price = price;
    addon.sort_order = sort_order.value_or(0);
    // Set for the answer alone; the flag is not among the values passed to the upsert below.
    addon.is_active = true;
    LG_TRY(db::execute(conn, sql::upsert_item_addon,
                       {addon.id, addon.item_id, addon.name, addon.price, addon.sort_order, now}));
    return addon;
  });
}

Result<void> delete_item_addon(DbState& state, std::string id) {
  return with_company_conn(state, [&](db::Connection& conn) -> Result<void> {
    // The number of removed rows is not looked at, so deleting an unknown id succeeds too.
    LG_TRY(db::execute(conn, sql::delete_item_addon, {id}));
    return {};
  });
}

}  // namespace ledgora::commands
