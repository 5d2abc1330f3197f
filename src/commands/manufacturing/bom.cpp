// Commands of bills of materials: the component lines and the operations of
// a finished good, saved, soft-deleted and listed.
#include <string>
#include <vector>

#include "base/clock.h"
#include "base/text.h"
#include "base/uuid.h"
#include "commands/manufacturing/manufacturing_commands.h"
#include "commands/manufacturing/manufacturing_shared.h"
#include "records/list_readers.h"
#include "records/queries_manufacturing.h"
#include "records/rows.h"

namespace ledgora::commands {

namespace {

using mfg::Module;

// Checks both items and then updates or inserts one line, inside the transaction of save_bom_line.
// The caller passes quantity and scrap already checked or clamped, and a line_id that is new when
// editing is false.
Result<void> write_bom_line(db::Connection& conn, const std::string& finished_item_id,
                            const std::string& component_item_id, double qty, double scrap_pct, int64_t sort_order,
                            const std::optional<std::string>& notes, const std::string& line_id, bool editing,
                            const std::string& now) {
  const std::string finished_kind = LG_TRY(
      or_not_found(db::query_one_row(conn, sql::query_bom_finished_kind, {finished_item_id}, db::text0),
                   "finished good not found"));
  // A semi-finished item is accepted here and as a component below, so one BOM can build on
  // another; a raw item cannot have a BOM and a finished product cannot be a component.
  if (finished_kind != "fg" && finished_kind != "semi") {
    return AppError::invalid("BOM finished good must be a finished product (fg) or semi-finished (semi) item");
  }
  const std::string component_kind = LG_TRY(
      or_not_found(db::query_one_row(conn, sql::query_bom_component_kind, {component_item_id}, db::text0),
                   "component not found"));
  if (component_kind != "raw" && component_kind != "semi") {
    return AppError::invalid("BOM components must be raw materials (raw) or semi-finished (semi) items");
  }
  if (editing) {
    // An edit keeps the stored finished good, so that is the one the
    // component must differ from.
    auto stored = LG_TRY(db::query_optional_row(conn, sql::query_bom_line_finished_item, {line_id}, db::text0));
    // When no line is stored under the id there is nothing to compare; the update then changes no
    // row and the read-back in save_bom_line reports the line as not found.
    if (stored && *stored == component_item_id) return AppError::invalid("a product cannot be its own component");
    // The finished good is not among the values: the one sent with an edit is checked for its kind
    // but does not move the line to another product.
    LG_TRY(db::execute(conn, sql::update_bom_line,
                       {line_id, component_item_id, qty, scrap_pct, sort_order, notes, now}));
    return {};
  }
  // Reached by new lines only, since an edit has returned above. A finished good and component
  // pair that already has a line is refused, so its quantity is changed by editing instead of by a
  // second line.
  if (LG_TRY(query_existing_bom_line_id(conn, finished_item_id, component_item_id))) {
    return AppError::invalid("this component is already on the BOM — edit the existing line");
  }
  LG_TRY(db::execute(conn, sql::insert_bom_line,
                     {line_id, finished_item_id, component_item_id, qty, scrap_pct, sort_order, notes, now}));
  return {};
}

}  // namespace

// Creates a line when id is missing or empty and edits the named one otherwise. Plain input checks
// come first, so bad input is refused without opening a connection; the checks that need stored
// items are left to write_bom_line.
Result<BomLine> save_bom_line(DbState& state, std::string finished_item_id, std::string component_item_id,
                              double qty, std::optional<double> scrap_pct, std::optional<int64_t> sort_order,
                              std::optional<std::string> notes, std::optional<std::string> id) {
  if (trim_unicode(finished_item_id).empty() || trim_unicode(component_item_id).empty()) {
    return AppError::invalid("finished good and component are required");
  }
  // The negated form refuses NaN as well as zero and negative quantities.
  if (!(qty > 0)) return AppError::invalid("BOM qty must be positive");
  // Compares with the finished good as sent; for an edit, write_bom_line repeats the test against
  // the stored one.
  if (finished_item_id == component_item_id) return AppError::invalid("a product cannot be its own component");
  // Scrap is clamped instead of refused: a missing value or -5 becomes 0, and 130 becomes 100.
  double scrap = scrap_pct.value_or(0);
  if (scrap < 0) scrap = 0;
  if (scrap > 100) scrap = 100;
  const int64_t order = sort_order.value_or(0);
  const std::string now = now_rfc3339();
  const bool editing = id && !id->empty();
  const std::string line_id = editing ? *id : new_uuid_v4();
  return with_company_conn(state, [&](db::Connection& conn) -> Result<BomLine> {
    LG_TRY(mfg::require_manufacturing_shop(conn, Module::Bom));
    return db::in_transaction(conn, [&]() -> Result<BomLine> {
      LG_TRY(write_bom_line(conn, finished_item_id, component_item_id, qty, scrap, order, notes, line_id, editing,
                            now));
      // Reading back inside the transaction means an edit of an unknown id ends in an error here
      // and not in a silent success.
      return or_not_found(db::query_one_row(conn, sql::query_bom_line_by_id, {line_id},
                                            [](const db::Row& r) { return read_record<BomLine>(r); }),
                          "BOM line not found");
    });
  });
}

Result<void> delete_bom_line(DbState& state, std::string id) {
  const std::string now = now_rfc3339();
  return with_company_conn(state, [&](db::Connection& conn) -> Result<void> {
    LG_TRY(mfg::require_manufacturing_shop(conn, Module::Bom));
    // The number of rows changed is not looked at, so an id that matches nothing also answers
    // success.
    LG_TRY(db::execute(conn, sql::soft_delete_bom_line, {id, now}));
    return {};
  });
}

Result<std::vector<BomLine>> list_bom_lines(DbState& state, std::string finished_item_id) {
  // Listings here use with_fresh_company_conn while the saving and deleting commands use
  // with_company_conn; the shop check is made on the same connection as the query.
  return with_fresh_company_conn(state, [&](db::Connection& conn) -> Result<std::vector<BomLine>> {
    LG_TRY(mfg::require_manufacturing_shop(conn, Module::Bom));
    return db::query_all_rows(conn, sql::next_bom_line_row, {finished_item_id},
                              [](const db::Row& r) { return read_record<BomLine>(r); });
  });
}

Result<std::vector<BomSummary>> list_bom_summaries(DbState& state) {
  return with_fresh_company_conn(state, [&](db::Connection& conn) -> Result<std::vector<BomSummary>> {
    LG_TRY(mfg::require_manufacturing_shop(conn, Module::Bom));
    return db::query_all_rows(conn, sql::next_bom_summary_list_row, {}, next_bom_summary_row);
  });
}

// Follows the pattern of save_bom_line: an empty or missing id means a new operation. The trimmed
// name is what gets stored, and negative minutes are raised to 0 instead of refused.
Result<BomOperation> save_bom_operation(DbState& state, std::string finished_item_id, std::string name,
                                        std::optional<int64_t> sort_order, std::optional<double> estimated_minutes,
                                        std::optional<std::string> work_center_id, std::optional<std::string> id) {
  const std::string trimmed = trim_unicode(name);
  if (trim_unicode(finished_item_id).empty() || trimmed.empty()) {
    return AppError::invalid("finished good and operation name are required");
  }
  const int64_t order = sort_order.value_or(0);
  double minutes = estimated_minutes.value_or(0);
  if (minutes < 0) minutes = 0;
  // An empty work center id is turned into no value, so it is not stored as a reference to a work
  // center with an empty id.
  if (work_center_id && work_center_id->empty()) work_center_id.reset();
  const std::string now = now_rfc3339();
  const bool editing = id && !id->empty();
  const std::string op_id = editing ? *id : new_uuid_v4();
  return with_company_conn(state, [&](db::Connection& conn) -> Result<BomOperation> {
    LG_TRY(mfg::require_manufacturing_shop(conn, Module::Bom));
    return db::in_transaction(conn, [&]() -> Result<BomOperation> {
      if (editing) {
        // The finished good is required on an edit too, but it is not written: the operation stays
        // with the product it was created for.
        LG_TRY(db::execute(conn, sql::update_bom_operation, {op_id, trimmed, order, minutes, work_center_id, now}));
      } else {
        LG_TRY(db::execute(conn, sql::insert_bom_operation,
                           {op_id, finished_item_id, trimmed, order, minutes, work_center_id, now}));
      }
      // The update's row count is not checked above; an unknown id is caught here, when the
      // operation cannot be read back.
      return or_not_found(db::query_one_row(conn, sql::query_bom_operation_by_id, {op_id}, next_bom_operation_row),
                          "operation not found");
    });
  });
}

Result<void> delete_bom_operation(DbState& state, std::string id) {
  const std::string now = now_rfc3339();
  return with_company_conn(state, [&](db::Connection& conn) -> Result<void> {
    LG_TRY(mfg::require_manufacturing_shop(conn, Module::Bom));
    // Takes the time of deletion along with the id, and an id that matches nothing is not
    // reported.
    LG_TRY(db::execute(conn, sql::soft_delete_bom_operation, {id, now}));
    return {};
  });
}

Result<std::vector<BomOperation>> list_bom_operations(DbState& state, std::string finished_item_id) {
  return with_fresh_company_conn(state, [&](db::Connection& conn) -> Result<std::vector<BomOperation>> {
    LG_TRY(mfg::require_manufacturing_shop(conn, Module::Bom));
    return db::query_all_rows(conn, sql::next_bom_operation_list_row, {finished_item_id}, next_bom_operation_row);
  });
}

}  // namespace ledgora::commands
