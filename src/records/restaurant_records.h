// Records of restaurant service: order lines, checks, the floor layout and
// the kitchen-ticket result. Field tables are in restaurant_records.cpp.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "records/record.h"

namespace ledgora {

// Read by dining_order_line_from_row (queries_restaurant.h): the line selects
// give the columns in another order, and a NULL unit reads as empty.
struct DiningOrderLine {
  std::string id;
  std::optional<std::string> item_id;
  std::string item_name;
  std::optional<std::string> variant_id, variant_name;
  std::optional<std::string> addons_json;  // the chosen add-ons as JSON text, kept unparsed
  double quantity = 1;
  std::string unit;
  double price = 0, gst_rate = 0;
  bool kot_sent = false, voided = false;
  int64_t sort_order = 0;
  static const RecordSpec<DiningOrderLine>& spec();
};

// A restaurant check with its lines; written only.
struct DiningOrder {
  std::string id;
  std::optional<std::string> table_id;
  std::string table_name, order_type;
  std::optional<std::string> token_no;
  std::string status;
  std::optional<std::string> notes, customer_name, customer_phone;
  double bill_discount = 0;
  int64_t guest_count = 0;
  std::optional<std::string> invoice_id;
  std::vector<DiningOrderLine> lines;
  static const RecordSpec<DiningOrder>& spec();
};

struct DiningFloor {
  std::string id, name;
  int64_t sort_order = 0, table_count = 0, occupied_count = 0;
  static const RecordSpec<DiningFloor>& spec();
};

// One table tile of the layout and of the free-table list.
struct DiningTableStatus {
  std::string id, name;
  int64_t sort_order = 0;
  std::optional<std::string> floor_id;
  bool occupied = false;
  std::optional<std::string> order_id;
  std::string floor_status;
  int64_t guest_count = 0;
  double guest_total = 0, bill_total = 0;
  int64_t pending_kot = 0, open_checks = 0;
  static const RecordSpec<DiningTableStatus>& spec();
};

struct DiningLayout {
  std::vector<DiningFloor> floors;
  std::optional<std::string> active_floor_id;
  std::vector<DiningTableStatus> tables;
  static const RecordSpec<DiningLayout>& spec();
};

// One line of the kitchen's to-send or sent queue.
struct KitchenQueueLine {
  std::string order_id;
  std::string station;    // "Parcel", the table's name, or "Table"
  std::string item_name;  // "Variant · Item" when the line has a variant
  double quantity = 0;
  // The line as the ticket words it: the dish, its variant and its add-ons.
  std::string dish_name;
  std::optional<std::string> variant_name;
  std::optional<std::string> addons_json;
  static const RecordSpec<KitchenQueueLine>& spec();
};

struct KotResult {
  DiningOrder order;
  bool printed = false;
  std::string message;
  static const RecordSpec<KotResult>& spec();
};

}  // namespace ledgora
