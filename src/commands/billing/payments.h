// Payments and their allocations to invoices: the invoice-side step that
// other areas reuse, the status rule with its tolerance, and the payment
// row reader.
//
// A payment moves its party's balance by its whole amount ("in" lowers it,
// "out" raises it), a payment taken at billing (noted kInvoicePaymentNote)
// as well, unless its document moves no balance (an estimate's advance);
// an invoice's paid amount is what the live payments allocate to it, capped
// at its grand total.
//
// Every function runs on the caller's connection, inside the caller's
// transaction; none takes a lock.
#pragma once

#include <string>

#include "base/result.h"
#include "records/billing_records.h"
#include "commands/billing/invoices_store.h"
#include "records/db.h"

namespace ledgora::commands {

// "paid" when total <= 0 or paid >= total - 0.005; "partial" when paid is
// above 0.005; "unpaid" otherwise.
std::string payment_status_for(double paid_amount, double total);

// Checks one allocation just written against what the invoice had due
// before it (refused above that by more than 0.01), then settles the
// invoice's paid amount, balance and status from its allocations
// (settle_invoice_paid). A missing invoice is not found "invoice <id>".
Result<void> apply_payment_allocation(db::Connection& conn, const std::string& invoice_id, double amount,
                                      const std::string& now);

// The 12 columns of the payment select, by position.
Result<Payment> payment_from_row(const db::Row& row);

// The three read-only lists (payments_lists.cpp).

}  // namespace ledgora::commands
