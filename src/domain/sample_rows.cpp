// The row writers of the sample seeds: one statement per kind of row, every
// value bound.
#include <ctime>
#include <utility>

#include "base/clock.h"
#include "base/uuid.h"
#include "domain/sample_rows.h"
#include "records/queries_catalogue.h"

namespace ledgora {
namespace {

// Shared by the two party inserts, which therefore need the same placeholders in the same order.
// Values bind by position: a new field has to be added here and in both statements at the same
// place.
db::Params party_params(const SeedParty& p, const std::string& now) {
  return {p.id,      p.party_type,      p.name,    p.gstin,        p.phone,      p.email,
          p.billing_address, p.shipping_address, p.state_code, p.opening_balance, p.balance, p.credit_limit,
          p.notes,   p.price_mode,      now};
}

}  // namespace

Result<void> insert_seed_party(db::Connection& conn, const SeedParty& party, const std::string& now) {
  LG_TRY(db::execute(conn, sql::seed_insert_party, party_params(party, now)));
  return {};
}

// Differs from insert_seed_party only in its statement, which lets a seed meet an existing id
// without failing.
Result<void> insert_seed_party_or_ignore(db::Connection& conn, const SeedParty& party, const std::string& now) {
  LG_TRY(db::execute(conn, sql::seed_insert_party_or_ignore, party_params(party, now)));
  return {};
}

Result<void> insert_seed_item(db::Connection& conn, const SeedItem& i, const std::string& now) {
  // The order of this list is the statement's placeholder order; two neighbours of the same type
  // swapped here, such as sale and purchase price, would bind without an error.
  LG_TRY(db::execute(conn, sql::seed_insert_item,
                     {i.id, i.item_type, i.name, i.sku, i.barcode, i.hsn_sac, i.category_id, i.unit_id, i.gst_rate,
                      i.sale_price, i.purchase_price, i.mrp, i.stock, i.low_stock_alert, i.allow_negative_stock,
                      i.wholesale_price, i.wholesale_min_qty, i.is_veg, i.image_path, i.item_kind, now}));
  return {};
}

Result<void> insert_seed_unit(db::Connection& conn, const std::string& id, const std::string& name,
                              const std::string& short_name, const std::optional<std::string>& now, bool or_ignore) {
  // Two choices pick one of four statements. The stamped ones take four values and the others
  // three, so each branch pairs its own list with its two statements.
  if (now) {
    LG_TRY(db::execute(conn, or_ignore ? sql::seed_insert_unit_stamped_or_ignore : sql::seed_insert_unit_stamped, {id, name, short_name, *now}));
  } else {
    LG_TRY(db::execute(conn, or_ignore ? sql::seed_insert_unit_or_ignore : sql::seed_insert_unit, {id, name, short_name}));
  }
  return {};
}

Result<void> insert_seed_godown(db::Connection& conn, const std::string& id, const std::string& name,
                                const std::string& address, bool is_default, const std::string& kind,
                                const std::string& now, bool or_ignore) {
  // Both variants take the same six values, and unlike units a godown has its stamp in either
  // case.
  LG_TRY(db::execute(conn, or_ignore ? sql::seed_insert_godown_or_ignore : sql::seed_insert_godown,
                     {id, name, address, is_default, kind, now}));
  return {};
}

// Builds the record in memory and writes nothing. The id is made here rather than at the insert,
// so a caller can hand it to the document's lines and payments. The caller fills in the figures
// before insert_seed_invoice.
SeedInvoice seed_document(std::string doc_type, std::string number, const SeedParty& party, std::string date) {
  SeedInvoice d;
  d.id = new_uuid_v4();
  d.doc_type = std::move(doc_type);
  d.invoice_number = std::move(number);
  d.party_id = party.id;
  d.party_name = party.name;
  d.party_gstin = party.gstin;
  d.invoice_date = std::move(date);
  return d;
}

// Writes the figures as they are given: totals are not added up from lines, and paid and balance
// amounts are not checked against the grand total, so the caller must keep them consistent.
Result<void> insert_seed_invoice(db::Connection& conn, const SeedInvoice& v, const std::string& now) {
  LG_TRY(db::execute(conn, sql::seed_insert_invoice,
                     {v.id, v.doc_type, v.invoice_number, v.party_id, v.party_name, v.party_gstin, v.invoice_date,
                      v.subtotal, v.discount_amount, v.taxable_amount, v.cgst, v.sgst, v.igst, v.total_tax,
                      v.round_off, v.grand_total, v.paid_amount, v.balance_amount, v.profit, v.status, v.notes,
                      v.salesman, v.godown_id, v.source_doc_id, now}));
  return {};
}

Result<void> insert_seed_line(db::Connection& conn, const SeedLine& l) {
  // The line's id is made in place and not handed back, so a caller has no handle on the row
  // afterwards. The invoice_id must be the id of the document it belongs to.
  LG_TRY(db::execute(conn, sql::seed_insert_line,
                     {new_uuid_v4(), l.invoice_id, l.item_id, l.item_name, l.hsn_sac, l.quantity, l.unit, l.price,
                      l.discount_pct, l.discount_amount, l.gst_rate, l.taxable_amount, l.cgst, l.sgst, l.igst,
                      l.line_total, l.cost_price, l.variant_id, l.variant_name}));
  return {};
}

Result<void> insert_seed_payment(db::Connection& conn, const SeedPayment& p, const std::string& now) {
  // Kept in a variable because the allocation below must name the payment it divides.
  const std::string id = new_uuid_v4();
  LG_TRY(db::execute(conn, sql::seed_insert_payment,
                     {id, p.payment_type, p.party_id, p.party_name, p.amount, p.mode, p.payment_date, p.notes, now}));
  // A payment that names no invoice is stored without an allocation. With one, an amount of 500
  // gives a single allocation of 500. The invoice's own paid_amount is not worked out here; the
  // caller sets it in SeedInvoice. Should this second insert fail, the payment row is already
  // written, and it takes the caller's rollback to remove it.
  if (p.invoice_id) {
    LG_TRY(db::execute(conn, sql::seed_insert_allocation, {new_uuid_v4(), id, *p.invoice_id, p.amount}));
  }
  return {};
}

}  // namespace ledgora
