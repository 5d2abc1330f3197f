// The GST e-invoice payload of a sale and the e-mail check of its sending.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "base/result.h"
#include "records/billing_records.h"
#include "records/company_records.h"
#include "records/json.h"

namespace ledgora::commands {

// The payload of a sale (the caller checks the type), the buyer's address,
// place, State and PIN from its party when it has one. The items carry each
// line's share of the bill discount, so that they add up to the value
// details; the units are UQC codes. A bill whose buyer has no GSTIN is not
// an e-invoice: invalid input.
Result<OutJson> build_einvoice_json(const Invoice& invoice, const BusinessProfile& shop,
                                    const std::optional<Party>& party);

// The UQC code of a shop's unit: KG as KGS, G as GMS, a unit without a code
// as OTH, no unit as NOS.
std::string uqc_unit_code(const std::optional<std::string>& unit);

// 1..254 bytes after trimming, no blank, an "@" not first, a "." after it
// but not right after it, and no "." at the end.
bool is_valid_email(std::string_view text);

}  // namespace ledgora::commands
