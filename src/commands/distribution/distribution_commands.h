// The bodies of the distribution area's commands, one declaration each,
// grouped by the file that defines them; register.cpp adds them to the table.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "app/db_state.h"
#include "base/result.h"
#include "records/distribution_records.h"

namespace ledgora::commands {

// godowns.cpp
Result<std::vector<Godown>> list_godowns(DbState& state);
Result<Godown> save_godown(DbState& state, Godown godown);
Result<void> delete_godown(DbState& state, std::string godown_id);

// stock_transfers.cpp
Result<StockTransfer> create_stock_transfer(DbState& state, NewStockTransfer transfer);
Result<std::vector<StockTransfer>> list_stock_transfers(DbState& state);

// van_dispatch.cpp
Result<VanDispatch> create_van_dispatch(DbState& state, NewVanDispatch dispatch);
Result<VanDispatch> close_van_dispatch(DbState& state, CloseVanDispatchInput input);
Result<std::vector<VanDispatch>> list_van_dispatches(DbState& state);

// batches.cpp
Result<std::vector<ItemBatch>> list_item_batches(DbState& state, std::optional<std::string> item_id,
                                                 std::optional<std::string> godown_id);
Result<ItemBatch> save_item_batch(DbState& state, ItemBatch batch);
Result<void> delete_item_batch(DbState& state, std::string batch_id);

// schemes.cpp
Result<std::vector<Scheme>> list_schemes(DbState& state, std::optional<bool> active_only);
Result<Scheme> save_scheme(DbState& state, Scheme scheme);
Result<void> delete_scheme(DbState& state, std::string scheme_id);

}  // namespace ledgora::commands
