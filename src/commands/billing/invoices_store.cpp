// Documents in the database; see invoices_store.h.
#include "commands/billing/invoices_store.h"

#include <algorithm>
#include <iterator>

#include "base/text.h"
#include "base/uuid.h"
#include "commands/billing/billing_effects.h"
#include "commands/billing/payments.h"
#include "domain/money.h"
#include "domain/numbering.h"
#include "records/ledger_figures.h"
#include "records/queries_billing.h"
#include "records/rows.h"

namespace ledgora::commands {

namespace {


bool non_empty(const std::optional<std::string>& text) { return text && !text->empty(); }

// Checks of steps 1 to 3: the estimate a sale completes, the purchase order a
// goods receipt fills, and a purchase order without payment.
Result<void> check_sources(db::Connection& conn, const InvoiceInput& input, const std::string& estimate_id) {
  if (!estimate_id.empty()) {
    if (input.doc_type != "sale") return AppError::invalid("an estimate can only be completed as a sale");
    Invoice estimate = LG_TRY(load_invoice_with_lines(conn, estimate_id));
    if (estimate.doc_type != "estimate") return AppError::invalid("the source document is no longer an estimate");
  }
  if (input.doc_type == "grn") {
    if (!non_empty(input.godown_id)) return AppError::invalid("select a godown for goods receipt");
    const std::string source = input.source_doc_id ? trim_unicode(*input.source_doc_id) : std::string();
    if (!source.empty()) {
      Invoice order = LG_TRY(load_invoice_with_lines(conn, source));
      if (order.doc_type != "purchase_order") return AppError::invalid("source document is not a purchase order");
    }
  }
  if (input.doc_type == "purchase_order" && input.paid_amount > 0) {
    return AppError::invalid("purchase orders do not accept payment \u2014 receive stock via GRN first");
  }
  return {};
}

// The header values shared by insert and update, from party_id to source_doc_id.
db::Params header_values(const InvoiceInput& input, const ComputedInvoice& c,
                         const std::optional<std::string>& godown_id,
                         const std::optional<std::string>& source_doc_id) {
  const InvoiceTotals& t = c.totals;
  return {input.party_id, input.party_name, input.party_gstin, input.invoice_date, input.due_date,
          input.is_inter_state, t.subtotal, t.discount_amount, t.taxable_amount, t.cgst, t.sgst, t.igst,
          t.total_tax, t.round_off, t.grand_total, c.paid_amount, t.balance_amount, c.profit, c.status,
          input.notes, input.terms, input.salesman, input.template_id, godown_id, source_doc_id};
}

struct DocumentAllocation {
  std::string id, payment_id;
  double amount = 0;
  bool recorded = false;  // a payment taken with the document
};

Result<std::vector<DocumentAllocation>> document_allocations(db::Connection& conn, const std::string& invoice_id) {
  auto rows = LG_TRY(db::query_all_rows(conn, sql::next_document_allocation_detail_row, {invoice_id},
                                        read_tuple<std::string, std::string, double, bool>));
  std::vector<DocumentAllocation> out;
  for (auto& [id, payment_id, amount, recorded] : rows) out.push_back({id, payment_id, amount, recorded});
  return out;
}

double sum_of(const std::vector<DocumentAllocation>& list) {
  double sum = 0;
  for (const DocumentAllocation& a : list) sum += a.amount;
  return money::round_paise(sum);
}

// Takes `amount` off the document's allocations of payments saved on their
// own, the latest first; the payments stay with their party, that much less
// allocated.
Result<void> release_own_allocations(db::Connection& conn, const std::string& invoice_id,
                                     std::vector<DocumentAllocation>& own, double amount, const std::string& now) {
  for (auto it = own.rbegin(); it != own.rend() && amount >= money::kSettledBelow; ++it) {
    const double cut = std::min(it->amount, amount);
    it->amount = money::round_paise(it->amount - cut);
    amount = money::round_paise(amount - cut);
    if (it->amount < money::kSettledBelow) {
      LG_TRY(db::execute(conn, sql::delete_allocation_row, {it->id}));
      it->amount = 0;
    } else {
      LG_TRY(db::execute(conn, sql::update_allocation_row, {it->id, invoice_id, it->amount}));
    }
    LG_TRY(db::execute(conn, sql::touch_payment, {it->payment_id, now}));
  }
  return {};
}

// Brings the payments taken at billing to `target` in all, with the
// document's type and party: the last one takes a rise, a cut comes off the
// last ones first, a payment cut to nothing goes, and a document without
// one gets it as a new document would.
Result<void> settle_billing_payments(db::Connection& conn, const InvoiceInput& input, const ComputedInvoice& c,
                                     const std::string& id, const std::vector<DocumentAllocation>& billing,
                                     double target, bool moved, const std::string& now, TouchedFigures& step) {
  if (billing.empty()) {
    if (target < money::kSettledBelow) return {};
    const std::vector<double> portions = split_portions(c.splits, target, target);
    for (size_t k = 0; k < c.splits.size(); ++k) {
      LG_TRY(record_invoice_payment(conn, input.doc_type, id, input.party_id, input.party_name, portions[k],
                                    c.splits[k].mode, input.invoice_date, now, step));
    }
    return {};
  }
  std::vector<double> amounts;
  for (const DocumentAllocation& a : billing) amounts.push_back(a.amount);
  double change = money::round_paise(target - sum_of(billing));
  if (change > 0) {
    amounts.back() = money::round_paise(amounts.back() + change);
  } else {
    for (size_t k = amounts.size(); k-- > 0 && change <= -money::kSettledBelow;) {
      const double cut = std::min(amounts[k], -change);
      amounts[k] = money::round_paise(amounts[k] - cut);
      change = money::round_paise(change + cut);
    }
  }
  const std::string payment_type(doc_type_rules(input.doc_type).payment_type);
  for (size_t k = 0; k < billing.size(); ++k) {
    const DocumentAllocation& a = billing[k];
    if (amounts[k] < money::kSettledBelow) {
      LG_TRY(db::execute(conn, sql::delete_allocation_row, {a.id}));
      LG_TRY(db::execute(conn, sql::delete_payment_row, {a.payment_id}));
      continue;
    }
    if (amounts[k] == a.amount && !moved) continue;
    if (amounts[k] != a.amount) LG_TRY(db::execute(conn, sql::update_allocation_row, {a.id, id, amounts[k]}));
    LG_TRY(db::execute(conn, sql::update_billing_payment,
                       {a.payment_id, amounts[k], input.party_id, input.party_name, payment_type, now}));
  }
  return {};
}

// An edit keeps the ledger behind the document's figures: the payments saved
// on their own keep paying it while it stays with their party and its type
// (a lower total lets go of what they then pay beyond it), and are left to
// that party, unallocated, when it moves to another or changes type; the
// payments taken at billing follow the document to its new party and type.
// The paid amount an edit sends is read against the one stored (what its
// form showed): the payments taken at billing move by the difference only,
// so an edit that leaves it as it was changes no payment, whatever other
// PCs took meanwhile; what the payments exceed stays the party's credit.
// Allocations let go of come off before the old effects are reversed, so
// the reversal undoes exactly what the balance still holds of the document.
Result<void> edit_document(db::Connection& conn, const InvoiceInput& input, const ComputedInvoice& c,
                           const std::optional<std::string>& godown_id,
                           const std::optional<std::string>& source_doc_id, const std::string& now,
                           TouchedFigures& step) {
  const std::string& id = *input.id;
  // A stored document that cannot be read, its lines included, is not found "invoice".
  Invoice stored = LG_TRY(or_not_found(load_invoice_with_lines(conn, id), "invoice"));
  auto deleted_at = LG_TRY(db::query_one_row(conn, sql::query_edit_deleted_at, {id}, db::optional_text0));
  // Its effects were already reversed by the revocation; reversing them again would count them twice.
  if (deleted_at && !deleted_at->empty()) return AppError::invalid("this invoice is revoked \u2014 restore it first");
  LG_TRY(note_document_step(conn, id, step));

  std::vector<DocumentAllocation> own, billing;
  const std::vector<DocumentAllocation> allocations = LG_TRY(document_allocations(conn, id));
  for (const DocumentAllocation& a : allocations) (a.recorded ? billing : own).push_back(a);
  const double total = c.totals.grand_total;
  const double own_before = sum_of(own);
  const double billing_before = sum_of(billing);
  const double shown_paid = stored.paid_amount;
  // A payment saved on its own pays only a document of its party and of the type it was allocated to.
  const bool keeps_own = stored.party_id == input.party_id && stored.doc_type == input.doc_type;
  // Only what a lower total leaves them paying beyond it.
  const double release = keeps_own ? std::max(0.0, own_before - total) - std::max(0.0, own_before - stored.grand_total)
                                   : own_before;
  if (release >= money::kSettledBelow) LG_TRY(release_own_allocations(conn, id, own, release, now));
  const double own_kept = sum_of(own);
  // The payments taken at billing move by what the edit changed of the paid
  // amount; a rise goes no further than the total leaves room for.
  const double change = money::round_paise(c.paid_amount - shown_paid);
  const double billing_target = money::round_paise(
      change >= 0 ? std::min(billing_before + change, std::max(billing_before, total - own_kept))
                  : std::max(0.0, billing_before + change));
  ComputedInvoice adjusted = c;
  adjusted.paid_amount = held_paid_amount(money::round_paise(own_kept + billing_target), total);
  adjusted.totals.balance_amount = money::round_paise(total - adjusted.paid_amount);
  adjusted.status = invoice_status_for(adjusted.paid_amount, total);

  LG_TRY(apply_invoice_effects(conn, stored, now, true));
  LG_TRY(db::execute(conn, sql::delete_invoice_lines, {id}));
  db::Params values{id, input.doc_type};
  // An edit that names no source keeps the one the document has: a sale
  // made from an estimate stays that estimate's sale.
  const std::optional<std::string> source = source_doc_id ? source_doc_id : stored.source_doc_id;
  for (db::Param& v : header_values(input, adjusted, godown_id, source)) values.push_back(std::move(v));
  values.push_back(now);
  LG_TRY(db::execute(conn, sql::update_invoice_header, values));
  LG_TRY(insert_invoice_lines(conn, id, adjusted.lines));
  LG_TRY(settle_billing_payments(conn, input, adjusted, id, billing, billing_target, !keeps_own, now, step));
  return apply_invoice_effects_checked(conn, input.doc_type, id, input.party_id, total, adjusted.paid_amount,
                                       adjusted.lines, now, godown_id, step, stock_effects(stored.doc_type, stored.lines),
                                       stored.godown_id);
}

Result<std::string> create_document(db::Connection& conn, const InvoiceInput& input, const ComputedInvoice& c,
                                    const std::optional<std::string>& godown_id,
                                    const std::optional<std::string>& source_doc_id, const std::string& now,
                                    TouchedFigures& step) {
  const std::string id = new_uuid_v4();
  LG_TRY(note_document_step(conn, id, step));
  const std::string prefix = document_number_prefix(conn, input.doc_type);
  const std::string number = LG_TRY(next_document_number(conn, input.doc_type, prefix));
  db::Params values{id, input.doc_type, number};
  db::Params header = header_values(input, c, godown_id, source_doc_id);
  values.insert(values.end(), std::make_move_iterator(header.begin()), std::make_move_iterator(header.end()));
  values.emplace_back(now);
  LG_TRY(db::execute(conn, sql::insert_invoice_header, values));
  LG_TRY(insert_invoice_lines(conn, id, c.lines));
  if (c.paid_amount > 0) {
    for (size_t k = 0; k < c.splits.size(); ++k) {
      if (!(c.portions[k] > 0)) continue;
      LG_TRY(record_invoice_payment(conn, input.doc_type, id, input.party_id, input.party_name, c.portions[k],
                                    c.splits[k].mode, input.invoice_date, now, step));
    }
  }
  LG_TRY(apply_invoice_effects_checked(conn, input.doc_type, id, input.party_id, c.totals.grand_total,
                                       c.paid_amount, c.lines, now, godown_id, step));
  return id;
}

}  // namespace

Result<Invoice> load_invoice_with_lines(db::Connection& conn, const std::string& id) {
  Invoice invoice = LG_TRY(or_not_found(
      db::query_one_row(conn, sql::query_invoice_row, {id},
                        [](const db::Row& r) { return read_record<Invoice>(r, {"lines", "deleted_at"}); }),
      "invoice"));
  invoice.lines = LG_TRY(db::query_all_rows(conn, sql::next_invoice_line_row, {id},
                                            [](const db::Row& r) { return read_record<InvoiceLine>(r); }));
  return invoice;
}

Result<Invoice> invoice_summary_from_row(const db::Row& row) {
  return read_record_columns<Invoice>(row, {"id", "doc_type", "invoice_number", "party_id", "party_name",
                                            "party_gstin", "invoice_date", "taxable_amount", "total_tax",
                                            "grand_total", "paid_amount", "balance_amount", "status"});
}

Result<void> insert_invoice_lines(db::Connection& conn, const std::string& invoice_id,
                                  const std::vector<ComputedLine>& lines) {
  for (const ComputedLine& c : lines) {
    const InvoiceLine& l = c.line;
    LG_TRY(db::execute(conn, sql::insert_invoice_line,
                       {new_uuid_v4(), invoice_id, l.item_id, l.item_name, l.hsn_sac, l.quantity, l.unit, l.price,
                        l.discount_pct, l.discount_amount, l.gst_rate, l.taxable_amount, l.cgst, l.sgst, l.igst,
                        l.line_total, c.cost_price, l.variant_id, l.variant_name}));
  }
  return {};
}

Result<void> record_invoice_payment(db::Connection& conn, const std::string& doc_type, const std::string& invoice_id,
                                    const std::optional<std::string>& party_id,
                                    const std::optional<std::string>& party_name, double amount,
                                    const std::optional<std::string>& mode, const std::string& payment_date,
                                    const std::string& now, TouchedFigures& step) {
  if (!(amount > 0)) return {};
  const std::string payment_id = new_uuid_v4();
  LG_TRY(note_payment(conn, payment_id, step));
  LG_TRY(db::execute(conn, sql::insert_invoice_payment,
                     {payment_id, std::string(doc_type_rules(doc_type).payment_type), party_id, party_name, amount,
                      mode.value_or("cash"), payment_date, kInvoicePaymentNote, now}));
  LG_TRY(db::execute(conn, sql::insert_payment_allocation, {new_uuid_v4(), payment_id, invoice_id, amount}));
  return {};
}

Result<void> carry_estimate_payments(db::Connection& conn, const std::string& estimate_id, const std::string& sale_id,
                                     const std::optional<std::string>& party_id,
                                     const std::optional<std::string>& party_name, const std::string& now) {
  TouchedFigures step;
  LG_TRY(note_document_step(conn, estimate_id, step));
  LG_TRY(note_document_step(conn, sale_id, step));
  const std::vector<DocumentAllocation> advance = LG_TRY(document_allocations(conn, estimate_id));
  for (const DocumentAllocation& a : advance) {
    auto [grand_total, paid] =
        LG_TRY(db::query_one_row(conn, sql::query_invoice_paid_amounts, {sale_id}, read_tuple<double, double>));
    const double moved = money::round_paise(std::min(a.amount, std::max(0.0, grand_total - paid)));
    if (moved >= money::kSettledBelow) {
      LG_TRY(db::execute(conn, sql::update_allocation_row, {a.id, sale_id, moved}));
      LG_TRY(apply_payment_allocation(conn, sale_id, moved, now));
    } else {
      LG_TRY(db::execute(conn, sql::delete_allocation_row, {a.id}));
    }
    auto [payment_type, amount] = LG_TRY(
        db::query_one_row(conn, sql::query_payment_type_amount, {a.payment_id}, read_tuple<std::string, double>));
    // What the sale has no room for stays with the party as a payment of its own.
    const bool all_taken = moved >= amount - money::kSettledBelow;
    // From now on the advance moves the party's balance like any payment.
    LG_TRY(db::execute(conn, sql::update_carried_payment,
                       {a.payment_id, party_id, party_name, all_taken, now}));
  }
  return recompute_figures(conn, step);
}

Result<Invoice> persist_invoice(db::Connection& conn, const InvoiceInput& input, const std::string& now) {
  const std::string estimate_id = input.source_estimate_id ? trim_unicode(*input.source_estimate_id) : std::string();
  LG_TRY(check_sources(conn, input, estimate_id));

  const ComputedInvoice computed = compute_invoice(input);
  const std::optional<std::string> godown_id = non_empty(input.godown_id) ? input.godown_id : std::nullopt;
  const std::optional<std::string> source_doc_id = non_empty(input.source_doc_id)        ? input.source_doc_id
                                                   : non_empty(input.source_estimate_id) ? input.source_estimate_id
                                                                                          : std::nullopt;

  std::string id;
  if (non_empty(input.id)) {
    TouchedFigures step;
    LG_TRY(edit_document(conn, input, computed, godown_id, source_doc_id, now, step));
    id = *input.id;
  } else {
    TouchedFigures step;
    id = LG_TRY(create_document(conn, input, computed, godown_id, source_doc_id, now, step));
  }

  if (!estimate_id.empty() && estimate_id != id) {
    LG_TRY(carry_estimate_payments(conn, estimate_id, id, input.party_id, input.party_name, now));
    LG_TRY(db::execute(conn, sql::delete_invoice_lines, {estimate_id}));
    LG_TRY(db::execute(conn, sql::delete_invoice_row, {estimate_id}));
  }
  return load_invoice_with_lines(conn, id);
}

}  // namespace ledgora::commands
