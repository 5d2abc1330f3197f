// The business profile (row 1 of `business_profile`) and the shop's business
// type, which decides the wing of the program a shop works in.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "base/result.h"
#include "records/company_records.h"
#include "records/db.h"

namespace ledgora::commands {

// Row 1, or the profile of a shop without one (empty name, prefix "INV").
Result<BusinessProfile> load_business_profile(db::Connection& conn);

// One of "retail", "clothing", "restaurant", "distributor",
// "manufacturing" (after trimming and lower-casing), else the empty text.
std::string normalize_business_type(std::string_view type);

// The stored business type of a company (not normalised); the empty text
// when it cannot be read. Opens the database with migration.
std::string company_business_type(const std::string& company_id);

// The portal's type when recognised, else the local one when recognised,
// else "retail" (want_default) or the empty text.
std::string resolve_business_type(std::string_view local, const std::optional<std::string>& portal,
                                  bool want_default);

// Writes a recognised type that differs from the stored one; nothing for an
// unrecognised type.
Result<void> store_business_type(const std::string& company_id, std::string_view type);

}  // namespace ledgora::commands
