// The billing area's commands, one line each: add(table, "name", {"argKey", ...},
// body[, dispatch::Mode::Async]).
#include "commands/billing/billing_commands.h"
#include "commands/program/program_table.h"

namespace ledgora::commands {

// The quoted names and keys are what callers send, so renaming a C++ function is free but changing
// a string breaks its callers. Keys stand in the order of the function's parameters after the
// state. No line passes a mode, so all of these commands run in the default one.
void register_billing_commands(dispatch::CommandTable& table) {
  using dispatch::add;
  add(table, "save_invoice", {"input"}, save_invoice);
  add(table, "get_invoice", {"id"}, get_invoice);
  add(table, "list_invoices", {"docType", "search"}, list_invoices);
  add(table, "convert_estimate_to_sale", {"estimateId"}, convert_estimate_to_sale);
  add(table, "delete_invoice", {"id"}, delete_invoice);
  add(table, "revoke_sale_invoice", {"id", "username", "password", "apiBaseUrl"}, revoke_sale_invoice);
  add(table, "restore_sale_invoice", {"id"}, restore_sale_invoice);
  add(table, "list_revoked_invoices", {}, list_revoked_invoices);
  add(table, "save_party", {"party"}, save_party);
  add(table, "list_parties", {"partyType", "search", "limit"}, list_parties);
  add(table, "get_party", {"id"}, get_party);
  add(table, "delete_party", {"id"}, delete_party);
  add(table, "list_payment_modes", {"activeOnly"}, list_payment_modes);
  add(table, "save_payment_mode", {"mode"}, save_payment_mode);
  add(table, "set_payment_mode_active", {"id", "isActive"}, set_payment_mode_active);
  add(table, "save_payment", {"input"}, save_payment);
  add(table, "delete_payment", {"id"}, delete_payment);
  // Both arguments are optional strings, so swapping the two keys would still compile and would
  // filter by the wrong values. The same care applies to the outstanding-invoice command below.
  add(table, "list_payments", {"partyId", "paymentType"}, list_payments);
  add(table, "list_invoice_payments", {"invoiceId"}, list_invoice_payments);
  add(table, "list_party_outstanding_invoices", {"partyId", "paymentType"}, list_party_outstanding_invoices);
}

}  // namespace ledgora::commands
