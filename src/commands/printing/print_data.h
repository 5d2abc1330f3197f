// What printing reads and writes of the open company besides the document:
// the template's look, the default printer profile, the print count, the
// e-invoice status and the e-way drafts kept in `settings`. Each call takes
// and releases the shared connection's lock by itself.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "app/db_state.h"
#include "base/result.h"
#include "records/billing_records.h"
#include "records/json.h"
#include "records/printing_records.h"
#include "records/settings_records.h"

namespace ledgora::commands {

// A config text read as a BillLookConfig; any fault gives every default.
BillLookConfig read_bill_look(std::string_view config_json);

// The template with that id, else the default one, else "a4" with defaults.
Result<InvoiceLook> load_invoice_look(DbState& state, const std::optional<std::string>& template_id);
// The default profile, else the first by name; none when there is none.
Result<std::optional<PrinterProfile>> load_default_printer_profile(DbState& state);
// The document's party as it is stored now; none without a party id or
// when the party is gone.
Result<std::optional<Party>> load_invoice_party(DbState& state, const Invoice& invoice);
// 0 on any failure of the query; only the lock and the open company fail.
Result<int64_t> invoice_print_count(DbState& state, const std::string& invoice_id);

Result<void> store_einvoice_status(DbState& state, const std::string& invoice_id, const std::string& irn,
                                   const std::optional<std::string>& ack_no);

// The "ewbNo" of the draft under `key`; none for no row, bad JSON or no text member.
Result<std::optional<std::string>> read_eway_draft(DbState& state, const std::string& key);
// Written as compact JSON with its members in ascending key order.
Result<void> store_eway_draft(DbState& state, const std::string& key, const InJson& draft);
// Invalid "draft not found" when no row had the key.
Result<void> delete_eway_draft(DbState& state, const std::string& key);

}  // namespace ledgora::commands
