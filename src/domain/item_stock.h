// Stock of items and variants: the one place that changes an item's own
// stock, a variant's stock, writes stock movements, and rolls a variant
// item's stock up from its active variants.
//
// Every change of stock writes one row of stock_movements. An item's own
// change updates items.stock_qty; a variant's change updates the variant,
// then rolls the item up (the item gets no movement of its own). The
// documents' stock effects, the catalogue commands, the sample data and the
// sync apply all go through these.
//
// Thread-safety: every function runs on the connection the caller passes and
// takes no lock; the caller holds the shared connection's lock or owns a
// private connection. The combined operations (adjust_item_stock,
// adjust_variant_stock) run in a transaction of their own, or in a savepoint
// of the caller's transaction, so their writes land together or not at all.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "base/result.h"
#include "records/db.h"

namespace ledgora {

// One row of stock_movements. Absent texts are stored as NULL.
struct StockMovement {
  std::string item_id;
  double change_qty = 0;  // positive into stock, negative out of it
  std::string reason;     // "opening", "adjustment", "sale", "purchase", ...
  std::optional<std::string> note;
  std::optional<std::string> ref_id;      // the document, order or transfer
  std::optional<std::string> godown_id;   // none: counts towards no godown
  std::optional<std::string> variant_id;  // set only by variant changes
  std::string created_at;                 // RFC 3339
  std::optional<std::string> updated_at;  // none: left NULL
};

// Inserts the movement under a new UUID v4 and answers that id. The foreign
// key on item_id refuses a movement of an unknown item ("FOREIGN KEY
// constraint failed").
Result<std::string> insert_stock_movement(db::Connection& conn, const StockMovement& movement);

// The item's own stock moves by `change` (move_stock, the rule the sync
// apply moves it by too). The row keeps its stamp and sync_id: stock is a
// figure each PC works out, never a new version of the item. An unknown item
// is not an error.
Result<void> add_to_item_stock(db::Connection& conn, const std::string& item_id, double change);

// The item's own stock moves by movement.change_qty (stamped with
// movement.created_at) and the movement is written; both or neither. No
// lower bound is applied: checks belong to the caller.
Result<void> adjust_item_stock(db::Connection& conn, const StockMovement& movement);

// item_variants.stock_qty += change; the row keeps its stamp and sync_id.
Result<int64_t> add_to_variant_stock(db::Connection& conn, const std::string& variant_id, double change);

// item_variants.stock_qty = stock (an absolute value); the row keeps its
// stamp and sync_id.
Result<int64_t> set_variant_stock(db::Connection& conn, const std::string& variant_id, double stock);

// A variant's stock moves by movement.change_qty: the movement (which must
// name movement.variant_id and its item) is written, and the variant and,
// while it is active, its item move by it (move_stock); all or nothing. No
// lower bound is applied.
Result<void> adjust_variant_stock(db::Connection& conn, const StockMovement& movement);

// When the item has at least one variant with is_active = 1, sets
// items.stock_qty to what its movements give (its own, without a variant,
// and those of its active variants: the rule the sync apply works stock out
// by) unless it already differs by less than the quantity tolerance. With no
// active variant, or an unknown item, nothing changes. The row keeps its
// stamp and sync_id, and no movement is written.
Result<void> recompute_item_stock_from_variants(db::Connection& conn, const std::string& item_id);

}  // namespace ledgora
