// Document types and what each does: what its lines do to stock, how it
// moves its party's balance, the direction of the payments taken with it,
// whether it carries a profit, and its fixed number prefix. doc_type_rules()
// is the one table of those facts, for the documents' own steps and for the
// figures a PC works out from its books; any text that is not a known type
// (compared byte for byte) gets the last row.
#pragma once

#include <string_view>

namespace ledgora {

enum class StockDirection { None, In, Out };

struct DocTypeRules {
  std::string_view doc_type;      // empty for the row of unknown types
  std::string_view fixed_prefix;  // empty for "sale": the business profile's prefix
  StockDirection stock;
  bool consumes_batches;          // outgoing lines on an item's own stock use up its batches
  int balance_sign;               // +1, -1, or 0 for no balance effect
  std::string_view payment_type;  // "in" or "out": payments taken at billing
  bool has_profit;                // only "sale"
};

// The rules of a type; unknown texts (a capital letter, blanks) get the
// "DOC" row with no effects.
const DocTypeRules& doc_type_rules(std::string_view doc_type);

// Reason of a forward stock movement: "purchase" for stock in, "sale" out.
std::string_view stock_reason(StockDirection direction);

}  // namespace ledgora
