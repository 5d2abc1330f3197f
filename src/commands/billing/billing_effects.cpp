// Stock and balance effects; see billing_effects.h.
#include "commands/billing/billing_effects.h"

#include <tuple>

#include "commands/billing/billing_text.h"
#include "domain/godown_stock.h"
#include "domain/item_stock.h"
#include "domain/money.h"
#include "domain/numbering.h"
#include "records/queries_billing.h"
#include "records/rows.h"

namespace ledgora::commands {

namespace {

bool counts(const std::optional<std::string>& text) { return text && !text->empty(); }

std::string item_name_for_message(db::Connection& conn, const std::string& item_id) {
  return or_value(db::query_one_row(conn, sql::query_item_name_for_stock_error, {item_id}, db::text0),
                  std::string("Item"));
}

// The godown a line's stock moves in: the given one; when reversing without
// one, the godown of the document's earlier movement of the item, if any.
std::optional<std::string> chosen_godown(db::Connection& conn, const std::optional<std::string>& given,
                                         const std::string& document_id, const std::string& item_id, bool reverse) {
  if (counts(given)) return given;
  if (!reverse) return std::nullopt;
  auto found = db::query_optional_row(conn, sql::query_invoice_line_godown, {document_id, item_id},
                                      db::optional_text0);
  if (!found.ok() || !*found) return std::nullopt;
  return **found;
}

Result<void> check_variant_stock(db::Connection& conn, const std::string& variant_id, double change) {
  auto [stock, name] = LG_TRY(
      db::query_one_row(conn, sql::query_variant_stock_and_name, {variant_id}, read_tuple<double, std::string>));
  if (stock + change < -money::kQuantityTolerance) {
    return AppError::invalid("Not enough stock for \"" + name + "\" (available " + format_shortest_plain(stock) +
                             "). Turn on Allow negative billing to sell beyond stock.");
  }
  return {};
}

Result<void> check_item_stock(db::Connection& conn, const std::string& item_id, double change,
                              const std::optional<std::string>& godown) {
  auto [item_type, stock, allow_negative] = LG_TRY(db::query_one_row(
      conn, sql::query_item_stock_state, {item_id}, read_tuple<std::string, double, int64_t>));
  if (item_type != "product" || allow_negative != 0) return {};
  if (godown) {
    const double in_godown = LG_TRY(godown_item_stock(conn, *godown, item_id));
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

Result<void> check_credit_limit(db::Connection& conn, const std::string& party_id, double unpaid) {
  auto [party_type, balance, credit_limit] = LG_TRY(db::query_one_row(
      conn, sql::query_party_credit, {party_id}, read_tuple<std::string, double, std::optional<double>>));
  if (party_type != "customer" && party_type != "both") return {};
  if (!credit_limit || !(*credit_limit > 0) || !(unpaid > 0)) return {};
  const double total = balance + unpaid;
  if (total > *credit_limit + 1e-6) {
    return AppError::invalid("Credit limit exceeded: limit \u20b9" + format_amount_2dp(*credit_limit) +
                             ", current balance \u20b9" + format_amount_2dp(balance) + ", this sale adds \u20b9" +
                             format_amount_2dp(unpaid) + " (total \u20b9" + format_amount_2dp(total) + ")");
  }
  return {};
}

}  // namespace

Result<void> apply_line_stock_effect(db::Connection& conn, const std::string& doc_type, const std::string& item_id,
                                     const std::optional<std::string>& variant_id, double quantity,
                                     const std::string& document_id, const std::string& now, bool reverse,
                                     const std::optional<std::string>& godown_id) {
  const DocTypeRules& rules = doc_type_rules(doc_type);
  if (rules.stock == StockDirection::None) return {};
  double change = rules.stock == StockDirection::In ? quantity : -quantity;
  if (reverse) change = -change;
  const std::optional<std::string> godown = chosen_godown(conn, godown_id, document_id, item_id, reverse);

  StockMovement movement;
  movement.item_id = item_id;
  movement.change_qty = change;
  movement.reason = reverse ? "adjustment" : std::string(stock_reason(rules.stock));
  movement.note = reverse ? "Reversal" : "Invoice stock";
  movement.ref_id = document_id;
  movement.godown_id = godown;
  movement.created_at = now;
  movement.updated_at = now;

  if (counts(variant_id)) {
    auto [item_type, allow_negative] = LG_TRY(
        db::query_one_row(conn, sql::query_item_stock_policy, {item_id}, read_tuple<std::string, int64_t>));
    if (!reverse && change < 0 && item_type == "product" && allow_negative == 0) {
      LG_TRY(check_variant_stock(conn, *variant_id, change));
    }
    LG_TRY(add_to_variant_stock(conn, *variant_id, change));
    LG_TRY(recompute_item_stock_from_variants(conn, item_id));
    movement.variant_id = variant_id;
    LG_TRY(insert_stock_movement(conn, movement));
    return {};
  }

  if (!reverse && change < 0) LG_TRY(check_item_stock(conn, item_id, change, godown));
  LG_TRY(add_to_item_stock(conn, item_id, change));
  LG_TRY(insert_stock_movement(conn, movement));
  if (rules.consumes_batches && rules.stock == StockDirection::Out) {
    if (!reverse) LG_TRY(consume_batches_fefo(conn, item_id, godown, quantity, now, document_id));
    else LG_TRY(give_back_batches(conn, document_id, item_id, now));
  }
  return {};
}

Result<void> apply_party_balance_effect(db::Connection& conn, const std::string& doc_type,
                                        const std::optional<std::string>& party_id, double grand_total,
                                        double paid_amount, bool reverse) {
  if (!counts(party_id)) return {};
  const int sign = doc_type_rules(doc_type).balance_sign;
  if (sign == 0) return {};
  const double unpaid = grand_total - paid_amount;
  double change = sign > 0 ? unpaid : -unpaid;
  if (reverse) change = -change;
  LG_TRY(db::execute(conn, sql::update_party_balance_delta, {*party_id, change}));
  return {};
}

Result<void> apply_invoice_effects(db::Connection& conn, const Invoice& stored, const std::string& now,
                                   bool reverse) {
  for (const InvoiceLine& line : stored.lines) {
    if (!counts(line.item_id)) continue;
    LG_TRY(apply_line_stock_effect(conn, stored.doc_type, *line.item_id, line.variant_id, line.quantity, stored.id,
                                   now, reverse, stored.godown_id));
  }
  return apply_party_balance_effect(conn, stored.doc_type, stored.party_id, stored.grand_total, stored.paid_amount,
                                    reverse);
}

Result<void> apply_invoice_effects_checked(db::Connection& conn, const std::string& doc_type,
                                           const std::string& document_id,
                                           const std::optional<std::string>& party_id, double grand_total,
                                           double paid_amount, const std::vector<ComputedLine>& lines,
                                           const std::string& now, const std::optional<std::string>& godown_id) {
  for (const ComputedLine& c : lines) {
    if (!counts(c.line.item_id)) continue;
    LG_TRY(apply_line_stock_effect(conn, doc_type, *c.line.item_id, c.line.variant_id, c.line.quantity, document_id,
                                   now, false, godown_id));
  }
  if (doc_type == "sale" && counts(party_id)) LG_TRY(check_credit_limit(conn, *party_id, grand_total - paid_amount));
  return apply_party_balance_effect(conn, doc_type, party_id, grand_total, paid_amount, false);
}

}  // namespace ledgora::commands
