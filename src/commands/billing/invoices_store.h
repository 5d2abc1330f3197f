// Reading and writing documents: the header and lines of one document, the
// payments taken at billing, and persist_invoice, the worker of save_invoice.
//
// Every function runs on the caller's connection. persist_invoice expects
// to run inside one transaction (save_invoice opens it), so that a document
// is written whole, with its lines, effects and payments, or not at all.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "base/result.h"
#include "commands/billing/billing_arithmetic.h"
#include "records/billing_records.h"
#include "records/db.h"
#include "records/ledger_figures.h"

namespace ledgora::commands {

// One document with its lines in insertion order. A header that is missing
// or unreadable is not found "invoice"; a failing line read is a database
// error. deleted_at is not read (always absent).
Result<Invoice> load_invoice_with_lines(db::Connection& conn, const std::string& id);

// The list form of a document from the 13 summary columns.
Result<Invoice> invoice_summary_from_row(const db::Row& row);

// One invoice_lines row per computed line, in order, each under a new id.
Result<void> insert_invoice_lines(db::Connection& conn, const std::string& invoice_id,
                                  const std::vector<ComputedLine>& lines);

// The note of a payment recorded when its document was saved or restored.
inline constexpr const char* kInvoicePaymentNote = "Invoice payment";

// One payment noted kInvoicePaymentNote with its allocation to the document,
// noted in `step` (billing_effects.h); nothing when the amount is 0 or
// below. A missing mode is "cash".
Result<void> record_invoice_payment(db::Connection& conn, const std::string& doc_type, const std::string& invoice_id,
                                    const std::optional<std::string>& party_id,
                                    const std::optional<std::string>& party_name, double amount,
                                    const std::optional<std::string>& mode, const std::string& payment_date,
                                    const std::string& now, TouchedFigures& step);

// The payments that paid an estimate (its advance) go to the sale that
// completes it: each allocation moves to the sale as far as the sale has
// anything due (the rest of that payment stays unallocated, no longer noted
// as taken with a document), the payments take the sale's party, and from
// then on move its balance like any payment. Run before the estimate goes.
Result<void> carry_estimate_payments(db::Connection& conn, const std::string& estimate_id, const std::string& sale_id,
                                     const std::optional<std::string>& party_id,
                                     const std::optional<std::string>& party_name, const std::string& now);

// Checks, computes and writes a new or edited document and answers it as
// read back. The caller has checked lines, doc_type and invoice_date.
Result<Invoice> persist_invoice(db::Connection& conn, const InvoiceInput& input, const std::string& now);

}  // namespace ledgora::commands
