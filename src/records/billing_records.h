// Records of billing: parties, sale and purchase documents, payments,
// payment modes, the e-invoice e-mail and e-way bill inputs, and the
// dashboard summary. Field tables are in billing_records.cpp.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "records/record.h"

namespace ledgora {

// Read with `party_select`; price_mode reads "retail" unless the column holds
// exactly "wholesale".
struct Party {
  std::string id;
  std::string party_type;  // "customer", "supplier" or "both"
  std::string name;
  std::optional<std::string> gstin, phone, email, billing_address, shipping_address, state_code;
  double opening_balance = 0;
  double balance = 0;  // positive: the party owes the shop
  std::optional<double> credit_limit;
  std::optional<std::string> notes;
  std::string price_mode = "retail";
  static const RecordSpec<Party>& spec();
};

struct InvoiceLineInput {
  std::optional<std::string> item_id;
  std::string item_name;
  std::optional<std::string> hsn_sac;
  double quantity = 1;
  std::optional<std::string> unit;
  double price = 0, discount_pct = 0, gst_rate = 0, cost_price = 0;
  std::optional<std::string> variant_id, variant_name;
  static const RecordSpec<InvoiceLineInput>& spec();
};

struct InvoicePaymentSplit {
  std::string mode;  // payment mode code
  double amount = 0;
  static const RecordSpec<InvoicePaymentSplit>& spec();
};

struct InvoiceInput {
  std::optional<std::string> id;  // absent for a new document
  std::optional<std::string> source_estimate_id, source_doc_id;
  std::string doc_type;
  std::optional<std::string> party_id, party_name, party_gstin;
  std::string invoice_date;
  std::optional<std::string> due_date;
  bool is_inter_state = false;
  double bill_discount_amount = 0;
  bool price_includes_tax = false;
  std::optional<std::string> notes, terms, salesman, template_id;
  double paid_amount = 0;
  std::optional<std::string> payment_mode;
  std::vector<InvoicePaymentSplit> payments;
  std::optional<std::string> godown_id;
  std::vector<InvoiceLineInput> lines;
  static const RecordSpec<InvoiceInput>& spec();
};

struct PaymentAllocationInput {
  std::string invoice_id;
  double amount = 0;
  static const RecordSpec<PaymentAllocationInput>& spec();
};

struct PaymentInput {
  std::string payment_type;  // "in" or "out"
  std::optional<std::string> party_id, party_name;
  double amount = 0;
  std::string mode;
  std::optional<std::string> reference;
  std::string payment_date;
  std::optional<std::string> notes;
  std::vector<PaymentAllocationInput> allocations;
  static const RecordSpec<PaymentInput>& spec();
};

// Read with `payment_mode_select`.
struct PaymentMode {
  std::string id, name, code;
  bool is_active = true;
  int64_t sort_order = 0;
  bool is_system = false;
  static const RecordSpec<PaymentMode>& spec();
};

struct SendEinvoiceEmailInput {
  std::string api_base_url, to_email, from_email, from_name, subject, text_body;
  std::optional<std::string> html_body;
  static const RecordSpec<SendEinvoiceEmailInput>& spec();
};

struct EWayBillInput {
  std::string invoice_id, vehicle_no;
  std::optional<std::string> transporter_name;
  std::optional<double> distance_km;
  std::optional<std::string> from_place, to_place;
  static const RecordSpec<EWayBillInput>& spec();
};

// Read with `next_invoice_line_row`; variant_id and variant_name read absent
// when their read fails.
struct InvoiceLine {
  std::string id;
  std::optional<std::string> item_id;
  std::string item_name;
  std::optional<std::string> hsn_sac;
  double quantity = 0;
  std::optional<std::string> unit;
  double price = 0, discount_pct = 0, discount_amount = 0, gst_rate = 0, taxable_amount = 0, cgst = 0,
         sgst = 0, igst = 0, line_total = 0;
  std::optional<std::string> variant_id, variant_name;
  static const RecordSpec<InvoiceLine>& spec();
};

// Read with `invoice_select` and the skip list {"lines", "deleted_at"};
// godown_id and source_doc_id read absent when their read fails.
struct Invoice {
  std::string id, doc_type, invoice_number;
  std::optional<std::string> party_id, party_name, party_gstin;
  std::string invoice_date;
  std::optional<std::string> due_date;
  bool is_inter_state = false;
  double subtotal = 0, discount_amount = 0, taxable_amount = 0, cgst = 0, sgst = 0, igst = 0, total_tax = 0,
         round_off = 0, grand_total = 0, paid_amount = 0, balance_amount = 0, profit = 0;
  std::string status;  // "paid", "partial" or "unpaid"
  std::optional<std::string> notes, terms, salesman, template_id, godown_id, source_doc_id;
  std::vector<InvoiceLine> lines;
  std::optional<std::string> deleted_at;  // filled only for revoked invoices
  static const RecordSpec<Invoice>& spec();
};

// Read with `payment_select`.
struct Payment {
  std::string id, payment_type;
  std::optional<std::string> party_id, party_name;
  double amount = 0;
  std::string mode;
  std::optional<std::string> reference;
  std::string payment_date;
  std::optional<std::string> notes;
  std::string created_at;
  std::optional<std::string> invoice_id, invoice_number;  // smallest allocated invoice
  static const RecordSpec<Payment>& spec();
};

struct OutstandingInvoice {
  std::string id, doc_type, invoice_number, invoice_date;
  double grand_total = 0, paid_amount = 0, balance_amount = 0;
  std::string status;
  static const RecordSpec<OutstandingInvoice>& spec();
};

// One row of the month workbook and Tally exports (never sent as JSON).
struct InvoiceExportRow {
  std::string id, invoice_date, doc_type, invoice_number;
  std::optional<std::string> party_name, party_gstin;
  double subtotal = 0, discount_amount = 0, taxable_amount = 0, cgst = 0, sgst = 0, igst = 0, total_tax = 0,
         round_off = 0, grand_total = 0, paid_amount = 0, balance_amount = 0, profit = 0;
  std::string status;
  static const RecordSpec<InvoiceExportRow>& spec();
};

struct SalesDay {
  std::string date;
  double sales = 0, purchases = 0;
  static const RecordSpec<SalesDay>& spec();
};

struct RecentSale {
  std::string id, number, date;
  std::optional<std::string> party_name;
  double grand_total = 0;
  static const RecordSpec<RecentSale>& spec();
};

struct TopItem {
  std::string name;
  double quantity = 0, amount = 0;
  static const RecordSpec<TopItem>& spec();
};

struct DashboardSummary {
  double total_sales = 0, total_purchase = 0, receivables = 0, payables = 0;
  int64_t invoice_count = 0, low_stock_count = 0;
  double today_sales = 0;
  int64_t receivable_party_count = 0;
  std::vector<SalesDay> days;
  std::vector<RecentSale> recent_sales;
  std::vector<TopItem> top_items;
  static const RecordSpec<DashboardSummary>& spec();
};

}  // namespace ledgora
