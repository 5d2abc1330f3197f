// The sample-data commands: seed_sample_data chooses the seed of the shop's
// business type (and holds the retail sample); the restaurant and clothing
// seeds have commands of their own. Each command runs its whole seed in one
// transaction on the shared connection, under its lock.
#include <string>

#include "base/clock.h"
#include "base/text.h"
#include "base/uuid.h"
#include "commands/catalogue/catalogue_commands.h"
#include "commands/catalogue/items_internal.h"
#include "commands/catalogue/sample_data.h"
#include "domain/item_stock.h"
#include "domain/numbering.h"
#include "records/queries_catalogue.h"

namespace ledgora::commands {

// Fills the open company with demo rows whose figures agree with one another. Each command reads
// the clock, then hands run_seed a lambda; run_seed supplies the company id and an open
// transaction, and the lambda calls the seed that writes the rows. In the retail seed, rows go in
// before those that refer to them: customer, unit and items, then the invoice, its lines and the
// payment. The demo customer built here takes its id from the caller, random for retail and stable
// for clothing.
SeedParty sample_demo_customer(std::string id) {
  SeedParty customer;
  customer.id = std::move(id);
  customer.party_type = "customer";
  customer.name = "Demo Customer";
  customer.gstin = "29AAAAA0000A1Z5";
  customer.phone = "9876543210";
  customer.email = "demo.customer@example.com";
  customer.billing_address = customer.shipping_address = "123 MG Road, Bengaluru";
  // Matches the first two digits of the GSTIN above, which are the state code in that format.
  customer.state_code = "29";
  customer.notes = "Sample party";
  return customer;
}

namespace {

// One seed run: the company's id copied first, then the shared connection
// held for the whole seed, which commits only when it succeeds.
template <class F>
auto run_seed(DbState& state, F&& seed) -> decltype(seed(std::declval<db::Connection&>(), std::string())) {
  // With no company open, the error leaves here before the connection is asked for.
  const std::string company_id = LG_TRY(require_open_company_id(state));
  return with_company_conn(state, [&](db::Connection& conn) {
    return db::in_transaction(conn, [&]() { return seed(conn, company_id); });
  });
}

// The business type as the seeds compare it: trimmed, ASCII letters in
// lower case; a failed read or a missing profile row is the empty text.
std::string sample_business_type(db::Connection& conn) {
  return trim_unicode(read_business_type(conn));
}

Result<void> seed_retail_sample(db::Connection& conn, const std::string& company_id, const std::string& now,
                                const std::string& today) {
  const SeedParty customer = sample_demo_customer(new_uuid_v4());
  LG_TRY(insert_seed_party(conn, customer, now));

  // The clothing and restaurant seeds derive their piece unit from the same key, so within one
  // company they all mean the same row.
  const std::string unit = stable_seed_id(company_id, "unit-pcs");
  SeedItem notebook, pen;
  notebook.id = new_uuid_v4();
  pen.id = new_uuid_v4();
  LG_TRY(insert_seed_unit(conn, unit, "Piece", "PCS", std::nullopt, true));
  notebook.name = "Notebook A4";
  notebook.sku = "NB-A4";
  notebook.barcode = "8901001001001";
  notebook.hsn_sac = "4820";
  notebook.gst_rate = 12;
  notebook.sale_price = 50;
  notebook.purchase_price = 35;
  notebook.mrp = 60;
  notebook.stock = 100;
  notebook.low_stock_alert = 10;
  pen.name = "Ball Pen Blue";
  pen.sku = "PEN-BL";
  pen.barcode = "8901001001002";
  pen.hsn_sac = "9608";
  pen.gst_rate = 18;
  pen.sale_price = 10;
  pen.purchase_price = 6;
  pen.mrp = 12;
  pen.stock = 200;
  pen.low_stock_alert = 20;
  // The unit is inserted before this loop because both items point at it.
  for (SeedItem* item : {&notebook, &pen}) {
    item->unit_id = unit;
    LG_TRY(insert_seed_item(conn, *item, now));
  }
  // The movements mirror the stock set on the items, so the log adds up: 100 opening less 2 sold
  // leaves 98 notebooks, and 200 less 5 leaves 195 pens.
  for (const SeedItem* item : {&notebook, &pen}) {
    StockMovement opening;
    opening.item_id = item->id;
    opening.change_qty = item->stock;
    opening.reason = "opening";
    opening.note = "Sample opening";
    opening.created_at = now;
    LG_TRY(insert_stock_movement(conn, opening));
  }

  SeedInvoice sale = seed_document(
      "sale", LG_TRY(next_document_number(conn, "sale", query_seed_invoice_prefix(conn))), customer, today);
  // Two notebooks at 50 and five pens at 10 make 150. Tax is 12% of 100 plus 18% of 50, so 12 + 9
  // = 21, split evenly into 10.5 CGST and 10.5 SGST; 150 + 21 gives 171.
  sale.subtotal = sale.taxable_amount = 150;
  sale.cgst = sale.sgst = 10.5;
  sale.total_tax = 21;
  sale.grand_total = sale.paid_amount = 171;
  sale.profit = 40;
  sale.status = "paid";
  sale.notes = "Sample sale";
  LG_TRY(insert_seed_invoice(conn, sale, now));

  // The amounts of each line are fixed figures that must add up to the invoice totals: 100 + 2 × 6
  // = 112 and 50 + 2 × 4.5 = 59, together 171. The other details come through the item pointer.
  struct Sold {
    const SeedItem* item;
    double quantity, taxable, half_tax, total;
  } sold[] = {{&notebook, 2, 100, 6, 112}, {&pen, 5, 50, 4.5, 59}};
  for (const Sold& s : sold) {
    SeedLine line;
    line.invoice_id = sale.id;
    line.item_id = s.item->id;
    line.item_name = s.item->name;
    // The code is optional on an item but is dereferenced unchecked here, so each item in sold
    // must have it set, as both do above.
    line.hsn_sac = *s.item->hsn_sac;
    line.quantity = s.quantity;
    line.unit = "PCS";
    line.price = s.item->sale_price;
    line.gst_rate = s.item->gst_rate;
    line.taxable_amount = s.taxable;
    line.cgst = line.sgst = s.half_tax;
    line.line_total = s.total;
    line.cost_price = s.item->purchase_price;
    LG_TRY(insert_seed_line(conn, line));
  }
  // Passes a negative change rather than a new total.
  for (const Sold& s : sold) LG_TRY(add_to_item_stock(conn, s.item->id, -s.quantity));
  for (const Sold& s : sold) {
    StockMovement out;
    out.item_id = s.item->id;
    out.change_qty = -s.quantity;
    out.reason = "sale";
    out.ref_id = sale.id;
    out.note = "Sample sale";
    out.created_at = now;
    LG_TRY(insert_stock_movement(conn, out));
  }

  // The amount is written out again, so it has to follow the invoice's paid_amount if the sample
  // figures change.
  SeedPayment payment;
  payment.payment_type = "in";
  payment.party_id = customer.id;
  payment.party_name = customer.name;
  payment.amount = 171;
  payment.mode = "cash";
  payment.payment_date = today;
  payment.notes = "Sample invoice payment";
  payment.invoice_id = sale.id;
  LG_TRY(insert_seed_payment(conn, payment, now));
  return {};
}

// Needed by seed_clothing_styles, which can be called in a shop of any type; seed_sample_data has
// already branched on the type when it reaches the clothing seed.
Result<void> require_clothing_shop(db::Connection& conn) {
  if (sample_business_type(conn) != "clothing") {
    return AppError::invalid("sample clothing data is only for clothing shops");
  }
  return {};
}

// The seed of the shop's business type; the retail sample for every type
// without one of its own.
Result<void> seed_sample_data_for_business(db::Connection& conn, const std::string& company_id,
                                           const std::string& now, const std::string& today) {
  const std::string type = sample_business_type(conn);
  // Refused explicitly, since a restaurant would otherwise fall through to the retail seed at the
  // end.
  if (type == "restaurant") return AppError::invalid("sample retail data cannot be loaded into a restaurant shop");
  if (type == "clothing") {
    // The catalogue goes first because the sale looks up its variants. The count of new styles is
    // dropped, as this command returns no number.
    LG_TRY(seed_clothing_catalogue(conn, company_id, now));
    return seed_clothing_sample_sale(conn, company_id, now, today);
  }
  if (type == "distributor") return seed_distributor_sample(conn, company_id, now, today);
  if (type == "manufacturing") return seed_manufacturing_sample(conn, company_id, now, today);
  // An empty business type also ends here, so a failed read of the profile leads to the retail
  // sample.
  return seed_retail_sample(conn, company_id, now, today);
}

}  // namespace

// The date is the UTC one: between midnight and 05:30 in India the sample invoice is dated the day
// before.
Result<void> seed_sample_data(DbState& state) {
  const std::string now = now_rfc3339();
  const std::string today = utc_date_today();
  return run_seed(state, [&](db::Connection& conn, const std::string& company_id) {
    return seed_sample_data_for_business(conn, company_id, now, today);
  });
}

// Gives 0 when all the sample dish names are already on file, which is a success and not an error.
Result<int64_t> seed_restaurant_menu(DbState& state) {
  const std::string now = now_rfc3339();
  return run_seed(state, [&](db::Connection& conn, const std::string& company_id) {
    return seed_restaurant_menu_rows(conn, company_id, now);
  });
}

Result<int64_t> seed_restaurant_raw_stock(DbState& state) {
  const std::string now = now_rfc3339();
  return run_seed(state, [&](db::Connection& conn, const std::string& company_id) {
    return seed_restaurant_raw_stock_rows(conn, company_id, now);
  });
}

Result<int64_t> seed_clothing_styles(DbState& state) {
  const std::string now = now_rfc3339();
  return run_seed(state, [&](db::Connection& conn, const std::string& company_id) -> Result<int64_t> {
    // Checked inside the transaction and ahead of the first write, so a refused shop is left
    // unchanged.
    LG_TRY(require_clothing_shop(conn));
    return seed_clothing_catalogue(conn, company_id, now);
  });
}

}  // namespace ledgora::commands
