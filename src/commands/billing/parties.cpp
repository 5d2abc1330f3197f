// Commands of parties: save_party, list_parties, get_party, delete_party.
// A party's balance starts at its opening balance; after that documents and
// payments move it, and an edit of the opening balance moves it by the change.
#include <algorithm>
#include <optional>
#include <string>
#include <vector>

#include "app/db_state.h"
#include "base/clock.h"
#include "base/text.h"
#include "base/uuid.h"
#include "commands/billing/billing_commands.h"
#include "records/billing_records.h"
#include "records/queries_billing.h"
#include "records/rows.h"

namespace ledgora::commands {

namespace {

constexpr int64_t kDefaultPartyLimit = 500;
constexpr int64_t kMaxPartyLimit = 1500;

Result<Party> party_row(const db::Row& row) { return read_record<Party>(row); }

// The four-iterator std::equal also compares lengths, so "whole" does not match "wholesale". Only
// A to Z are folded, so "WholeSale" matches whatever the locale, and bytes of other letters must
// be identical.
bool equals_ascii_ignoring_case(std::string_view a, std::string_view b) {
  return std::equal(a.begin(), a.end(), b.begin(), b.end(), [](char x, char y) {
    auto lower = [](char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; };
    return lower(x) == lower(y);
  });
}

}  // namespace

Result<Party> save_party(DbState& state, Party party) {
  // The trimmed name is also the one stored, so a name of spaces alone is refused here, before a
  // connection is asked for.
  const std::string name = trim_unicode(party.name);
  if (name.empty()) return AppError::invalid("party name is required");
  // Every text other than "wholesale" becomes "retail", blank and misspelled ones included, so
  // this command stores just these two values.
  const std::string price_mode =
      equals_ascii_ignoring_case(trim_unicode(party.price_mode), "wholesale") ? "wholesale" : "retail";
  const std::string now = now_rfc3339();
  return with_company_conn(state, [&](db::Connection& conn) {
    return db::in_transaction(conn, [&]() -> Result<Party> {
      // An empty id means a new party; a filled one edits the party with that id.
      const bool is_new = party.id.empty();
      const std::string id = is_new ? new_uuid_v4() : party.id;
      // One list serves both the insert and the update, so the two statements must take their
      // parameters in this same order. Adding a field means changing both statements together with
      // this list.
      const db::Params values{id,
                              party.party_type,
                              name,
                              party.gstin,
                              party.phone,
                              party.email,
                              party.billing_address,
                              party.shipping_address,
                              party.state_code,
                              party.opening_balance,
                              party.credit_limit,
                              party.notes,
                              price_mode,
                              now};
      LG_TRY(db::execute(conn, is_new ? sql::insert_party : sql::update_party, values));
      // Reads the row back inside the transaction, so the caller gets what the table now holds and
      // not an echo of its input.
      return db::query_one_row(conn, sql::query_party_row, {id}, party_row);
    });
  });
}

Result<std::vector<Party>> list_parties(DbState& state, std::optional<std::string> party_type,
                                        std::optional<std::string> search, std::optional<int64_t> limit) {
  // No limit gives 500 rows, 0 or a negative limit gives 1, and 9999 is cut to 1500.
  const int64_t rows = std::clamp<int64_t>(limit.value_or(kDefaultPartyLimit), 1, kMaxPartyLimit);
  // An absent type, an empty one and "all" mean no type filter. The comparison is exact, so "All"
  // would be looked up as a type.
  const bool by_type = party_type && !party_type->empty() && *party_type != "all";
  const std::string text = search ? trim_unicode(*search) : std::string();
  return with_fresh_company_conn(state, [&](db::Connection& conn) -> Result<std::vector<Party>> {
    // A search for "ram" gives "ram%" and "%ram%". An empty text would make patterns that match
    // everything, but the branches below then pick a statement without a search.
    const std::string prefix = text + "%";
    const std::string contains = "%" + text + "%";
    if (by_type && !text.empty()) {
      return db::query_all_rows(conn, sql::next_party_row_type_search, {*party_type, prefix, contains, rows},
                                party_row);
    }
    if (by_type) return db::query_all_rows(conn, sql::next_party_row_type, {*party_type, rows}, party_row);
    if (!text.empty()) return db::query_all_rows(conn, sql::next_party_row_search, {prefix, contains, rows}, party_row);
    return db::query_all_rows(conn, sql::next_party_row_all, {rows}, party_row);
  });
}

Result<Party> get_party(DbState& state, std::string id) {
  return with_fresh_company_conn(state, [&](db::Connection& conn) {
    return or_not_found(db::query_one_row(conn, sql::query_get_party_row, {id}, party_row), "party");
  });
}

Result<void> delete_party(DbState& state, std::string id) {
  return with_company_conn(state, [&](db::Connection& conn) -> Result<void> {
    // A database error is passed on. The outcome of the statement is otherwise dropped, so the
    // answer does not tell whether a row had this id.
    LG_TRY(db::execute(conn, sql::delete_party_row, {id}));
    return {};
  });
}

}  // namespace ledgora::commands
