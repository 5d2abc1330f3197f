// Documents in the database; see invoices_store.h.
#include "commands/billing/invoices_store.h"

#include <iterator>

#include "base/text.h"
#include "base/uuid.h"
#include "commands/billing/billing_effects.h"
#include "domain/numbering.h"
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

Result<void> edit_document(db::Connection& conn, const InvoiceInput& input, const ComputedInvoice& c,
                           const std::optional<std::string>& godown_id,
                           const std::optional<std::string>& source_doc_id, const std::string& now) {
  const std::string& id = *input.id;
  // A stored document that cannot be read, its lines included, is not found "invoice".
  Invoice stored = LG_TRY(or_not_found(load_invoice_with_lines(conn, id), "invoice"));
  auto deleted_at = LG_TRY(db::query_one_row(conn, sql::query_edit_deleted_at, {id}, db::optional_text0));
  // Its effects were already reversed by the revocation; reversing them again would count them twice.
  if (deleted_at && !deleted_at->empty()) return AppError::invalid("this invoice is revoked \u2014 restore it first");
  LG_TRY(apply_invoice_effects(conn, stored, now, true));
  LG_TRY(db::execute(conn, sql::delete_invoice_lines, {id}));
  db::Params values{id, input.doc_type};
  for (db::Param& v : header_values(input, c, godown_id, source_doc_id)) values.push_back(std::move(v));
  values.push_back(now);
  LG_TRY(db::execute(conn, sql::update_invoice_header, values));
  LG_TRY(insert_invoice_lines(conn, id, c.lines));
  return apply_invoice_effects_checked(conn, input.doc_type, id, input.party_id, c.totals.grand_total, c.paid_amount,
                                       c.lines, now, godown_id);
}

Result<std::string> create_document(db::Connection& conn, const InvoiceInput& input, const ComputedInvoice& c,
                                    const std::optional<std::string>& godown_id,
                                    const std::optional<std::string>& source_doc_id, const std::string& now) {
  const std::string id = new_uuid_v4();
  const std::string prefix = document_number_prefix(conn, input.doc_type);
  const std::string number = LG_TRY(next_document_number(conn, input.doc_type, prefix));
  db::Params values{id, input.doc_type, number};
  db::Params header = header_values(input, c, godown_id, source_doc_id);
  values.insert(values.end(), std::make_move_iterator(header.begin()), std::make_move_iterator(header.end()));
  values.emplace_back(now);
  LG_TRY(db::execute(conn, sql::insert_invoice_header, values));
  LG_TRY(insert_invoice_lines(conn, id, c.lines));
  LG_TRY(apply_invoice_effects_checked(conn, input.doc_type, id, input.party_id, c.totals.grand_total,
                                       c.paid_amount, c.lines, now, godown_id));
  if (c.paid_amount > 0) {
    for (size_t k = 0; k < c.splits.size(); ++k) {
      if (!(c.portions[k] > 0)) continue;
      LG_TRY(record_invoice_payment(conn, input.doc_type, id, input.party_id, input.party_name, c.portions[k],
                                    c.splits[k].mode, input.invoice_date, now));
    }
  }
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
                                    const std::string& now) {
  if (!(amount > 0)) return {};
  const std::string payment_id = new_uuid_v4();
  LG_TRY(db::execute(conn, sql::insert_invoice_payment,
                     {payment_id, std::string(doc_type_rules(doc_type).payment_type), party_id, party_name, amount,
                      mode.value_or("cash"), payment_date, kInvoicePaymentNote, now}));
  LG_TRY(db::execute(conn, sql::insert_payment_allocation, {new_uuid_v4(), payment_id, invoice_id, amount}));
  return {};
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
    LG_TRY(edit_document(conn, input, computed, godown_id, source_doc_id, now));
    id = *input.id;
  } else {
    id = LG_TRY(create_document(conn, input, computed, godown_id, source_doc_id, now));
  }

  if (!estimate_id.empty() && estimate_id != id) {
    LG_TRY(db::execute(conn, sql::delete_invoice_lines, {estimate_id}));
    LG_TRY(db::execute(conn, sql::delete_invoice_row, {estimate_id}));
  }
  return load_invoice_with_lines(conn, id);
}

}  // namespace ledgora::commands
