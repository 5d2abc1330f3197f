// Commands of godowns: list_godowns, save_godown and delete_godown. One
// godown is the default; a van never is, and neither the default, the last
// godown nor one with stock history can be deleted.
#include <string>
#include <vector>

#include "base/clock.h"
#include "base/text.h"
#include "base/uuid.h"
#include "commands/distribution/distribution_commands.h"
#include "records/queries_distribution.h"
#include "records/rows.h"

namespace ledgora::commands {

namespace {

// Keeps the list of godowns and guards which of them may be the default or be deleted. Saving
// first reduces the kind to "van" or "warehouse", where anything but "van" after trimming counts
// as a warehouse, then writes the row and clears the other defaults in one transaction. Deleting
// passes three checks in turn, each with its own message, before the row goes.
std::string godown_kind_of(const std::string& given) { return trim_unicode(given) == "van" ? "van" : "warehouse"; }

}  // namespace

Result<std::vector<Godown>> list_godowns(DbState& state) {
  return with_company_conn(state, [&](db::Connection& conn) {
    return db::query_all_rows(conn, sql::next_godown_row, {},
                              [](const db::Row& r) { return read_record<Godown>(r); });
  });
}

Result<Godown> save_godown(DbState& state, Godown godown) {
  godown.name = trim_unicode(godown.name);
  if (godown.name.empty()) return AppError::invalid("godown name is required");
  godown.godown_kind = godown_kind_of(godown.godown_kind);
  // Tested on the normalised kind, so " van " with spaces is refused too.
  if (godown.godown_kind == "van" && godown.is_default) {
    return AppError::invalid("a van godown cannot be the default warehouse");
  }
  const std::string now = now_rfc3339();
  return with_company_conn(state, [&](db::Connection& conn) {
    return db::in_transaction(conn, [&]() -> Result<Godown> {
      if (!godown.id.empty()) {
        // An update reports how many rows it changed, which is how an unknown id is told from a
        // saved one.
        const int64_t changed = LG_TRY(db::execute(
            conn, sql::update_godown,
            {godown.id, godown.name, godown.address, godown.is_default, godown.godown_kind, now}));
        // An id that names no godown: nothing written, the default kept.
        if (changed == 0) return AppError::not_found("godown not found");
      } else {
        // The id is set on the godown itself, since clearing the other defaults and the returned
        // record both need it.
        godown.id = new_uuid_v4();
        LG_TRY(db::execute(conn, sql::insert_godown,
                           {godown.id, godown.name, godown.address, godown.is_default, godown.godown_kind, now}));
      }
      // Runs after the row is written and in the same transaction, so a failed save cannot take
      // the default away from the old godown. Saving a godown that is not the default skips it.
      if (godown.is_default) LG_TRY(db::execute(conn, sql::update_clear_other_default_godowns, {godown.id, now}));
      return godown;
    });
  });
}

Result<void> delete_godown(DbState& state, std::string godown_id) {
  return with_company_conn(state, [&](db::Connection& conn) -> Result<void> {
    // Checked first, so a lone godown gets this message even when it is also the default.
    if (LG_TRY(db::query_one_row(conn, sql::query_godown_count, {}, db::i64_0)) < 2) {
      return AppError::invalid("cannot delete the only godown");
    }
    if (LG_TRY(db::query_one_row(conn, sql::query_godown_is_default, {godown_id}, db::i64_0)) != 0) {
      return AppError::invalid("set another godown as default before deleting this one");
    }
    // One movement is enough to refuse, even if the godown's stock now sums to zero.
    if (LG_TRY(db::query_one_row(conn, sql::query_godown_movement_count, {godown_id}, db::i64_0)) > 0) {
      return AppError::invalid("godown has stock history \u2014 reassign stock before deleting");
    }
    LG_TRY(db::execute(conn, sql::delete_godown_row, {godown_id}));
    return {};
  });
}

}  // namespace ledgora::commands
