// The manufacturing sample: a factory and a raw-material store, a customer,
// a supplier and a job-work vendor, raw materials, a painted panel and a
// storage cabinet with a two-level bill of materials, its costing and its
// operations on three work centres, a draft production order, a draft job
// work, and a paid purchase and sale. Written once per shop: an item with
// SKU "CAB-STD" stops every later run.
#include <string>

#include "base/uuid.h"
#include "commands/catalogue/sample_data.h"
#include "domain/item_stock.h"
#include "records/queries_manufacturing.h"
#include "records/rows.h"

namespace ledgora::commands {
namespace {

// Used for both the production order and its first operation, so the two show the same worker; the
// second operation is left without one.
constexpr const char* kWorker = "Suresh";

// Writes the movement only and leaves the item's own stock figure alone, so callers must keep the
// two in step. Opening stock is set on the item before it is inserted, and the documents call
// add_to_item_stock next to this. A positive qty brings goods in, a negative one takes them out.
Result<void> write_move(db::Connection& conn, const std::string& item, const std::string& godown, double qty,
                        const char* reason, const std::optional<std::string>& ref, const char* note,
                        const std::string& now) {
  StockMovement m;
  m.item_id = item;
  m.godown_id = godown;
  m.change_qty = qty;
  m.reason = reason;
  m.ref_id = ref;
  m.note = note;
  m.created_at = now;
  m.updated_at = now;
  LG_TRY(insert_stock_movement(conn, m));
  return {};
}

// Each party gets a random id, unlike the godowns, units and items, whose ids derive from the
// company id and a fixed key. The state code is fixed at 29, which is also how each sample GSTIN
// begins, so a party from another state needs both changed.
SeedParty party(const char* name, const char* type, const char* gstin, const char* phone, const char* address,
                std::optional<double> credit_limit, const char* notes) {
  SeedParty p;
  p.id = new_uuid_v4();
  p.party_type = type;
  p.name = name;
  p.gstin = gstin;
  p.phone = phone;
  p.billing_address = address;
  p.state_code = "29";
  p.credit_limit = credit_limit;
  p.notes = notes;
  return p;
}

}  // namespace

// Rows are written in the order in which they refer to each other: godowns, parties, units and
// items first, then the BOM, orders and documents that hold their ids. No transaction is opened
// here, so undoing the earlier rows after a failed step is up to the caller.
Result<void> seed_manufacturing_sample(db::Connection& conn, const std::string& company_id, const std::string& now,
                                       const std::string& today) {
  // Checked before the first insert, because the derived ids below do not vary from run to run the
  // way random ones would.
  if (LG_TRY(db::query_one_row(conn, sql::seed_manufacturing_marker_count, {}, db::i64_0)) > 0) return {};
  auto id_of = [&](const char* key) { return stable_seed_id(company_id, key); };

  const std::string factory = id_of("godown-main"), raw_store = id_of("godown-raw");
  LG_TRY(insert_seed_godown(conn, factory, "Main Factory", "Peenya Industrial Area, Bengaluru", true, "warehouse",
                            now, true));
  LG_TRY(insert_seed_godown(conn, raw_store, "Raw Material Store", "Bay A \u2014 receiving", false, "warehouse", now,
                            false));

  SeedParty office = party("OfficeMart Supplies", "customer", "29DDDDD0000D1Z5", "9876501234",
                           "Koramangala, Bengaluru", 200000, "Sample B2B customer");
  SeedParty steel_yard = party("Steel Yard India", "supplier", "29EEEEE0000E1Z5", "9123456780",
                               "Bommasandra, Bengaluru", std::nullopt, "Sample raw supplier");
  SeedParty procoat = party("ProCoat Jobbers", "supplier", "29FFFFF0000F1Z5", "9988001122", "Hosur Road, Bengaluru",
                            std::nullopt, "Sample job-work vendor");
  // The list holds pointers, so the ids inserted here are the same ones that the job work and the
  // documents refer to later.
  for (const SeedParty* p : {&office, &steel_yard, &procoat}) LG_TRY(insert_seed_party(conn, *p, now));

  const std::string piece = id_of("unit-pcs"), kilogram = id_of("unit-kg");
  LG_TRY(insert_seed_unit(conn, piece, "Piece", "PCS", std::nullopt, true));
  LG_TRY(insert_seed_unit(conn, kilogram, "Kilogram", "KG", std::nullopt, true));

  // The numbers are sale price, purchase price, opening stock and alert level, in that order. Only
  // the panel is "semi", the kind that the BOM explosion opens further. The fastener opens at 8
  // against an alert level of 20 and the panel at 0 against 5, so both start below their level.
  struct ItemRow {
    const char *key, *name, *sku, *hsn;
    const std::string* unit;
    const char* kind;
    double sale, purchase, stock, alert;
  } rows[] = {
      {"mfg-steel-sheet", "Steel Sheet 1mm", "STEEL-SHT", "7208", &piece, "raw", 0, 450, 80, 15},
      {"mfg-paint-blk", "Black Powder Paint", "PAINT-BLK", "3208", &kilogram, "raw", 0, 180, 25, 5},
      {"mfg-fast-m6", "M6 Fastener Pack", "FAST-M6", "7318", &piece, "raw", 0, 35, 8, 20},
      {"mfg-panel-pn", "Painted Side Panel", "PANEL-PN", "9403", &piece, "semi", 650, 520, 0, 5},
      {"mfg-cab-std", "Storage Cabinet", "CAB-STD", "9403", &piece, "fg", 4200, 2800, 5, 2},
  };
  // The size must match the number of rows above, and the order matters too: the references below
  // and the document table pick items by index.
  SeedItem items[5];
  for (int i = 0; i < 5; ++i) {
    SeedItem& it = items[i];
    it.id = id_of(rows[i].key);
    it.name = rows[i].name;
    it.sku = rows[i].sku;
    it.hsn_sac = rows[i].hsn;
    it.unit_id = *rows[i].unit;
    it.item_kind = rows[i].kind;
    it.gst_rate = 18;
    it.sale_price = rows[i].sale;
    it.mrp = rows[i].sale;
    it.purchase_price = rows[i].purchase;
    // Opening stock goes straight onto the item, so the opening movements below must carry the
    // same quantities.
    it.stock = rows[i].stock;
    it.low_stock_alert = rows[i].alert;
    LG_TRY(insert_seed_item(conn, it, now));
  }
  // These refer into the items array, and the tables below keep pointers to them, so the array
  // must stay in place until the function returns.
  const std::string &steel = items[0].id, &paint = items[1].id, &fastener = items[2].id, &panel = items[3].id,
                    &cabinet = items[4].id;

  // The raw materials open in the factory, the default godown that a new
  // production order and a new transfer start from, so both work as seeded;
  // the purchase below arrives in the raw-material store.
  LG_TRY(write_move(conn, steel, factory, 80, "opening", std::nullopt, "Sample stock", now));
  // The quantities repeat the stock column of the item table. The panel opens at zero and
  // therefore has no opening movement.
  LG_TRY(write_move(conn, paint, factory, 25, "opening", std::nullopt, "Sample stock", now));
  LG_TRY(write_move(conn, fastener, factory, 8, "opening", std::nullopt, "Sample stock", now));
  LG_TRY(write_move(conn, cabinet, factory, 5, "opening", std::nullopt, "Sample stock", now));

  // The quantity is per unit of the finished item and the scrap is a percentage. One cabinet needs
  // 2 panels, which explode to 1.02 x 1 x 2 = 2.04 steel sheets and 1.05 x 0.4 x 2 = 0.84 kg of
  // paint, plus 1 fastener pack.
  struct BomRow {
    const std::string *finished, *component;
    double qty, scrap;
    int64_t order;
  } bom[] = {{&panel, &steel, 1, 2, 0}, {&panel, &paint, 0.4, 5, 1}, {&cabinet, &panel, 2, 0, 0},
             {&cabinet, &fastener, 1, 0, 1}};
  for (const BomRow& b : bom) {
    LG_TRY(db::execute(conn, sql::seed_insert_bom_line, {new_uuid_v4(), *b.finished, *b.component, b.qty, b.scrap, b.order, now}));
  }
  // With the item prices above, the cabinet's standard cost comes to 1104.20 of material, 180 at
  // its own rates and 2 x 55 = 110 from its panels, 1394.20 in all.
  LG_TRY(db::execute(conn, sql::seed_insert_bom_costing, {panel, 40.0, 15.0, now}));
  LG_TRY(db::execute(conn, sql::seed_insert_bom_costing, {cabinet, 120.0, 60.0, now}));

  const std::string cutting = id_of("wc-cutting"), paint_booth = id_of("wc-paint"), assembly = id_of("wc-assembly");
  LG_TRY(db::execute(conn, sql::seed_insert_work_center,
                     {cutting, std::string("Cutting Bay"), std::string("Shears & CNC blanking"), now}));
  LG_TRY(db::execute(conn, sql::seed_insert_work_center,
                     {paint_booth, std::string("Paint Booth"), std::string("Powder coating line"), now}));
  LG_TRY(db::execute(conn, sql::seed_insert_work_center,
                     {assembly, std::string("Assembly Line"), std::string("Final build & QC"), now}));

  // The order number starts again at 0 for each finished item, and the centre points at one of the
  // work-centre ids just inserted.
  struct OperationRow {
    const std::string* finished;
    const char* name;
    int64_t order;
    double minutes;
    const std::string* center;
  } operations[] = {{&panel, "Blank sheet", 0, 12, &cutting},
                    {&panel, "Powder coat", 1, 25, &paint_booth},
                    {&cabinet, "Assemble cabinet", 0, 45, &assembly},
                    {&cabinet, "Final QC", 1, 10, &assembly}};
  for (const OperationRow& o : operations) {
    LG_TRY(db::execute(conn, sql::seed_insert_bom_operation,
                       {new_uuid_v4(), *o.finished, std::string(o.name), o.order, o.minutes, *o.center, now}));
  }

  const std::string order = new_uuid_v4();
  LG_TRY(db::execute(conn, sql::seed_insert_production_order, {order, cabinet, factory, today, std::string(kWorker), now}));
  // The cabinet's two operations are written out again for the order, with the names, sequence and
  // work centre of the table above, so a change there has to be repeated here. No component lines
  // are inserted; load_production_order works them out from the BOM while the order is open and
  // has none stored.
  LG_TRY(db::execute(conn, sql::seed_insert_order_operation,
                     {new_uuid_v4(), order, std::string("Assemble cabinet"), int64_t{0}, std::string(kWorker), assembly}));
  LG_TRY(db::execute(conn, sql::seed_insert_order_operation,
                     {new_uuid_v4(), order, std::string("Final QC"), int64_t{1}, std::nullopt, assembly}));

  // The id is made here because the line inserted after the job has to refer to it.
  const std::string job = new_uuid_v4();
  LG_TRY(db::execute(conn, sql::seed_insert_job_work,
                     {job, procoat.id, std::string("Sample job work \u2014 powder coat sheets"), now}));
  LG_TRY(db::execute(conn, sql::seed_insert_job_work_line, {new_uuid_v4(), job, steel}));

  // The amounts are typed in, not computed, so a new quantity or price means working them all out
  // again. half_tax is CGST and SGST each, 9% of the taxable value: 22500 gives 2025, and 22500 +
  // 2 x 2025 = 26550. The sale's profit is 8400 - 2 x 2800 = 2800.
  struct Doc {
    const char *type, *number;
    const SeedParty* party;
    const SeedItem* item;
    double qty, price, taxable, half_tax, total, profit;
    const std::string* godown;
    const char *notes, *move_reason, *move_note;
    double move;
    const char *pay_type, *pay_mode, *pay_notes;
  } docs[] = {
      {"purchase", "PUR-0001", &steel_yard, &items[0], 50, 450, 22500, 2025, 26550, 0, &raw_store,
       "Sample raw purchase", "purchase", "Sample purchase", 50, "out", "bank", "Sample purchase payment"},
      {"sale", "INV-0001", &office, &items[4], 2, 4200, 8400, 756, 9912, 2800, &factory, "Sample FG sale", "sale",
       "Sample sale", -2, "in", "upi", "Sample invoice payment"},
  };
  for (const Doc& d : docs) {
    SeedInvoice doc = seed_document(d.type, d.number, *d.party, today);
    doc.subtotal = doc.taxable_amount = d.taxable;
    doc.cgst = doc.sgst = d.half_tax;
    doc.total_tax = 2 * d.half_tax;
    // The payment written below uses the same total, which is what makes the "paid" status true.
    doc.grand_total = doc.paid_amount = d.total;
    doc.profit = d.profit;
    doc.status = "paid";
    doc.godown_id = *d.godown;
    doc.notes = d.notes;
    LG_TRY(insert_seed_invoice(conn, doc, now));

    SeedLine line;
    line.invoice_id = doc.id;
    line.item_id = d.item->id;
    line.item_name = d.item->name;
    // The dereference relies on the item loop having set hsn_sac for every row.
    line.hsn_sac = *d.item->hsn_sac;
    line.quantity = d.qty;
    // Fits because the steel sheet and the cabinet are both counted in pieces; a document for the
    // paint would need the kilogram unit.
    line.unit = "PCS";
    line.price = d.price;
    line.gst_rate = 18;
    line.taxable_amount = d.taxable;
    line.cgst = line.sgst = d.half_tax;
    line.line_total = d.total;
    line.cost_price = d.item->purchase_price;
    LG_TRY(insert_seed_line(conn, line));
    LG_TRY(write_move(conn, d.item->id, *d.godown, d.move, d.move_reason, doc.id, d.move_note, now));
    // Brings the item figure in line with the movement just written. Steel ends at 80 + 50 = 130,
    // of which 50 lie in the raw-material store, and the cabinet at 5 - 2 = 3.
    LG_TRY(add_to_item_stock(conn, d.item->id, d.move));

    SeedPayment payment;
    payment.payment_type = d.pay_type;
    payment.party_id = d.party->id;
    payment.party_name = d.party->name;
    payment.amount = d.total;
    payment.mode = d.pay_mode;
    payment.payment_date = today;
    payment.notes = d.pay_notes;
    // Ties the payment to its document, so it has to come after the invoice is inserted.
    payment.invoice_id = doc.id;
    LG_TRY(insert_seed_payment(conn, payment, now));
  }
  return {};
}

// The sample is reached through seed_sample_data; it has no command of its own.

}  // namespace ledgora::commands
