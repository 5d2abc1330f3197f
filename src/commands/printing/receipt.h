// The plain-text receipt of a document and printing it on a CUPS printer
// with `lp`, one run per copy.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "base/result.h"
#include "records/billing_records.h"
#include "records/company_records.h"
#include "records/printing_records.h"

namespace ledgora::commands {

// Lines ended by "\n"; rules of 42 "-" when thermal, else 64. Cannot fail.
std::string build_receipt_text(const Invoice& invoice, const BusinessProfile& shop, const BillLookConfig& look,
                               bool thermal, bool reprinted);

// A printer that would itself ask where to save a file ("pdf", "onenote", "xps").
bool is_virtual_printer(std::string_view printer_name);

// `lp -d <printer> -- <job file>`, `copies` times (at least once).
Result<void> print_text_to_printer(std::string_view text, const std::string& printer_name, int64_t copies);

}  // namespace ledgora::commands
