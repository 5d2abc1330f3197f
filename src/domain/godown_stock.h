// Godown stock and batch consumption, the two services the documents' stock
// effects use of the distribution wing.
//
// A godown keeps no stock figure: its stock of an item is the sum of the
// stock movements naming both. Batches are consumed earliest expiry first.
// Both run on the caller's connection inside the caller's transaction and
// take no lock of their own.
#pragma once

#include <optional>
#include <string>

#include "base/result.h"
#include "records/db.h"

namespace ledgora {

// The sum of change_qty of the item's movements in the godown; 0 without any.
Result<double> godown_item_stock(db::Connection& conn, const std::string& godown_id, const std::string& item_id);

// Takes `quantity` out of the item's batches with stock (of the godown when
// one is given and not empty): dated batches by expiry date, then undated
// ones (NULL before empty), ties by batch number. Reads every candidate
// before writing; a quantity beyond all batches is not recorded anywhere and
// is no error. A quantity of 1e-9 or less reads and writes nothing.
// With a document id, every amount taken is recorded against the document
// and the item (batch_takes), for give_back_batches.
Result<void> consume_batches_fefo(db::Connection& conn, const std::string& item_id,
                                  const std::optional<std::string>& godown_id, double quantity,
                                  const std::string& now,
                                  const std::optional<std::string>& document_id = std::nullopt);

// Gives back to each batch what the document took of the item, then forgets
// the record; a document that took nothing (or was posted before takes were
// recorded) gives nothing back. A batch deleted since is skipped.
Result<void> give_back_batches(db::Connection& conn, const std::string& document_id, const std::string& item_id,
                               const std::string& now);

}  // namespace ledgora
