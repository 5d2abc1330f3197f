// Stock and balance effects of documents, forwards and reversed.
//
// A line that names an item moves that item's stock, or one of its
// variants', by the signed quantity of its document type and writes one
// stock movement; outgoing sale and challan lines on an item's own stock
// also use up its batches, earliest expiry first. Products that do not
// allow negative stock are checked before they go below zero (against the
// chosen godown when there is one). The party's balance moves by the unpaid
// part of the document. Reversals write opposite movements ("adjustment",
// "Reversal"), never check stock, and give back to each batch what the
// document's earlier posting took from it.
//
// Everything runs on the caller's connection, inside the caller's
// transaction: a refused line leaves the earlier lines' writes to the
// caller's rollback. No lock is taken here.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "base/result.h"
#include "commands/billing/billing_arithmetic.h"
#include "records/billing_records.h"
#include "records/db.h"

namespace ledgora::commands {

// The stock effect of one line. item_id must be non-empty; an empty
// variant or godown counts as none.
Result<void> apply_line_stock_effect(db::Connection& conn, const std::string& doc_type, const std::string& item_id,
                                     const std::optional<std::string>& variant_id, double quantity,
                                     const std::string& document_id, const std::string& now, bool reverse,
                                     const std::optional<std::string>& godown_id);

// The balance effect of one document: sign × (grand_total − paid_amount).
Result<void> apply_party_balance_effect(db::Connection& conn, const std::string& doc_type,
                                        const std::optional<std::string>& party_id, double grand_total,
                                        double paid_amount, bool reverse);

// The stored document's effects: every stored line in order, then its
// balance. No credit check.
Result<void> apply_invoice_effects(db::Connection& conn, const Invoice& stored, const std::string& now, bool reverse);

// A document about to be saved: every computed line in order, then the
// credit-limit check of a sale, then the balance effect. Forwards only.
Result<void> apply_invoice_effects_checked(db::Connection& conn, const std::string& doc_type,
                                           const std::string& document_id,
                                           const std::optional<std::string>& party_id, double grand_total,
                                           double paid_amount, const std::vector<ComputedLine>& lines,
                                           const std::string& now, const std::optional<std::string>& godown_id);

}  // namespace ledgora::commands
