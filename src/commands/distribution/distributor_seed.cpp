// The distributor's sample: godowns and a van, a wholesale customer and a
// supplier, four items with their godown stock and batches, a scheme, a
// transfer, a purchase order with a partial receipt, a wholesale sale, a
// challan and a closed van dispatch. Every stored figure is what its
// movements and payments give: the branch's stock counts in the items'
// stock, the sale's part payment is a payment allocated to it, and Metro
// Traders' opening balance is the 4200 it starts owing. Written once per
// shop: an item with SKU "RICE-25" stops every later run.
#include <string>

#include "base/uuid.h"
#include "commands/catalogue/sample_data.h"
#include "domain/item_stock.h"
#include "records/queries_distribution.h"
#include "records/rows.h"

namespace ledgora::commands {
namespace {

// Writes a linked set of sample records whose quantities and amounts agree with one another.
// Master data comes first (godowns, parties, units, items), because the documents and movements
// after it refer to those ids. Stock is kept in two places, as movements per godown and as a total
// per item, so a step that changes the shop's total both writes a movement and adjusts the item,
// while a move between godowns writes movements only. Amounts are literals, so changing a quantity
// or price means reworking the figures that depend on it.
constexpr const char* kSalesman = "Ravi";

// The sign of qty gives the direction: positive into the godown, negative out of it. ref names the
// document behind the move, and is empty for opening stock.
struct Move {
  std::string item, godown;
  double qty;
  const char* reason;
  std::optional<std::string> ref;
  const char* note;
};

// Writes the movements in the order given and stops at the first failure. Callers adjust the
// item's total themselves with add_to_item_stock where the move changes it.
Result<void> write_moves(db::Connection& conn, std::initializer_list<Move> moves, const std::string& now) {
  for (const Move& mv : moves) {
    StockMovement m;
    m.item_id = mv.item;
    m.godown_id = mv.godown;
    m.change_qty = mv.qty;
    m.reason = mv.reason;
    m.ref_id = mv.ref;
    m.note = mv.note;
    m.created_at = now;
    m.updated_at = now;
    LG_TRY(insert_stock_movement(conn, m));
  }
  return {};
}

// Amounts are taken as given, not computed: half_tax goes to CGST and SGST each, so total must be
// taxable + 2 * half_tax. The item must have its hsn_sac set, as it is read without a check.
SeedLine line_of(const std::string& invoice_id, const SeedItem& item, double qty, const char* unit, double price,
                 double taxable, double half_tax, double total) {
  SeedLine l;
  l.invoice_id = invoice_id;
  l.item_id = item.id;
  l.item_name = item.name;
  l.hsn_sac = *item.hsn_sac;
  l.quantity = qty;
  l.unit = unit;
  l.price = price;
  l.gst_rate = 5;
  l.taxable_amount = taxable;
  l.cgst = l.sgst = half_tax;
  l.line_total = total;
  l.cost_price = item.purchase_price;
  return l;
}

// Starts the document as wholly unpaid, with the balance equal to the grand total; a caller with a
// part payment overwrites that afterwards.
SeedInvoice document(const char* type, const char* number, const SeedParty& party, bool with_gstin,
                     const std::string& today, double taxable, double half_tax, double grand_total) {
  SeedInvoice d = seed_document(type, number, party, today);
  if (!with_gstin) d.party_gstin.reset();
  d.subtotal = d.taxable_amount = taxable;
  d.cgst = d.sgst = half_tax;
  d.total_tax = 2 * half_tax;
  d.grand_total = grand_total;
  d.balance_amount = grand_total;
  return d;
}

}  // namespace

Result<void> seed_distributor_sample(db::Connection& conn, const std::string& company_id, const std::string& now,
                                     const std::string& today) {
  if (LG_TRY(db::query_one_row(conn, sql::seed_distributor_marker_count, {}, db::i64_0)) > 0) return {};

  // These ids are built from the company id and a fixed label, unlike the random ones given to
  // parties, items and documents.
  const std::string main = stable_seed_id(company_id, "godown-main");
  const std::string branch = stable_seed_id(company_id, "godown-branch");
  const std::string van = stable_seed_id(company_id, "godown-van");
  LG_TRY(insert_seed_godown(conn, main, "Main Warehouse", "Industrial Area, Bengaluru", true, "warehouse", now, true));
  LG_TRY(insert_seed_godown(conn, branch, "Branch Store", "Whitefield outlet", false, "warehouse", now, false));
  LG_TRY(insert_seed_godown(conn, van, "Van 1 \u2014 Route A", "Mobile stock", false, "van", now, false));

  SeedParty metro, sunrise;
  metro.id = new_uuid_v4();
  metro.party_type = "customer";
  metro.name = "Metro Traders";
  metro.gstin = "29BBBBB0000B1Z5";
  metro.phone = "9988776655";
  metro.billing_address = "Indiranagar, Bengaluru";
  // Created owing 4200: its opening balance, so that its ledger explains it.
  metro.opening_balance = 4200;
  // Equal to the opening balance at this point; the credit sale further down raises it.
  metro.balance = 4200;
  metro.credit_limit = 500000;
  metro.price_mode = "wholesale";
  metro.notes = "Sample retailer";
  sunrise.id = new_uuid_v4();
  sunrise.party_type = "supplier";
  sunrise.name = "Sunrise FMCG Pvt Ltd";
  sunrise.gstin = "29CCCCC0000C1Z5";
  sunrise.phone = "9012345678";
  sunrise.billing_address = "Peenya, Bengaluru";
  sunrise.price_mode = "retail";
  sunrise.notes = "Sample supplier";
  for (SeedParty* p : {&metro, &sunrise}) {
    // 29 is also the state code that opens both GSTINs above, so the two must change together.
    p->state_code = "29";
    LG_TRY(insert_seed_party(conn, *p, now));
  }

  const std::string piece = stable_seed_id(company_id, "unit-pcs");
  const std::string case_unit = new_uuid_v4();
  LG_TRY(insert_seed_unit(conn, piece, "Piece", "PCS", now, true));
  LG_TRY(insert_seed_unit(conn, case_unit, "Case", "CS", now, false));

  // unit points at the id strings declared above, so that each row can pick its unit without
  // copying the id.
  struct ItemRow {
    const char *name, *sku, *hsn;
    const std::string* unit;
    double sale, purchase, wholesale, stock;
  } rows[] = {
      {"Rice 25kg Bag", "RICE-25", "10063020", &piece, 2200, 1950, 2100, 120},
      {"Sunflower Oil 15L", "OIL-15L", "15121910", &piece, 1850, 1650, 1780, 80},
      {"Detergent Carton", "DET-CTN", "34022090", &case_unit, 420, 360, 390, 200},
      {"Marie Biscuit Box", "BISC-MR", "19053100", &case_unit, 180, 150, 165, 150},
  };
  SeedItem items[4];
  for (int i = 0; i < 4; ++i) {
    SeedItem& it = items[i];
    it.id = new_uuid_v4();
    it.name = rows[i].name;
    it.sku = rows[i].sku;
    it.hsn_sac = rows[i].hsn;
    it.unit_id = *rows[i].unit;
    it.gst_rate = 5;
    it.sale_price = rows[i].sale;
    it.purchase_price = rows[i].purchase;
    it.wholesale_price = rows[i].wholesale;
    it.wholesale_min_qty = 10;
    it.low_stock_alert = 20;
    it.stock = rows[i].stock;
    LG_TRY(insert_seed_item(conn, it, now));
    // The item is inserted with this quantity already as its stock, so the opening movement in the
    // main godown needs no add_to_item_stock.
    LG_TRY(write_moves(conn, {{it.id, main, it.stock, "opening", std::nullopt, "Sample stock"}}, now));
  }
  const SeedItem &rice = items[0], &oil = items[1], &detergent = items[2];

  LG_TRY(write_moves(conn,
                     {{rice.id, branch, 30, "opening", std::nullopt, "Branch stock"},
                      {detergent.id, branch, 40, "opening", std::nullopt, "Branch stock"}},
                     now));
  // The branch's opening stock is not in the items' starting figures, so it is added here: rice
  // 120 + 30 = 150, detergent 200 + 40 = 240.
  LG_TRY(add_to_item_stock(conn, rice.id, 30));
  LG_TRY(add_to_item_stock(conn, detergent.id, 40));

  // The quantities match the main godown's opening stock: rice 60 + 60 = 120, oil 80. Later
  // movements leave the batches as they are.
  struct Batch {
    const SeedItem* item;
    const char *no, *mfg, *expiry;
    double qty;
  } batches[] = {{&rice, "RICE-A1", "2025-01-01", "2026-06-30", 60},
                 {&rice, "RICE-B2", "2025-06-01", "2026-12-31", 60},
                 {&oil, "OIL-0425", "2025-04-01", "2026-09-30", 80}};
  for (const Batch& b : batches) {
    LG_TRY(db::execute(conn, sql::seed_insert_batch,
                       {new_uuid_v4(), b.item->id, std::string(b.no), std::string(b.mfg), std::string(b.expiry), main,
                        b.qty, now}));
  }
  LG_TRY(db::execute(conn, sql::seed_insert_scheme,
                     {new_uuid_v4(), std::string("Rice bulk \u2014 10+ bags 2% off"), rice.id, now}));

  const std::string transfer = new_uuid_v4();
  LG_TRY(db::execute(conn, sql::seed_insert_transfer, {transfer, main, branch, today, now}));
  LG_TRY(db::execute(conn, sql::seed_insert_transfer_line, {new_uuid_v4(), transfer, rice.id, 10.0}));
  // The two moves cancel out, so rice keeps its total of 150 while main goes from 120 to 110 and
  // the branch from 30 to 40.
  LG_TRY(write_moves(conn,
                     {{rice.id, main, -10, "transfer_out", transfer, "Replenish branch"},
                      {rice.id, branch, 10, "transfer_in", transfer, "Replenish branch"}},
                     now));

  // 50 at 1650 is 82500; 5% tax is 4125, split into 2062.5 twice, giving 86625. An order moves no
  // stock, so no movement follows.
  SeedInvoice po = document("purchase_order", "PO-0001", sunrise, true, today, 82500, 2062.5, 86625);
  po.notes = "Sample PO";
  LG_TRY(insert_seed_invoice(conn, po, now));
  LG_TRY(insert_seed_line(conn, line_of(po.id, oil, 50, "PCS", 1650, 82500, 2062.5, 86625)));

  // Receives 20 of the 50 ordered: 33000 plus 825 twice is 34650. source_doc_id ties the receipt
  // to its order, and oil stock rises from 80 to 100.
  SeedInvoice grn = document("grn", "GRN-0001", sunrise, true, today, 33000, 825, 34650);
  grn.godown_id = main;
  grn.source_doc_id = po.id;
  grn.notes = "Partial receipt against PO";
  LG_TRY(insert_seed_invoice(conn, grn, now));
  LG_TRY(insert_seed_line(conn, line_of(grn.id, oil, 20, "PCS", 1650, 33000, 825, 34650)));
  LG_TRY(write_moves(conn, {{oil.id, main, 20, "purchase", grn.id, "GRN receipt"}}, now));
  LG_TRY(add_to_item_stock(conn, oil.id, 20));

  // Two bags at 2100 make 4200, and 105 of tax twice brings the total to 4410.
  SeedInvoice sale = document("sale", "INV-0001", metro, true, today, 4200, 105, 4410);
  sale.paid_amount = 210;
  // Replaces the full balance set by document(): 4410 - 210 = 4200.
  sale.balance_amount = 4200;
  sale.profit = 500;
  sale.status = "partial";
  sale.godown_id = main;
  sale.salesman = kSalesman;
  sale.notes = "Sample wholesale sale";
  LG_TRY(insert_seed_invoice(conn, sale, now));
  LG_TRY(insert_seed_line(conn, line_of(sale.id, rice, 2, "PCS", 2100, 4200, 105, 4410)));
  // Only the unpaid 4200 is added, so Metro Traders goes from 4200 to 8400.
  LG_TRY(db::execute(conn, sql::seed_raise_party_balance, {metro.id, 4200.0}));
  LG_TRY(write_moves(conn, {{rice.id, main, -2, "sale", sale.id, "Sample sale"}}, now));
  // Rice is now 148, the sum of 108 in main and 40 in the branch.
  LG_TRY(add_to_item_stock(conn, rice.id, -2));
  // Must equal the sale's paid_amount. The party balance is not lowered for it, because the 4200
  // added above already leaves the payment out.
  SeedPayment paid;
  paid.payment_type = "in";
  paid.party_id = metro.id;
  paid.party_name = metro.name;
  paid.amount = 210;
  paid.mode = "cash";
  paid.payment_date = today;
  paid.notes = "Sample invoice payment";
  paid.invoice_id = sale.id;
  LG_TRY(insert_seed_payment(conn, paid, now));

  // Carries no tax and no GSTIN: 2 at 390 is 780. Goods leave main, but the customer's balance is
  // not raised.
  SeedInvoice challan = document("challan", "CH-0001", metro, false, today, 780, 0, 780);
  challan.total_tax = 0;
  challan.godown_id = main;
  challan.notes = "Sample delivery challan";
  LG_TRY(insert_seed_invoice(conn, challan, now));
  LG_TRY(insert_seed_line(conn, line_of(challan.id, detergent, 2, "CS", 390, 780, 0, 780)));
  LG_TRY(write_moves(conn, {{detergent.id, main, -2, "sale", challan.id, "Challan stock"}}, now));
  LG_TRY(add_to_item_stock(conn, detergent.id, -2));

  const std::string dispatch = new_uuid_v4();
  LG_TRY(db::execute(conn, sql::seed_insert_van_dispatch, {dispatch, main, van, std::string(kSalesman), today, now}));
  LG_TRY(db::execute(conn, sql::seed_insert_van_dispatch_line, {new_uuid_v4(), dispatch, detergent.id, 20.0, 5.0}));
  // Of 20 loaded, 5 come back, each leg written for both godowns. The four moves sum to zero, so
  // the detergent total stays at 238: 183 in main, 40 in the branch and 15 left in the van.
  LG_TRY(write_moves(conn,
                     {{detergent.id, main, -20, "dispatch_out", dispatch, "Van load"},
                      {detergent.id, van, 20, "dispatch_in", dispatch, "Van load"},
                      {detergent.id, van, -5, "dispatch_return", dispatch, "Van return"},
                      {detergent.id, main, 5, "dispatch_return", dispatch, "Van return"}},
                     now));
  return {};
}

// The sample is reached through seed_sample_data; it has no command of its own.

}  // namespace ledgora::commands
