/*
 * Builds one order line record from a database row.
 */
#include "records/queries_restaurant.h"

namespace ledgora {

Result<DiningOrderLine> dining_order_line_from_row(const db::Row& row) {
  // The names follow the column order of both line SELECTs; change them together.
  return read_record_columns<DiningOrderLine>(
      row, {"id", "item_id", "item_name", "quantity", "unit", "price", "gst_rate", "kot_sent", "sort_order",
            "variant_id", "variant_name", "addons_json", "voided"});
}

}  // namespace ledgora
