// The GST e-invoice payload of a sale and the e-mail check of its sending.
#pragma once

#include <optional>
#include <string_view>

#include "records/billing_records.h"
#include "records/company_records.h"
#include "records/json.h"

namespace ledgora::commands {

// The payload of a sale (the caller checks the type), the buyer's address,
// State and PIN from its party when it has one; cannot fail.
OutJson build_einvoice_json(const Invoice& invoice, const BusinessProfile& shop, const std::optional<Party>& party);

// 1..254 bytes after trimming, no blank, an "@" not first, a "." after it
// but not right after it, and no "." at the end.
bool is_valid_email(std::string_view text);

}  // namespace ledgora::commands
