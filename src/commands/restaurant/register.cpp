// The restaurant area's commands, one line each: add(table, "name", {"argKey", ...},
// body[, dispatch::Mode::Async]).
#include "commands/program/program_table.h"
#include "commands/restaurant/restaurant_commands.h"

namespace ledgora::commands {

// Ties each command name to its function. The argument keys stand in the order of the function's
// parameters after the state, so a new parameter needs its key at the same position. None of these
// entries names a dispatch mode, so all use the default.
void register_restaurant_commands(dispatch::CommandTable& table) {
  using dispatch::add;
  add(table, "list_dining_layout", {"floorId"}, list_dining_layout);
  add(table, "save_dining_floor", {"id", "name", "sortOrder"}, save_dining_floor);
  add(table, "delete_dining_floor", {"floorId"}, delete_dining_floor);
  add(table, "save_dining_table", {"id", "name", "floorId", "sortOrder"}, save_dining_table);
  add(table, "delete_dining_table", {"tableId"}, delete_dining_table);
  // Both keys feed optional strings, so swapping them would still compile and would filter by the
  // wrong id.
  add(table, "list_free_dining_tables", {"floorId", "excludeTableId"}, list_free_dining_tables);
  add(table, "get_or_open_dining_order", {"tableId"}, get_or_open_dining_order);
  add(table, "open_service_order", {"orderType"}, open_service_order);
  add(table, "list_open_service_orders", {"orderType"}, list_open_service_orders);
  add(table, "get_dining_order", {"orderId"}, get_dining_order);
  add(table, "save_dining_order_lines", {"orderId", "lines", "notes"}, save_dining_order_lines);
  add(table, "void_dining_line", {"lineId"}, void_dining_line);
  add(table, "set_dining_bill_discount", {"orderId", "amount"}, set_dining_bill_discount);
  add(table, "set_dining_guest_count", {"orderId", "guestCount"}, set_dining_guest_count);
  // Keys and parameters are matched by position, not by spelling: customerName feeds the parameter
  // name, and customerPhone feeds phone.
  add(table, "set_dining_customer", {"orderId", "customerName", "customerPhone"}, set_dining_customer);
  add(table, "move_dining_order", {"orderId", "toTableId"}, move_dining_order);
  add(table, "split_dining_order", {"orderId", "lineIds"}, split_dining_order);
  add(table, "mark_dining_order_paid", {"orderId", "invoiceId"}, mark_dining_order_paid);
  add(table, "cancel_dining_order", {"orderId", "force"}, cancel_dining_order);
  // Unless skipPrint is true, this command returns only after `lp` has run for each copy or
  // failed.
  add(table, "send_dining_kot", {"orderId", "skipPrint"}, send_dining_kot);
  // The two queue commands take no arguments, hence the empty key lists.
  add(table, "list_kitchen_queue", {}, list_kitchen_queue);
  add(table, "list_kitchen_sent_queue", {}, list_kitchen_sent_queue);
}

}  // namespace ledgora::commands
