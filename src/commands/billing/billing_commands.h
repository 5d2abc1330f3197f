// The bodies of the billing area's commands, one declaration each, grouped by
// the file that defines them; register.cpp adds them to the table.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "app/db_state.h"
#include "base/result.h"
#include "records/billing_records.h"

namespace ledgora::commands {

// invoices.cpp
Result<Invoice> save_invoice(DbState& state, InvoiceInput input);
// Answers the document with its lines, where list_invoices reads summary rows; a caller that needs
// the lines of a listed document loads it here by id.
Result<Invoice> get_invoice(DbState& state, std::string id);
// Both filters are optional and narrow the list together. A doc_type that is missing, empty or
// "all" leaves every type in; a search that is missing or blank once trimmed leaves every text in.
Result<std::vector<Invoice>> list_invoices(DbState& state, std::optional<std::string> doc_type,
                                           std::optional<std::string> search);

// invoices_convert.cpp
Result<Invoice> convert_estimate_to_sale(DbState& state, std::string estimate_id);

// invoices_revoke.cpp
Result<void> delete_invoice(DbState& state, std::string id);
// Success carries no document, unlike restore_sale_invoice, which answers the invoice; a caller
// that goes on showing the sale has to load it again.
Result<void> revoke_sale_invoice(DbState& state, std::string id, std::string username, std::string password,
                                 std::string api_base_url);
Result<Invoice> restore_sale_invoice(DbState& state, std::string id);
Result<std::vector<Invoice>> list_revoked_invoices(DbState& state);

// parties.cpp
Result<Party> save_party(DbState& state, Party party);
Result<std::vector<Party>> list_parties(DbState& state, std::optional<std::string> party_type,
                                        std::optional<std::string> search, std::optional<int64_t> limit);
Result<Party> get_party(DbState& state, std::string id);
Result<void> delete_party(DbState& state, std::string id);

// payment_modes.cpp
Result<std::vector<PaymentMode>> list_payment_modes(DbState& state, std::optional<bool> active_only);
Result<PaymentMode> save_payment_mode(DbState& state, PaymentMode mode);
// Takes the id and the flag alone, so a caller can switch a mode without holding its other fields,
// which save_payment_mode needs as a whole PaymentMode.
Result<void> set_payment_mode_active(DbState& state, std::string id, bool is_active);

// payments.cpp
Result<Payment> save_payment(DbState& state, PaymentInput input);
Result<void> delete_payment(DbState& state, std::string id);

// payments_lists.cpp
Result<std::vector<Payment>> list_payments(DbState& state, std::optional<std::string> party_id,
                                           std::optional<std::string> payment_type);
Result<std::vector<Payment>> list_invoice_payments(DbState& state, std::string invoice_id);
// Party and payment type are both required here, while list_payments takes the same two as
// optional filters.
Result<std::vector<OutstandingInvoice>> list_party_outstanding_invoices(DbState& state, std::string party_id,
                                                                        std::string payment_type);

}  // namespace ledgora::commands
