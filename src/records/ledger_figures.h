// Figures a PC works out from its own books: an item's and a variant's
// stock from their stock movements, a party's balance from its opening
// balance, documents and payments, a bill's paid amount, balance and status
// from its allocations; a document's own stock movements from its lines.
// Run after a received change set went in, for what it touched, so that
// every PC holds the figures its rows give whatever figures arrived with
// them. A row's share of a figure is the one rule the whole-book sums add
// up (queries_sync.h), by the document types' table the local steps use.
#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "base/result.h"
#include "records/db.h"

namespace ledgora {

// What one row adds to the figures, read before a change and after it; the
// figure moves by the difference. None: the row is not here (or adds
// nothing).
struct StockShare {
  std::string item, variant;  // variant '' for the item's own stock
  double qty = 0;
};
struct VariantShare {
  std::string item;
  bool active = false;  // only an active variant's stock counts in its item's
  double stock = 0;
};
struct BalanceShare {
  std::string party;
  int64_t paise = 0;  // + raises what the party owes
};

struct TouchedFigures {
  // Worked out in full from the books (the cost grows with each one's
  // history): what a caller asks for, and rows new here, whose figures came
  // with them.
  std::set<std::string> items, variants, parties, invoices;
  std::set<std::string> documents;  // a version written, revoked or deleted: its movements follow it
  // Rows whose share of a figure may change, each with its share before the
  // first change (note_* reads it); the figures move by the difference.
  std::map<std::string, std::optional<StockShare>> movements;
  std::map<std::string, std::optional<VariantShare>> variant_rows;
  std::map<std::string, std::optional<BalanceShare>> invoice_rows, payment_rows;
  std::map<std::string, std::optional<int64_t>> party_rows;  // opening balance in paise
  std::map<std::string, bool> item_rows;                     // here before
  // Stock moved by the movements written for documents, by item and variant.
  std::map<std::pair<std::string, std::string>, double> moved;
  bool empty() const {
    return items.empty() && variants.empty() && parties.empty() && invoices.empty() && documents.empty() &&
           movements.empty() && variant_rows.empty() && invoice_rows.empty() && payment_rows.empty() &&
           party_rows.empty() && item_rows.empty() && moved.empty();
  }
};

// Before a row is written or deleted: keeps its share of the figures (once
// per row: the first read stands), so that recompute_figures moves them by
// the difference. An invoice also notes the payments allocated to it, whose
// share depends on it (an estimate's advance moves no balance).
Result<void> note_movement(db::Connection& conn, const std::string& id, TouchedFigures& touched);
Result<void> note_variant(db::Connection& conn, const std::string& id, TouchedFigures& touched);
Result<void> note_item(db::Connection& conn, const std::string& id, TouchedFigures& touched);
Result<void> note_party(db::Connection& conn, const std::string& id, TouchedFigures& touched);
Result<void> note_invoice(db::Connection& conn, const std::string& id, TouchedFigures& touched);
Result<void> note_payment(db::Connection& conn, const std::string& id, TouchedFigures& touched);

// Makes a document's own stock movements (those whose ref_id is the
// document) add up to what its stored version moves: each line's quantity by
// its type's direction while it is live, nothing once it is revoked or
// deleted, in the document's godown (none without one). Writes one movement
// per item, variant and godown that differs (a version moved to another
// godown takes its stock out of the old one), and adds what moved to
// `touched.moved`. Whichever versions came before, here or elsewhere.
Result<void> settle_document_stock(db::Connection& conn, const std::string& document_id, TouchedFigures& touched);

// The step every change of a document's version takes, made here or
// received: once the version is stored (saved, edited, revoked, restored,
// deleted), its own movements follow it (settle_document_stock, in its
// godown, none without one) and the stock figures move by
// what they moved (recompute_figures).
Result<void> follow_document_stock(db::Connection& conn, const std::string& document_id);

// The party's balance moved by `change` (+ raises what it owes) in exact
// paise: the one way a saved document or payment moves it here, and the way
// the apply moves it by a received row's share. A figure past what paise hold
// is summed from the books.
Result<void> move_party_balance(db::Connection& conn, const std::string& party_id, double change);

// The stock figures after a movement of `change` was written for the item
// (variant '' for none): the one rule recompute_figures moves them by.
Result<void> move_stock(db::Connection& conn, const std::string& item_id, const std::string& variant_id,
                        double change);

// A bill's paid amount, balance and status from what the live payments
// allocate to it, up to its total: the one rule for a local step and an
// apply. A revoked bill, or one not here, keeps what it holds.
Result<void> settle_invoice_paid(db::Connection& conn, const std::string& invoice_id);

// A bill that leaves the books here (revoked or deleted, by a local step or
// a received version) takes no allocation, but those of payments saved on
// their own are kept aside on this PC: a later live version of the bill (a
// restore here, or an edit elsewhere that wins) gives them back, so every
// PC ends with the allocations of the version that won. Called before the
// allocations go.
Result<void> keep_bill_allocations_aside(db::Connection& conn, const std::string& invoice_id);
// One allocation to a bill that is not live here (taken off, or received),
// kept aside under its id.
Result<void> keep_allocation_aside(db::Connection& conn, const std::string& invoice_id, const std::string& payment_id,
                                   double amount, const std::optional<std::string>& allocation_id);
// How far a bill that comes back takes what was kept aside for it.
enum class GiveBack {
  AsKept,   // a received version: as the payments' versions hold it where it stayed
  Bounded,  // a restore here: up to what each payment has free and the bill has due
};
// Gives a live bill back what was kept aside for it, to each payment that
// still stands for its party, noting the payments in `touched` (the bill's
// paid amount follows once it is settled). Answers the payments given back.
Result<std::vector<std::string>> give_back_kept_allocations(db::Connection& conn, const std::string& invoice_id,
                                                            GiveBack how, TouchedFigures& touched);
// A received version of a payment holds its allocations: what was kept
// aside of it before goes (those to bills not live here are kept again).
Result<void> forget_kept_allocations_of_payment(db::Connection& conn, const std::string& payment_id);

// Writes the figures `touched` changed: the documents' movements first,
// then each noted row's share moved by its difference (a variant's stock by
// its movements, an item's by its own movements and its active variants, a
// party's balance in exact paise by its opening balance, documents and
// payments), and the figures asked for in full from the books. The cost is
// set by what was touched, not by the books' history. The rows keep their
// stamps and make no journal entry: each PC works them out for itself.
Result<void> recompute_figures(db::Connection& conn, const TouchedFigures& touched);

}  // namespace ledgora
