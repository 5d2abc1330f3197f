// The invoice as one self-contained HTML page (A4 720 px or thermal 280 px),
// built in memory from the document, the shop, the template's look and the
// print count. Rendering never counts as printing.
#pragma once

#include <optional>
#include <string>

#include "app/db_state.h"
#include "base/result.h"
#include "records/billing_records.h"
#include "records/company_records.h"
#include "records/printing_records.h"

namespace ledgora::commands {

// The page text; cannot fail. The party, when the document has one, gives
// the address and State printed for it. A long A4 bill is cut into sheets,
// one per sheet of paper, each headed with the shop, the number, the date and
// "Page N of M".
std::string build_invoice_page(const Invoice& invoice, const BusinessProfile& shop, const BillLookConfig& look,
                               bool thermal, bool reprinted, const std::optional<Party>& party = std::nullopt);

// The rendering behind render_invoice_html, with the layout it chose
// (thermal when asked for or when the document's template is thermal).
struct RenderedPage {
  std::string html;
  bool thermal = false;
};
Result<RenderedPage> render_invoice_page(DbState& state, const std::string& invoice_id, bool thermal);

}  // namespace ledgora::commands
