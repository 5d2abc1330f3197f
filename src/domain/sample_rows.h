// The row writers of the sample seeds of every business type: one statement
// per kind of row, every value bound. Each runs on the caller's connection
// inside the caller's transaction.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "base/result.h"
#include "records/db.h"

namespace ledgora {

struct SeedParty {
  std::string id, party_type, name;
  std::optional<std::string> gstin, phone, email, billing_address, shipping_address;
  std::string state_code;
  double opening_balance = 0, balance = 0;
  std::optional<double> credit_limit;
  std::optional<std::string> price_mode;  // none: the column's default, "retail"
  std::string notes;
};
Result<void> insert_seed_party(db::Connection& conn, const SeedParty& party, const std::string& now);
// Inserts the party unless a row with its id exists.
Result<void> insert_seed_party_or_ignore(db::Connection& conn, const SeedParty& party, const std::string& now);

// An item row; stock_qty and opening_stock both take `stock`.
struct SeedItem {
  std::string id, name;
  std::string item_type = "product";
  std::optional<std::string> sku, barcode, hsn_sac, category_id, unit_id;
  double gst_rate = 0, sale_price = 0, purchase_price = 0;
  std::optional<double> mrp;
  double stock = 0;
  std::optional<double> low_stock_alert;
  bool allow_negative_stock = false;
  double wholesale_price = 0, wholesale_min_qty = 0;
  int64_t is_veg = 1;
  std::optional<std::string> image_path;
  std::string item_kind = "dish";
};
Result<void> insert_seed_item(db::Connection& conn, const SeedItem& item, const std::string& now);

// Unit rows: timestamps are written only when `now` is given.
Result<void> insert_seed_unit(db::Connection& conn, const std::string& id, const std::string& name,
                              const std::string& short_name, const std::optional<std::string>& now,
                              bool or_ignore);

Result<void> insert_seed_godown(db::Connection& conn, const std::string& id, const std::string& name,
                                const std::string& address, bool is_default, const std::string& kind,
                                const std::string& now, bool or_ignore);

struct SeedInvoice {
  std::string id, doc_type, invoice_number;
  std::string party_id, party_name;
  std::optional<std::string> party_gstin;
  std::string invoice_date;
  double subtotal = 0, discount_amount = 0, taxable_amount = 0, cgst = 0, sgst = 0, igst = 0, total_tax = 0,
         round_off = 0, grand_total = 0, paid_amount = 0, balance_amount = 0, profit = 0;
  std::string status = "unpaid";
  std::string notes;
  std::optional<std::string> salesman, godown_id, source_doc_id;
};
// A document of a party under a new random id: type, number, the party's id,
// name and GSTIN, and the date; every figure zero, unpaid.
SeedInvoice seed_document(std::string doc_type, std::string number, const SeedParty& party, std::string date);
Result<void> insert_seed_invoice(db::Connection& conn, const SeedInvoice& invoice, const std::string& now);

// A document line under a new random id; no timestamps.
struct SeedLine {
  std::string invoice_id, item_id, item_name, hsn_sac;
  double quantity = 0;
  std::string unit;
  double price = 0, discount_pct = 0, discount_amount = 0, gst_rate = 0, taxable_amount = 0, cgst = 0, sgst = 0,
         igst = 0, line_total = 0, cost_price = 0;
  std::optional<std::string> variant_id, variant_name;
};
Result<void> insert_seed_line(db::Connection& conn, const SeedLine& line);

// A payment under a new random id, allocated in full to invoice_id when one
// is named.
struct SeedPayment {
  std::string payment_type, party_id, party_name;
  double amount = 0;
  std::string mode, payment_date, notes;
  std::optional<std::string> invoice_id;
};
Result<void> insert_seed_payment(db::Connection& conn, const SeedPayment& payment, const std::string& now);

}  // namespace ledgora
