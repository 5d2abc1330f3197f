// Items: listing and searching the catalogue, the low-stock list, saving and
// deleting items, and stock adjustments. Variants, add-ons, recipes,
// barcodes and the sample data have files of their own; their commands are
// registered from here.
#include <optional>
#include <string>
#include <vector>

#include "base/clock.h"
#include "base/text.h"
#include "base/uuid.h"
#include "commands/catalogue/catalogue_commands.h"
#include "commands/catalogue/items_internal.h"
#include "domain/item_stock.h"
#include "records/queries_catalogue.h"
#include "records/rows.h"

namespace ledgora::commands {

std::string read_business_type(db::Connection& conn) {
  return or_value(db::query_one_row(conn, sql::query_business_type, {}, db::text0), std::string());
}

std::optional<std::string> trimmed_or_none(const std::optional<std::string>& text) {
  if (!text) return std::nullopt;
  std::string t = trim_unicode(*text);
  if (t.empty()) return std::nullopt;
  return t;
}

namespace {

// The most rows a search answers.
constexpr size_t kSearchLimit = 100;

// "raw" or "dish" keep that kind; any other value keeps every item.
std::optional<std::string> kind_filter(const std::optional<std::string>& item_kind) {
  if (!item_kind) return std::nullopt;
  std::string kind = trim_unicode(*item_kind);
  if (kind == "raw" || kind == "dish") return kind;
  return std::nullopt;
}

// The search index's query for the LIKE pattern "%q%": each run of q
// between wildcards ("%", "_") that is at least three characters long (what
// a trigram index can look up) as a quoted phrase, all of them required.
// Every text the pattern matches contains each run (ASCII case aside, which
// the index ignores too), so the index answers a superset of the matches.
// None when no run is long enough. LIKE reads its pattern up to a NUL, and
// so does this.
std::optional<std::string> index_query_for(const std::string& q) {
  const std::string text = q.substr(0, q.find('\0'));
  std::string query;
  size_t start = 0;
  while (start <= text.size()) {
    size_t end = text.find_first_of("%_", start);
    if (end == std::string::npos) end = text.size();
    const std::string run = text.substr(start, end - start);
    size_t chars = 0;
    for (unsigned char c : run) chars += (c & 0xC0) != 0x80;
    if (chars >= 3) {
      query += query.empty() ? "\"" : " \"";
      for (char c : run) query += c == '"' ? std::string("\"\"") : std::string(1, c);
      query += '"';
    }
    start = end + 1;
  }
  if (query.empty()) return std::nullopt;
  return query;
}

}  // namespace

Result<std::vector<Item>> list_items(DbState& state, std::optional<std::string> search,
                                     std::optional<std::string> item_kind) {
  std::optional<std::string> kind = kind_filter(item_kind);
  std::string q = search ? trim_unicode(*search) : std::string();
  return with_fresh_company_conn(state, [&](db::Connection& conn) -> Result<std::vector<Item>> {
    if (q.empty()) return db::query_all_rows(conn, sql::list_items_browse, {kind}, item_from_row);
    if (auto phrases = index_query_for(q)) {
      const std::string starts = q + "%", contains = "%" + q + "%";
      if (q.front() == '%' || q.front() == '_') {
        return db::query_all_rows(conn, sql::list_items_search_indexed, {starts, contains, kind, *phrases},
                                  item_from_row);
      }
      // Those whose name or barcode starts with the text come first, from
      // the look-up by start alone; only when they are fewer than a page
      // are the others read from the trigram index.
      auto first = LG_TRY(db::query_all_rows(conn, sql::list_items_search_starts, {starts, kind},
                                             read_tuple<int64_t, std::string>));
      std::string rowids = "[";
      for (const auto& [rowid, name] : first) rowids += (rowids.size() > 1 ? "," : "") + std::to_string(rowid);
      if (first.size() < kSearchLimit) {
        const int64_t room = static_cast<int64_t>(kSearchLimit - first.size());
        for (int64_t rowid : LG_TRY(db::query_all_rows(conn, sql::list_items_search_rest,
                                                       {starts, contains, kind, *phrases, room}, db::i64_0))) {
          rowids += (rowids.size() > 1 ? "," : "") + std::to_string(rowid);
        }
      }
      return db::query_all_rows(conn, sql::list_items_by_rowids, {starts, rowids + "]"}, item_from_row);
    }
    // Too short for the index: a scan. "%" and "_" in the text act as LIKE
    // wildcards; without them the cheaper contains test gives the same rows.
    if (q.find_first_of("%_") != std::string::npos) {
      return db::query_all_rows(conn, sql::list_items_search, {q + "%", "%" + q + "%", kind}, item_from_row);
    }
    return db::query_all_rows(conn, sql::list_items_search_plain, {q + "%", q, kind}, item_from_row);
  });
}

Result<std::vector<Item>> low_stock_items(DbState& state) {
  return with_company_conn(state, [](db::Connection& conn) {
    return db::query_all_rows(conn, sql::list_low_stock_items, {}, item_from_row);
  });
}

// The item's variants go with it: left behind, they would keep their
// barcodes (blocking those barcodes for other variants) and make a scan of
// them fail for want of their item. The database refuses the delete while
// stock movements or other rows name the item; then nothing is removed.
Result<void> delete_item(DbState& state, std::string id) {
  return with_company_conn(state, [&](db::Connection& conn) -> Result<void> {
    return db::in_transaction(conn, [&]() -> Result<void> {
      int64_t removed = LG_TRY(db::execute(conn, sql::delete_item, {id}));
      if (removed > 0) LG_TRY(db::execute(conn, sql::delete_item_variants_of_item, {id}));
      return {};
    });
  });
}

namespace {

// The checks of a save that need no database, in their order.
Result<void> check_item(const Item& item) {
  if (trim_unicode(item.name).empty()) return AppError::invalid("item name is required");
  if (item.sale_price < 0 || item.purchase_price < 0 || item.wholesale_price < 0) {
    return AppError::invalid("prices cannot be negative");
  }
  if (item.wholesale_min_qty < 0) return AppError::invalid("wholesale min qty cannot be negative");
  if (item.wholesale_price > 0 && item.wholesale_min_qty <= 0) {
    return AppError::invalid("min qty for wholesale is required when wholesale price is set");
  }
  if (item.wholesale_min_qty > 0 && item.wholesale_price <= 0) {
    return AppError::invalid("wholesale price is required when min qty for wholesale is set");
  }
  if (item.opening_stock < 0) return AppError::invalid("opening stock cannot be negative");
  if (item.mrp && *item.mrp < 0) return AppError::invalid("MRP cannot be negative");
  if (item.low_stock_alert && *item.low_stock_alert < 0) {
    return AppError::invalid("low stock alert cannot be negative");
  }
  return {};
}

Result<void> check_item_kind(const std::string& business_type, const std::string& kind) {
  if (business_type == "manufacturing") {
    if (kind != "fg" && kind != "raw" && kind != "semi") {
      return AppError::invalid("item kind must be fg, raw, or semi for manufacturing");
    }
  } else if (kind != "dish" && kind != "raw") {
    return AppError::invalid("item kind must be dish or raw");
  }
  return {};
}

// Writes the item (a new one when its id is empty) and reads it back, all
// under one transaction.
Result<Item> persist_item(db::Connection& conn, const Item& item, const std::string& kind, const std::string& now) {
  return db::in_transaction(conn, [&]() -> Result<Item> {
    const bool creating = item.id.empty();
    const std::string id = creating ? new_uuid_v4() : item.id;
    db::Params params{id,
                      item.item_type,
                      trim_unicode(item.name),
                      item.sku,
                      item.barcode,
                      item.hsn_sac,
                      item.category_id,
                      item.unit_id,
                      item.gst_rate,
                      item.sale_price,
                      item.purchase_price,
                      item.mrp,
                      item.price_includes_tax,
                      item.opening_stock,
                      item.low_stock_alert,
                      item.allow_negative_stock,
                      item.wholesale_price,
                      item.wholesale_min_qty,
                      int64_t{item.is_veg != 0 ? 1 : 0},
                      item.image_path,
                      kind,
                      item.is_active,
                      now};
    if (creating) {
      LG_TRY(db::execute(conn, sql::insert_item, params));
      if (item.opening_stock != 0) {
        StockMovement opening;
        opening.item_id = id;
        opening.change_qty = item.opening_stock;
        opening.reason = "opening";
        opening.note = "Opening stock";
        opening.created_at = now;
        LG_TRY(insert_stock_movement(conn, opening));
      }
    } else {
      LG_TRY(db::execute(conn, sql::update_item, params));
    }
    return db::query_one_row(conn, sql::query_item_row_by_id, {id}, item_from_row);
  });
}

}  // namespace

Result<Item> save_item(DbState& state, Item item) {
  LG_TRY(check_item(item));
  const std::string kind = trim_unicode(item.item_kind);
  std::string business_type =
      LG_TRY(with_company_conn(state, [](db::Connection& conn) -> Result<std::string> {
        return read_business_type(conn);
      }));
  LG_TRY(check_item_kind(business_type, kind));
  const std::string now = now_rfc3339();
  return with_company_conn(state, [&](db::Connection& conn) { return persist_item(conn, item, kind, now); });
}

Result<void> adjust_stock(DbState& state, std::string item_id, double change_qty, std::optional<std::string> note) {
  const std::string now = now_rfc3339();
  return with_company_conn(state, [&](db::Connection& conn) {
    StockMovement m;
    m.item_id = item_id;
    m.change_qty = change_qty;
    m.reason = "adjustment";
    m.note = note;
    m.created_at = now;
    return adjust_item_stock(conn, m);
  });
}

}  // namespace ledgora::commands
