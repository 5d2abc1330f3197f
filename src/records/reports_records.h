// Records of the reports: the tax summary, the party statement and its
// parts, the outstanding parties, the receivables ageing, the godown stock
// and the batches near expiry. The dashboard's records are in
// billing_records.h, the report rows of documents are `Invoice` records and
// the stock report's are `Item` records. Fields are declared in the order in
// which they are written; field tables are in reports_records.cpp.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "records/record.h"

namespace ledgora {

// Written with its keys in sorted order.
struct TaxSummary {
  double cgst = 0, igst = 0, sgst = 0, taxable = 0, total = 0;
  static const RecordSpec<TaxSummary>& spec();
};

// One parties row; written with its keys in sorted order.
struct StatementParty {
  double balance = 0;
  std::optional<std::string> billing_address;
  std::optional<double> credit_limit;
  std::optional<std::string> email, gstin;
  std::string id, name;
  std::optional<std::string> notes;
  double opening_balance = 0;
  std::string party_type;
  std::optional<std::string> phone, shipping_address, state_code;
  static const RecordSpec<StatementParty>& spec();
};

struct StatementInvoice {
  double balance_amount = 0;
  std::string doc_type;
  double grand_total = 0;
  std::string id, invoice_date, invoice_number;
  double paid_amount = 0;
  std::string status;
  static const RecordSpec<StatementInvoice>& spec();
};

struct StatementPayment {
  double amount = 0;
  std::string created_at, id, mode;
  std::optional<std::string> notes;
  std::string payment_date, payment_type;
  std::optional<std::string> reference;
  static const RecordSpec<StatementPayment>& spec();
};

struct PartyStatement {
  std::vector<StatementInvoice> invoices;
  StatementParty party;
  std::vector<StatementPayment> payments;
  static const RecordSpec<PartyStatement>& spec();
};

struct OutstandingParty {
  double balance = 0;
  double credit_limit = 0;  // 0 when the party has none
  std::string id;
  double invoice_due = 0;  // open balances of its live sales
  std::string name;
  static const RecordSpec<OutstandingParty>& spec();
};

struct OutstandingPartiesReport {
  std::vector<OutstandingParty> parties;
  static const RecordSpec<OutstandingPartiesReport>& spec();
};

struct ReceivablesAgeing {
  double bucket_0_30 = 0, bucket_31_60 = 0, bucket_61_90 = 0, bucket_90_plus = 0, total = 0;
  static const RecordSpec<ReceivablesAgeing>& spec();
};

struct GodownStockRow {
  std::string godown_id, godown_name, item_id, item_name;
  std::optional<std::string> sku;
  double qty = 0;
  static const RecordSpec<GodownStockRow>& spec();
};

struct GodownStockReport {
  std::vector<GodownStockRow> rows;
  static const RecordSpec<GodownStockReport>& spec();
};

struct NearExpiryBatch {
  std::string id, batch_no, item_name, expiry_date;
  double qty = 0;
  std::optional<std::string> godown_name;  // none: no godown, or its row is gone
  int64_t days_left = 0;                   // negative once expired
  static const RecordSpec<NearExpiryBatch>& spec();
};

struct NearExpiryReport {
  std::vector<NearExpiryBatch> batches;
  int64_t within_days = 30;
  static const RecordSpec<NearExpiryReport>& spec();
};

}  // namespace ledgora
