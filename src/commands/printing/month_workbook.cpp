// export_month_workbook: one calendar month as an XLSX workbook (Summary,
// Invoices, Lines, Parties, Items). The data is loaded under the connection
// lock; the workbook is built and saved after it is released.
#include <xlsxwriter.h>

#include <charconv>
#include <cstdint>
#include <cstdio>
#include <ctime>
#include <string>
#include <vector>

#include "base/text.h"
#include "commands/printing/export_books.h"
#include "commands/printing/month_data.h"
#include "commands/printing/printing_commands.h"
#include "domain/money.h"

namespace ledgora::commands {
namespace month_workbook_impl {

// chrono-style date range: the years a date of the workbook may carry.
constexpr int64_t kMinYear = -262144, kMaxYear = 262143;

// A calendar month that choose_month has checked: month is 1 to 12, which the month-name lookup
// and the date arithmetic in export_month_workbook rely on.
struct Month {
  int64_t year = 0;
  unsigned month = 0;
};

// Optional "+", then digits; the value must fit in [lo, hi].
template <class T>
bool parse_piece(std::string_view s, T& out) {
  // from_chars does not accept a leading "+", so it is removed here. The sign test that follows
  // then turns away "+-5", "++5" and plain negatives, which from_chars would otherwise accept for
  // a signed type.
  if (!s.empty() && s[0] == '+') s.remove_prefix(1);
  if (s.empty() || s[0] == '-' || s[0] == '+') return false;
  auto [end, ec] = std::from_chars(s.data(), s.data() + s.size(), out);
  // Both tests are needed: the error code catches a value too large for T, and the end pointer
  // catches trailing characters such as "08x".
  return ec == std::errc() && end == s.data() + s.size();
}

// Missing or blank text means the current month in the machine's local time zone. Otherwise the
// text is split at its first two dashes and anything after the second is ignored, so "2026-08-15"
// gives August 2026, and "2026-8" does as well. A leading dash leaves the year empty and is
// refused.
Result<Month> choose_month(const std::optional<std::string>& year_month) {
  const std::string text = year_month ? trim_unicode(*year_month) : std::string();
  Month m;
  if (text.empty()) {
    std::time_t t = std::time(nullptr);
    std::tm local{};
    localtime_r(&t, &local);
    m.year = local.tm_year + 1900;
    m.month = static_cast<unsigned>(local.tm_mon + 1);
    return m;
  }
  const size_t dash = text.find('-');
  if (dash == std::string::npos) return AppError::invalid("month must look like 2026-08");
  const size_t next = text.find('-', dash + 1);
  std::string_view year_text = std::string_view(text).substr(0, dash);
  std::string_view month_text =
      std::string_view(text).substr(dash + 1, next == std::string::npos ? std::string::npos : next - dash - 1);
  int32_t year = 0;
  uint32_t month = 0;
  if (!parse_piece(year_text, year) || !parse_piece(month_text, month)) {
    return AppError::invalid("month must look like 2026-08");
  }
  // The literal is split because a hex escape takes in every hex digit after it; written as one
  // piece, the "12" would become part of the last byte's escape.
  if (month < 1 || month > 12) return AppError::invalid("month must be 01\xE2\x80\x93" "12");
  m.year = year;
  m.month = month;
  // The export also needs the first day of the following month, so December of the last permitted
  // year is refused: its end date would fall in a year out of range.
  const int64_t next_year = month == 12 ? m.year + 1 : m.year;
  if (m.year < kMinYear || m.year > kMaxYear || next_year > kMaxYear) return AppError::invalid("invalid month");
  return m;
}

// "%Y": four digits within 0..9999, else a sign and at least four digits.
std::string year_text(int64_t year) {
  char buf[32];
  // Year 812 gives "0812"; 12345 gives "+12345", as the width of 5 counts the sign.
  if (year >= 0 && year <= 9999) std::snprintf(buf, sizeof buf, "%04lld", static_cast<long long>(year));
  else std::snprintf(buf, sizeof buf, "%+05lld", static_cast<long long>(year));
  return buf;
}

// Builds "2026-08-01" from 2026 and 8. The buffer holds the 6 characters of "-08-01" and the
// terminator, so the month must already be within range.
std::string first_day(int64_t year, unsigned month) {
  char buf[8];
  std::snprintf(buf, sizeof buf, "-%02u-01", month);
  return year_text(year) + buf;
}

constexpr const char* kMonthNames[] = {"January", "February", "March",     "April",   "May",      "June",
                                       "July",    "August",   "September", "October", "November", "December"};

// The workbook owns these formats and frees them with itself; they must not be used after it is
// closed or freed.
struct Formats {
  lxw_format *title, *label, *header, *money, *quantity;
};

// Remembers the first failure of the writer; later calls are skipped.
class Sheet {
 public:
  // The status belongs to write_workbook and is shared by reference among all sheets, so copying a
  // Sheet by value is cheap and a failure on one sheet stops writing on the others. A null
  // worksheet is recorded as a failure here, which is what keeps the methods below from using the
  // null pointer.
  Sheet(lxw_worksheet* ws, lxw_error& status) : ws_(ws), status_(status) {
    if (!ws_ && status_ == LXW_NO_ERROR) status_ = LXW_ERROR_MEMORY_MALLOC_FAILED;
  }
  void text(lxw_row_t row, lxw_col_t col, const std::string& value, lxw_format* format = nullptr) {
    if (ok()) keep(worksheet_write_string(ws_, row, col, value.c_str(), format));
  }
  void number(lxw_row_t row, lxw_col_t col, double value, lxw_format* format = nullptr) {
    if (ok()) keep(worksheet_write_number(ws_, row, col, value, format));
  }
  void width(lxw_col_t col, double width) {
    if (ok()) keep(worksheet_set_column(ws_, col, col, width, nullptr));
  }
  // The header row, its widths, the autofilter over the data and the frozen row.
  void table_frame(const std::vector<const char*>& headers, size_t rows, lxw_format* header) {
    for (size_t c = 0; c < headers.size(); ++c) {
      const lxw_col_t col = static_cast<lxw_col_t>(c);
      text(0, col, headers[c], header);
      // The width is the heading's length plus 4, but at least 12: "Date" gets 12 and "Min qty
      // wholesale" gets 21. A writer that wants a wider column must call width after table_frame,
      // because the later setting wins.
      width(col, static_cast<double>(std::max<size_t>(std::string_view(headers[c]).size() + 4, 12)));
    }
    // The header is row 0 and the data fills rows 1 to rows, so rows is also the last row's index.
    // A table without data gets no filter.
    if (rows > 0 && ok()) {
      keep(worksheet_autofilter(ws_, 0, 0, static_cast<lxw_row_t>(rows), static_cast<lxw_col_t>(headers.size() - 1)));
    }
    if (ok()) worksheet_freeze_panes(ws_, 1, 0);
  }
  bool ok() const { return status_ == LXW_NO_ERROR; }

 private:
  void keep(lxw_error e) {
    // Later errors do not overwrite the first one, so the message shown to the user names the
    // original cause.
    if (e != LXW_NO_ERROR && status_ == LXW_NO_ERROR) status_ = e;
  }
  lxw_worksheet* ws_;
  lxw_error& status_;
};

// Adds one chosen field over the documents of one type and rounds once at the end, which removes
// the small binary fractions that adding doubles leaves behind.
double sum_of(const std::vector<MonthExportInvoice>& rows, const char* type, double MonthExportInvoice::*field) {
  double sum = 0;
  for (const MonthExportInvoice& r : rows) {
    if (r.doc_type == type) sum += r.*field;
  }
  return money::round_paise(sum);
}

// Returns a double because that is what Sheet::number writes.
double count_of(const std::vector<MonthExportInvoice>& rows, const char* type) {
  double n = 0;
  for (const MonthExportInvoice& r : rows) n += r.doc_type == type ? 1 : 0;
  return n;
}

// Lays out fixed cells, with rows counted from 0 and rows 4, 11 and 16 left blank as separators.
// The figures cover sales and purchases; documents of other types appear on the Invoices sheet
// without entering these sums.
void write_summary(Sheet s, const Formats& f, const MonthExportData& d, const std::string& label,
                   const std::string& from, const std::string& to) {
  using I = MonthExportInvoice;
  s.text(0, 0, "Ledgora monthly report", f.title);
  s.text(1, 0, "Month", f.label);
  s.text(1, 1, label);
  s.text(2, 0, "From", f.label);
  s.text(2, 1, from);
  s.text(3, 0, "To", f.label);
  s.text(3, 1, to);
  s.text(5, 0, "Sales", f.header);
  // An empty string written with a format gives a blank but coloured cell, so the heading band
  // spans both columns.
  s.text(5, 1, "", f.header);
  s.text(6, 0, "Bills");
  s.number(6, 1, count_of(d.invoices, "sale"));
  s.text(7, 0, "Total");
  s.number(7, 1, sum_of(d.invoices, "sale", &I::grand_total), f.money);
  s.text(8, 0, "Tax");
  s.number(8, 1, sum_of(d.invoices, "sale", &I::total_tax), f.money);
  s.text(9, 0, "Discounts");
  s.number(9, 1, sum_of(d.invoices, "sale", &I::discount_amount), f.money);
  s.text(10, 0, "Profit");
  s.number(10, 1, sum_of(d.invoices, "sale", &I::profit), f.money);
  s.text(12, 0, "Purchases", f.header);
  s.text(12, 1, "", f.header);
  s.text(13, 0, "Bills");
  s.number(13, 1, count_of(d.invoices, "purchase"));
  s.text(14, 0, "Total");
  s.number(14, 1, sum_of(d.invoices, "purchase", &I::grand_total), f.money);
  s.text(15, 0, "Tax");
  s.number(15, 1, sum_of(d.invoices, "purchase", &I::total_tax), f.money);
  s.text(17, 0, "Use the other tabs for bill-by-bill and item lines. Amounts are as saved in Ledgora.");
  s.width(0, 22);
  s.width(1, 22);
}

// Headings and cells are matched by position alone. A new column has to be added to the heading
// list and to the value list at the same place, and the fixed index of Status moved with it.
void write_invoices(Sheet s, const Formats& f, const std::vector<MonthExportInvoice>& rows) {
  s.table_frame({"Date", "Type", "Number", "Party", "GSTIN", "Subtotal", "Line discount", "Bill discount",
                 "Discount total", "Taxable", "CGST", "SGST", "IGST", "Total tax", "Round off", "Grand total",
                 "Paid", "Balance", "Profit", "Status"},
                rows.size(), f.header);
  lxw_row_t row = 1;
  for (const MonthExportInvoice& r : rows) {
    // Once a write has failed the remaining calls would do nothing, so the loop stops early.
    if (!s.ok()) break;
    s.text(row, 0, r.invoice_date);
    s.text(row, 1, r.doc_type);
    s.text(row, 2, r.invoice_number);
    s.text(row, 3, r.party_name);
    s.text(row, 4, r.party_gstin);
    lxw_col_t col = 5;
    // Fourteen amounts fill columns 5 to 18, Subtotal to Profit, which leaves column 19 for the
    // status.
    for (double v : {r.subtotal, r.line_discount, r.bill_discount, r.discount_amount, r.taxable_amount, r.cgst,
                     r.sgst, r.igst, r.total_tax, r.round_off, r.grand_total, r.paid_amount, r.balance_amount,
                     r.profit}) {
      s.number(row, col++, v, f.money);
    }
    s.text(row, 19, r.status);
    ++row;
  }
  s.width(3, 22);
}

// One row per document line, with date, type and number repeated so that the sheet can be filtered
// by itself.
void write_lines(Sheet s, const Formats& f, const std::vector<MonthExportLine>& rows) {
  s.table_frame({"Date", "Type", "Number", "Item", "HSN", "Qty", "Unit", "Price", "Disc %", "Discount", "GST %",
                 "Taxable", "CGST", "SGST", "IGST", "Line total", "Cost"},
                rows.size(), f.header);
  lxw_row_t row = 1;
  for (const MonthExportLine& r : rows) {
    if (!s.ok()) break;
    s.text(row, 0, r.invoice_date);
    s.text(row, 1, r.doc_type);
    s.text(row, 2, r.invoice_number);
    s.text(row, 3, r.item_name);
    s.text(row, 4, r.hsn_sac);
    s.number(row, 5, r.quantity, f.quantity);
    s.text(row, 6, r.unit);
    lxw_col_t col = 7;
    // Ten values fill columns 7 to 16, Price to Cost, in heading order; the two percentages share
    // the two-decimal format of the amounts.
    for (double v : {r.price, r.discount_pct, r.discount_amount, r.gst_rate, r.taxable_amount, r.cgst, r.sgst,
                     r.igst, r.line_total, r.cost_price}) {
      s.number(row, col++, v, f.money);
    }
    ++row;
  }
  s.width(3, 24);
}

void write_parties(Sheet s, const Formats& f, const std::vector<MonthExportParty>& rows) {
  s.table_frame({"Name", "GSTIN", "Phone", "State", "Opening balance"}, rows.size(), f.header);
  lxw_row_t row = 1;
  for (const MonthExportParty& r : rows) {
    if (!s.ok()) break;
    s.text(row, 0, r.name);
    s.text(row, 1, r.gstin);
    s.text(row, 2, r.phone);
    s.text(row, 3, r.state_code);
    s.number(row, 4, r.opening_balance, f.money);
    ++row;
  }
  s.width(0, 24);
}

// Rates and quantities use the quantity format, which shows decimals when there are any, while
// prices keep two.
void write_items(Sheet s, const Formats& f, const std::vector<MonthExportItem>& rows) {
  s.table_frame({"Name", "HSN", "GST %", "Sale price", "Purchase price", "Wholesale", "Min qty wholesale", "Stock"},
                rows.size(), f.header);
  lxw_row_t row = 1;
  for (const MonthExportItem& r : rows) {
    if (!s.ok()) break;
    s.text(row, 0, r.name);
    s.text(row, 1, r.hsn_sac);
    s.number(row, 2, r.gst_rate, f.quantity);
    s.number(row, 3, r.sale_price, f.money);
    s.number(row, 4, r.purchase_price, f.money);
    s.number(row, 5, r.wholesale_price, f.money);
    s.number(row, 6, r.wholesale_min_qty, f.quantity);
    s.number(row, 7, r.stock_qty, f.quantity);
    ++row;
  }
  s.width(0, 24);
}

// Must run before any sheet is written, since cells refer to these formats by pointer. The header
// format is white bold text on a dark teal fill.
Formats add_formats(lxw_workbook* wb) {
  Formats f{};
  f.title = workbook_add_format(wb);
  format_set_bold(f.title);
  format_set_font_size(f.title, 16);
  f.label = workbook_add_format(wb);
  format_set_bold(f.label);
  f.header = workbook_add_format(wb);
  format_set_bold(f.header);
  format_set_font_color(f.header, 0xFFFFFF);
  format_set_bg_color(f.header, 0x0F766E);
  f.money = workbook_add_format(wb);
  format_set_num_format(f.money, "#,##0.00");
  f.quantity = workbook_add_format(wb);
  format_set_num_format(f.quantity, "#,##0.##");
  return f;
}

// Builds the whole workbook in memory and writes the file at the close. Each sheet is added and
// filled in turn, and the shared status is looked at once after the last of them.
Result<void> write_workbook(const std::string& path, const MonthExportData& d, const std::string& label,
                            const std::string& from, const std::string& to) {
  lxw_workbook* wb = workbook_new(path.c_str());
  if (!wb) return AppError::io(lxw_strerror(LXW_ERROR_MEMORY_MALLOC_FAILED));
  const Formats f = add_formats(wb);
  lxw_error status = LXW_NO_ERROR;
  write_summary(Sheet(workbook_add_worksheet(wb, "Summary"), status), f, d, label, from, to);
  write_invoices(Sheet(workbook_add_worksheet(wb, "Invoices"), status), f, d.invoices);
  write_lines(Sheet(workbook_add_worksheet(wb, "Lines"), status), f, d.lines);
  write_parties(Sheet(workbook_add_worksheet(wb, "Parties"), status), f, d.parties);
  write_items(Sheet(workbook_add_worksheet(wb, "Items"), status), f, d.items);
  if (status != LXW_NO_ERROR) {
    lxw_workbook_free(wb);  // nothing reaches the disk
    return AppError::io(lxw_strerror(status));
  }
  // Closing writes the file and frees the workbook even when it fails, so the error path below
  // must not free it again.
  status = workbook_close(wb);
  if (status != LXW_NO_ERROR) return AppError::io(lxw_strerror(status));
  return {};
}

}  // namespace month_workbook_impl

Result<OutJson> export_month_workbook(DbState& state, std::string path, std::optional<std::string> year_month) {
  using namespace month_workbook_impl;
  // Trimming serves this blank check; the file is written to the path exactly as it was passed in.
  if (trim_unicode(path).empty()) return AppError::invalid("choose where to save the spreadsheet");
  const Month m = LG_TRY(choose_month(year_month));
  const std::string label = std::string(kMonthNames[m.month - 1]) + " " + year_text(m.year);
  const std::string from = first_day(m.year, m.month);
  // The end date is exclusive, so no month lengths are needed: August 2026 runs from 2026-08-01 to
  // 2026-09-01, and December 2026 ends at 2027-01-01.
  const std::string to = m.month == 12 ? first_day(m.year + 1, 1) : first_day(m.year, m.month + 1);
  MonthExportData data = LG_TRY(with_company_conn(
      state, [&](db::Connection& conn) { return load_month_export_data(conn, from, to); }));
  // One document that does not balance stops the export before any file is written, and the error
  // is built from the full list. Past this point the invoice count below covers every document the
  // month's query returned.
  if (!data.unbalanced_bills.empty()) return unbalanced_export_error(data.unbalanced_bills);
  LG_TRY(write_workbook(path, data, label, from, to));
  OutJson out = OutJson::object();
  out["path"] = path;
  out["month"] = label;
  out["invoiceCount"] = static_cast<int64_t>(data.invoices.size());
  out["lineCount"] = static_cast<int64_t>(data.lines.size());
  return out;
}

}  // namespace ledgora::commands
