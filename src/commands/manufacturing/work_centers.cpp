// Commands of work centres: the named stations of the shop floor, saved as a
// whole, deleted (their BOM operations let go of them) and listed.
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

// Serves both new and existing work centres: the id decides between insert and update, and the
// saved row is read back as the answer.
Result<WorkCenter> save_work_center(DbState& state, std::string name, std::optional<std::string> notes,
                                    std::optional<bool> is_active, std::optional<std::string> id) {
  const std::string trimmed = trim_unicode(name);
  if (trimmed.empty()) return AppError::invalid("work center name is required");
  // A missing flag counts as active, on an edit as well as on a new work centre.
  const bool active = is_active.value_or(true);
  const std::string now = now_rfc3339();
  // An empty id is treated like a missing one and leads to an insert under a new id.
  const bool editing = id && !id->empty();
  const std::string wc_id = editing ? *id : new_uuid_v4();
  return with_company_conn(state, [&](db::Connection& conn) -> Result<WorkCenter> {
    LG_TRY(mfg::require_manufacturing_shop(conn, mfg::Module::JobWork));
    return db::in_transaction(conn, [&]() -> Result<WorkCenter> {
      // Both statements share this parameter list, so their parameters must stay in the same
      // order.
      LG_TRY(db::execute(conn, editing ? sql::update_work_center : sql::insert_work_center,
                         {wc_id, trimmed, notes, active, now}));
      // An update with an unknown id changes no row; this read then finds nothing and turns that
      // into the not-found error.
      return or_not_found(db::query_one_row(conn, sql::query_work_center_fields, {wc_id}, next_work_center_row),
                          "work center not found");
    });
  });
}

Result<void> delete_work_center(DbState& state, std::string id) {
  const std::string now = now_rfc3339();
  return with_company_conn(state, [&](db::Connection& conn) -> Result<void> {
    LG_TRY(mfg::require_manufacturing_shop(conn, mfg::Module::JobWork));
    return db::in_transaction(conn, [&]() -> Result<void> {
      // The references go first, so that no BOM operation is left pointing at a deleted work
      // centre. Both statements run in one transaction; the number of deleted rows is not checked.
      LG_TRY(db::execute(conn, sql::clear_bom_operation_work_center, {id, now}));
      LG_TRY(db::execute(conn, sql::delete_work_center, {id}));
      return {};
    });
  });
}

Result<std::vector<WorkCenter>> list_work_centers(DbState& state) {
  return with_fresh_company_conn(state, [&](db::Connection& conn) -> Result<std::vector<WorkCenter>> {
    LG_TRY(mfg::require_manufacturing_shop(conn, mfg::Module::JobWork));
    return db::query_all_rows(conn, sql::next_work_center_list_row, {}, next_work_center_row);
  });
}

}  // namespace ledgora::commands
