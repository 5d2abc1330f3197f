// The clothing sample: three styles, one variant per size and colour, keyed
// by stable ids so that a second run puts the samples back rather than
// adding copies; and one paid sample sale while the shop has none.
#include <string>

#include "base/ascii.h"
#include "base/uuid.h"
#include "commands/catalogue/items_internal.h"
#include "commands/catalogue/sample_data.h"
#include "domain/item_stock.h"
#include "domain/numbering.h"
#include "records/queries_catalogue.h"
#include "records/rows.h"

namespace ledgora::commands {
namespace {

// Expands a small table of styles into categories, items and one variant per size and colour, and
// can then sell two of those variants. Item and variant ids are derived from the company id and a
// text key, so the sale finds the catalogue's rows without being handed their ids. The catalogue
// must therefore run first, and a changed key, size, colour, price or name in the table has to be
// carried over to the literals in the sale.
struct Style {
  const char* key;
  const char* name;
  const char* category_key;
  const char* category_name;
  const char* hsn;
  std::array<const char*, 3> sizes;
  std::array<const char*, 2> colours;
  double sale_price, purchase_price, gst_rate, stock;
};
// The stock figure applies to each variant, not to the style: the shirt's three sizes in two
// colours get 12 apiece.
const Style kStyles[] = {
    {"style-formal-shirt", "Cotton Formal Shirt", "cat-mens-shirts", "Men's Shirts", "6105", {"S", "M", "L"},
     {"White", "Blue"}, 899, 520, 5, 12},
    {"style-denim-jeans", "Slim Fit Denim Jeans", "cat-casual-wear", "Casual Wear", "6203", {"30", "32", "34"},
     {"Blue", "Black"}, 1499, 850, 5, 10},
    {"style-cotton-kurta", "Cotton Kurta", "cat-womens-kurtas", "Women's Kurtas", "6104", {"S", "M", "L"},
     {"Red", "White"}, 799, 420, 5, 8},
};
// Barcodes count up from here across all styles in table order: the small white shirt gets
// 8903001001001, the first jeans variant 8903001001007 and the last kurta 8903001001018. A size or
// style inserted in the middle shifts every barcode after it.
constexpr int64_t kFirstBarcode = 8903001001001;

// The style key without its leading "style-" (every one of them).
std::string style_stem(std::string key) {
  while (key.rfind("style-", 0) == 0) key.erase(0, 6);
  return key;
}
// The jeans in size 32 and blue give "variant-denim-jeans-32-blue", the text that the sample sale
// spells out by hand. Lower-casing keeps the id the same if only the capitals of a size or colour
// change.
std::string variant_key(const Style& s, const std::string& size, const std::string& colour) {
  return "variant-" + style_stem(s.key) + "-" + ascii_lower(size) + "-" + ascii_lower(colour);
}

// Looks by name first, so a category the shop already has under that name is reused with its own
// id; the stable id is used only for a new one.
Result<std::string> style_category(db::Connection& conn, const std::string& company_id, const Style& s,
                                   const std::string& now) {
  auto found = LG_TRY(
      db::query_optional_row(conn, sql::query_clothing_seed_category, {std::string(s.category_name)}, db::text0));
  if (found) return *found;
  const std::string id = stable_seed_id(company_id, s.category_key);
  // This insert has to succeed, whereas the result of the stamp that follows is discarded, so a
  // failed stamp does not end the seed.
  LG_TRY(db::execute(conn, sql::insert_clothing_seed_category, {id, std::string(s.category_name)}));
  (void)db::execute(conn, sql::seed_stamp_category, {id, now});
  return id;
}

// A sold variant leaves stock like a sale line: the variant, its movement,
// the style's roll-up.
Result<void> deduct_sample_sale_variant_stock(db::Connection& conn, const std::string& variant_id,
                                              const std::string& item_id, double quantity,
                                              const std::string& invoice_id, const std::string& now) {
  // Selling one white shirt in M takes that variant from 12 to 11.
  LG_TRY(add_to_variant_stock(conn, variant_id, -quantity));
  StockMovement m;
  m.item_id = item_id;
  m.variant_id = variant_id;
  m.change_qty = -quantity;
  m.reason = "sale";
  m.ref_id = invoice_id;
  m.note = "Sample sale";
  m.created_at = now;
  m.updated_at = now;
  LG_TRY(insert_stock_movement(conn, m));
  // Comes last because the style's stock is worked out from its variants, which must already hold
  // the new figures.
  return recompute_item_stock_from_variants(conn, item_id);
}

}  // namespace

Result<int64_t> seed_clothing_catalogue(db::Connection& conn, const std::string& company_id, const std::string& now) {
  const std::string unit = stable_seed_id(company_id, "unit-pcs");
  LG_TRY(insert_seed_unit(conn, unit, "Piece", "PCS", std::nullopt, true));
  int64_t new_styles = 0;
  int64_t barcode = kFirstBarcode;
  for (const Style& s : kStyles) {
    const std::string category = LG_TRY(style_category(conn, company_id, s, now));
    const std::string item_id = stable_seed_id(company_id, s.key);
    // Asked before the write, since the answer picks the statement and also decides whether the
    // style counts as new.
    const int64_t existing = LG_TRY(db::query_one_row(conn, sql::query_clothing_seed_item_count, {item_id}, db::i64_0));
    // One parameter list serves both the insert and the refresh, so the two statements must keep
    // the same placeholder order.
    db::Params params{item_id,       std::string(s.name), std::string(s.hsn), category, unit, s.gst_rate,
                      s.sale_price, s.purchase_price,     now};
    LG_TRY(db::execute(conn, existing == 0 ? sql::seed_insert_clothing_style : sql::seed_refresh_clothing_style, params));
    if (existing == 0) ++new_styles;

    // Restarts at 0 for each style, unlike the barcode. With colours in the inner loop, small
    // white is 0, small blue 1 and medium white 2.
    int64_t order = 0;
    for (const char* size : s.sizes) {
      for (const char* colour : s.colours) {
        // Gives for example "DENIM-JEANS-30-BLU". Only three letters of the colour are kept, so
        // the colours within one style must differ in them, as Blue and Black do with BLU and BLA.
        const std::string sku = ascii_upper(style_stem(s.key)) + "-" + size + "-" +
                                ascii_upper(std::string(colour).substr(0, 3));
        LG_TRY(save_variant_core(conn, stable_seed_id(company_id, variant_key(s, size, colour)), item_id, "",
                                 s.sale_price, order++, std::string(size), std::string(colour),
                                 std::to_string(barcode++), sku, s.stock));
      }
    }
  }
  return new_styles;
}

Result<void> seed_clothing_sample_sale(db::Connection& conn, const std::string& company_id, const std::string& now,
                                       const std::string& today) {
  // One sale of any kind counted here ends the seed as a success with nothing written.
  if (LG_TRY(db::query_one_row(conn, sql::seed_count_sales, {}, db::i64_0)) > 0) return {};

  const SeedParty customer = sample_demo_customer(stable_seed_id(company_id, "party-demo-customer"));
  LG_TRY(insert_seed_party_or_ignore(conn, customer, now));

  const std::string shirt = stable_seed_id(company_id, "style-formal-shirt");
  const std::string jeans = stable_seed_id(company_id, "style-denim-jeans");
  const std::string shirt_variant = stable_seed_id(company_id, "variant-formal-shirt-m-white");
  const std::string jeans_variant = stable_seed_id(company_id, "variant-denim-jeans-32-blue");
  // The shirt variant stands for the whole catalogue. This exit is a success too, so the customer
  // inserted above stays.
  if (LG_TRY(db::query_one_row(conn, sql::query_sample_variant_count, {shirt_variant}, db::i64_0)) == 0) return {};

  SeedInvoice sale = seed_document(
      "sale", LG_TRY(next_document_number(conn, "sale", query_seed_invoice_prefix(conn))), customer, today);
  // One shirt at 899 and two jeans at 1499 make 3897. Tax at 5% is 194.85, or 97.425 for each
  // half, giving 4091.85; the round-off of 0.15 brings it to 4092. Profit is 3897 less the cost of
  // 520 + 2 × 850, which is 1677.
  sale.subtotal = sale.taxable_amount = 3897;
  sale.cgst = sale.sgst = 97.425;
  sale.total_tax = 194.85;
  sale.round_off = 0.15;
  sale.grand_total = sale.paid_amount = 4092;
  sale.profit = 1677;
  sale.status = "paid";
  sale.notes = "Sample clothing sale";
  LG_TRY(insert_seed_invoice(conn, sale, now));

  // Line totals are before round-off: 943.95 + 3147.9 = 4091.85, which is 0.15 short of the
  // invoice total.
  struct Sold {
    std::string item_id, item_name, hsn;
    double quantity, price, taxable, half_tax, total, cost;
    std::string variant_id, variant_name;
  } sold[] = {
      {shirt, "Cotton Formal Shirt", "6105", 1, 899, 899, 22.475, 943.95, 520, shirt_variant, "M \u00B7 White"},
      {jeans, "Slim Fit Denim Jeans", "6203", 2, 1499, 2998, 74.95, 3147.9, 850, jeans_variant, "32 \u00B7 Blue"},
  };
  for (const Sold& s : sold) {
    SeedLine line;
    line.invoice_id = sale.id;
    line.item_id = s.item_id;
    line.item_name = s.item_name;
    line.hsn_sac = s.hsn;
    line.quantity = s.quantity;
    line.unit = "PCS";
    line.price = s.price;
    // Fixed at 5 because both styles sold carry that rate in kStyles.
    line.gst_rate = 5;
    line.taxable_amount = s.taxable;
    line.cgst = line.sgst = s.half_tax;
    line.line_total = s.total;
    line.cost_price = s.cost;
    line.variant_id = s.variant_id;
    line.variant_name = s.variant_name;
    LG_TRY(insert_seed_line(conn, line));
  }
  for (const Sold& s : sold) {
    LG_TRY(deduct_sample_sale_variant_stock(conn, s.variant_id, s.item_id, s.quantity, sale.id, now));
  }

  SeedPayment payment;
  payment.payment_type = "in";
  payment.party_id = customer.id;
  payment.party_name = customer.name;
  // The rounded invoice total, not the sum of the lines.
  payment.amount = 4092;
  payment.mode = "cash";
  payment.payment_date = today;
  payment.notes = "Sample invoice payment";
  payment.invoice_id = sale.id;
  LG_TRY(insert_seed_payment(conn, payment, now));
  return {};
}

}  // namespace ledgora::commands
