// Commands of trade schemes: list_schemes, save_scheme and delete_scheme.
// Schemes are only stored here; the interface applies them to sale lines.
#include <string>
#include <vector>

#include "base/clock.h"
#include "base/text.h"
#include "base/uuid.h"
#include "commands/distribution/distribution_commands.h"
#include "records/queries_distribution.h"
#include "records/rows.h"

namespace ledgora::commands {

Result<std::vector<Scheme>> list_schemes(DbState& state, std::optional<bool> active_only) {
  // A missing active_only counts as false, so the full list is the default and an explicit true is
  // needed to narrow it.
  const char* query = active_only.value_or(false) ? sql::next_scheme_row_active : sql::next_scheme_row_all;
  return with_company_conn(state, [&](db::Connection& conn) {
    return db::query_all_rows(conn, query, {}, [](const db::Row& r) { return read_record<Scheme>(r); });
  });
}

// Inserts when the id is empty and updates otherwise. The name is trimmed before the check, so one
// made of blanks is refused; a discount of exactly 0 or 100 is accepted.
Result<Scheme> save_scheme(DbState& state, Scheme scheme) {
  scheme.name = trim_unicode(scheme.name);
  if (scheme.name.empty()) return AppError::invalid("scheme name is required");
  if (scheme.discount_pct < 0 || scheme.discount_pct > 100) {
    return AppError::invalid("discount must be between 0 and 100");
  }
  const std::string now = now_rfc3339();
  return with_company_conn(state, [&](db::Connection& conn) {
    return db::in_transaction(conn, [&]() -> Result<Scheme> {
      // Settled before the id is filled in: afterwards scheme.id is no longer empty, and testing
      // it then would send a new scheme to the update.
      const bool fresh = scheme.id.empty();
      if (fresh) scheme.id = new_uuid_v4();
      const db::Params values{scheme.id,       scheme.name,     scheme.scheme_type, scheme.min_qty,
                              scheme.discount_pct, scheme.item_id, scheme.party_id,   scheme.starts_on,
                              scheme.ends_on,  scheme.is_active, now};
      if (fresh) {
        LG_TRY(db::execute(conn, sql::insert_scheme, values));
      } else if (LG_TRY(db::execute(conn, sql::update_scheme, values)) == 0) {
        // The update matched no row, so the id that was sent is reported rather than created.
        return AppError::not_found("scheme not found");
      }
      return scheme;
    });
  });
}

Result<void> delete_scheme(DbState& state, std::string scheme_id) {
  return with_company_conn(state, [&](db::Connection& conn) -> Result<void> {
    // The row count is dropped, so an id that matches no scheme still answers success.
    LG_TRY(db::execute(conn, sql::delete_scheme_row, {scheme_id}));
    return {};
  });
}

}  // namespace ledgora::commands
