// The month workbook's data: one month's documents with their lines, all
// parties and all items, and the documents whose saved totals do not add up.
// Plain records, held in memory until the workbook is written.
#pragma once

#include <string>
#include <vector>

#include "base/result.h"
#include "records/db.h"

namespace ledgora::commands {

struct MonthExportInvoice {
  std::string invoice_date, doc_type, invoice_number, party_name, party_gstin, status;
  double subtotal = 0;
  double line_discount = 0;  // sum of the lines' discounts
  double bill_discount = 0;  // the document's discount not on its lines
  double discount_amount = 0, taxable_amount = 0, cgst = 0, sgst = 0, igst = 0, total_tax = 0, round_off = 0,
         grand_total = 0, paid_amount = 0, balance_amount = 0;
  double profit = 0;  // recomputed from the lines; sales only
};

struct MonthExportLine {
  std::string invoice_date, doc_type, invoice_number;  // of its document
  std::string item_name, hsn_sac, unit;
  double quantity = 0, price = 0, discount_pct = 0, discount_amount = 0, gst_rate = 0, taxable_amount = 0,
         cgst = 0, sgst = 0, igst = 0, line_total = 0, cost_price = 0;
};

struct MonthExportParty {
  std::string name, gstin, phone, state_code;
  double opening_balance = 0;
};

struct MonthExportItem {
  std::string name, hsn_sac;
  double gst_rate = 0, sale_price = 0, purchase_price = 0, wholesale_price = 0, wholesale_min_qty = 0,
         stock_qty = 0;
};

struct MonthExportData {
  std::vector<MonthExportInvoice> invoices;  // balanced documents, by date then number
  std::vector<MonthExportLine> lines;        // document by document, stored order within
  std::vector<MonthExportParty> parties;     // by name
  std::vector<MonthExportItem> items;        // by name
  std::vector<std::string> unbalanced_bills;  // "sale INV-0003", by date then number
};

// Documents dated from_date <= invoice_date < to_date ("YYYY-MM-DD", compared
// as text), revoked sales left out. Reads only; runs on the caller's
// connection (under with_company_conn).
Result<MonthExportData> load_month_export_data(db::Connection& conn, const std::string& from_date,
                                               const std::string& to_date);

}  // namespace ledgora::commands
