// Stock and balance effects; see billing_effects.h.
#include "commands/billing/billing_effects.h"

#include <map>
#include <tuple>
#include <utility>

#include "commands/billing/billing_text.h"
#include "domain/godown_stock.h"
#include "domain/item_stock.h"
#include "domain/money.h"
#include "domain/numbering.h"
#include "records/doc_types.h"
#include "records/ledger_figures.h"
#include "records/queries_billing.h"
#include "records/rows.h"

namespace ledgora::commands {

namespace {

// A missing id and an empty one both mean "none" throughout this code. The optional is tested
// first, since reading through an empty one is undefined.
bool counts(const std::optional<std::string>& text) { return text && !text->empty(); }

// Serves the wording of a refusal only. When the lookup yields no name the text says "Item", so
// the caller still gets the stock message.
std::string item_name_for_message(db::Connection& conn, const std::string& item_id) {
  return or_value(db::query_one_row(conn, sql::query_item_name_for_stock_error, {item_id}, db::text0),
                  std::string("Item"));
}

// `back`: what the version being replaced gives back to the stock first.
Result<void> check_variant_stock(db::Connection& conn, const std::string& variant_id, double back, double change) {
  auto [held, name] = LG_TRY(
      db::query_one_row(conn, sql::query_variant_stock_and_name, {variant_id}, read_tuple<double, std::string>));
  // The stored figure still carries the replaced version's movement, so its share is added first.
  // With 2 held and an old sale of 5 being edited to 6, stock is 7 and 7 - 6 = 1 passes, although
  // 6 is more than 2.
  const double stock = held + back;
  // Compared with a small negative bound, not 0, because quantities are doubles: 0.3 - 0.1 - 0.2
  // leaves about -0.00000000000000003, which must not refuse a sale that uses up the stock
  // exactly.
  if (stock + change < -money::kQuantityTolerance) {
    return AppError::invalid("Not enough stock for \"" + name + "\" (available " + format_shortest_plain(stock) +
                             "). Turn on Allow negative billing to sell beyond stock.");
  }
  return {};
}

// Checks one line on an item's own stock. `back` is added to the item's whole figure and
// `godown_back` to the figure of one godown; which of the two counts depends on whether `godown`
// is set.
Result<void> check_item_stock(db::Connection& conn, const std::string& item_id, double back, double godown_back,
                              double change, const std::optional<std::string>& godown) {
  auto [item_type, held, allow_negative] = LG_TRY(db::query_one_row(
      conn, sql::query_item_stock_state, {item_id}, read_tuple<std::string, double, int64_t>));
  // Anything that is not a product, and any product that allows negative stock, passes before a
  // quantity is looked at.
  if (item_type != "product" || allow_negative != 0) return {};
  const double stock = held + back;
  // With a godown, its own figure decides and the item's total is not consulted: 10 in all but 2
  // in this godown refuses a line of 3.
  if (godown) {
    const double in_godown = LG_TRY(godown_item_stock(conn, *godown, item_id)) + godown_back;
    if (in_godown + change < -money::kQuantityTolerance) {
      return AppError::invalid("Not enough stock in godown for \"" + item_name_for_message(conn, item_id) +
                               "\" (available " + format_amount_2dp(in_godown) + ").");
    }
    return {};
  }
  if (stock + change < -money::kQuantityTolerance) {
    return AppError::invalid("Not enough stock for \"" + item_name_for_message(conn, item_id) + "\" (available " +
                             format_shortest_plain(stock) +
                             "). Turn on Allow negative billing for this item to sell beyond stock.");
  }
  return {};
}

// Once the step's figures are written: the party's balance holds this
// sale's unpaid part.
Result<void> check_credit_limit(db::Connection& conn, const std::string& party_id, double unpaid) {
  auto [party_type, total, credit_limit] = LG_TRY(db::query_one_row(
      conn, sql::query_party_credit, {party_id}, read_tuple<std::string, double, std::optional<double>>));
  // Only parties that buy have a limit to keep; a party of type "both" counts as a customer here.
  if (party_type != "customer" && party_type != "both") return {};
  // A limit that is missing, zero or negative means no limit. A sale with nothing left unpaid
  // passes even when the party is already over its limit, as it adds no debt.
  if (!credit_limit || !(*credit_limit > 0) || !(unpaid > 0)) return {};
  // The total read above already includes this sale, so its unpaid part is taken off to show the
  // balance before it. With a limit of 1000, a total of 1200 and 500 unpaid, the message gives 700
  // as the current balance.
  const double balance = money::round_paise(total - unpaid);
  // Reaching the limit exactly is allowed; the 1e-6 keeps rounding residue in the doubles from
  // counting as an excess.
  if (total > *credit_limit + 1e-6) {
    return AppError::invalid("Credit limit exceeded: limit \u20b9" + format_amount_2dp(*credit_limit) +
                             ", current balance \u20b9" + format_amount_2dp(balance) + ", this sale adds \u20b9" +
                             format_amount_2dp(unpaid) + " (total \u20b9" + format_amount_2dp(total) + ")");
  }
  return {};
}

}  // namespace

std::vector<StockEffect> stock_effects(const std::string& doc_type, const std::vector<InvoiceLine>& lines) {
  std::vector<StockEffect> out;
  const StockDirection direction = doc_type_rules(doc_type).stock;
  if (direction == StockDirection::None) return out;
  for (const InvoiceLine& line : lines) {
    if (!counts(line.item_id)) continue;
    // A quantity of 3 becomes +3 for a type that brings stock in and -3 for one that takes it out.
    // An absent variant becomes the empty string, which check_document_stock reads as the item's
    // own stock.
    out.push_back({*line.item_id, line.variant_id.value_or(""),
                   direction == StockDirection::In ? line.quantity : -line.quantity});
  }
  return out;
}

namespace {

// Line by line, as the lines are posted: each sees the stock that the
// version it replaces gave back and the lines before it left.
Result<void> check_document_stock(db::Connection& conn, const std::vector<StockEffect>& before,
                                  const std::optional<std::string>& before_godown,
                                  const std::vector<StockEffect>& after,
                                  const std::optional<std::string>& godown) {
  using Key = std::pair<std::string, std::string>;
  std::map<Key, double> moved;  // what stands on top of the stored figure
  // Subtracting undoes the old version: a replaced sale of 5 has change -5 and so leaves +5 on
  // top. Several old lines of one item and variant add up under the same key.
  for (const StockEffect& e : before) moved[{e.item_id, e.variant_id}] -= e.change;
  const bool same_godown = before_godown.value_or("") == godown.value_or("");
  for (const StockEffect& e : after) {
    const Key key{e.item_id, e.variant_id};
    double& on_top = moved[key];
    // Lines that add stock need no check, yet they still reach the sum below and count for later
    // lines of the same key.
    if (e.change < 0) {
      if (!e.variant_id.empty()) {
        // Whether stock may go negative is set on the item, so a variant's line asks the item for
        // the policy and the variant only for its quantity.
        auto [item_type, allow_negative] = LG_TRY(
            db::query_one_row(conn, sql::query_item_stock_policy, {e.item_id}, read_tuple<std::string, int64_t>));
        if (item_type == "product" && allow_negative == 0) {
          LG_TRY(check_variant_stock(conn, e.variant_id, on_top, e.change));
        }
      } else {
        LG_TRY(check_item_stock(conn, e.item_id, on_top, same_godown ? on_top : 0.0, e.change, godown));
      }
    }
    // Carries this line over to the next one of the same key. With 5 held of a variant and two
    // lines of 3, the first leaves 2 and the second is refused at -1.
    on_top += e.change;
  }
  return {};
}

Result<void> batches_effect(db::Connection& conn, const std::string& doc_type, const std::vector<InvoiceLine>& lines,
                            const std::string& document_id, const std::optional<std::string>& godown,
                            const std::string& now, bool reverse) {
  const DocTypeRules& rules = doc_type_rules(doc_type);
  if (!rules.consumes_batches || rules.stock != StockDirection::Out) return {};
  for (const InvoiceLine& line : lines) {
    // Batches belong to an item's own stock, so a line with a variant neither takes from them nor
    // gives back.
    if (!counts(line.item_id) || counts(line.variant_id)) continue;
    // Giving back passes no quantity: it goes by document and item, so it must get the same
    // document_id that the taking was done under.
    if (reverse) LG_TRY(give_back_batches(conn, document_id, *line.item_id, now));
    else LG_TRY(consume_batches_fefo(conn, *line.item_id, godown, line.quantity, now, document_id));
  }
  return {};
}

}  // namespace

Result<void> apply_invoice_effects(db::Connection& conn, const Invoice& stored, const std::string& now,
                                   bool reverse) {
  const std::optional<std::string> godown = counts(stored.godown_id) ? stored.godown_id : std::nullopt;
  return batches_effect(conn, stored.doc_type, stored.lines, stored.id, godown, now, reverse);
}

// May be called with an id that has no row yet: the conversion of an estimate notes its new sale
// before inserting it.
Result<void> note_document_step(db::Connection& conn, const std::string& document_id, TouchedFigures& step) {
  LG_TRY(note_invoice(conn, document_id, step));
  step.documents.insert(document_id);
  step.invoices.insert(document_id);
  return {};
}

Result<void> settle_document_step(db::Connection& conn, TouchedFigures& step, const std::vector<StockEffect>& before,
                                  const std::optional<std::string>& before_godown,
                                  const std::vector<StockEffect>& after, const std::optional<std::string>& godown) {
  // Must run before recompute_figures, because the check adds the new version's changes to stored
  // figures that do not hold them yet. With 5 in stock and a sale of 3, checking afterwards would
  // start from 2 and refuse it.
  LG_TRY(check_document_stock(conn, before, counts(before_godown) ? before_godown : std::nullopt, after,
                              counts(godown) ? godown : std::nullopt));
  return recompute_figures(conn, step);
}

Result<void> apply_invoice_effects_checked(db::Connection& conn, const std::string& doc_type,
                                           const std::string& document_id,
                                           const std::optional<std::string>& party_id, double grand_total,
                                           double paid_amount, const std::vector<ComputedLine>& lines,
                                           const std::string& now, const std::optional<std::string>& godown_id,
                                           TouchedFigures& step, const std::vector<StockEffect>& before,
                                           const std::optional<std::string>& before_godown) {
  const std::optional<std::string> godown = counts(godown_id) ? godown_id : std::nullopt;
  std::vector<InvoiceLine> plain;
  plain.reserve(lines.size());
  for (const ComputedLine& c : lines) plain.push_back(c.line);
  // Comes before the credit check, which reads the party's balance and expects this sale's unpaid
  // part to be in it already.
  LG_TRY(settle_document_step(conn, step, before, before_godown, stock_effects(doc_type, plain), godown));
  LG_TRY(batches_effect(conn, doc_type, plain, document_id, godown, now, false));
  // Only the unpaid part weighs on the limit: a sale of 1000 with 400 paid is checked for 600. A
  // refusal here comes after the stock and batch writes, so the caller's transaction has to undo
  // them.
  if (doc_type == "sale" && counts(party_id)) LG_TRY(check_credit_limit(conn, *party_id, grand_total - paid_amount));
  return {};
}

}  // namespace ledgora::commands
