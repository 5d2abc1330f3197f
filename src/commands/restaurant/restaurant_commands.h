// The bodies of the restaurant area's commands, one declaration each, grouped
// by the file that defines them; register.cpp adds them to the table.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "app/db_state.h"
#include "base/result.h"
#include "records/restaurant_records.h"

namespace ledgora::commands {

// dining_layout.cpp
Result<DiningLayout> list_dining_layout(DbState& state, std::optional<std::string> floor_id);
// Answers with the same DiningLayout type as list_dining_layout, as the table save and both
// deletes do, so a caller has a layout to show after a change without a second call.
Result<DiningLayout> save_dining_floor(DbState& state, std::optional<std::string> id, std::string name,
                                       std::optional<int64_t> sort_order);
// Only the name is mandatory: id, floor and sort order may each be absent, so the body has to cope
// with a table that names no floor.
Result<DiningLayout> save_dining_table(DbState& state, std::optional<std::string> id, std::string name,
                                       std::optional<std::string> floor_id, std::optional<int64_t> sort_order);
Result<DiningLayout> delete_dining_floor(DbState& state, std::string floor_id);
Result<DiningLayout> delete_dining_table(DbState& state, std::string table_id);

// dining_orders.cpp
Result<DiningOrder> get_or_open_dining_order(DbState& state, std::string table_id);
// Takes an order type where get_or_open_dining_order takes a table id, so the caller names no
// table here.
Result<DiningOrder> open_service_order(DbState& state, std::string order_type);
Result<std::vector<DiningOrder>> list_open_service_orders(DbState& state, std::optional<std::string> order_type);
Result<DiningOrder> get_dining_order(DbState& state, std::string order_id);
Result<DiningOrder> save_dining_order_lines(DbState& state, std::string order_id, std::vector<DiningOrderLine> lines,
                                            std::optional<std::string> notes);
// The amount is a plain double, so a caller has to pass a number; there is no separate way to say
// "no discount".
Result<DiningOrder> set_dining_bill_discount(DbState& state, std::string order_id, double amount);
// A negative count is stored as 0.
Result<DiningOrder> set_dining_guest_count(DbState& state, std::string order_id, int64_t guest_count);
// Name and phone are optional independently, so one can arrive without the other.
Result<DiningOrder> set_dining_customer(DbState& state, std::string order_id, std::optional<std::string> name,
                                        std::optional<std::string> phone);

// dining_settle.cpp
Result<DiningOrder> move_dining_order(DbState& state, std::string order_id, std::string to_table_id);
Result<std::vector<DiningTableStatus>> list_free_dining_tables(DbState& state, std::optional<std::string> floor_id,
                                                               std::optional<std::string> exclude_table_id);
// Splitting involves two orders but one is returned; a caller that needs the other has to fetch it
// by its id.
Result<DiningOrder> split_dining_order(DbState& state, std::string order_id, std::vector<std::string> line_ids);
// The invoice id is an input, so the caller must hold one before this call.
Result<void> mark_dining_order_paid(DbState& state, std::string order_id, std::string invoice_id);
Result<void> cancel_dining_order(DbState& state, std::string order_id, std::optional<bool> force);

// kitchen.cpp
Result<KotResult> send_dining_kot(DbState& state, std::string order_id, std::optional<bool> skip_print);
// Gets the line id alone, so the order to return has to be found from the line.
Result<DiningOrder> void_dining_line(DbState& state, std::string line_id);
Result<std::vector<KitchenQueueLine>> list_kitchen_queue(DbState& state);
// Shares its row type with list_kitchen_queue; a change to KitchenQueueLine reaches both lists.
Result<std::vector<KitchenQueueLine>> list_kitchen_sent_queue(DbState& state);

}  // namespace ledgora::commands
