// The business profile commands and the business-type rules.
#include "commands/company/company_profile.h"

#include <array>

#include "app/db_state.h"
#include "base/clock.h"
#include "base/text.h"
#include "commands/company/company_commands.h"
#include "records/queries_company.h"
#include "schema/company_db.h"

namespace ledgora::commands {
namespace {

// The lower-case spellings that normalize_business_type accepts; anything else counts as no type.
constexpr std::array<std::string_view, 5> kBusinessTypes = {"retail", "clothing", "restaurant", "distributor",
                                                            "manufacturing"};

constexpr const char* kTypeLocked =
    "business type cannot be changed from settings — use Switch company and pick the correct shop";

// An invoice number may have at most 16 characters: the prefix, "-" and four
// digits, and on a PC that numbers in a series of its own "/" and its code
// of four (domain/numbering.h). Any PC of a shop may come to do so.
constexpr size_t kLongestPrefix = 16 - 5 - 5;

constexpr const char* kPrefixTooLong =
    "invoice prefix can have at most 6 characters, so that every invoice number stays within 16";

// Counts characters, not bytes, by skipping UTF-8 continuation bytes: "₹A" is four bytes but
// counts as 2.
size_t code_points(std::string_view text) {
  size_t n = 0;
  for (char c : text) {
    if ((static_cast<unsigned char>(c) & 0xC0) != 0x80) ++n;
  }
  return n;
}

}  // namespace

Result<BusinessProfile> get_business_profile(DbState& state) {
  return with_company_conn(state, [](db::Connection& conn) { return load_business_profile(conn); });
}

Result<BusinessProfile> save_business_profile(DbState& state, BusinessProfile profile) {
  // Checked before the database is touched. "ABCDEF" just fits, since "ABCDEF-0001/WXYZ" is 6 + 5
  // + 5 = 16 characters; a seventh letter would make 17.
  if (code_points(profile.invoice_prefix) > kLongestPrefix) return AppError::invalid(kPrefixTooLong);
  const std::string now = now_rfc3339();
  return with_company_conn(state, [&](db::Connection& conn) -> Result<BusinessProfile> {
    // The stored type is read and the row written in one transaction, so the lock on the type is
    // judged against the row being replaced.
    return db::in_transaction(conn, [&]() -> Result<BusinessProfile> {
      BusinessProfile stored = LG_TRY(load_business_profile(conn));
      const std::string wanted = normalize_business_type(profile.business_type);
      const std::string kept = normalize_business_type(stored.business_type);
      std::string type = wanted;
      // Once a known type is stored it stays. With "retail" stored, "clothing" is refused, while
      // an empty or unknown type such as "bakery" normalises to empty and keeps "retail". With
      // nothing stored, the wanted type is taken, even if empty.
      if (!kept.empty()) {
        if (!wanted.empty() && wanted != kept) return AppError::invalid(kTypeLocked);
        type = kept;
      }
      const BusinessProfile& p = profile;
      // The values are bound by position, so their order must match the statement. The type bound
      // is the one settled above, not p.business_type.
      LG_TRY(db::execute(conn, sql::query_save_business_profile,
                         {p.name, p.legal_name, p.gstin, p.pan, p.state_code, p.address, p.city, p.pincode, p.phone,
                          p.email, p.logo_path, p.invoice_prefix, p.financial_year_start, type, now}));
      return load_business_profile(conn);
    });
  });
}

Result<BusinessProfile> load_business_profile(db::Connection& conn) {
  auto row = LG_TRY(db::query_optional_row(conn, sql::query_business_profile_row, {},
                                           [](const db::Row& r) { return read_record<BusinessProfile>(r); }));
  if (row) return std::move(*row);
  // A shop without a profile row gets this default in memory only; nothing is written until a
  // save.
  BusinessProfile none;
  none.invoice_prefix = "INV";
  return none;
}

// Returns the listed spelling or empty text: " Retail " gives "retail", "bakery" gives "". Callers
// use the empty result as "unknown".
std::string normalize_business_type(std::string_view type) {
  std::string t = trim_lower(type);
  for (std::string_view known : kBusinessTypes) {
    if (t == known) return t;
  }
  return {};
}

// Returns the stored text as it is, so callers normalise it before comparing. A file that cannot
// be opened gives the same empty text as a shop without a type.
std::string company_business_type(const std::string& company_id) {
  auto conn = open_company_db(company_id);
  if (!conn.ok()) return {};
  return db::query_one_row(*conn, sql::query_stored_business_type, {}, db::text0).value_or(std::string());
}

// The portal's type wins over the local one, but only if it is known: local "clothing" with portal
// "bakery" stays "clothing". When neither is known, want_default chooses between "retail" and
// empty text, which open_company reads as "change nothing".
std::string resolve_business_type(std::string_view local, const std::optional<std::string>& portal,
                                  bool want_default) {
  std::string from_portal = normalize_business_type(portal.value_or(""));
  if (!from_portal.empty()) return from_portal;
  std::string from_local = normalize_business_type(local);
  if (!from_local.empty()) return from_local;
  return want_default ? "retail" : "";
}

Result<void> store_business_type(const std::string& company_id, std::string_view type) {
  const std::string t = normalize_business_type(type);
  // An unknown type never overwrites a stored one, and an equal type causes no write, so the
  // update time changes only with the type.
  if (t.empty() || t == normalize_business_type(company_business_type(company_id))) return {};
  db::Connection conn = LG_TRY(open_company_db(company_id));
  LG_TRY(db::execute(conn, sql::query_update_business_type, {t, now_rfc3339()}));
  return {};
}

}  // namespace ledgora::commands
