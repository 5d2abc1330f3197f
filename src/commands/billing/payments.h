// Payments and their allocations to invoices: the invoice-side steps that
// other areas reuse (deleting and revoking documents take allocations off
// with reverse_payment_allocation), the status rule with its tolerance, and
// the payment row reader.
//
// A payment saved on its own moves its party's balance by its whole amount
// ("in" lowers it, "out" raises it); each allocation raises one invoice's
// paid amount, capped at its grand total. Payments taken at billing carry
// the note kInvoicePaymentNote and never move the balance themselves.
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

// Adds one allocation to an invoice's paid amount (capped at its grand
// total) and sets its balance and status. Refuses an amount above what is
// due by more than 0.01. A missing invoice is not found "invoice <id>".
Result<void> apply_payment_allocation(db::Connection& conn, const std::string& invoice_id, double amount,
                                      const std::string& now);

// Takes one allocation off an invoice's paid amount, never below 0.
Result<void> reverse_payment_allocation(db::Connection& conn, const std::string& invoice_id, double amount,
                                        const std::string& now);

// The 12 columns of the payment select, by position.
Result<Payment> payment_from_row(const db::Row& row);

// The three read-only lists (payments_lists.cpp).

}  // namespace ledgora::commands
