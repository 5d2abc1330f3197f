// The printing area's commands, one line each: add(table, "name", {"argKey", ...},
// body[, dispatch::Mode::Async]).
#include "commands/printing/printing_commands.h"
#include "commands/program/program_table.h"

namespace ledgora::commands {

// Binds each command name to its body. The keys stand in the order of the body's parameters after
// the state or app handle, so changing a signature means changing its key list too: "invoiceId",
// "irn", "ackNo" match invoice_id, irn, ack_no.
void register_printing_commands(dispatch::CommandTable& table) {
  using dispatch::add;
  // ---- printing: pages, PDF, receipts, e-invoice, e-way ----
  add(table, "render_invoice_html", {"invoiceId", "thermal"}, render_invoice_html);
  add(table, "print_invoice_silent", {"invoiceId"}, print_invoice_silent);
  add(table, "mark_invoice_printed", {"invoiceId"}, mark_invoice_printed);
  add(table, "save_invoice_pdf_to", {"invoiceId", "path"}, save_invoice_pdf_to);
  add(table, "build_einvoice_payload", {"invoiceId"}, build_einvoice_payload);
  add(table, "save_einvoice_status", {"invoiceId", "irn", "ackNo"}, save_einvoice_status);
  // A body that takes one input record has the single key "input"; the record's members are not
  // listed here.
  add(table, "send_einvoice_email", {"input"}, send_einvoice_email);
  add(table, "create_eway_bill", {"input"}, create_eway_bill);
  // The list is empty because the body takes nothing besides the state.
  add(table, "list_eway_bills", {}, list_eway_bills);
  add(table, "delete_eway_bill", {"invoiceId"}, delete_eway_bill);
  // ---- end of printing ----
  // exports
  add(table, "export_tally_csv", {}, export_tally_csv);
  add(table, "import_tally_parties_csv", {"csv"}, import_tally_parties_csv);
  add(table, "parse_ocr_purchase_text", {"text"}, parse_ocr_purchase_text);
  add(table, "save_text_file", {"path", "contents"}, save_text_file);
  add(table, "whatsapp_share_url", {"phone", "message"}, whatsapp_share_url);
  // The body waits up to five seconds for xdg-open, and it is the one command here registered with
  // the async mode.
  add(table, "open_whatsapp", {"phone", "message"}, open_whatsapp, dispatch::Mode::Async);
  add(table, "export_month_workbook", {"path", "yearMonth"}, export_month_workbook);
}

}  // namespace ledgora::commands
