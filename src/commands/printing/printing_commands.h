// The bodies of the printing area's commands, one declaration each, grouped
// by the file that defines them; register.cpp adds them to the table.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "app/db_state.h"
#include "base/result.h"
#include "records/billing_records.h"
#include "records/json.h"
#include "records/printing_records.h"

namespace ledgora::commands {

// ---- printing: pages, PDF, receipts, e-invoice, e-way ----

// print_data.cpp
Result<void> mark_invoice_printed(DbState& state, std::string invoice_id);
Result<void> save_einvoice_status(DbState& state, std::string invoice_id, std::string irn,
                                  std::optional<std::string> ack_no);
Result<OutJson> list_eway_bills(DbState& state);

// invoice_page.cpp
Result<std::string> render_invoice_html(DbState& state, std::string invoice_id, bool thermal);

// invoice_pdf.cpp
Result<std::string> save_invoice_pdf_to(DbState& state, std::string invoice_id, std::string path);

// receipt.cpp
Result<PrintResult> print_invoice_silent(DbState& state, std::string invoice_id);

// einvoice.cpp
Result<OutJson> build_einvoice_payload(DbState& state, std::string invoice_id);
Result<void> send_einvoice_email(SendEinvoiceEmailInput input);

// eway.cpp
Result<OutJson> create_eway_bill(DbState& state, EWayBillInput input);
Result<void> delete_eway_bill(DbState& state, std::string invoice_id);

// ---- end of printing ----

}  // namespace ledgora::commands
