// Commands of stock transfers: create_stock_transfer and
// list_stock_transfers. A transfer is complete when saved: each line moves
// its quantity out of the source godown and into the destination, checked
// against the source's running stock; items.stock_qty is left alone.
#include <string>
#include <vector>

#include "base/clock.h"
#include "base/uuid.h"
#include "commands/billing/billing_text.h"
#include "commands/distribution/distribution_commands.h"
#include "commands/distribution/godown_moves.h"
#include "domain/godown_stock.h"
#include "domain/money.h"
#include "domain/numbering.h"
#include "records/queries_distribution.h"
#include "records/rows.h"

namespace ledgora::commands {

namespace {

// Shared by the write path and the listing, so a new transfer answers with lines read the same way
// as listed ones.
Result<std::vector<StockTransferLine>> transfer_lines(db::Connection& conn, const std::string& transfer_id) {
  return db::query_all_rows(conn, sql::next_stock_transfer_line_row, {transfer_id},
                            [](const db::Row& r) { return read_record<StockTransferLine>(r); });
}

// Runs inside the transaction of create_stock_transfer, which has already checked that the godowns
// differ and the quantities are positive. The header goes in before the lines are checked, so an
// error on a later line relies on that transaction to undo what was written.
Result<StockTransfer> write_transfer(db::Connection& conn, const NewStockTransfer& in, const std::string& now) {
  if (LG_TRY(db::query_one_row(conn, sql::query_transfer_godown_count_first, {in.from_godown_id}, db::i64_0)) == 0 ||
      LG_TRY(db::query_one_row(conn, sql::query_transfer_godown_count_second, {in.to_godown_id}, db::i64_0)) == 0) {
    return AppError::invalid("invalid godown selected");
  }
  StockTransfer out;
  out.id = new_uuid_v4();
  // Counted before the insert, so the new row is not in its own number: a count of 4 gives a
  // number formatted from 5.
  const int64_t count = LG_TRY(db::query_one_row(conn, sql::query_stock_transfer_count, {}, db::i64_0));
  out.transfer_number = format_document_number("ST", count + 1);
  LG_TRY(db::execute(conn, sql::insert_stock_transfer,
                     {out.id, out.transfer_number, in.from_godown_id, in.to_godown_id, in.transfer_date, in.notes,
                      now}));
  for (const NewStockTransferLine& line : in.lines) {
    if (LG_TRY(db::query_one_row(conn, sql::query_transfer_item_count, {line.item_id}, db::i64_0)) == 0) {
      return AppError::invalid("unknown item " + line.item_id);
    }
    // Read again for each line, after the earlier lines have written their moves, so an item named
    // twice cannot be overdrawn. With 10 in the source and lines of 6 and 5, the first leaves 4
    // and the second is refused.
    const double available = LG_TRY(godown_item_stock(conn, in.from_godown_id, line.item_id));
    // The tolerance keeps a line that takes the whole stock from failing on a floating-point
    // remainder.
    if (line.qty > available + money::kQuantityTolerance) {
      const std::string name = LG_TRY(query_transfer_item_name(conn, line.item_id));
      return AppError::invalid("Not enough stock in source godown for \"" + name + "\" (available " +
                               format_amount_2dp(available) + ", need " + format_amount_2dp(line.qty) + ")");
    }
    LG_TRY(db::execute(conn, sql::insert_stock_transfer_line, {new_uuid_v4(), out.id, line.item_id, line.qty}));
    // One call records both sides under the transfer's id, so what leaves the source and what
    // reaches the destination is the same quantity.
    LG_TRY(write_godown_move(conn, {line.item_id, in.from_godown_id, in.to_godown_id, line.qty, "transfer_out",
                                    "transfer_in", out.id, in.notes, now}));
  }
  out.lines = LG_TRY(transfer_lines(conn, out.id));
  out.from_godown_id = in.from_godown_id;
  out.from_godown_name = LG_TRY(query_transfer_godown_name_first(conn, in.from_godown_id));
  out.to_godown_id = in.to_godown_id;
  out.to_godown_name = LG_TRY(query_transfer_godown_name_second(conn, in.to_godown_id));
  out.transfer_date = in.transfer_date;
  out.notes = in.notes;
  out.created_at = now;
  return out;
}

}  // namespace

Result<StockTransfer> create_stock_transfer(DbState& state, NewStockTransfer transfer) {
  if (transfer.from_godown_id == transfer.to_godown_id) {
    return AppError::invalid("source and destination godown must differ");
  }
  if (transfer.lines.empty()) return AppError::invalid("add at least one item to transfer");
  for (const NewStockTransferLine& line : transfer.lines) {
    // Written as a negated comparison so that NaN is refused along with zero and negative
    // quantities.
    if (!(line.qty > 0)) return AppError::invalid("transfer quantity must be greater than zero");
  }
  // Taken once, so the header, its moves and the returned created_at carry the same timestamp.
  const std::string now = now_rfc3339();
  return with_company_conn(state, [&](db::Connection& conn) {
    return db::in_transaction(conn, [&] { return write_transfer(conn, transfer, now); });
  });
}

Result<std::vector<StockTransfer>> list_stock_transfers(DbState& state) {
  return with_company_conn(state, [&](db::Connection& conn) -> Result<std::vector<StockTransfer>> {
    auto transfers = LG_TRY(db::query_all_rows(conn, sql::next_stock_transfer_row, {}, [](const db::Row& r) {
      // The columns are named because lines is not among them; the loop below fills it with one
      // query per transfer.
      return read_record_columns<StockTransfer>(
          r, {"id", "transfer_number", "from_godown_id", "from_godown_name", "to_godown_id", "to_godown_name",
              "transfer_date", "notes", "created_at"});
    }));
    for (StockTransfer& t : transfers) t.lines = LG_TRY(transfer_lines(conn, t.id));
    return transfers;
  });
}

}  // namespace ledgora::commands
