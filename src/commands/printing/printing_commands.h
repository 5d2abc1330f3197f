// The bodies of the printing area's commands, one declaration each, grouped
// by the file that defines them; register.cpp adds them to the table.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "app/app_handle.h"
#include "app/db_state.h"
#include "base/result.h"
#include "records/billing_records.h"
#include "records/export_records.h"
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


// --- Exports ---------------------------------------------------------------

// tally_csv.cpp
Result<OutJson> export_tally_csv(DbState& state);

// party_import.cpp
Result<int64_t> import_tally_parties_csv(DbState& state, std::string csv);

// ocr_purchase.cpp
Result<std::vector<OcrLine>> parse_ocr_purchase_text(std::string text);

// text_file.cpp
Result<void> save_text_file(std::string path, std::string contents);

// whatsapp.cpp
Result<std::string> whatsapp_share_url(std::string phone, std::string message);
Result<void> open_whatsapp(AppHandle& app, std::string phone, std::string message);

// month_workbook.cpp
Result<OutJson> export_month_workbook(DbState& state, std::string path, std::optional<std::string> year_month);

}  // namespace ledgora::commands
