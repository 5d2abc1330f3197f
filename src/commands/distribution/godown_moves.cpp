/*
 * Records a transfer as two movements that sum to zero, such as -10 and +10. No transaction is
 * opened here, so the caller needs one to keep both or neither.
 */
#include "commands/distribution/godown_moves.h"

#include "base/uuid.h"
#include "records/queries_distribution.h"

namespace ledgora::commands {

Result<void> write_godown_move(db::Connection& conn, const GodownMove& m) {
  LG_TRY(db::execute(conn, sql::insert_godown_move_movement,
                     {new_uuid_v4(), m.item_id, m.from_godown_id, -m.qty, m.out_reason, m.ref_id, m.note, m.now}));
  LG_TRY(db::execute(conn, sql::insert_godown_move_movement,
                     {new_uuid_v4(), m.item_id, m.to_godown_id, m.qty, m.in_reason, m.ref_id, m.note, m.now}));
  return {};
}

}  // namespace ledgora::commands
