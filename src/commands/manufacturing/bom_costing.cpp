// Commands of BOM costing: the labour and overhead rates of a finished good,
// and its standard cost rolled up through the exploded BOM.
#include <string>

#include "base/clock.h"
#include "base/text.h"
#include "commands/manufacturing/manufacturing_commands.h"
#include "commands/manufacturing/manufacturing_shared.h"
#include "records/queries_manufacturing.h"

namespace ledgora::commands {

Result<BomCosting> get_bom_costing(DbState& state, std::string finished_item_id) {
  return with_fresh_company_conn(state, [&](db::Connection& conn) -> Result<BomCosting> {
    LG_TRY(mfg::require_manufacturing_shop(conn, mfg::Module::Bom));
    return mfg::bom_costing_for(conn, finished_item_id);
  });
}

Result<BomCosting> save_bom_costing(DbState& state, std::string finished_item_id, double labour_per_unit,
                                    double overhead_per_unit) {
  if (trim_unicode(finished_item_id).empty()) return AppError::invalid("finished good is required");
  const double labour = labour_per_unit < 0 ? 0 : labour_per_unit;
  const double overhead = overhead_per_unit < 0 ? 0 : overhead_per_unit;
  const std::string now = now_rfc3339();
  return with_company_conn(state, [&](db::Connection& conn) -> Result<BomCosting> {
    LG_TRY(mfg::require_manufacturing_shop(conn, mfg::Module::Bom));
    if (LG_TRY(db::query_one_row(conn, sql::query_bom_costing_item_count, {finished_item_id}, db::i64_0)) == 0) {
      return AppError::not_found("finished good not found");
    }
    // The rates stay only when the costing that answers them succeeds.
    return db::in_transaction(conn, [&]() -> Result<BomCosting> {
      LG_TRY(db::execute(conn, sql::upsert_bom_costing, {finished_item_id, labour, overhead, now}));
      return mfg::bom_costing_for(conn, finished_item_id);
    });
  });
}

}  // namespace ledgora::commands
