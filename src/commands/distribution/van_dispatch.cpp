// Commands of van dispatches: create_van_dispatch, close_van_dispatch and
// list_van_dispatches. A dispatch loads a van godown from a warehouse
// (checked against the warehouse's running stock) and is closed once, with
// the returns moved back; items.stock_qty is never touched.
#include <string>
#include <unordered_map>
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

// Builds a dispatch from two queries: the header row, read with lines left out because it is no
// column, and then the line rows. Creating, closing and listing all answer through here.
Result<VanDispatch> load_van_dispatch(db::Connection& conn, const std::string& dispatch_id) {
  VanDispatch d = LG_TRY(db::query_one_row(conn, sql::query_van_dispatch_row, {dispatch_id}, [](const db::Row& r) {
    return read_record<VanDispatch>(r, {"lines"});
  }));
  d.lines = LG_TRY(db::query_all_rows(conn, sql::next_van_dispatch_line_row, {dispatch_id},
                                      [](const db::Row& r) { return read_record<VanDispatchLine>(r); }));
  return d;
}

// Writes header, lines and moves inside the caller's transaction and returns just the id, which
// the caller uses to read the dispatch back. Since the header precedes the line checks, a refused
// line depends on the rollback to remove it.
Result<std::string> write_dispatch(db::Connection& conn, const NewVanDispatch& in, const std::string& now) {
  // The van side must be a godown of kind van; the warehouse side below is only checked for
  // existence.
  const std::string kind = LG_TRY(db::query_one_row(conn, sql::query_godown_kind, {in.van_godown_id}, db::text0));
  if (kind != "van") {
    return AppError::invalid("selected godown is not marked as a van \u2014 set godown type to Van in Godowns");
  }
  if (LG_TRY(db::query_one_row(conn, sql::query_dispatch_godown_count, {in.warehouse_godown_id}, db::i64_0)) == 0) {
    return AppError::invalid("invalid warehouse godown");
  }
  const std::string id = new_uuid_v4();
  // Must precede the insert, or the dispatch would count itself: a count of 7 gives a number
  // formatted from 8.
  const int64_t count = LG_TRY(db::query_one_row(conn, sql::query_van_dispatch_count, {}, db::i64_0));
  LG_TRY(db::execute(conn, sql::insert_van_dispatch,
                     {id, format_document_number("VD", count + 1), in.warehouse_godown_id, in.van_godown_id,
                      in.salesman, in.route_notes, in.dispatch_date, in.notes, now}));
  for (const NewVanDispatchLine& line : in.lines) {
    if (LG_TRY(db::query_one_row(conn, sql::query_dispatch_item_count, {line.item_id}, db::i64_0)) == 0) {
      return AppError::invalid("unknown item " + line.item_id);
    }
    // The warehouse stock is read after the moves of the earlier lines, so repeated items add up:
    // with 20 in stock, lines of 15 and 8 fail at the second, where 5 are left.
    const double available = LG_TRY(godown_item_stock(conn, in.warehouse_godown_id, line.item_id));
    if (line.qty_loaded > available + money::kQuantityTolerance) {
      const std::string name = LG_TRY(query_dispatch_item_name(conn, line.item_id));
      return AppError::invalid("Not enough stock in warehouse for \"" + name + "\" (available " +
                               format_amount_2dp(available) + ", need " + format_amount_2dp(line.qty_loaded) + ")");
    }
    LG_TRY(db::execute(conn, sql::insert_van_dispatch_line, {new_uuid_v4(), id, line.item_id, line.qty_loaded}));
    // Loading is a move between two godowns, out of the warehouse and into the van, tied to the
    // dispatch by its id.
    LG_TRY(write_godown_move(conn, {line.item_id, in.warehouse_godown_id, in.van_godown_id, line.qty_loaded,
                                    "dispatch_out", "dispatch_in", id, std::string("Van load"), now}));
  }
  return id;
}

// A line named twice: the last return given for it stands, and only that
// quantity moves back, so qty_returned always equals what was moved for the line.
Result<void> write_close(db::Connection& conn, const VanDispatch& d, const CloseVanDispatchInput& in,
                         const std::string& now) {
  // Keyed by line id, this map gives both the upper limit of a return and proof that the line
  // belongs to this dispatch.
  std::unordered_map<std::string, double> loaded;
  for (const VanDispatchLine& l : d.lines) loaded.emplace(l.id, l.qty_loaded);
  // All entries are checked before the first write, including those a later entry for the same
  // line will override.
  for (const CloseVanDispatchLine& l : in.lines) {
    auto found = loaded.find(l.line_id);
    if (found == loaded.end()) return AppError::invalid("unknown dispatch line");
    if (l.qty_returned < 0 || l.qty_returned > found->second + money::kQuantityTolerance) {
      return AppError::invalid("return quantity must be between 0 and loaded quantity");
    }
  }
  // Holds the position of the final entry for each line. For entries A=3, B=1, A=5 it gives A at 2
  // and B at 1, so the loop skips position 0 and moves 1 of B and 5 of A.
  std::unordered_map<std::string, size_t> last;
  for (size_t k = 0; k < in.lines.size(); ++k) last[in.lines[k].line_id] = k;
  for (size_t k = 0; k < in.lines.size(); ++k) {
    const CloseVanDispatchLine& l = in.lines[k];
    if (last[l.line_id] != k) continue;
    LG_TRY(db::execute(conn, sql::update_van_dispatch_line_returned, {l.line_id, l.qty_returned}));
    // A zero return is stored on the line above but needs no stock move.
    if (l.qty_returned == 0) continue;
    const std::string item_id = LG_TRY(db::query_one_row(conn, sql::query_dispatch_line_item, {l.line_id}, db::text0));
    // The godowns are swapped against the load, van first, and both sides carry the same label.
    // Only the return is moved: of 10 loaded with 3 back, 3 go to the warehouse and nothing is
    // written here for the other 7.
    LG_TRY(write_godown_move(conn, {item_id, d.van_godown_id, d.warehouse_godown_id, l.qty_returned,
                                    "dispatch_return", "dispatch_return", d.id, std::string("Van return"), now}));
  }
  LG_TRY(db::execute(conn, sql::update_van_dispatch_closed, {d.id, now}));
  return {};
}

}  // namespace

Result<VanDispatch> create_van_dispatch(DbState& state, NewVanDispatch dispatch) {
  if (dispatch.warehouse_godown_id == dispatch.van_godown_id) {
    return AppError::invalid("warehouse and van godown must differ");
  }
  if (dispatch.lines.empty()) return AppError::invalid("add at least one item to load");
  for (const NewVanDispatchLine& line : dispatch.lines) {
    // The negated comparison also refuses NaN, which would pass a test for zero or less.
    if (!(line.qty_loaded > 0)) return AppError::invalid("load quantity must be greater than zero");
  }
  const std::string now = now_rfc3339();
  return with_company_conn(state, [&](db::Connection& conn) {
    return db::in_transaction(conn, [&]() -> Result<VanDispatch> {
      const std::string id = LG_TRY(write_dispatch(conn, dispatch, now));
      return load_van_dispatch(conn, id);
    });
  });
}

Result<VanDispatch> close_van_dispatch(DbState& state, CloseVanDispatchInput input) {
  const std::string now = now_rfc3339();
  return with_company_conn(state, [&](db::Connection& conn) {
    return db::in_transaction(conn, [&]() -> Result<VanDispatch> {
      const VanDispatch d = LG_TRY(load_van_dispatch(conn, input.dispatch_id));
      // Checked on the dispatch read inside this transaction, before any return is moved; a second
      // close would otherwise bring the same goods back twice.
      if (d.status == "closed") return AppError::invalid("dispatch is already closed");
      LG_TRY(write_close(conn, d, input, now));
      // Read again because d still holds the status and returned quantities from before the close.
      return load_van_dispatch(conn, d.id);
    });
  });
}

Result<std::vector<VanDispatch>> list_van_dispatches(DbState& state) {
  return with_company_conn(state, [&](db::Connection& conn) -> Result<std::vector<VanDispatch>> {
    auto ids = LG_TRY(db::query_all_rows(conn, sql::next_van_dispatch_id_row, {}, db::text0));
    std::vector<VanDispatch> out;
    out.reserve(ids.size());
    // Each id costs two further queries, header and lines, and one failing load fails the whole
    // list.
    for (const std::string& id : ids) out.push_back(LG_TRY(load_van_dispatch(conn, id)));
    return out;
  });
}

}  // namespace ledgora::commands
