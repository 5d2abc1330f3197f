// The distribution area's commands, one line each: add(table, "name", {"argKey", ...},
// body[, dispatch::Mode::Async]).
#include "commands/distribution/distribution_commands.h"
#include "commands/program/program_table.h"

namespace ledgora::commands {

// The key list names what a body takes after its DbState. None of these entries passes a Mode, so
// they all take the default of add.
void register_distribution_commands(dispatch::CommandTable& table) {
  using dispatch::add;
  add(table, "list_godowns", {}, list_godowns);
  add(table, "save_godown", {"godown"}, save_godown);
  add(table, "delete_godown", {"godownId"}, delete_godown);
  add(table, "list_stock_transfers", {}, list_stock_transfers);
  add(table, "create_stock_transfer", {"transfer"}, create_stock_transfer);
  add(table, "list_van_dispatches", {}, list_van_dispatches);
  add(table, "create_van_dispatch", {"dispatch"}, create_van_dispatch);
  // The single key input stands for a whole CloseVanDispatchInput, the dispatch id and its
  // returned lines together.
  add(table, "close_van_dispatch", {"input"}, close_van_dispatch);
  add(table, "list_item_batches", {"itemId", "godownId"}, list_item_batches);
  add(table, "save_item_batch", {"batch"}, save_item_batch);
  add(table, "delete_item_batch", {"batchId"}, delete_item_batch);
  // The body takes activeOnly as an optional; without a value it lists as for false.
  add(table, "list_schemes", {"activeOnly"}, list_schemes);
  add(table, "save_scheme", {"scheme"}, save_scheme);
  add(table, "delete_scheme", {"schemeId"}, delete_scheme);
}

}  // namespace ledgora::commands
