// Commands of item batches: list_item_batches, save_item_batch and
// delete_item_batch. The register stands beside the stock ledger: saving
// or deleting a batch writes no stock movement.
#include <string>
#include <vector>

#include "base/clock.h"
#include "base/text.h"
#include "base/uuid.h"
#include "commands/distribution/distribution_commands.h"
#include "records/queries_distribution.h"
#include "records/rows.h"

namespace ledgora::commands {

// Lists, saves and deletes item batches in the open company's database. A save checks its input
// before it asks for a connection, then inserts or updates inside a transaction, depending on
// whether the batch came with an id. For the list, a filter that is not given reaches the query as
// an empty string, the same as one given empty.
Result<std::vector<ItemBatch>> list_item_batches(DbState& state, std::optional<std::string> item_id,
                                                 std::optional<std::string> godown_id) {
  return with_company_conn(state, [&](db::Connection& conn) {
    return db::query_all_rows(conn, sql::next_item_batch_row, {item_id.value_or(""), godown_id.value_or("")},
                              [](const db::Row& r) { return read_record<ItemBatch>(r); });
  });
}

Result<ItemBatch> save_item_batch(DbState& state, ItemBatch batch) {
  batch.batch_no = trim_unicode(batch.batch_no);
  if (batch.batch_no.empty()) return AppError::invalid("batch number is required");
  if (trim_unicode(batch.item_id).empty()) return AppError::invalid("item is required");
  if (batch.qty < 0) return AppError::invalid("quantity cannot be negative");
  const std::string now = now_rfc3339();
  return with_company_conn(state, [&](db::Connection& conn) {
    return db::in_transaction(conn, [&]() -> Result<ItemBatch> {
      // Taken before the id is filled in; tested later, a new batch would look like an existing
      // one and take the update path.
      const bool fresh = batch.id.empty();
      if (fresh) batch.id = new_uuid_v4();
      // Both statements share this list, so its order has to suit the insert and the update alike.
      const db::Params values{batch.id,        batch.item_id,   batch.batch_no, batch.mfg_date,
                              batch.expiry_date, batch.godown_id, batch.qty,      now};
      if (fresh) {
        LG_TRY(db::execute(conn, sql::insert_item_batch, values));
      } else if (LG_TRY(db::execute(conn, sql::update_item_batch, values)) == 0) {
        // No row changed means the id names no batch, and the error ends the transaction without a
        // write.
        return AppError::not_found("batch not found");
      }
      return batch;
    });
  });
}

// The number of rows deleted is not looked at, so an unknown id also succeeds.
Result<void> delete_item_batch(DbState& state, std::string batch_id) {
  return with_company_conn(state, [&](db::Connection& conn) -> Result<void> {
    LG_TRY(db::execute(conn, sql::delete_item_batch_row, {batch_id}));
    return {};
  });
}

}  // namespace ledgora::commands
