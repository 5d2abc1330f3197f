// Records of printing and documents out: the look of an invoice template,
// the answer of a silent print. The e-invoice e-mail and e-way bill inputs
// are billing records (billing_records.h). Field tables are in
// printing_records.cpp.
#pragma once

#include <optional>
#include <string>

#include "records/record.h"

namespace ledgora {

// The look options of an invoice template, read from its `config_json`
// (object or array form); a config that does not read gives all defaults.
struct BillLookConfig {
  bool show_logo = true, show_contact = true, show_party_gstin = true, show_hsn = true, show_salesman = true,
       show_notes_terms = true, show_paid_balance = true;
  std::string footer_text = "Thank you for your business.";
  static const RecordSpec<BillLookConfig>& spec();
};

// A document's template: its format text as stored ("a4", "thermal", or
// anything else) and its look.
struct InvoiceLook {
  std::string format = "a4";
  BillLookConfig config;
};

// The answer of print_invoice_silent.
struct PrintResult {
  bool printed = false;
  std::string message;
  std::optional<std::string> suggested_filename;
  static const RecordSpec<PrintResult>& spec();
};

}  // namespace ledgora
