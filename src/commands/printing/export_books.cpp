/*
 * Checks and totals bills for an export and reads SQLite columns without copying text.
 * ExportDocTotals collects a bill's lines through add_line; bill_discount and profit are right
 * only once every line is in. Bills that fail export_doc_balanced can be named by export_doc_label
 * in one error.
 */
#include "commands/printing/export_books.h"

#include <sqlite3.h>

#include <algorithm>
#include <cmath>

#include "domain/money.h"

namespace ledgora::commands {

using money::round_paise;

// Both gaps may reach 5 paise: 100 taxable and 18 tax pass against a total of 118.04, but not
// 118.10.
bool export_doc_balanced(const InvoiceExportRow& d) {
  const double total_gap = std::fabs(round_paise(d.taxable_amount + d.total_tax + d.round_off) - d.grand_total);
  const double tax_gap = std::fabs(round_paise(d.cgst + d.sgst + d.igst) - d.total_tax);
  return !(total_gap > 0.05) && !(tax_gap > 0.05);
}

std::string export_doc_label(const InvoiceExportRow& doc) { return doc.doc_type + " " + doc.invoice_number; }

AppError unbalanced_export_error(const std::vector<std::string>& labels) {
  std::string message = "export stopped: " + std::to_string(labels.size()) +
                        " bill(s) do not add up (taxable + tax + round-off \xE2\x89\xA0 total): ";
  for (size_t i = 0; i < labels.size(); ++i) {
    if (i) message += ", ";
    message += labels[i];
  }
  return AppError::invalid(std::move(message));
}

void ExportDocTotals::add_line(double discount_amount, double taxable_amount, double cost_price, double quantity) {
  line_discount_ = round_paise(line_discount_ + discount_amount);
  taxable_ = round_paise(taxable_ + taxable_amount);
  // Kept line by line, because the share of the bill discount is known only after the last line.
  parts_.push_back({taxable_amount, cost_price * quantity});
}

double ExportDocTotals::bill_discount(double doc_discount) const {
  // The document's discount includes the line discounts: 50 with 30 on the lines leaves 20. It
  // never goes below zero.
  return round_paise(std::max(doc_discount - line_discount_, 0.0));
}

double ExportDocTotals::profit(const InvoiceExportRow& doc) const {
  if (doc.doc_type != "sale") return 0;
  const double bill = bill_discount(doc.discount_amount);
  // With 1000 taxable and 100 bill discount the share is 0.9; a line of 500 that cost 300 then
  // earns 150.
  const double share = taxable_ > 0 ? std::max(taxable_ - bill, 0.0) / taxable_ : 1.0;
  double sum = 0;
  for (const LinePart& p : parts_) sum += p.taxable * share - p.cost_qty;
  return round_paise(sum);
}

namespace export_books_impl {

std::string_view column_view(const db::Row& row, int index) {
  // The text must be fetched before its byte count. The view points into SQLite's memory and ends
  // with the next step of the row.
  const auto* p = reinterpret_cast<const char*>(sqlite3_column_text(row.raw(), index));
  int n = sqlite3_column_bytes(row.raw(), index);
  return p ? std::string_view(p, static_cast<size_t>(n)) : std::string_view();
}

}  // namespace export_books_impl

Result<std::string_view> export_text(const db::Row& row, int index) {
  if (row.column_type(index) != SQLITE_TEXT) return row.read_text(index).error();
  return export_books_impl::column_view(row, index);
}

Result<std::string_view> export_optional_text(const db::Row& row, int index) {
  int type = row.column_type(index);
  // NULL and empty text look the same to the caller.
  if (type == SQLITE_NULL) return std::string_view();
  if (type != SQLITE_TEXT) return row.read_optional_text(index).error();
  return export_books_impl::column_view(row, index);
}

Result<double> export_number(const db::Row& row, int index) {
  int type = row.column_type(index);
  if (type == SQLITE_FLOAT || type == SQLITE_INTEGER) return sqlite3_column_double(row.raw(), index);
  return row.read_f64(index);
}

double export_number_or_zero(const db::Row& row, int index) {
  // Unlike export_number, NULL or text gives 0 instead of going to read_f64.
  int type = row.column_type(index);
  return type == SQLITE_FLOAT || type == SQLITE_INTEGER ? sqlite3_column_double(row.raw(), index) : 0.0;
}

}  // namespace ledgora::commands
