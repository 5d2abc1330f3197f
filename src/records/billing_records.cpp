/*
 * Describes the billing records field by field: what the interface sends in, what is read from
 * database rows, and what goes back to it or into exports. Each table is built once, on the first
 * spec() call, and shared by reference afterwards. Input records carry fallbacks for keys that may
 * be left out, while stored documents mostly carry none. For records read from a select, the order
 * of the fields is also the order of the columns, so a table and its select have to change
 * together. Amounts pass through as they are; no table computes or compares them.
 */
#include "records/billing_records.h"

namespace ledgora {

// id may be missing, which suits a party that has not been saved yet. The two balances start from
// 0.0, while credit_limit has no numeric fallback because its optional member tells "no limit
// given" from a limit of 0.
const RecordSpec<Party>& Party::spec() {
  using P = Party;
  static const RecordSpec<P> s{
      "Party",
      {field("id", &P::id, std::string()), field("party_type", &P::party_type), field("name", &P::name),
       field("gstin", &P::gstin), field("phone", &P::phone), field("email", &P::email),
       field("billing_address", &P::billing_address), field("shipping_address", &P::shipping_address),
       field("state_code", &P::state_code), field("opening_balance", &P::opening_balance, 0.0),
       field("balance", &P::balance, 0.0), field("credit_limit", &P::credit_limit), field("notes", &P::notes),
       field("price_mode", &P::price_mode, std::string("retail"))
           .read_with([](P& p, const db::Row& row, int i) -> Result<void> {
             // Replaces the plain column read so that price_mode ends up as one of two texts. A
             // failed read, which v.ok() catches before *v is touched, gives "retail", and so does
             // a differently spelled value: "wholesale" stays, "Wholesale" becomes "retail". The
             // reader returns success in each case, so this column cannot make the reading of a
             // party fail.
             auto v = row.read_text(i);
             p.price_mode = v.ok() && *v == "wholesale" ? "wholesale" : "retail";
             return {};
           })}};
  return s;
}

// A missing quantity reads as 1 and not 0, so a line sent with only item_name "Tea" and price 20
// among its amounts stands for one piece at 20, without discount or GST. These fallbacks repeat
// the member initialisers in the header; change both together, or a line decoded from JSON will
// differ from one built in code.
const RecordSpec<InvoiceLineInput>& InvoiceLineInput::spec() {
  using L = InvoiceLineInput;
  static const RecordSpec<L> s{
      "InvoiceLineInput",
      {field("item_id", &L::item_id), field("item_name", &L::item_name), field("hsn_sac", &L::hsn_sac),
       field("quantity", &L::quantity, 1.0), field("unit", &L::unit), field("price", &L::price, 0.0),
       field("discount_pct", &L::discount_pct, 0.0), field("gst_rate", &L::gst_rate, 0.0),
       field("cost_price", &L::cost_price, 0.0), field("variant_id", &L::variant_id, std::nullopt),
       field("variant_name", &L::variant_name, std::nullopt)}};
  return s;
}

// A split without an amount counts as 0, but the mode has no fallback, since an amount needs a
// mode to be booked under.
const RecordSpec<InvoicePaymentSplit>& InvoicePaymentSplit::spec() {
  using S = InvoicePaymentSplit;
  static const RecordSpec<S> s{"InvoicePaymentSplit", {field("mode", &S::mode), field("amount", &S::amount, 0.0)}};
  return s;
}

// A missing id reads as absent, which marks a new document. payments falls back to an empty list,
// whereas lines has no fallback, so leaving out the lines is not treated as sending an empty list.
// paid_amount and payments are decoded independently: payments of 60 and 40 do not set paid_amount
// to 100 here.
const RecordSpec<InvoiceInput>& InvoiceInput::spec() {
  using I = InvoiceInput;
  static const RecordSpec<I> s{
      "InvoiceInput",
      {field("id", &I::id, std::nullopt), field("source_estimate_id", &I::source_estimate_id, std::nullopt),
       field("source_doc_id", &I::source_doc_id, std::nullopt), field("doc_type", &I::doc_type),
       field("party_id", &I::party_id), field("party_name", &I::party_name), field("party_gstin", &I::party_gstin),
       field("invoice_date", &I::invoice_date), field("due_date", &I::due_date),
       field("is_inter_state", &I::is_inter_state, false),
       field("bill_discount_amount", &I::bill_discount_amount, 0.0),
       field("price_includes_tax", &I::price_includes_tax, false), field("notes", &I::notes),
       field("terms", &I::terms), field("salesman", &I::salesman), field("template_id", &I::template_id),
       field("paid_amount", &I::paid_amount, 0.0), field("payment_mode", &I::payment_mode),
       field("payments", &I::payments, std::vector<InvoicePaymentSplit>()),
       field("godown_id", &I::godown_id, std::nullopt), field("lines", &I::lines)}};
  return s;
}

// Neither field has a fallback: an allocation needs both its invoice and its amount.
const RecordSpec<PaymentAllocationInput>& PaymentAllocationInput::spec() {
  using A = PaymentAllocationInput;
  static const RecordSpec<A> s{"PaymentAllocationInput",
                               {field("invoice_id", &A::invoice_id), field("amount", &A::amount)}};
  return s;
}

// Without allocations the list is empty, so a payment can be recorded without naming an invoice.
// The amount is not checked against the allocations here; 500 with allocations of 200 and 100
// decodes as given.
const RecordSpec<PaymentInput>& PaymentInput::spec() {
  using P = PaymentInput;
  static const RecordSpec<P> s{
      "PaymentInput",
      {field("payment_type", &P::payment_type), field("party_id", &P::party_id),
       field("party_name", &P::party_name), field("amount", &P::amount), field("mode", &P::mode),
       field("reference", &P::reference), field("payment_date", &P::payment_date), field("notes", &P::notes),
       field("allocations", &P::allocations, std::vector<PaymentAllocationInput>())}};
  return s;
}

// A mode sent with just a name and a code reads as active, not a system mode, and with sort_order
// 0. int64_t{0} spells out the member's type, as a bare 0 would be an int.
const RecordSpec<PaymentMode>& PaymentMode::spec() {
  using M = PaymentMode;
  static const RecordSpec<M> s{
      "PaymentMode",
      {field("id", &M::id, std::string()), field("name", &M::name), field("code", &M::code),
       field("is_active", &M::is_active, true), field("sort_order", &M::sort_order, int64_t{0}),
       field("is_system", &M::is_system, false)}};
  return s;
}

const RecordSpec<SendEinvoiceEmailInput>& SendEinvoiceEmailInput::spec() {
  using E = SendEinvoiceEmailInput;
  static const RecordSpec<E> s{
      "SendEinvoiceEmailInput",
      {field("api_base_url", &E::api_base_url), field("to_email", &E::to_email),
       field("from_email", &E::from_email), field("from_name", &E::from_name), field("subject", &E::subject),
       field("text_body", &E::text_body), field("html_body", &E::html_body)}};
  return s;
}

// distance_km is an optional number, so an unknown distance stays apart from 0 km.
const RecordSpec<EWayBillInput>& EWayBillInput::spec() {
  using E = EWayBillInput;
  static const RecordSpec<E> s{
      "EWayBillInput",
      {field("invoice_id", &E::invoice_id), field("vehicle_no", &E::vehicle_no),
       field("transporter_name", &E::transporter_name), field("distance_km", &E::distance_km),
       field("from_place", &E::from_place), field("to_place", &E::to_place)}};
  return s;
}

// Unlike InvoiceLineInput, this holds the worked-out figures, such as discount_amount, the three
// taxes and line_total, and gives them no fallback. Only the two variant columns are marked
// read_or_default: if one cannot be read the line still loads, with that member absent. A failed
// read of an amount is not covered by this.
const RecordSpec<InvoiceLine>& InvoiceLine::spec() {
  using L = InvoiceLine;
  static const RecordSpec<L> s{
      "InvoiceLine",
      {field("id", &L::id), field("item_id", &L::item_id), field("item_name", &L::item_name),
       field("hsn_sac", &L::hsn_sac), field("quantity", &L::quantity), field("unit", &L::unit),
       field("price", &L::price), field("discount_pct", &L::discount_pct),
       field("discount_amount", &L::discount_amount), field("gst_rate", &L::gst_rate),
       field("taxable_amount", &L::taxable_amount), field("cgst", &L::cgst), field("sgst", &L::sgst),
       field("igst", &L::igst), field("line_total", &L::line_total),
       field("variant_id", &L::variant_id).read_or_default(),
       field("variant_name", &L::variant_name).read_or_default()}};
  return s;
}

// lines and deleted_at belong to the record but not to the columns of `invoice_select`, hence the
// skip list named in the header. With those two skipped, 28 fields remain, from id as the first
// column to source_doc_id as the twenty-eighth. A new stored field placed before the end shifts
// the columns after it, so the select must gain its column at the same place.
const RecordSpec<Invoice>& Invoice::spec() {
  using I = Invoice;
  static const RecordSpec<I> s{
      "Invoice",
      {field("id", &I::id), field("doc_type", &I::doc_type), field("invoice_number", &I::invoice_number),
       field("party_id", &I::party_id), field("party_name", &I::party_name), field("party_gstin", &I::party_gstin),
       field("invoice_date", &I::invoice_date), field("due_date", &I::due_date),
       field("is_inter_state", &I::is_inter_state), field("subtotal", &I::subtotal),
       field("discount_amount", &I::discount_amount), field("taxable_amount", &I::taxable_amount),
       field("cgst", &I::cgst), field("sgst", &I::sgst), field("igst", &I::igst), field("total_tax", &I::total_tax),
       field("round_off", &I::round_off), field("grand_total", &I::grand_total),
       field("paid_amount", &I::paid_amount), field("balance_amount", &I::balance_amount),
       field("profit", &I::profit), field("status", &I::status), field("notes", &I::notes),
       field("terms", &I::terms), field("salesman", &I::salesman), field("template_id", &I::template_id),
       field("godown_id", &I::godown_id).read_or_default(),
       field("source_doc_id", &I::source_doc_id).read_or_default(), field("lines", &I::lines),
       field("deleted_at", &I::deleted_at)}};
  return s;
}

// The invoice pair comes last, after created_at. Both members are optional because a payment may
// have no allocation to take them from.
const RecordSpec<Payment>& Payment::spec() {
  using P = Payment;
  static const RecordSpec<P> s{
      "Payment",
      {field("id", &P::id), field("payment_type", &P::payment_type), field("party_id", &P::party_id),
       field("party_name", &P::party_name), field("amount", &P::amount), field("mode", &P::mode),
       field("reference", &P::reference), field("payment_date", &P::payment_date), field("notes", &P::notes),
       field("created_at", &P::created_at), field("invoice_id", &P::invoice_id),
       field("invoice_number", &P::invoice_number)}};
  return s;
}

const RecordSpec<OutstandingInvoice>& OutstandingInvoice::spec() {
  using O = OutstandingInvoice;
  static const RecordSpec<O> s{
      "OutstandingInvoice",
      {field("id", &O::id), field("doc_type", &O::doc_type), field("invoice_number", &O::invoice_number),
       field("invoice_date", &O::invoice_date), field("grand_total", &O::grand_total),
       field("paid_amount", &O::paid_amount), field("balance_amount", &O::balance_amount),
       field("status", &O::status)}};
  return s;
}

// Shares most of its fields with Invoice but not their order: invoice_date is second here and
// seventh there. Columns arranged for one record therefore do not fit the other, even where the
// names agree.
const RecordSpec<InvoiceExportRow>& InvoiceExportRow::spec() {
  using E = InvoiceExportRow;
  static const RecordSpec<E> s{
      "InvoiceExportRow",
      {field("id", &E::id), field("invoice_date", &E::invoice_date), field("doc_type", &E::doc_type),
       field("invoice_number", &E::invoice_number), field("party_name", &E::party_name),
       field("party_gstin", &E::party_gstin), field("subtotal", &E::subtotal),
       field("discount_amount", &E::discount_amount), field("taxable_amount", &E::taxable_amount),
       field("cgst", &E::cgst), field("sgst", &E::sgst), field("igst", &E::igst), field("total_tax", &E::total_tax),
       field("round_off", &E::round_off), field("grand_total", &E::grand_total),
       field("paid_amount", &E::paid_amount), field("balance_amount", &E::balance_amount),
       field("profit", &E::profit), field("status", &E::status)}};
  return s;
}

const RecordSpec<SalesDay>& SalesDay::spec() {
  static const RecordSpec<SalesDay> s{"SalesDay",
                                      {field("date", &SalesDay::date), field("sales", &SalesDay::sales),
                                       field("purchases", &SalesDay::purchases)}};
  return s;
}

// The keys are the short names number and date, not the invoice_number and invoice_date used by
// Invoice.
const RecordSpec<RecentSale>& RecentSale::spec() {
  using R = RecentSale;
  static const RecordSpec<R> s{"RecentSale",
                               {field("id", &R::id), field("number", &R::number), field("date", &R::date),
                                field("party_name", &R::party_name), field("grand_total", &R::grand_total)}};
  return s;
}

const RecordSpec<TopItem>& TopItem::spec() {
  static const RecordSpec<TopItem> s{"TopItem",
                                     {field("name", &TopItem::name), field("quantity", &TopItem::quantity),
                                      field("amount", &TopItem::amount)}};
  return s;
}

// The last three fields are lists whose elements are SalesDay, RecentSale and TopItem, each with
// its own table above. Renaming a key there changes the nested part of the summary as well.
const RecordSpec<DashboardSummary>& DashboardSummary::spec() {
  using D = DashboardSummary;
  static const RecordSpec<D> s{
      "DashboardSummary",
      {field("total_sales", &D::total_sales), field("total_purchase", &D::total_purchase),
       field("receivables", &D::receivables), field("payables", &D::payables),
       field("invoice_count", &D::invoice_count), field("low_stock_count", &D::low_stock_count),
       field("today_sales", &D::today_sales), field("receivable_party_count", &D::receivable_party_count),
       field("days", &D::days), field("recent_sales", &D::recent_sales), field("top_items", &D::top_items)}};
  return s;
}

}  // namespace ledgora
