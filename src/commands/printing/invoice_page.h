// The invoice as one self-contained HTML page (A4 720 px or thermal 280 px),
// built in memory from the document, the shop, the template's look and the
// print count. Rendering never counts as printing.
#pragma once

#include <string>

#include "records/billing_records.h"
#include "records/company_records.h"
#include "records/printing_records.h"

namespace ledgora::commands {

// The page text; cannot fail.
std::string build_invoice_page(const Invoice& invoice, const BusinessProfile& shop, const BillLookConfig& look,
                               bool thermal, bool reprinted);

}  // namespace ledgora::commands
