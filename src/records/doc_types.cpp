// The table of document types; see doc_types.h.
#include "records/doc_types.h"

#include <array>

namespace ledgora {
namespace {

using enum StockDirection;

// The row with the empty type has to stay last: the lookup leaves it out of the comparison and
// falls back to kRules.back().
constexpr std::array<DocTypeRules, 9> kRules{{
    {"sale", "", Out, true, +1, "in", true},
    {"purchase", "PUR", In, false, -1, "out", false},
    {"sale_return", "SR", In, false, -1, "out", false},
    {"purchase_return", "PR", Out, false, +1, "in", false},
    {"challan", "CH", Out, true, 0, "in", false},
    {"grn", "GRN", In, false, 0, "in", false},
    {"estimate", "EST", None, false, 0, "in", false},
    {"purchase_order", "PO", None, false, 0, "in", false},
    {"", "DOC", None, false, 0, "in", false},
}};

}  // namespace

const DocTypeRules& doc_type_rules(std::string_view doc_type) {
  // The bound i + 1 stops before the last row; an empty text still reaches it through the
  // fallback.
  for (size_t i = 0; i + 1 < kRules.size(); ++i) {
    if (kRules[i].doc_type == doc_type) return kRules[i];
  }
  return kRules.back();
}

// StockDirection::None reads as "sale" too.
std::string_view stock_reason(StockDirection direction) { return direction == In ? "purchase" : "sale"; }

}  // namespace ledgora
