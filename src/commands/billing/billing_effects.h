// Stock and balance effects of documents.
//
// A line that names an item moves that item's stock, or one of its
// variants', by the signed quantity of its document type. Once a version of
// a document is stored (saved, edited, revoked, restored, deleted), its own
// stock movements follow it through follow_document_stock, the step a
// version received from another PC takes too: what the new version moves
// beyond the one it replaces is written as movements, and the stock figures
// move by them. Products that do not allow negative stock are checked before
// a version takes more than they hold (against the document's godown when
// there is one). Outgoing sale and challan lines on an item's own stock also
// use up its batches, earliest expiry first, and give back to each batch
// what the document took when it leaves the books. The party's balance moves
// by the unpaid part of the document.
//
// Everything runs on the caller's connection, inside the caller's
// transaction: a refused line leaves the earlier writes to the caller's
// rollback. No lock is taken here.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "base/result.h"
#include "commands/billing/billing_arithmetic.h"
#include "records/billing_records.h"
#include "records/db.h"

namespace ledgora::commands {

// What one line of a version does to one item's or variant's stock.
struct StockEffect {
  std::string item_id;
  std::string variant_id;  // '' for the item's own stock
  double change = 0;       // signed by the document type
};

// The lines' effects in the document type's direction (none for a type that
// moves no stock); lines without an item move nothing.
std::vector<StockEffect> stock_effects(const std::string& doc_type, const std::vector<InvoiceLine>& lines);

// After a version of the document was stored: checks that it takes no more
// than the stock holds once `before` (the version it replaces, in
// `before_godown`; none for a new or restored one) gave its share back, then
// makes its movements follow it (follow_document_stock).
Result<void> settle_invoice_stock(db::Connection& conn, const std::string& document_id,
                                  const std::vector<StockEffect>& before,
                                  const std::optional<std::string>& before_godown,
                                  const std::vector<StockEffect>& after, const std::optional<std::string>& godown);

// The balance effect of one document: sign × (grand_total − paid_amount).
Result<void> apply_party_balance_effect(db::Connection& conn, const std::string& doc_type,
                                        const std::optional<std::string>& party_id, double grand_total,
                                        double paid_amount, bool reverse);

// The stored version's batches and balance, forwards or reversed; its stock
// follows with settle_invoice_stock or follow_document_stock once the new
// version is stored. No credit check.
Result<void> apply_invoice_effects(db::Connection& conn, const Invoice& stored, const std::string& now, bool reverse);

// A version just stored (its header and lines written): its stock
// (settle_invoice_stock against `before`), its batches, then the
// credit-limit check of a sale, then the balance effect. Forwards only.
Result<void> apply_invoice_effects_checked(db::Connection& conn, const std::string& doc_type,
                                           const std::string& document_id,
                                           const std::optional<std::string>& party_id, double grand_total,
                                           double paid_amount, const std::vector<ComputedLine>& lines,
                                           const std::string& now, const std::optional<std::string>& godown_id,
                                           const std::vector<StockEffect>& before = {},
                                           const std::optional<std::string>& before_godown = std::nullopt);

}  // namespace ledgora::commands
