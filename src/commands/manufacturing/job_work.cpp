// Commands of job work: goods sent from stock to an outside processor and
// taken back. A draft moves no stock; sending takes every line out of the
// items' total stock, receiving puts back what came back and records the
// processing charge.
#include <map>
#include <string>
#include <vector>

#include "base/clock.h"
#include "base/text.h"
#include "base/uuid.h"
#include "commands/manufacturing/manufacturing_commands.h"
#include "commands/manufacturing/manufacturing_shared.h"
#include "domain/money.h"
#include "domain/numbering.h"
#include "records/list_readers.h"
#include "records/queries_manufacturing.h"
#include "records/rows.h"

namespace ledgora::commands {

namespace {

using mfg::Module;

Result<std::vector<JobWorkLine>> load_job_work_lines(db::Connection& conn, const std::string& job_id) {
  return db::query_all_rows(conn, sql::next_job_work_line_row, {job_id},
                            [](const db::Row& r) { return read_record<JobWorkLine>(r); });
}

// Reads the header with lines left out, since it is no column of that row, and fills it from a
// second query. Both the listing and job_step answer with this form.
Result<JobWorkOrder> load_job_work_order(db::Connection& conn, const std::string& job_id) {
  JobWorkOrder order = LG_TRY(db::query_one_row(conn, sql::query_job_work_order_header, {job_id},
                                                [](const db::Row& r) {
                                                  return read_record<JobWorkOrder>(r, {"lines"});
                                                }));
  order.lines = LG_TRY(load_job_work_lines(conn, job_id));
  return order;
}

// Sending, receiving and cancelling call this inside their transaction, so the status they test
// belongs to the same unit of work as their writes.
Result<std::string> job_status(db::Connection& conn, const std::string& job_id) {
  return db::query_one_row(conn, sql::query_send_job_status, {job_id}, db::text0);
}

// Runs `step` on the shared connection of a manufacturing shop in one
// transaction, then answers the job read back inside it.
template <class F>
Result<JobWorkOrder> job_step(DbState& state, const std::string& job_id, F&& step) {
  return with_company_conn(state, [&](db::Connection& conn) -> Result<JobWorkOrder> {
    LG_TRY(mfg::require_manufacturing_shop(conn, Module::JobWork));
    return db::in_transaction(conn, [&]() -> Result<JobWorkOrder> {
      // An error from the step returns at once, before the read-back, and leaves the transaction
      // to undo the step's earlier writes.
      LG_TRY(step(conn));
      return load_job_work_order(conn, job_id);
    });
  });
}

}  // namespace

// Stores a draft and touches no stock; availability is not tested until send_job_work_order.
Result<JobWorkOrder> create_job_work_order(DbState& state, NewJobWorkOrder order) {
  if (trim_unicode(order.party_id).empty()) return AppError::invalid("job worker / vendor is required");
  std::vector<NewJobWorkLine> lines;
  for (const NewJobWorkLine& l : order.lines) {
    // Entries without an item or with a quantity not above zero are dropped silently. From
    // quantities 5, 0 and -2 one line remains, and the order is refused only if none does.
    if (!l.item_id.empty() && l.qty_sent > 0) lines.push_back(l);
  }
  if (lines.empty()) return AppError::invalid("add at least one item to send");
  const std::string now = now_rfc3339();
  // Made before job_step is called because job_step needs the id to read the new job back.
  const std::string id = new_uuid_v4();
  return job_step(state, id, [&](db::Connection& conn) -> Result<void> {
    if (LG_TRY(db::query_one_row(conn, sql::query_job_work_party_count, {order.party_id}, db::i64_0)) == 0) {
      return AppError::not_found("vendor not found");
    }
    // Taken before the insert so the order does not count itself: a count of 2 gives a number
    // formatted from 3.
    const int64_t count = LG_TRY(db::query_one_row(conn, sql::query_job_work_count, {}, db::i64_0));
    LG_TRY(db::execute(conn, sql::insert_job_work_order,
                       {id, format_document_number("JW", count + 1), order.party_id, order.notes, now}));
    // Numbers the kept lines from 0 in the order given, so dropped entries leave no gaps.
    int64_t sort = 0;
    for (const NewJobWorkLine& l : lines) {
      LG_TRY(db::execute(conn, sql::insert_job_work_line, {new_uuid_v4(), id, l.item_id, l.qty_sent, sort++}));
    }
    return {};
  });
}

Result<JobWorkOrder> send_job_work_order(DbState& state, std::string job_id) {
  const std::string now = now_rfc3339();
  const std::string today = utc_date_today();
  return job_step(state, job_id, [&](db::Connection& conn) -> Result<void> {
    if (LG_TRY(job_status(conn, job_id)) != "draft") return AppError::invalid("only draft job work can be sent");
    const std::vector<JobWorkLine> lines = LG_TRY(load_job_work_lines(conn, job_id));
    if (lines.empty()) return AppError::invalid("job work has no lines");
    // Each line is measured against what the earlier lines of this order left.
    std::map<std::string, double> left;
    // The whole order is checked before any movement is written, so the stored stock does not yet
    // reflect earlier lines and the map has to. With 10 in stock and lines of 6 and 5 for one
    // item, the first leaves 4 and the second is refused.
    for (const JobWorkLine& l : lines) {
      auto it = left.find(l.item_id);
      double available = 0;
      if (it != left.end()) {
        available = it->second;
      } else {
        // Stock is queried at an item's first line only; a later query would return the untouched
        // figure and hide what this order already takes.
        available = LG_TRY(db::query_one_row(conn, sql::query_job_work_item_stock, {l.item_id}, db::f64_0));
      }
      if (l.qty_sent > available + money::kQuantityTolerance) return mfg::not_enough(l.item_name, available, l.qty_sent);
      left[l.item_id] = available - l.qty_sent;
    }
    const std::string number = LG_TRY(query_send_job_number(conn, job_id));
    const std::string note = "JW " + number + " sent";
    for (const JobWorkLine& l : lines) {
      // The negative quantity takes the goods out of stock; receiving records a positive one under
      // job_work_in.
      LG_TRY(mfg::record_stock_movement(conn, l.item_id, std::nullopt, -l.qty_sent, "job_work_out", job_id, note,
                                        now));
    }
    LG_TRY(db::execute(conn, sql::update_job_work_sent, {job_id, today, now}));
    return {};
  });
}

Result<JobWorkOrder> receive_job_work_order(DbState& state, ReceiveJobWorkInput input) {
  const std::string now = now_rfc3339();
  // Without a date from the caller, the current UTC date is used.
  const std::string received_date = input.received_date ? *input.received_date : utc_date_today();
  // A missing, zero or negative charge is recorded as 0.
  const double charge = input.processing_charge && *input.processing_charge > 0 ? *input.processing_charge : 0.0;
  // Refers into the by-value input, which lives until job_step has returned.
  const std::string& job_id = input.job_id;
  return job_step(state, job_id, [&](db::Connection& conn) -> Result<void> {
    if (LG_TRY(job_status(conn, job_id)) != "sent") return AppError::invalid("only sent job work can be received");
    const std::string number = LG_TRY(db::query_one_row(conn, sql::query_receive_job_number, {job_id}, db::text0));
    const std::string note = "JW " + number + " received";
    // A line named twice records the sum of its entries, which is what
    // moves into stock for it.
    std::map<std::string, double> recorded;
    for (const ReceiveJobWorkLine& entry : input.lines) {
      // A negative quantity counts as 0, so an entry can never take stock out.
      const double q = entry.qty_received > 0 ? entry.qty_received : 0.0;
      // The query takes the job id along with the line id, so a line of another job is reported as
      // not found.
      auto item = LG_TRY(
          db::query_optional_row(conn, sql::query_receive_job_line_item, {entry.line_id, job_id}, db::text0));
      if (!item) return AppError::not_found("job work line not found");
      // The total starts at 0 in each call and grows per entry. Entries of 3 and 4 for one line
      // write 3 and then 7 to it, while the movements below add 3 and 4, so line and stock agree
      // on 7.
      const double total = (recorded[entry.line_id] += q);
      LG_TRY(db::execute(conn, sql::update_job_work_line_received, {entry.line_id, total}));
      // Moves this entry's q and not the running total, which would count earlier entries again. A
      // zero entry still updates the line but writes no movement.
      if (q > 0) LG_TRY(mfg::record_stock_movement(conn, *item, std::nullopt, q, "job_work_in", job_id, note, now));
    }
    LG_TRY(db::execute(conn, sql::update_job_work_received, {job_id, received_date, charge, now}));
    return {};
  });
}

Result<JobWorkOrder> cancel_job_work_order(DbState& state, std::string job_id) {
  const std::string now = now_rfc3339();
  return job_step(state, job_id, [&](db::Connection& conn) -> Result<void> {
    // A draft has moved no stock, so cancelling has nothing to put back; once the status has moved
    // on, this refuses.
    if (LG_TRY(job_status(conn, job_id)) != "draft") return AppError::invalid("only draft job work can be cancelled");
    LG_TRY(db::execute(conn, sql::update_job_work_cancelled, {job_id, now}));
    return {};
  });
}

Result<std::vector<JobWorkOrder>> list_job_work_orders(DbState& state) {
  return with_fresh_company_conn(state, [&](db::Connection& conn) -> Result<std::vector<JobWorkOrder>> {
    LG_TRY(mfg::require_manufacturing_shop(conn, Module::JobWork));
    const auto ids = LG_TRY(db::query_all_rows(conn, sql::next_job_work_order_list_id, {}, next_job_work_order_id_row));
    std::vector<JobWorkOrder> out;
    out.reserve(ids.size());
    // Loads each order with its lines by separate queries, and one failure ends the listing with
    // that error.
    for (const std::string& id : ids) out.push_back(LG_TRY(load_job_work_order(conn, id)));
    return out;
  });
}

}  // namespace ledgora::commands
