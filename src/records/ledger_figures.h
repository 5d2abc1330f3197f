// Figures a PC works out from its own books: an item's and a variant's
// stock from their stock movements, a party's balance from its opening
// balance, documents and payments, a bill's paid amount, balance and status
// from its allocations; a document's own stock movements from its lines.
// Run after a received change set went in, for what it touched, so that
// every PC holds the figures its rows give whatever figures arrived with
// them.
#pragma once

#include <set>
#include <string>

#include "base/result.h"
#include "records/db.h"

namespace ledgora {

struct TouchedFigures {
  std::set<std::string> items, variants, parties, invoices;
  std::set<std::string> documents;  // a version written, revoked or deleted: its movements follow it
  bool empty() const {
    return items.empty() && variants.empty() && parties.empty() && invoices.empty() && documents.empty();
  }
};

// Makes a document's own stock movements (those whose ref_id is the
// document) add up to what its stored version moves: each line's quantity by
// its type's direction while it is live, nothing once it is revoked or
// deleted. Writes one movement per item and variant that differs (into the
// godown of its latest movement, else the document's), and adds what moved
// to `touched`. The same sum as the document's own steps leave, whichever
// versions came before.
Result<void> settle_document_stock(db::Connection& conn, const std::string& document_id, TouchedFigures& touched);

// Writes the worked-out figures where they differ from the stored ones
// (documents' movements first). The rows keep their stamps and make no
// journal entry: each PC works them out for itself.
Result<void> recompute_figures(db::Connection& conn, const TouchedFigures& touched);

}  // namespace ledgora
