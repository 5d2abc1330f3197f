// Test support: the books of one PC's company file as plain rows, read with
// plain SQL over a read-only connection of its own, and the text of the
// documents that stand in them. For tests that work a shop's figures out
// from its documents without the product's code.
//
// Money is in paise (the stored rupees rounded to the nearest paisa);
// quantities stay as stored.
#pragma once

#include <cstdint>
#include <map>
#include <set>
#include <string>
#include <vector>

namespace ledgora::testing {

struct BookLine {
  std::string id, item, variant;  // item and variant empty when none
  double qty = 0;
  int64_t price = 0;
};

struct BookDocument {
  std::string doc_type, number, party, source;  // source: the estimate it was made from
  bool live = false;                            // neither revoked nor deleted
  int64_t grand_total = 0, paid = 0, due = 0;   // as stored
  std::string status;
  std::vector<BookLine> lines;  // by line id
};

struct BookAllocation {
  std::string id, invoice;
  int64_t amount = 0;
};

struct BookPayment {
  std::string payment_type, party, notes;
  int64_t amount = 0;
  bool live = false;
  std::vector<BookAllocation> allocations;  // by allocation id
};

// A stock movement that names no document: an opening stock or an adjustment.
struct BookMovement {
  std::string item, variant, reason;
  double qty = 0;
};

struct BookItem {
  std::string name;
  double opening = 0, stock = 0;
};

struct BookVariant {
  std::string item;
  bool active = false;
  double stock = 0;
};

struct BookParty {
  std::string name;
  int64_t opening = 0, balance = 0;
};

struct Books {
  std::map<std::string, BookDocument> documents;  // live and revoked; a deleted one is not here
  std::map<std::string, BookPayment> payments;
  std::map<std::string, BookMovement> movements;  // of no document, by movement id
  std::map<std::string, BookItem> items;
  std::map<std::string, BookVariant> variants;
  std::map<std::string, BookParty> parties;
  std::vector<std::string> errors;  // reads that failed
};

// Paise as rupees with two decimals: "-12.50".
std::string rupees_text(int64_t paise);

// One snapshot of the file at `path` (one read transaction).
Books read_books(const std::string& path);

// The documents, payments, movements of no document, items, variants and
// parties as one line each, figures left out: two PCs that hold the same
// winning documents give the same set.
std::set<std::string> winning_documents(const Books& books);

}  // namespace ledgora::testing
