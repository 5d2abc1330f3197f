/*
 * Binds the report structs to their JSON keys and row columns through field tables that the record
 * engine walks. Each table is built on the first spec() call and shared by later calls. Its order
 * decides the written key order, the positions of the array form and the columns read_record
 * expects, so moving one entry changes all three. No entry has a default, so the initialisers in
 * the structs do not stand in for a key missing from decoded input.
 */
#include "records/reports_records.h"

namespace ledgora {

// Encoding follows this table, so a new field has to go in at its alphabetical place to keep the
// written keys sorted.
const RecordSpec<TaxSummary>& TaxSummary::spec() {
  using T = TaxSummary;
  static const RecordSpec<T> s{"TaxSummary",
                               {field("cgst", &T::cgst), field("igst", &T::igst), field("sgst", &T::sgst),
                                field("taxable", &T::taxable), field("total", &T::total)}};
  return s;
}

// When an object is decoded, a missing optional such as phone is accepted and its member left
// untouched, while a missing balance is an error.
const RecordSpec<StatementParty>& StatementParty::spec() {
  using P = StatementParty;
  static const RecordSpec<P> s{
      "StatementParty",
      {field("balance", &P::balance), field("billing_address", &P::billing_address),
       field("credit_limit", &P::credit_limit), field("email", &P::email), field("gstin", &P::gstin),
       field("id", &P::id), field("name", &P::name), field("notes", &P::notes),
       field("opening_balance", &P::opening_balance), field("party_type", &P::party_type),
       field("phone", &P::phone), field("shipping_address", &P::shipping_address),
       field("state_code", &P::state_code)}};
  return s;
}

const RecordSpec<StatementInvoice>& StatementInvoice::spec() {
  using I = StatementInvoice;
  static const RecordSpec<I> s{
      "StatementInvoice",
      {field("balance_amount", &I::balance_amount), field("doc_type", &I::doc_type),
       field("grand_total", &I::grand_total), field("id", &I::id), field("invoice_date", &I::invoice_date),
       field("invoice_number", &I::invoice_number), field("paid_amount", &I::paid_amount),
       field("status", &I::status)}};
  return s;
}

// The array form needs an element for every field, optional ones included: 7 elements stop at
// reference with "invalid length 7, expected struct StatementPayment with 8 elements".
const RecordSpec<StatementPayment>& StatementPayment::spec() {
  using P = StatementPayment;
  static const RecordSpec<P> s{
      "StatementPayment",
      {field("amount", &P::amount), field("created_at", &P::created_at), field("id", &P::id),
       field("mode", &P::mode), field("notes", &P::notes), field("payment_date", &P::payment_date),
       field("payment_type", &P::payment_type), field("reference", &P::reference)}};
  return s;
}

// The party member is itself a record, and the record codec has no column read, so read_record
// returns an error for this struct unless party is skipped.
const RecordSpec<PartyStatement>& PartyStatement::spec() {
  using S = PartyStatement;
  static const RecordSpec<S> s{
      "PartyStatement",
      {field("invoices", &S::invoices), field("party", &S::party), field("payments", &S::payments)}};
  return s;
}

const RecordSpec<OutstandingParty>& OutstandingParty::spec() {
  using O = OutstandingParty;
  static const RecordSpec<O> s{
      "OutstandingParty",
      {field("balance", &O::balance), field("credit_limit", &O::credit_limit), field("id", &O::id),
       field("invoice_due", &O::invoice_due), field("name", &O::name)}};
  return s;
}

const RecordSpec<OutstandingPartiesReport>& OutstandingPartiesReport::spec() {
  static const RecordSpec<OutstandingPartiesReport> s{"OutstandingPartiesReport",
                                                      {field("parties", &OutstandingPartiesReport::parties)}};
  return s;
}

// All members are doubles, so a row with its columns in another order would fill the wrong buckets
// without an error.
const RecordSpec<ReceivablesAgeing>& ReceivablesAgeing::spec() {
  using A = ReceivablesAgeing;
  static const RecordSpec<A> s{
      "ReceivablesAgeing",
      {field("bucket_0_30", &A::bucket_0_30), field("bucket_31_60", &A::bucket_31_60),
       field("bucket_61_90", &A::bucket_61_90), field("bucket_90_plus", &A::bucket_90_plus),
       field("total", &A::total)}};
  return s;
}

const RecordSpec<GodownStockRow>& GodownStockRow::spec() {
  using G = GodownStockRow;
  static const RecordSpec<G> s{
      "GodownStockRow",
      {field("godown_id", &G::godown_id), field("godown_name", &G::godown_name), field("item_id", &G::item_id),
       field("item_name", &G::item_name), field("sku", &G::sku), field("qty", &G::qty)}};
  return s;
}

const RecordSpec<GodownStockReport>& GodownStockReport::spec() {
  static const RecordSpec<GodownStockReport> s{"GodownStockReport", {field("rows", &GodownStockReport::rows)}};
  return s;
}

// For read_record, godown_name is column 5 and days_left column 6. If a select leaves godown_name
// out, its key must be passed in skip, and days_left then takes column 5.
const RecordSpec<NearExpiryBatch>& NearExpiryBatch::spec() {
  using B = NearExpiryBatch;
  static const RecordSpec<B> s{
      "NearExpiryBatch",
      {field("id", &B::id), field("batch_no", &B::batch_no), field("item_name", &B::item_name),
       field("expiry_date", &B::expiry_date), field("qty", &B::qty), field("godown_name", &B::godown_name),
       field("days_left", &B::days_left)}};
  return s;
}

// The 30 in the struct applies only to a value built in code; a decoded object without within_days
// is refused.
const RecordSpec<NearExpiryReport>& NearExpiryReport::spec() {
  using R = NearExpiryReport;
  static const RecordSpec<R> s{"NearExpiryReport",
                               {field("batches", &R::batches), field("within_days", &R::within_days)}};
  return s;
}

}  // namespace ledgora
