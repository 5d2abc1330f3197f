// Commands of payment modes: list_payment_modes, save_payment_mode and
// set_payment_mode_active. Modes are never deleted, only made inactive;
// the system modes may be renamed, recoded and switched off like any other.
#include "commands/billing/payment_modes.h"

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

// One built-in mode. The key is used only to derive the row's id, while name, code and sort_order
// are stored as written here.
struct DefaultMode {
  const char* key;
  const char* name;
  const char* code;
  int64_t sort_order;
};

// Changing a key changes the id derived from it, so PCs seeded before and after would disagree
// about the mode. The codes skip normalize_payment_mode_code and must already be in its form.
constexpr DefaultMode kDefaultModes[] = {
    {"pm-cash", "Cash", "cash", 1}, {"pm-upi", "UPI", "upi", 2},          {"pm-card", "Card", "card", 3},
    {"pm-bank", "Bank", "bank", 4}, {"pm-cheque", "Cheque", "cheque", 5},
};

// Takes an unsigned char, so bytes of 0x80 and above fall outside all three ranges, whatever the
// locale or the signedness of char.
bool ascii_alnum(unsigned char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9'); }

// Bytes of the UTF-8 sequence that starts with `lead` (the text is valid UTF-8).
size_t sequence_length(unsigned char lead) {
  if (lead < 0x80) return 1;
  // The high bits of the first byte tell the length: 0xC3 & 0xE0 is 0xC0, so a character starting
  // with 0xC3 has two bytes, and 0xE2 & 0xF0 is 0xE0, so one starting with 0xE2 has three.
  if ((lead & 0xE0) == 0xC0) return 2;
  if ((lead & 0xF0) == 0xE0) return 3;
  return 4;
}

Result<PaymentMode> mode_row(const db::Row& row) { return read_record<PaymentMode>(row); }

Result<std::vector<PaymentMode>> query_payment_modes(DbState& state, const std::string& company_id,
                                                     std::optional<bool> active_only) {
  return with_company_conn(state, [&](db::Connection& conn) -> Result<std::vector<PaymentMode>> {
    // Reading the list can write: the defaults go in first, so the first call on an empty table
    // already finds the five modes.
    LG_TRY(ensure_default_payment_modes(conn, company_id));
    // Without a value the list includes the inactive modes.
    const bool active = active_only.value_or(false);
    return db::query_all_rows(conn, active ? sql::next_payment_mode_row_active : sql::next_payment_mode_row_all, {},
                              mode_row);
  });
}

}  // namespace

Result<std::vector<PaymentMode>> list_payment_modes(DbState& state, std::optional<bool> active_only) {
  // The company's id is needed only as the seed for the ids of the default modes; the queries
  // themselves do not take it.
  const std::string company_id = LG_TRY(require_open_company_id(state));
  return query_payment_modes(state, company_id, active_only);
}

namespace {

// Expects a name that is not blank and a code already normalized; save_payment_mode checks both
// before it calls this.
Result<PaymentMode> persist_payment_mode(DbState& state, const std::string& company_id, const PaymentMode& mode,
                                         const std::string& code, const std::string& now) {
  const std::string name = trim_unicode(mode.name);
  return with_company_conn(state, [&](db::Connection& conn) -> Result<PaymentMode> {
    // The defaults must go in before the new mode. Were the mode written first, the table would no
    // longer be empty and the defaults would never be added.
    LG_TRY(ensure_default_payment_modes(conn, company_id));
    return db::in_transaction(conn, [&]() -> Result<PaymentMode> {
      std::string id = mode.id;
      if (!id.empty()) {
        // An edit stores sort_order as given; the rule for values below 1 applies to new modes
        // only.
        LG_TRY(db::execute(conn, sql::update_payment_mode, {id, name, code, mode.is_active, mode.sort_order, now}));
      } else {
        id = new_uuid_v4();
        int64_t sort_order = mode.sort_order;
        // A sort order below 1 means "put it last": with a highest order of 5 the new mode gets 6.
        // If the highest order cannot be read it counts as 0, and the mode gets 1.
        if (sort_order < 1) {
          sort_order = or_value(db::query_one_row(conn, sql::query_max_payment_mode_sort, {}, db::i64_0), int64_t{0}) + 1;
        }
        LG_TRY(db::execute(conn, sql::insert_payment_mode, {id, name, code, mode.is_active, sort_order, now}));
      }
      return db::query_one_row(conn, sql::query_payment_mode_row, {id}, mode_row);
    });
  });
}

}  // namespace

Result<PaymentMode> save_payment_mode(DbState& state, PaymentMode mode) {
  if (trim_unicode(mode.name).empty()) return AppError::invalid("payment mode name is required");
  // A blank code is derived from the name, so a mode named "Gift Card" without a code gets
  // "gift_card".
  const std::string source = trim_unicode(mode.code).empty() ? mode.name : mode.code;
  const std::string code = normalize_payment_mode_code(source);
  // Reached when the source has no ASCII letter or digit, such as a name of "***" with a blank
  // code: each character became "_" and all were stripped.
  if (code.empty()) return AppError::invalid("payment mode code is required");
  const std::string now = now_rfc3339();
  const std::string company_id = LG_TRY(require_open_company_id(state));
  return persist_payment_mode(state, company_id, mode, code, now);
}

namespace {

Result<void> update_payment_mode_active(DbState& state, const std::string& id, bool is_active,
                                        const std::string& now) {
  return with_company_conn(state, [&](db::Connection& conn) -> Result<void> {
    LG_TRY(db::execute(conn, sql::update_payment_mode_active, {id, is_active, now}));
    return {};
  });
}

}  // namespace

Result<void> set_payment_mode_active(DbState& state, std::string id, bool is_active) {
  return update_payment_mode_active(state, id, is_active, now_rfc3339());
}

std::string normalize_payment_mode_code(std::string_view text) {
  // Lower-casing comes before the loop, so a letter outside ASCII that lowers to an ASCII one is
  // kept as that letter.
  const std::string lower = to_lower_unicode(trim_unicode(text));
  std::string code;
  for (size_t i = 0; i < lower.size();) {
    const auto c = static_cast<unsigned char>(lower[i]);
    // Runs of "_" are not joined: "Net - Pay" becomes "net___pay".
    code.push_back(ascii_alnum(c) ? static_cast<char>(c) : '_');
    // Steps over the whole character. Going byte by byte would add one "_" for each byte of a
    // multi-byte letter instead of a single one.
    i += sequence_length(c);
  }
  const size_t first = code.find_first_not_of('_');
  if (first == std::string::npos) return {};
  // For "_a_b_" first is 1 and the last kept index is 3, so three characters remain: "a_b".
  return code.substr(first, code.find_last_not_of('_') - first + 1);
}

Result<void> ensure_default_payment_modes(db::Connection& conn, const std::string& scope) {
  // After a failed count the inserts below are tried, and an error from them reaches the caller.
  if (or_value(db::query_one_row(conn, sql::count_payment_modes, {}, db::i64_0), int64_t{0}) != 0) return {};
  const std::string now = now_rfc3339();
  // This opens its own transaction; the callers here run it before they open theirs.
  return db::in_transaction(conn, [&]() -> Result<void> {
    for (const DefaultMode& m : kDefaultModes) {
      LG_TRY(db::execute(conn, sql::insert_default_payment_mode,
                         {stable_seed_id(scope, m.key), std::string(m.name), std::string(m.code), m.sort_order, now}));
    }
    return {};
  });
}

}  // namespace ledgora::commands
