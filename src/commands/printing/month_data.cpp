// Gathers one month for the workbook: the balance check and the discount and
// profit figures come from export_books, shared with the Tally export.
#include "commands/printing/month_data.h"

#include "commands/printing/export_books.h"
#include "records/queries_printing.h"
#include "records/record.h"

namespace ledgora::commands {
namespace month_data_impl {

// Reads the month's documents first, then runs one line query for each document that balances,
// adding its lines to running totals from which the discount split and profit are filled in. A
// document that does not balance contributes its label and nothing else. Parties and items are
// read at the end, whatever the month. The row readers depend on column positions, so they and the
// queries' select lists must change together.
Result<MonthExportLine> read_line(const db::Row& r, const InvoiceExportRow& doc) {
  MonthExportLine l;
  l.invoice_date = doc.invoice_date;
  l.doc_type = doc.doc_type;
  l.invoice_number = doc.invoice_number;
  l.item_name = std::string(LG_TRY(export_text(r, 0)));
  l.hsn_sac = std::string(LG_TRY(export_optional_text(r, 1)));
  l.quantity = LG_TRY(export_number(r, 2));
  l.unit = std::string(LG_TRY(export_optional_text(r, 3)));
  // The order of these pointers is the column order: price is column 4, discount_pct column 5, and
  // so on to line_total in column 12. Adding or moving a field means changing the query, this list
  // and the loop bound together.
  double* numbers[] = {&l.price, &l.discount_pct, &l.discount_amount, &l.gst_rate, &l.taxable_amount,
                       &l.cgst,  &l.sgst,         &l.igst,            &l.line_total};
  for (int i = 0; i < 9; ++i) *numbers[i] = LG_TRY(export_number(r, 4 + i));
  // Cost is read with the lenient reader, unlike the numbers above, whose read errors end the
  // whole load.
  l.cost_price = export_number_or_zero(r, 13);
  return l;
}

Result<MonthExportParty> read_party(const db::Row& r) {
  MonthExportParty p;
  p.name = std::string(LG_TRY(export_text(r, 0)));
  p.gstin = std::string(LG_TRY(export_optional_text(r, 1)));
  p.phone = std::string(LG_TRY(export_optional_text(r, 2)));
  p.state_code = std::string(LG_TRY(export_optional_text(r, 3)));
  p.opening_balance = LG_TRY(export_number(r, 4));
  return p;
}

Result<MonthExportItem> read_item(const db::Row& r) {
  MonthExportItem it;
  it.name = std::string(LG_TRY(export_text(r, 0)));
  it.hsn_sac = std::string(LG_TRY(export_optional_text(r, 1)));
  // Same scheme as in read_line: gst_rate is column 2 and stock_qty column 7.
  double* numbers[] = {&it.gst_rate,        &it.sale_price,        &it.purchase_price,
                       &it.wholesale_price, &it.wholesale_min_qty, &it.stock_qty};
  for (int i = 0; i < 6; ++i) *numbers[i] = LG_TRY(export_number(r, 2 + i));
  return it;
}

// Call this after all of the document's lines have been added to totals, since the line discount,
// bill discount and profit are worked out from them; the other figures are copied as stored. A
// missing party name or GSTIN becomes an empty string.
MonthExportInvoice month_invoice(const InvoiceExportRow& d, const ExportDocTotals& totals) {
  MonthExportInvoice m;
  m.invoice_date = d.invoice_date;
  m.doc_type = d.doc_type;
  m.invoice_number = d.invoice_number;
  m.party_name = d.party_name.value_or("");
  m.party_gstin = d.party_gstin.value_or("");
  m.status = d.status;
  m.subtotal = d.subtotal;
  m.line_discount = totals.line_discount();
  m.bill_discount = totals.bill_discount(d.discount_amount);
  m.discount_amount = d.discount_amount;
  m.taxable_amount = d.taxable_amount;
  m.cgst = d.cgst;
  m.sgst = d.sgst;
  m.igst = d.igst;
  m.total_tax = d.total_tax;
  m.round_off = d.round_off;
  m.grand_total = d.grand_total;
  m.paid_amount = d.paid_amount;
  m.balance_amount = d.balance_amount;
  m.profit = totals.profit(d);
  return m;
}

}  // namespace month_data_impl

Result<MonthExportData> load_month_export_data(db::Connection& conn, const std::string& from_date,
                                               const std::string& to_date) {
  MonthExportData out;
  std::vector<InvoiceExportRow> docs =
      LG_TRY(db::query_all_rows(conn, sql::next_workbook_invoice_row, {from_date, to_date},
                                [](const db::Row& r) { return read_record<InvoiceExportRow>(r); }));
  for (const InvoiceExportRow& doc : docs) {
    // The loop goes on after a document that does not balance, so that the caller can name all of
    // them at once instead of the first.
    if (!export_doc_balanced(doc)) {
      out.unbalanced_bills.push_back(export_doc_label(doc));
      continue;
    }
    // Fresh totals for each document; sharing them would carry one document's discounts and costs
    // into the next.
    ExportDocTotals totals;
    std::vector<MonthExportLine> lines =
        LG_TRY(db::query_all_rows(conn, sql::next_export_line_row, {doc.id},
                                  [&](const db::Row& r) { return month_data_impl::read_line(r, doc); }));
    for (MonthExportLine& l : lines) {
      totals.add_line(l.discount_amount, l.taxable_amount, l.cost_price, l.quantity);
      out.lines.push_back(std::move(l));
    }
    out.invoices.push_back(month_data_impl::month_invoice(doc, totals));
  }
  // These two queries take no dates: parties and items are listed even when they had no business
  // in the month.
  out.parties = LG_TRY(db::query_all_rows(conn, sql::next_workbook_party_row, {}, month_data_impl::read_party));
  out.items = LG_TRY(db::query_all_rows(conn, sql::next_workbook_item_row, {}, month_data_impl::read_item));
  return out;
}

}  // namespace ledgora::commands
