// The row writers of the sample seeds: one statement per kind of row, every
// value bound.
#include <ctime>
#include <utility>

#include "base/clock.h"
#include "base/uuid.h"
#include "domain/sample_rows.h"

namespace ledgora {
namespace {

constexpr const char* kInsertParty =
    "INSERT INTO parties (id, party_type, name, gstin, phone, email, billing_address, shipping_address, "
    "state_code, opening_balance, balance, credit_limit, notes, price_mode, created_at, updated_at) VALUES "
    "(?1, ?2, ?3, ?4, ?5, ?6, ?7, ?8, ?9, ?10, ?11, ?12, ?13, COALESCE(?14, 'retail'), ?15, ?15)";
constexpr const char* kInsertPartyOrIgnore =
    "INSERT OR IGNORE INTO parties (id, party_type, name, gstin, phone, email, billing_address, shipping_address, "
    "state_code, opening_balance, balance, credit_limit, notes, price_mode, created_at, updated_at) VALUES "
    "(?1, ?2, ?3, ?4, ?5, ?6, ?7, ?8, ?9, ?10, ?11, ?12, ?13, COALESCE(?14, 'retail'), ?15, ?15)";

constexpr const char* kInsertItem =
    "INSERT INTO items (id, item_type, name, sku, barcode, hsn_sac, category_id, unit_id, gst_rate, sale_price, "
    "purchase_price, mrp, price_includes_tax, stock_qty, low_stock_alert, opening_stock, allow_negative_stock, "
    "wholesale_price, wholesale_min_qty, is_veg, image_path, item_kind, is_active, created_at, updated_at) VALUES "
    "(?1, ?2, ?3, ?4, ?5, ?6, ?7, ?8, ?9, ?10, ?11, ?12, 0, ?13, ?14, ?13, ?15, ?16, ?17, ?18, ?19, ?20, 1, ?21, "
    "?21)";

constexpr const char* kInsertUnit = "INSERT INTO item_units (id, name, short) VALUES (?1, ?2, ?3)";
constexpr const char* kInsertUnitOrIgnore = "INSERT OR IGNORE INTO item_units (id, name, short) VALUES (?1, ?2, ?3)";
constexpr const char* kInsertUnitStamped =
    "INSERT INTO item_units (id, name, short, created_at, updated_at) VALUES (?1, ?2, ?3, ?4, ?4)";
constexpr const char* kInsertUnitStampedOrIgnore =
    "INSERT OR IGNORE INTO item_units (id, name, short, created_at, updated_at) VALUES (?1, ?2, ?3, ?4, ?4)";

constexpr const char* kInsertGodown =
    "INSERT INTO godowns (id, name, address, is_default, godown_kind, created_at, updated_at) VALUES "
    "(?1, ?2, ?3, ?4, ?5, ?6, ?6)";
constexpr const char* kInsertGodownOrIgnore =
    "INSERT OR IGNORE INTO godowns (id, name, address, is_default, godown_kind, created_at, updated_at) VALUES "
    "(?1, ?2, ?3, ?4, ?5, ?6, ?6)";

constexpr const char* kInsertInvoice =
    "INSERT INTO invoices (id, doc_type, invoice_number, party_id, party_name, party_gstin, invoice_date, due_date, "
    "is_inter_state, subtotal, discount_amount, taxable_amount, cgst, sgst, igst, total_tax, round_off, grand_total, "
    "paid_amount, balance_amount, profit, status, notes, terms, salesman, template_id, godown_id, source_doc_id, "
    "created_at, updated_at) VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7, NULL, 0, ?8, ?9, ?10, ?11, ?12, ?13, ?14, ?15, "
    "?16, ?17, ?18, ?19, ?20, ?21, NULL, ?22, NULL, ?23, ?24, ?25, ?25)";

constexpr const char* kInsertLine =
    "INSERT INTO invoice_lines (id, invoice_id, item_id, item_name, hsn_sac, quantity, unit, price, discount_pct, "
    "discount_amount, gst_rate, taxable_amount, cgst, sgst, igst, line_total, cost_price, variant_id, variant_name) "
    "VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7, ?8, ?9, ?10, ?11, ?12, ?13, ?14, ?15, ?16, ?17, ?18, ?19)";

constexpr const char* kInsertPayment =
    "INSERT INTO payments (id, payment_type, party_id, party_name, amount, mode, reference, payment_date, notes, "
    "created_at) VALUES (?1, ?2, ?3, ?4, ?5, ?6, NULL, ?7, ?8, ?9)";

db::Params party_params(const SeedParty& p, const std::string& now) {
  return {p.id,      p.party_type,      p.name,    p.gstin,        p.phone,      p.email,
          p.billing_address, p.shipping_address, p.state_code, p.opening_balance, p.balance, p.credit_limit,
          p.notes,   p.price_mode,      now};
}

}  // namespace

std::string utc_date_today() {
  std::time_t t = std::chrono::system_clock::to_time_t(now());
  std::tm tm{};
  gmtime_r(&t, &tm);
  char buf[16];
  std::strftime(buf, sizeof buf, "%Y-%m-%d", &tm);
  return buf;
}

Result<void> insert_seed_party(db::Connection& conn, const SeedParty& party, const std::string& now) {
  LG_TRY(db::execute(conn, kInsertParty, party_params(party, now)));
  return {};
}

Result<void> insert_seed_party_or_ignore(db::Connection& conn, const SeedParty& party, const std::string& now) {
  LG_TRY(db::execute(conn, kInsertPartyOrIgnore, party_params(party, now)));
  return {};
}

Result<void> insert_seed_item(db::Connection& conn, const SeedItem& i, const std::string& now) {
  LG_TRY(db::execute(conn, kInsertItem,
                     {i.id, i.item_type, i.name, i.sku, i.barcode, i.hsn_sac, i.category_id, i.unit_id, i.gst_rate,
                      i.sale_price, i.purchase_price, i.mrp, i.stock, i.low_stock_alert, i.allow_negative_stock,
                      i.wholesale_price, i.wholesale_min_qty, i.is_veg, i.image_path, i.item_kind, now}));
  return {};
}

Result<void> insert_seed_unit(db::Connection& conn, const std::string& id, const std::string& name,
                              const std::string& short_name, const std::optional<std::string>& now, bool or_ignore) {
  if (now) {
    LG_TRY(db::execute(conn, or_ignore ? kInsertUnitStampedOrIgnore : kInsertUnitStamped, {id, name, short_name, *now}));
  } else {
    LG_TRY(db::execute(conn, or_ignore ? kInsertUnitOrIgnore : kInsertUnit, {id, name, short_name}));
  }
  return {};
}

Result<void> insert_seed_godown(db::Connection& conn, const std::string& id, const std::string& name,
                                const std::string& address, bool is_default, const std::string& kind,
                                const std::string& now, bool or_ignore) {
  LG_TRY(db::execute(conn, or_ignore ? kInsertGodownOrIgnore : kInsertGodown,
                     {id, name, address, is_default, kind, now}));
  return {};
}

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

Result<void> insert_seed_invoice(db::Connection& conn, const SeedInvoice& v, const std::string& now) {
  LG_TRY(db::execute(conn, kInsertInvoice,
                     {v.id, v.doc_type, v.invoice_number, v.party_id, v.party_name, v.party_gstin, v.invoice_date,
                      v.subtotal, v.discount_amount, v.taxable_amount, v.cgst, v.sgst, v.igst, v.total_tax,
                      v.round_off, v.grand_total, v.paid_amount, v.balance_amount, v.profit, v.status, v.notes,
                      v.salesman, v.godown_id, v.source_doc_id, now}));
  return {};
}

Result<void> insert_seed_line(db::Connection& conn, const SeedLine& l) {
  LG_TRY(db::execute(conn, kInsertLine,
                     {new_uuid_v4(), l.invoice_id, l.item_id, l.item_name, l.hsn_sac, l.quantity, l.unit, l.price,
                      l.discount_pct, l.discount_amount, l.gst_rate, l.taxable_amount, l.cgst, l.sgst, l.igst,
                      l.line_total, l.cost_price, l.variant_id, l.variant_name}));
  return {};
}

Result<void> insert_seed_payment(db::Connection& conn, const SeedPayment& p, const std::string& now) {
  LG_TRY(db::execute(conn, kInsertPayment,
                     {new_uuid_v4(), p.payment_type, p.party_id, p.party_name, p.amount, p.mode, p.payment_date,
                      p.notes, now}));
  return {};
}

}  // namespace ledgora
