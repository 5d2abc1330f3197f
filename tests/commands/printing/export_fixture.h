// Test support for the exports: an open company (BillingFixture) with
// parties, items, documents and lines put in place by plain SQL, so every
// stored figure is the one the test names.
#pragma once

#include <string>
#include <vector>

#include "support/billing_fixture.h"

namespace ledgora::testing {

// The stored totals of one document; the rest of the row takes its defaults.
struct DocRow {
  // An empty id makes add_doc build one from the type and number, so "sale" and "INV-0001" give
  // "sale-INV-0001".
  std::string id{}, doc_type{}, number{}, date{};
  std::optional<std::string> party_name{}, party_gstin{};
  // Nothing ties these amounts together: add_doc stores them as given, so a test can set up a
  // document whose totals do not add up.
  double subtotal = 0, discount = 0, taxable = 0, cgst = 0, sgst = 0, igst = 0, total_tax = 0, round_off = 0,
         grand_total = 0, paid = 0, balance = 0, profit = 0;
  std::string status = "unpaid";
  std::optional<std::string> deleted_at{};
};

// One invoice line, stored as given. Callers use designated initializers, which must follow the
// declaration order, so moving a field here breaks them. Quantity starts at 1, so a line that
// names only a price still counts one unit.
struct LineRow {
  std::string item_name{};
  std::optional<std::string> hsn{}, unit{};
  double quantity = 1, price = 0, discount_pct = 0, discount = 0, gst_rate = 0, taxable = 0, cgst = 0, sgst = 0,
         igst = 0, line_total = 0, cost = 0;
};

// Each helper writes straight to the company's tables through conn(), with no command in between
// to recalculate or reject a figure. The ASSERT checks return only from the helper they stand in,
// so a test carries on after a failed insert unless it checks for that itself.
class ExportFixture : public BillingFixture {
 protected:
  void add_export_party(const std::string& type, const std::string& name, std::optional<std::string> gstin,
                        std::optional<std::string> phone, std::optional<std::string> state, double opening) {
    // ?7 is bound twice, so the opening amount also becomes the current balance: -250.5 lands in
    // both columns. The id is the name plus "-id", so names should differ within a test.
    auto r = db::execute(conn(),
                         "INSERT INTO parties (id, party_type, name, gstin, phone, state_code, opening_balance, "
                         "balance, created_at, updated_at) VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7, ?7, 'seed', 'seed')",
                         {name + "-id", type, name, gstin, phone, state, opening});
    ASSERT_TRUE(r.ok()) << r.error().message;
  }

  // The six numbers stand side by side and the compiler cannot catch a swap. The order is GST
  // rate, sale, purchase, wholesale price, wholesale minimum quantity, stock.
  void add_export_item(const std::string& name, std::optional<std::string> hsn, double gst, double sale,
                       double purchase, double wholesale, double wholesale_min, double stock,
                       const std::string& type = "product") {
    auto r = db::execute(conn(),
                         "INSERT INTO items (id, item_type, name, hsn_sac, gst_rate, sale_price, purchase_price, "
                         "wholesale_price, wholesale_min_qty, stock_qty, created_at, updated_at) "
                         "VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7, ?8, ?9, ?10, 'seed', 'seed')",
                         {name + "-id", type, name, hsn, gst, sale, purchase, wholesale, wholesale_min, stock});
    ASSERT_TRUE(r.ok()) << r.error().message;
  }

  void add_doc(const DocRow& d, const std::vector<LineRow>& lines = {}) {
    const std::string id = d.id.empty() ? d.doc_type + "-" + d.number : d.id;
    auto r = db::execute(
        conn(),
        "INSERT INTO invoices (id, doc_type, invoice_number, party_name, party_gstin, invoice_date, subtotal, "
        "discount_amount, taxable_amount, cgst, sgst, igst, total_tax, round_off, grand_total, paid_amount, "
        "balance_amount, profit, status, deleted_at, created_at, updated_at) VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7, "
        "?8, ?9, ?10, ?11, ?12, ?13, ?14, ?15, ?16, ?17, ?18, ?19, ?20, 'seed', 'seed')",
        {id, d.doc_type, d.number, d.party_name, d.party_gstin, d.date, d.subtotal, d.discount, d.taxable, d.cgst,
         d.sgst, d.igst, d.total_tax, d.round_off, d.grand_total, d.paid, d.balance, d.profit, d.status,
         d.deleted_at});
    // A failed header insert returns here, before any line is written that would point to a
    // missing document.
    ASSERT_TRUE(r.ok()) << r.error().message;
    int n = 0;
    for (const LineRow& l : lines) {
      // Line ids count from 1 within the document, so the second line of "sale-INV-0001" is
      // "sale-INV-0001-2".
      auto lr = db::execute(
          conn(),
          "INSERT INTO invoice_lines (id, invoice_id, item_name, hsn_sac, quantity, unit, price, discount_pct, "
          "discount_amount, gst_rate, taxable_amount, cgst, sgst, igst, line_total, cost_price) VALUES (?1, ?2, "
          "?3, ?4, ?5, ?6, ?7, ?8, ?9, ?10, ?11, ?12, ?13, ?14, ?15, ?16)",
          {id + "-" + std::to_string(++n), id, l.item_name, l.hsn, l.quantity, l.unit, l.price, l.discount_pct,
           l.discount, l.gst_rate, l.taxable, l.cgst, l.sgst, l.igst, l.line_total, l.cost});
      ASSERT_TRUE(lr.ok()) << lr.error().message;
    }
  }

  // A balanced document with no lines: taxable + tax = total.
  void add_plain_doc(const std::string& type, const std::string& number, const std::string& date, double taxable,
                     double tax, double grand_total) {
    DocRow d;
    d.doc_type = type;
    d.number = number;
    d.date = date;
    d.subtotal = taxable;
    d.taxable = taxable;
    // The tax is split evenly and igst stays 0: a tax of 36 gives 18 and 18. Paid and balance also
    // keep their 0, whatever the total.
    d.cgst = tax / 2;
    d.sgst = tax / 2;
    d.total_tax = tax;
    // Taken from the caller and not computed, so the document balances only if the caller passes
    // taxable plus tax.
    d.grand_total = grand_total;
    add_doc(d);
  }

  // The fixture of the golden files: two parties, three items, a purchase,
  // a sale with a bill discount, a sale return and a revoked sale.
  void add_golden_books() {
    // The comma in this name and the double quotes in the next put awkward characters into the
    // exported text. The documents below repeat the names exactly, and the second party also
    // leaves its GSTIN, phone and state empty.
    add_export_party("supplier", "Metro Traders, Pune", "27AAAPL1234C1Z5", "9876543210", "27", -250.5);
    add_export_party("customer", "Corner \"Best\" Store", std::nullopt, std::nullopt, std::nullopt, 1500);
    add_export_item("Rice 5kg", "1006", 5, 450, 400, 0, 0, 20);
    add_export_item("Tea", std::nullopt, 18, 120.5, 100, 110, 10, 2.5);
    add_export_item("Service, repair", "9987", 18, 500, 0, 0, 0, 0, "service");

    DocRow purchase{.doc_type = "purchase", .number = "PUR-0001", .date = "2024-05-01",
                    .party_name = "Metro Traders, Pune", .party_gstin = "27AAAPL1234C1Z5"};
    // 2.5 kg at 100 is 250; 10% off takes 25 and leaves 225; 18% of that is 40.5, making 265.5.
    // The round-off of 0.5 brings the bill to 266, while the line below keeps 265.5.
    purchase.subtotal = 250, purchase.discount = 25, purchase.taxable = 225, purchase.igst = 40.5;
    purchase.total_tax = 40.5, purchase.round_off = 0.5, purchase.grand_total = 266, purchase.balance = 266;
    purchase.profit = 50;  // stored, never exported
    add_doc(purchase, {{.item_name = "Tea", .unit = "kg", .quantity = 2.5, .price = 100, .discount_pct = 10,
                        .discount = 25, .gst_rate = 18, .taxable = 225, .igst = 40.5, .line_total = 265.5}});

    DocRow sale{.doc_type = "sale", .number = "INV-0001", .date = "2024-05-02",
                .party_name = "Corner \"Best\" Store"};
    // The bill discount is held only in the header. The lines add up to 1000 taxable and 50 tax,
    // but the header has 900 taxable and 45 tax, so header figures cannot be rebuilt by summing
    // lines. 900 + 45 = 945, less 500 paid, leaves 445.
    sale.subtotal = 1000, sale.discount = 100, sale.taxable = 900, sale.cgst = 22.5, sale.sgst = 22.5;
    sale.total_tax = 45, sale.grand_total = 945, sale.paid = 500, sale.balance = 445, sale.profit = 999;
    sale.status = "partial";
    // Tea is sold here at 5% and 400, though its item row says 18% and 120.5, so an export that
    // reads the item instead of the line gives different figures. This Tea line also has no HSN
    // code or unit.
    add_doc(sale, {{.item_name = "Rice 5kg", .hsn = "1006", .unit = "bag", .price = 600, .gst_rate = 5,
                    .taxable = 600, .cgst = 15, .sgst = 15, .line_total = 630, .cost = 500},
                   {.item_name = "Tea", .price = 400, .gst_rate = 5, .taxable = 400, .cgst = 10, .sgst = 10,
                    .line_total = 420, .cost = 300}});

    DocRow ret{.doc_type = "sale_return", .number = "SR-0001", .date = "2024-05-03",
               .party_name = "Corner \"Best\" Store"};
    // Return amounts are stored as positive numbers; only doc_type says that they run the other
    // way. 600 + 30 = 630, all of it still open.
    ret.subtotal = 600, ret.taxable = 600, ret.cgst = 15, ret.sgst = 15, ret.total_tax = 30, ret.grand_total = 630;
    ret.balance = 630;
    add_doc(ret, {{.item_name = "Rice 5kg", .hsn = "1006", .unit = "bag", .price = 600, .gst_rate = 5,
                   .taxable = 600, .cgst = 15, .sgst = 15, .line_total = 630, .cost = 500}});

    // Revoked, and unbalanced too: neither checked nor exported.
    DocRow revoked{.doc_type = "sale", .number = "INV-0002", .date = "2024-05-02", .party_name = "Walk-in"};
    // Type and date match the live sale INV-0001, so only deleted_at sets this document apart.
    revoked.taxable = 100, revoked.grand_total = 999, revoked.deleted_at = "2024-05-04T10:00:00+00:00";
    // "Ghost" is in no item row and no other document, so finding it in an export points straight
    // to this revoked sale.
    add_doc(revoked, {{.item_name = "Ghost", .price = 100, .taxable = 100, .line_total = 100}});
  }
};

}  // namespace ledgora::testing
