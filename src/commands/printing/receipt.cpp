// print_invoice_silent: the receipt text sent to the default profile's
// printer without a dialog; with no physical printer, a PDF file name to
// offer instead.
#include "commands/printing/receipt.h"

#include <chrono>
#include <cstdlib>
#include <optional>
#include <vector>

#include "base/ascii.h"
#include "base/text.h"
#include "base/utf8.h"
#include "commands/billing/billing_commands.h"
#include "commands/company/company_commands.h"
#include "commands/printing/page_text.h"
#include "commands/printing/print_data.h"
#include "commands/printing/print_files.h"
#include "commands/printing/printing_commands.h"
#include "platform/process.h"

namespace ledgora::commands {

namespace {

constexpr const char* kReprinted = "*** REPRINTED ***";
constexpr const char* kNoPrinter = "No physical printer — choose where to save the PDF";

// A missing text and one of blanks alone both come back empty, so callers need a single empty()
// test to drop a line.
std::string receipt_trim(const std::optional<std::string>& text) { return text ? trim_unicode(*text) : std::string(); }

}  // namespace

// Builds the receipt from top to bottom: shop, document head, lines, totals, notes and footer,
// with a rule between the main blocks. The look's switches and empty texts only leave lines out;
// they never change the order of the rest.
std::string build_receipt_text(const Invoice& invoice, const BusinessProfile& shop, const BillLookConfig& look,
                               bool thermal, bool reprinted) {
  const std::string rule(thermal ? 42 : 64, '-');
  std::string out;
  auto line = [&out](std::string_view text) {
    out += text;
    out += '\n';
  };
  // The reprint mark is written twice, here as the first line and again after the footer.
  if (reprinted) line(kReprinted);
  line(shop.name);
  const std::string gstin = receipt_trim(shop.gstin);
  if (!gstin.empty()) line("GSTIN: " + gstin);
  if (look.show_contact) {
    std::vector<std::string> contact;
    for (const auto& part : {receipt_trim(shop.phone), receipt_trim(shop.email)}) {
      if (!part.empty()) contact.push_back(part);
    }
    // With both phone and email the line reads "phone | email"; with one of them it stands alone
    // without the bar, and with neither there is no line.
    if (!contact.empty()) line(contact.size() == 2 ? contact[0] + " | " + contact[1] : contact[0]);
  }
  line(rule);
  line(invoice.invoice_number);
  line("Date: " + invoice.invoice_date);
  if (invoice.party_name && !invoice.party_name->empty()) line("Party: " + *invoice.party_name);
  const std::string party_gstin = receipt_trim(invoice.party_gstin);
  if (look.show_party_gstin && !party_gstin.empty()) line("Party GSTIN: " + party_gstin);
  const std::string salesman = receipt_trim(invoice.salesman);
  if (look.show_salesman && !salesman.empty()) line("Salesperson: " + salesman);
  line(rule);
  for (const InvoiceLine& item : invoice.lines) {
    line(item.item_name);
    const std::string hsn = receipt_trim(item.hsn_sac);
    if (look.show_hsn && !hsn.empty()) line("  HSN/SAC: " + hsn);
    // Quantity 2 at price 50 with a line total of 100 is laid out as "  2 x 50 = 100". The total
    // is the stored one, not a product worked out here, so it can differ from quantity times
    // price.
    line("  " + format_whole(item.quantity) + " x " + format_whole(item.price) + " = " + format_whole(item.line_total));
  }
  line(rule);
  line("Taxable: " + format_whole(invoice.taxable_amount));
  line("CGST: " + format_whole(invoice.cgst) + "  SGST: " + format_whole(invoice.sgst) +
       "  IGST: " + format_whole(invoice.igst));
  line("TOTAL: " + format_whole(invoice.grand_total));
  if (look.show_paid_balance) {
    // The balance is printed in both cases; the paid amount joins it only when something above
    // zero was paid.
    if (invoice.paid_amount > 0) {
      line("Paid: " + format_whole(invoice.paid_amount) + "  Balance: " + format_whole(invoice.balance_amount));
    } else {
      line("Balance: " + format_whole(invoice.balance_amount));
    }
  }
  if (look.show_notes_terms) {
    const std::string notes = receipt_trim(invoice.notes);
    const std::string terms = receipt_trim(invoice.terms);
    if (!notes.empty()) line("Notes: " + notes);
    if (!terms.empty()) line("Terms: " + terms);
  }
  line(rule);
  const std::string footer = trim_unicode(look.footer_text);
  if (!footer.empty()) line(footer);
  if (reprinted) line(kReprinted);
  line("");
  line("");
  return out;
}

bool is_virtual_printer(std::string_view printer_name) {
  // Trimmed and lower-cased first, so the match ignores ASCII case and may sit anywhere in the
  // name: "Print to PDF" counts as virtual.
  const std::string name = ascii_lower(trim_unicode(printer_name));
  return name.find("pdf") != std::string::npos || name.find("onenote") != std::string::npos ||
         name.find("xps") != std::string::npos;
}

Result<void> print_text_to_printer(std::string_view text, const std::string& printer_name, int64_t copies) {
  if (printer_name.starts_with("-")) return AppError::invalid("a printer name cannot begin with \"-\"");
  // The job file belongs to this function's scope, so it stays in place for every run below and is
  // removed on return, whether printing worked or not.
  const TempPrintFile job =
      LG_TRY(TempPrintFile::write_named("ledgora_receipt_" + uuid_hex32() + ".txt", text, "could not write print job"));
  // Zero and negative counts become one run; 3 gives three.
  const int64_t runs = copies >= 2 ? copies : 1;
  platform::ProcessOptions options;
  // The limit applies to each run of lp by itself, so three copies at the default 60 s may take up
  // to 180 s.
  options.timeout = helper_timeout();
  for (int64_t i = 0; i < runs; ++i) {
    // The "--" ends lp's options, so the path after it is read as a file name. A run that could
    // not start is reported apart from one that started and failed. Either ends the loop, and the
    // remaining copies are not sent.
    auto run = platform::run_process({"lp", "-d", printer_name, "--", job.path()}, options);
    if (!run.ok()) return AppError::io("failed to start print: " + run.error().message);
    const platform::ProcessResult& done = run.value();
    if (!done.succeeded()) {
      const std::string reason = done.timed_out ? std::string("lp did not finish in time") : trim_unicode(utf8_lossy(done.err));
      return AppError::io("print failed (printer '" + printer_name + "'): " + reason);
    }
  }
  return {};
}

// Loads the document, shop, look and printer profile, then either offers a PDF name or prints and
// marks the document. The first failing step ends the command with its error.
Result<PrintResult> print_invoice_silent(DbState& state, std::string invoice_id) {
  const Invoice invoice = LG_TRY(get_invoice(state, invoice_id));
  const BusinessProfile shop = LG_TRY(get_business_profile(state));
  const InvoiceLook look = LG_TRY(load_invoice_look(state, invoice.template_id));
  const std::optional<PrinterProfile> profile = LG_TRY(load_default_printer_profile(state));
  const std::string printer = profile ? receipt_trim(profile->printer_name) : std::string();
  // Having no usable printer is not an error: the result says nothing was printed and carries a
  // file name, and the document is not marked as printed.
  if (printer.empty() || is_virtual_printer(printer)) {
    return PrintResult{false, kNoPrinter, safe_file_stem(invoice.invoice_number) + ".pdf"};
  }
  const int64_t count = LG_TRY(invoice_print_count(state, invoice_id));
  // The profile can be read here because a printer name that is not empty came from it. The count
  // was taken before this print is marked, so a first print carries no reprint mark.
  const std::string text = build_receipt_text(invoice, shop, look.config, profile->is_thermal, count > 0);
  LG_TRY(print_text_to_printer(text, printer, profile->copies));
  // Reached only after lp succeeded for every copy, so a failed print does not mark the document.
  LG_TRY(mark_invoice_printed(state, invoice_id));
  return PrintResult{true, "Printed to " + printer, std::nullopt};
}

}  // namespace ledgora::commands
