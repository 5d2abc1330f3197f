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
// the address, GSTIN, State and delivery address printed for it; the source,
// for a credit or debit note, the document it is issued against. The page
// is one flow: on paper the browser cuts it into sheets (pdf_paper.h).
std::string build_invoice_page(const Invoice& invoice, const BusinessProfile& shop, const BillLookConfig& look,
                               bool thermal, bool reprinted, const std::optional<Party>& party = std::nullopt,
                               const std::optional<Invoice>& source = std::nullopt);

// The document's name on the page: "Tax Invoice", "Bill of Supply" (a sale
// of untaxed lines only), "Invoice-cum-Bill of Supply" (taxed and untaxed
// lines to a buyer without a GSTIN), "Invoice" (a shop without a GSTIN),
// "Credit Note", "Debit Note", ...
std::string document_title(const Invoice& invoice, const BusinessProfile& shop);

// The rendering behind render_invoice_html, with the layout it chose
// (thermal when asked for or when the document's template is thermal) and
// the line that heads every further sheet of paper (shop, number, date).
struct RenderedPage {
  std::string html;
  bool thermal = false;
  std::string running_head;
};
Result<RenderedPage> render_invoice_page(DbState& state, const std::string& invoice_id, bool thermal);

}  // namespace ledgora::commands
