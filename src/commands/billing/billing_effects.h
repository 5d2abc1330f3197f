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
// what the document took when it leaves the books. The party's balance holds
// each live document's total by its type and each payment that moves it.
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
#include "records/ledger_figures.h"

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

// A local step over documents and payments settles its figures as an apply
// settles what it received (ledger_figures.h): each document and payment
// that may change is noted before it is written (its share of the party's
// balance, its payments'), and once the rows are written the stock follows
// each noted document's version, paid amounts follow the allocations and
// balances move by the shares' difference.

// Before a document is written, replaced or taken out: notes it and its
// payments in `step`, with its stock movements and paid amount to follow.
Result<void> note_document_step(db::Connection& conn, const std::string& document_id, TouchedFigures& step);

// Once the step's rows are written: checks that the stored version takes
// no more stock than there is once `before` (the version it replaces, in
// `before_godown`; none for a new or restored one) gave its share back, then
// writes the step's figures.
Result<void> settle_document_step(db::Connection& conn, TouchedFigures& step, const std::vector<StockEffect>& before,
                                  const std::optional<std::string>& before_godown,
                                  const std::vector<StockEffect>& after, const std::optional<std::string>& godown);

// The stored version's batches, forwards or reversed; its stock and the
// balance follow when the step is settled.
Result<void> apply_invoice_effects(db::Connection& conn, const Invoice& stored, const std::string& now, bool reverse);

// A version just stored (its header and lines written, the document noted
// in `step` before): settles the step (settle_document_step against
// `before`), takes its batches, then checks a sale against its party's
// credit limit.
Result<void> apply_invoice_effects_checked(db::Connection& conn, const std::string& doc_type,
                                           const std::string& document_id,
                                           const std::optional<std::string>& party_id, double grand_total,
                                           double paid_amount, const std::vector<ComputedLine>& lines,
                                           const std::string& now, const std::optional<std::string>& godown_id,
                                           TouchedFigures& step, const std::vector<StockEffect>& before = {},
                                           const std::optional<std::string>& before_godown = std::nullopt);

}  // namespace ledgora::commands
