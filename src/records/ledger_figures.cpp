/*
 * Keeps stored stock, balances and bill statuses in step with the rows they come from. Callers
 * note a row's share before changing it; recompute_figures reads the share again afterwards and
 * moves the figure by the difference, or sums it from the books where a difference cannot serve.
 * TouchedFigures carries the state between the steps, and its sets for full sums can grow while
 * they run. Document movements are settled first, then variants, items, bills and party balances,
 * because the stock steps feed one another. Calling a note function after the write would make the
 * difference vanish.
 */
#include "records/ledger_figures.h"

#include <algorithm>
#include <cmath>
#include <map>
#include <optional>

#include "base/clock.h"
#include "base/uuid.h"
#include "records/doc_types.h"
#include "records/queries_sync.h"
#include "records/rows.h"

namespace ledgora {
namespace {

// Within these the stored figure stands (sums of floating amounts differ
// in their last bits).
constexpr double kStockEpsilon = 1e-9;
// Far below one paisa (0.01), so a real change of a paisa is written while floating noise is not.
constexpr double kMoneyEpsilon = 0.0005;
// Below this an amount due counts as settled, as in the payments' status rule.
constexpr double kSettledBelow = 0.005;

// To paise, as the payments' steps write paid amounts and balances.
double to_paise(double x) { return std::round(x * 100.0) / 100.0; }

// Amounts beyond this (or not finite) are not taken into exact paise.
constexpr double kLargestAmount = 1e13;

// Turns 12.34 into 1234. At the limit of 1e13 the result is 1e15, still under 2^53, so a double
// holds every whole paisa exactly and the int64 sums have ample room. An empty result tells the
// caller to sum from the books.
std::optional<int64_t> paise_of(double x) {
  if (!std::isfinite(x) || std::fabs(x) > kLargestAmount) return std::nullopt;
  return static_cast<int64_t>(std::llround(x * 100.0));
}

double from_paise(int64_t paise) { return static_cast<double>(paise) / 100.0; }

// With a total of 100, paid 99.996 is "paid", 50 is "partial" and 0.004 is "unpaid". A total of
// zero or less counts as paid whatever came in.
std::string status_for(double paid, double total) {
  if (total <= 0 || paid >= total - kSettledBelow) return "paid";
  if (paid > kSettledBelow) return "partial";
  return "unpaid";
}

// Sets the stored stock to the one worked out by the query, writing just when they differ. The
// variant's item is added to `items` even when nothing was written; a variant without a row is
// left alone.
Result<void> variant_stock(db::Connection& conn, const std::string& id, std::set<std::string>& items) {
  auto row = LG_TRY(db::query_optional_row(conn, sql::query_figures_variant, {id},
                                           read_tuple<double, std::optional<std::string>, double>));
  if (!row) return {};
  const auto& [stock, item, moved] = *row;
  if (item) items.insert(*item);
  if (std::fabs(moved - stock) > kStockEpsilon) LG_TRY(db::execute(conn, sql::update_figures_variant_stock, {id, moved}));
  return {};
}

Result<void> item_stock(db::Connection& conn, const std::string& id) {
  auto row = LG_TRY(db::query_optional_row(conn, sql::query_figures_item, {id}, read_tuple<double, double>));
  if (!row) return {};
  const auto& [stock, want] = *row;
  if (std::fabs(want - stock) > kStockEpsilon) LG_TRY(db::execute(conn, sql::update_figures_item_stock, {id, want}));
  return {};
}

// Replaces the stored balance with the full sum, rounded to paise. It relies on no earlier
// balance, so it is the fallback wherever moving by a difference is not possible.
Result<void> party_balance(db::Connection& conn, const std::string& id) {
  auto row = LG_TRY(db::query_optional_row(conn, sql::query_figures_party, {id}, read_tuple<double, double>));
  if (!row) return {};
  const auto& [balance, sum] = *row;
  const double want = to_paise(sum);
  if (std::fabs(want - balance) > kMoneyEpsilon) LG_TRY(db::execute(conn, sql::update_figures_party_balance, {id, want}));
  return {};
}

Result<std::optional<StockShare>> movement_share(db::Connection& conn, const std::string& id) {
  auto row = LG_TRY(db::query_optional_row(conn, sql::query_figures_movement_share, {id},
                                           read_tuple<std::string, std::string, double>));
  if (!row) return std::optional<StockShare>();
  auto& [item, variant, qty] = *row;
  return std::optional<StockShare>(StockShare{std::move(item), std::move(variant), qty});
}

Result<std::optional<VariantShare>> variant_share(db::Connection& conn, const std::string& id) {
  auto row = LG_TRY(db::query_optional_row(conn, sql::query_figures_variant_share, {id},
                                           read_tuple<std::string, int64_t, double>));
  if (!row) return std::optional<VariantShare>();
  auto& [item, active, stock] = *row;
  return std::optional<VariantShare>(VariantShare{std::move(item), active != 0, stock});
}

// A share that exact paise cannot hold sends its party to the full sum.
Result<std::optional<BalanceShare>> balance_share(db::Connection& conn, const char* sql, const std::string& id,
                                                  std::set<std::string>& in_full) {
  auto row = LG_TRY(db::query_optional_row(conn, sql, {id}, read_tuple<std::string, double>));
  if (!row) return std::optional<BalanceShare>();
  auto& [party, amount] = *row;
  const std::optional<int64_t> paise = paise_of(amount);
  // The empty share returned here looks like a missing row to the caller, which is harmless
  // because the party is already in `in_full` and its differences are skipped.
  if (!paise) {
    in_full.insert(party);
    return std::optional<BalanceShare>();
  }
  return std::optional<BalanceShare>(BalanceShare{std::move(party), *paise});
}

// Empty means the party has no row. An opening balance too large for paise gives 0 instead and
// puts the party in `in_full`, so that it is not mistaken for a party that is new here.
Result<std::optional<int64_t>> opening_paise(db::Connection& conn, const std::string& id, std::set<std::string>& in_full) {
  auto row = LG_TRY(db::query_optional_row(conn, sql::query_figures_party_state, {id}, read_tuple<double, double>));
  if (!row) return std::optional<int64_t>();
  const std::optional<int64_t> paise = paise_of(std::get<0>(*row));
  if (!paise) in_full.insert(id);
  return std::optional<int64_t>(paise.value_or(0));
}

// Variants' stock by their movements, then their share of their items' stock.
Result<void> settle_variants(db::Connection& conn, TouchedFigures& t, std::map<std::string, double>& item_change,
                             const std::map<std::string, double>& variant_moved) {
  // A variant can be due for settling by request, by a noted row or by moved stock; the set makes
  // sure each is handled once, or its share would reach the item twice.
  std::set<std::string> ids = t.variants;
  for (const auto& [id, before] : t.variant_rows) ids.insert(id);
  for (const auto& [id, qty] : variant_moved) ids.insert(id);
  for (const std::string& id : ids) {
    std::optional<VariantShare> before;
    bool new_here = false;
    if (auto noted = t.variant_rows.find(id); noted != t.variant_rows.end()) {
      before = noted->second;
      // A noted but empty share means the row did not exist before the change.
      new_here = !before;
    } else {
      // Not noted, so its share is read now; this has to come before the stock updates below, or
      // the item would miss the change.
      before = LG_TRY(variant_share(conn, id));
    }
    if (new_here || t.variants.count(id) != 0) {
      // Its stock came with it: from its movements.
      std::set<std::string> unused;
      LG_TRY(variant_stock(conn, id, unused));
    } else if (auto m = variant_moved.find(id); m != variant_moved.end() && std::fabs(m->second) > kStockEpsilon) {
      LG_TRY(db::execute(conn, sql::update_figures_variant_stock_by, {id, m->second}));
    }
    const std::optional<VariantShare> after = LG_TRY(variant_share(conn, id));
    // Taking off the old share and adding the new one covers every case: stock going from 5 to 3
    // gives the item -2, a variant switched to inactive gives -5, and one moved to another item
    // gives -5 there and +5 here.
    if (before && before->active) item_change[before->item] -= before->stock;
    if (after && after->active) item_change[after->item] += after->stock;
  }
  return {};
}

// The stored balance moved by `paise`, exactly; false when the stored
// balance is past what paise hold (the caller sums it from the books).
Result<bool> move_balance_paise(db::Connection& conn, const std::string& id, int64_t paise) {
  // The row holds the opening balance first and the stored balance second. A missing party answers
  // true, as there is nothing to move and nothing to sum.
  auto row = LG_TRY(db::query_optional_row(conn, sql::query_figures_party_state, {id}, read_tuple<double, double>));
  if (!row) return true;
  const std::optional<int64_t> stored = paise_of(std::get<1>(*row));
  if (!stored) return false;
  // Adding whole paise avoids drift: 10.10 moved by 5 is 1010 + 5 = 1015, stored as 10.15.
  LG_TRY(db::execute(conn, sql::update_figures_party_balance, {id, from_paise(*stored + paise)}));
  return true;
}

// Balances by the difference of each noted row's share, in exact paise.
Result<void> settle_balances(db::Connection& conn, TouchedFigures& t) {
  // An alias of t.parties, so parties sent to the full sum while noting and those found below end
  // up in one set.
  std::set<std::string>& in_full = t.parties;
  std::map<std::string, int64_t> change;
  // A bill's share going from 500 to 650 gives its party -50000 + 65000 = +15000 paise. If the
  // party changed too, the old one loses 50000 and the new one gains 65000.
  auto add = [&](const std::optional<BalanceShare>& before, const std::optional<BalanceShare>& after) {
    if (before) change[before->party] -= before->paise;
    if (after) change[after->party] += after->paise;
  };
  for (const auto& [id, before] : t.invoice_rows) {
    add(before, LG_TRY(balance_share(conn, sql::query_figures_invoice_share, id, in_full)));
  }
  for (const auto& [id, before] : t.payment_rows) {
    add(before, LG_TRY(balance_share(conn, sql::query_figures_payment_share, id, in_full)));
  }
  for (const auto& [id, before] : t.party_rows) {
    const std::optional<int64_t> after = LG_TRY(opening_paise(conn, id, in_full));
    // The party has no row any more, so there is no opening balance to compare.
    if (!after) continue;
    if (!before) {
      in_full.insert(id);  // new here: its balance came with it
      continue;
    }
    change[id] += *after - *before;
  }
  for (const auto& [id, paise] : change) {
    // A party in the full set is skipped here, since its sum already includes these changes.
    if (paise == 0 || in_full.count(id) != 0) continue;
    if (!LG_TRY(move_balance_paise(conn, id, paise))) in_full.insert(id);
  }
  // Runs last because the loops above may still add parties.
  for (const std::string& id : in_full) LG_TRY(party_balance(conn, id));
  return {};
}

}  // namespace

// Works out paid, balance and status together, clamping paid between 0 and the total: 120
// allocated to a bill of 100 gives paid 100, balance 0 and "paid". The row is written when one of
// the three differs from what is stored.
Result<void> settle_invoice_paid(db::Connection& conn, const std::string& id) {
  auto row = LG_TRY(db::query_optional_row(conn, sql::query_figures_invoice, {id},
                                           read_tuple<double, double, std::string, double, double>));
  if (!row) return {};
  const auto& [paid, balance, status, total, allocated] = *row;
  // An allocation counts up to the bill's total.
  const double want_paid = to_paise(std::max(0.0, std::min(allocated, total)));
  const double want_balance = to_paise(total - want_paid);
  const std::string want_status = status_for(want_paid, total);
  if (std::fabs(want_paid - paid) > kMoneyEpsilon || std::fabs(want_balance - balance) > kMoneyEpsilon ||
      want_status != status) {
    LG_TRY(db::execute(conn, sql::update_figures_invoice_paid, {id, want_paid, want_balance, want_status}));
  }
  return {};
}

// Compares what the stored version should move with what its movements already moved, and writes
// the gap as new movements. Running it again without a change finds no gap and writes nothing.
Result<void> settle_document_stock(db::Connection& conn, const std::string& document_id, TouchedFigures& touched) {
  using Key = std::pair<std::string, std::string>;  // item, variant ('' for none)
  std::map<Key, double> want;
  auto doc = LG_TRY(db::query_optional_row(conn, sql::query_figures_document, {document_id},
                                           read_tuple<std::string, int64_t>));
  if (doc) {
    const StockDirection direction = doc_type_rules(std::get<0>(*doc)).stock;
    // A document that is missing, not live or of a type without stock leaves `want` empty, so
    // everything it moved before is taken back below.
    if (std::get<1>(*doc) != 0 && direction != StockDirection::None) {
      const double sign = direction == StockDirection::In ? 1.0 : -1.0;
      for (auto& [item, variant, qty] : LG_TRY(db::query_all_rows(conn, sql::query_figures_document_lines, {document_id},
                                                                   read_tuple<std::string, std::string, double>))) {
        // Lines for the same item and variant add up: a sale with lines of 3 and 2 wants -5.
        want[{item, variant}] += sign * qty;
      }
    }
  }
  // What its movements moved, by item, variant and godown ('' for none).
  using Place = std::tuple<std::string, std::string, std::string>;
  std::map<Place, double> moved;
  for (auto& [item, variant, godown, qty] :
       LG_TRY(db::query_all_rows(conn, sql::query_figures_document_moves, {document_id},
                                 read_tuple<std::string, std::string, std::string, double>))) {
    // Assigned, not added, so the query has to give one total for each place.
    moved[{item, variant, godown}] = qty;
  }
  // A live version's stock moves in the document's godown (none without one).
  std::string doc_godown;
  if (doc && !want.empty()) {
    doc_godown = LG_TRY(db::query_one_row(conn, sql::query_figures_document_godown, {document_id}, db::optional_text0))
                     .value_or("");
  }
  std::map<Place, double> target;
  for (const auto& [key, qty] : want) target[{key.first, key.second, doc_godown}] += qty;
  // Places the version no longer uses get a target of 0, which reverses their movements;
  // try_emplace leaves a target that is already set untouched.
  for (const auto& [place, qty] : moved) target.try_emplace(place, 0.0);
  const std::string now = now_rfc3339();
  // Steps back first, then what the version moves on, so the movements read
  // in the order a reader expects.
  for (const bool forward_pass : {false, true}) {
    for (const auto& [place, qty] : target) {
      const auto found = moved.find(place);
      // A sale cut from 5 to 3 has a target of -3 against -5 moved, so diff is +2: the signs
      // differ and it is an adjustment. Raised from 3 to 5, diff is -2 and it is a sale. Moved to
      // another godown, the old place gets +5 as an adjustment and the new one -5 as a sale.
      const double diff = qty - (found == moved.end() ? 0.0 : found->second);
      if (std::fabs(diff) <= kStockEpsilon) continue;
      // Into stock reads as a purchase, out of it as a sale; a step back as an adjustment.
      const bool forward = qty != 0.0 && (diff > 0) == (qty > 0);
      if (forward != forward_pass) continue;
      const auto& [item, variant, godown] = place;
      const std::string reason = forward
                                     ? std::string(stock_reason(diff > 0 ? StockDirection::In : StockDirection::Out))
                                     : std::string("adjustment");
      // The empty text stands for "none" in the map keys and is turned back into an empty
      // parameter for the row.
      const db::Param godown_param = godown.empty() ? db::Param() : db::Param(godown);
      const db::Param variant_param = variant.empty() ? db::Param() : db::Param(variant);
      LG_TRY(db::execute(conn, sql::insert_figures_stock_movement,
                         {new_uuid_v7(), item, godown_param, variant_param, diff, reason, document_id,
                          std::string(forward ? "Invoice stock" : "Reversal"), now}));
      // Passes the change on to recompute_figures, which has yet to move the stock figures.
      touched.moved[{item, variant}] += diff;
    }
  }
  return {};
}

// A change that rounds to 0 paise, such as 0.004, writes nothing. When the change or the stored
// balance is beyond exact paise, the party is summed from its rows, which must therefore be
// written already.
Result<void> move_party_balance(db::Connection& conn, const std::string& party_id, double change) {
  const std::optional<int64_t> paise = paise_of(change);
  if (paise && *paise == 0) return {};
  if (!paise || !LG_TRY(move_balance_paise(conn, party_id, *paise))) return party_balance(conn, party_id);
  return {};
}

Result<void> keep_allocation_aside(db::Connection& conn, const std::string& invoice_id, const std::string& payment_id,
                                   double amount, const std::optional<std::string>& allocation_id) {
  // Removing the earlier entry first leaves one for this bill and payment, holding the latest
  // amount.
  LG_TRY(db::execute(conn, sql::delete_kept_allocation, {invoice_id, payment_id}));
  LG_TRY(db::execute(conn, sql::insert_kept_allocation, {invoice_id, payment_id, amount, now_rfc3339(), allocation_id}));
  return {};
}

Result<void> keep_bill_allocations_aside(db::Connection& conn, const std::string& invoice_id) {
  for (const auto& [payment_id, amount, id] :
       LG_TRY(db::query_all_rows(conn, sql::query_kept_own_allocations, {invoice_id},
                                 read_tuple<std::string, double, std::string>))) {
    LG_TRY(keep_allocation_aside(conn, invoice_id, payment_id, amount, id));
  }
  return {};
}

Result<void> forget_kept_allocations_of_payment(db::Connection& conn, const std::string& payment_id) {
  LG_TRY(db::execute(conn, sql::delete_kept_allocations_of_payment, {payment_id}));
  return {};
}

Result<std::vector<std::string>> give_back_kept_allocations(db::Connection& conn, const std::string& invoice_id,
                                                            GiveBack how, TouchedFigures& touched) {
  std::vector<std::string> given;
  const auto kept = LG_TRY(db::query_all_rows(conn, sql::query_kept_allocations, {invoice_id},
                                               read_tuple<std::string, double, std::optional<std::string>>));
  if (kept.empty()) return given;
  auto live = LG_TRY(db::query_optional_row(conn, sql::query_figures_invoice, {invoice_id},
                                            read_tuple<double, double, std::string, double, double>));
  // Without a bill to give them to, the kept allocations stay for a later call.
  if (!live) return given;
  // What the bill still has due: its total less what is allocated already.
  double left = to_paise(std::get<3>(*live) - std::get<4>(*live));
  for (const auto& [payment_id, amount, allocation_id] : kept) {
    const std::optional<double> free =
        LG_TRY(db::query_optional_row(conn, sql::query_kept_payment_free, {payment_id, invoice_id}, db::f64_0));
    if (!free) continue;
    // Bounded example: with 70 due, a kept 50 from a payment with 60 free goes back whole and
    // leaves 20; a second kept 40 with 40 free then gives back 20. AsKept takes neither limit into
    // account.
    const double back = how == GiveBack::AsKept ? amount : to_paise(std::min({amount, *free, left}));
    // Less than one paisa (2 * 0.005) is not worth an allocation.
    if (back < 2 * kSettledBelow) continue;
    // Has to precede the insert, so that the payment's share is read as it was before.
    LG_TRY(note_payment(conn, payment_id, touched));
    // Under its own id, as the payment's version holds it where it stayed.
    const std::string id =
        allocation_id && LG_TRY(db::query_one_row(conn, sql::query_allocation_id_taken, {*allocation_id}, db::i64_0)) == 0
            ? *allocation_id
            : new_uuid_v4();
    LG_TRY(db::execute(conn, sql::insert_payment_allocation, {id, payment_id, invoice_id, back}));
    left = to_paise(left - back);
    given.push_back(payment_id);
  }
  // Clears the skipped entries as well: once the bill is live, what could not go back is dropped.
  LG_TRY(db::execute(conn, sql::delete_kept_allocations, {invoice_id}));
  touched.invoices.insert(invoice_id);
  return given;
}

Result<void> follow_document_stock(db::Connection& conn, const std::string& document_id) {
  TouchedFigures touched;
  touched.documents.insert(document_id);
  return recompute_figures(conn, touched);
}

// Moves the figure alone; the movement row is the caller's to write, and none is written here.
Result<void> move_stock(db::Connection& conn, const std::string& item_id, const std::string& variant_id,
                        double change) {
  TouchedFigures touched;
  touched.moved[{item_id, variant_id}] = change;
  return recompute_figures(conn, touched);
}

// An empty share is stored too, since it records that the row was not here. A second call for the
// same id changes nothing, because a later read could already contain the change.
Result<void> note_movement(db::Connection& conn, const std::string& id, TouchedFigures& touched) {
  if (touched.movements.count(id) != 0) return {};
  touched.movements.emplace(id, LG_TRY(movement_share(conn, id)));
  return {};
}

Result<void> note_variant(db::Connection& conn, const std::string& id, TouchedFigures& touched) {
  if (touched.variant_rows.count(id) != 0) return {};
  touched.variant_rows.emplace(id, LG_TRY(variant_share(conn, id)));
  return {};
}

Result<void> note_item(db::Connection& conn, const std::string& id, TouchedFigures& touched) {
  if (touched.item_rows.count(id) != 0) return {};
  touched.item_rows.emplace(id, LG_TRY(db::query_one_row(conn, sql::query_figures_item_here, {id}, db::i64_0)) != 0);
  return {};
}

// Reading the opening balance may also put the party in touched.parties when exact paise cannot
// hold it.
Result<void> note_party(db::Connection& conn, const std::string& id, TouchedFigures& touched) {
  if (touched.party_rows.count(id) != 0) return {};
  touched.party_rows.emplace(id, LG_TRY(opening_paise(conn, id, touched.parties)));
  return {};
}

Result<void> note_invoice(db::Connection& conn, const std::string& id, TouchedFigures& touched) {
  if (touched.invoice_rows.count(id) == 0) {
    touched.invoice_rows.emplace(id, LG_TRY(balance_share(conn, sql::query_figures_invoice_share, id, touched.parties)));
  }
  // Runs even if the bill was noted before, so payments allocated to it since then are noted as
  // well; note_payment skips those it already has.
  for (const std::string& payment :
       LG_TRY(db::query_all_rows(conn, sql::query_figures_invoice_payments, {id}, db::text0))) {
    LG_TRY(note_payment(conn, payment, touched));
  }
  return {};
}

Result<void> note_payment(db::Connection& conn, const std::string& id, TouchedFigures& touched) {
  if (touched.payment_rows.count(id) != 0) return {};
  touched.payment_rows.emplace(id, LG_TRY(balance_share(conn, sql::query_figures_payment_share, id, touched.parties)));
  return {};
}

Result<void> recompute_figures(db::Connection& conn, const TouchedFigures& touched_in) {
  // Works on a copy because the steps below add to the sets and to `moved`; the caller's object
  // stays as it was.
  TouchedFigures t = touched_in;
  for (const std::string& id : touched_in.documents) LG_TRY(settle_document_stock(conn, id, t));
  // A movement edited from 5 to 3 adds -5 + 3 = -2, and a deleted one takes its whole quantity
  // back. Movements just written for documents have new ids that were not noted, so they are not
  // counted twice.
  for (const auto& [id, before] : t.movements) {
    const std::optional<StockShare> after = LG_TRY(movement_share(conn, id));
    if (before) t.moved[{before->item, before->variant}] -= before->qty;
    if (after) t.moved[{after->item, after->variant}] += after->qty;
  }
  // A movement of a variant moves the variant; one without, its item.
  std::map<std::string, double> item_change, variant_moved;
  for (const auto& [key, qty] : t.moved) {
    if (key.second.empty()) item_change[key.first] += qty;
    else variant_moved[key.second] += qty;
  }
  // Must come before the items are settled: it adds the variants' changes to `item_change`.
  LG_TRY(settle_variants(conn, t, item_change, variant_moved));
  std::set<std::string>& items_in_full = t.items;
  for (const auto& [id, was_here] : t.item_rows) {
    // New here: its stock came with it.
    if (!was_here) items_in_full.insert(id);
  }
  for (const auto& [id, change] : item_change) {
    // An item due for the full sum is left out here, as that sum replaces its stock anyway.
    if (items_in_full.count(id) != 0 || std::fabs(change) <= kStockEpsilon) continue;
    LG_TRY(db::execute(conn, sql::update_figures_item_stock_by, {id, change}));
  }
  for (const std::string& id : items_in_full) LG_TRY(item_stock(conn, id));
  for (const std::string& id : t.invoices) LG_TRY(settle_invoice_paid(conn, id));
  return settle_balances(conn, t);
}

}  // namespace ledgora
