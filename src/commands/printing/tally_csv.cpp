// export_tally_csv: the parties, items, documents and lines of the open
// company as four CSV texts for Tally. Reads only; every document must pass
// the balance check or nothing is returned.
#include <string>
#include <vector>

#include "base/clock.h"
#include "commands/billing/billing_text.h"
#include "commands/printing/export_books.h"
#include "commands/printing/export_text.h"
#include "commands/printing/printing_commands.h"
#include "records/queries_printing.h"
#include "records/record.h"

namespace ledgora::commands {
namespace tally_csv_impl {

// The four headers fix the column order that the append functions below must follow; nothing
// compares the two, so a column added to one has to be added to the other.
constexpr const char* kPartiesHeader = "Name,GSTIN,Phone,State,OpeningBalance\n";
constexpr const char* kItemsHeader = "Name,HSN,GSTRate,SalePrice,PurchasePrice,WholesalePrice,WholesaleMinQty,Stock\n";
constexpr const char* kVouchersHeader =
    "Date,VoucherType,Number,Party,PartyGSTIN,Subtotal,LineDiscount,BillDiscount,DiscountTotal,Taxable,CGST,SGST,"
    "IGST,TotalTax,RoundOff,GrandTotal,Paid,Balance,Profit,Status\n";
constexpr const char* kLinesHeader =
    "Date,VoucherType,Number,Item,HSN,Qty,Unit,Price,DiscountPct,DiscountAmount,GSTRate,Taxable,CGST,SGST,IGST,"
    "LineTotal,CostPrice\n";

// Each field is written with a comma after it, and end_row turns the last comma into the line end.
// A row therefore needs at least one field before end_row.
void add_text(std::string& out, std::string_view text) {
  append_csv_field(out, text);
  out.push_back(',');
}

// Quantities, rates and stock take this same path as money, so all numeric columns share one
// format.
void add_number(std::string& out, double value) {
  out += format_amount_2dp(value);
  out.push_back(',');
}

// The trailing comma of the last field becomes the line end.
void end_row(std::string& out) { out.back() = '\n'; }

Result<void> append_party(std::string& out, const db::Row& r) {
  // Only the name in column 0 is read as required text; GSTIN, phone and state are read as
  // optional.
  for (int i = 0; i < 4; ++i) add_text(out, LG_TRY(i == 0 ? export_text(r, i) : export_optional_text(r, i)));
  add_number(out, LG_TRY(export_number(r, 4)));
  end_row(out);
  return {};
}

Result<void> append_item(std::string& out, const db::Row& r) {
  add_text(out, LG_TRY(export_text(r, 0)));
  add_text(out, LG_TRY(export_optional_text(r, 1)));
  // Columns 2 to 7 are the six numbers from GSTRate to Stock, which with the two texts fill the
  // eight columns of the header.
  for (int i = 2; i < 8; ++i) add_number(out, LG_TRY(export_number(r, i)));
  end_row(out);
  return {};
}

// The document's three leading columns, shared by its voucher and its lines.
std::string doc_prefix(const InvoiceExportRow& d) {
  std::string p;
  add_text(p, d.invoice_date);
  add_text(p, d.doc_type);
  add_text(p, d.invoice_number);
  return p;
}

// Writes one line of a document and adds it to that document's totals. Three prefix columns and
// fourteen from the row make the seventeen of the header, so the query's column order must match
// the indexes used here.
Result<void> append_line(std::string& out, const std::string& prefix, ExportDocTotals& totals, const db::Row& r) {
  out += prefix;
  add_text(out, LG_TRY(export_text(r, 0)));           // Item
  add_text(out, LG_TRY(export_optional_text(r, 1)));  // HSN
  const double quantity = LG_TRY(export_number(r, 2));
  add_number(out, quantity);
  add_text(out, LG_TRY(export_optional_text(r, 3)));  // Unit
  double discount = 0, taxable = 0;
  // Nine numbers run from Price (4) to LineTotal (12). Index 6 is DiscountAmount and 8 is Taxable,
  // both kept for the totals as well as written.
  for (int i = 4; i < 13; ++i) {
    const double v = LG_TRY(export_number(r, i));
    if (i == 6) discount = v;
    if (i == 8) taxable = v;
    add_number(out, v);
  }
  // Read without an error path, so the cost column cannot stop the export as the other numbers
  // can.
  const double cost = export_number_or_zero(r, 13);
  add_number(out, cost);
  end_row(out);
  totals.add_line(discount, taxable, cost, quantity);
  return {};
}

// Must run after the document's lines have been added to the totals, since line discount, bill
// discount and profit come from them. The row has twenty columns: three from the prefix, two party
// texts, three discount and subtotal figures, ten stored amounts, profit and status.
void append_voucher(std::string& out, const std::string& prefix, const InvoiceExportRow& d,
                    const ExportDocTotals& totals) {
  out += prefix;
  add_text(out, d.party_name.value_or(""));
  add_text(out, d.party_gstin.value_or(""));
  add_number(out, d.subtotal);
  add_number(out, totals.line_discount());
  add_number(out, totals.bill_discount(d.discount_amount));
  for (double v : {d.discount_amount, d.taxable_amount, d.cgst, d.sgst, d.igst, d.total_tax, d.round_off,
                   d.grand_total, d.paid_amount, d.balance_amount}) {
    add_number(out, v);
  }
  add_number(out, totals.profit(d));
  add_text(out, d.status);
  end_row(out);
}

Result<OutJson> build_tally_export(db::Connection& conn) {
  std::string parties = kPartiesHeader, items = kItemsHeader, vouchers = kVouchersHeader, lines = kLinesHeader;
  LG_TRY(for_each_export_row(conn, sql::next_tally_party_row, {},
                             [&](const db::Row& r) { return append_party(parties, r); }));
  LG_TRY(for_each_export_row(conn, sql::next_tally_item_row, {},
                             [&](const db::Row& r) { return append_item(items, r); }));
  // The documents are read into memory in full, so this query is finished before the line query
  // runs once per document on the same connection.
  std::vector<InvoiceExportRow> docs =
      LG_TRY(db::query_all_rows(conn, sql::next_tally_invoice_row, {},
                                [](const db::Row& r) { return read_record<InvoiceExportRow>(r); }));
  std::vector<std::string> unbalanced;
  for (const InvoiceExportRow& doc : docs) {
    if (!export_doc_balanced(doc)) {
      unbalanced.push_back(export_doc_label(doc));
      // The loop goes on after an unbalanced document, so the error can name all of them at once.
      // Its lines and voucher are skipped, as the texts will not be returned anyway.
      continue;
    }
    const std::string prefix = doc_prefix(doc);
    // New for each document, so that no discount or cost carries over to the next voucher.
    ExportDocTotals totals;
    LG_TRY(for_each_export_row(conn, sql::next_export_line_row, {doc.id},
                               [&](const db::Row& r) { return append_line(lines, prefix, totals, r); }));
    append_voucher(vouchers, prefix, doc, totals);
  }
  if (!unbalanced.empty()) return unbalanced_export_error(unbalanced);
  OutJson out = OutJson::object();
  out["parties"] = std::move(parties);
  out["items"] = std::move(items);
  // "invoices" and "vouchers" hold the same text. This one is copied and the later one moved;
  // moving first would leave nothing reliable to copy.
  out["invoices"] = vouchers;
  out["lines"] = std::move(lines);
  out["vouchers"] = std::move(vouchers);
  out["exportedAt"] = now_rfc3339();
  return out;
}

}  // namespace tally_csv_impl

Result<OutJson> export_tally_csv(DbState& state) { return with_company_conn(state, tally_csv_impl::build_tally_export); }

}  // namespace ledgora::commands
