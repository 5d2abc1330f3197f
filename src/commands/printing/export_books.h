// What the Tally export and the month workbook share: the balance check of a
// document's saved totals, the line and bill discounts and the profit worked
// out from its lines, the refusal text, and fast column reads for the rows.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "base/result.h"
#include "records/billing_records.h"
#include "records/db.h"

namespace ledgora::commands {

// True when taxable + tax + round-off and CGST + SGST + IGST each meet their
// total within 0.05 (after rounding to paise).
bool export_doc_balanced(const InvoiceExportRow& doc);

// "sale INV-0003": how a failing document is named.
std::string export_doc_label(const InvoiceExportRow& doc);

// The invalid-input refusal naming every failing document.
AppError unbalanced_export_error(const std::vector<std::string>& labels);

// Running sums over one document's lines, in stored order.
class ExportDocTotals {
 public:
  void add_line(double discount_amount, double taxable_amount, double cost_price, double quantity);
  double line_discount() const { return line_discount_; }
  // The document's discount that is not on its lines; never negative.
  double bill_discount(double doc_discount) const;
  // The recomputed profit: sales only, 0 for every other type.
  double profit(const InvoiceExportRow& doc) const;

 private:
  struct LinePart {
    double taxable, cost_qty;
  };
  double line_discount_ = 0, taxable_ = 0;
  std::vector<LinePart> parts_;
};

// Runs sql and calls each(row) -> Result<void> for every row, in order;
// the first failure ends it.
template <class F>
Result<void> for_each_export_row(db::Connection& conn, std::string_view sql, const db::Params& params, F&& each) {
  db::Statement st = LG_TRY(conn.prepare(sql));
  LG_TRY(st.bind(params));
  for (;;) {
    auto stepped = db::detail::step(st.raw());
    if (!stepped.ok()) {
      st.reset();
      return std::move(stepped).error();
    }
    if (*stepped == 0) break;
    auto done = each(db::Row(st.raw()));
    if (!done.ok()) {
      st.reset();
      return done;
    }
  }
  st.reset();
  return {};
}

// Column reads of the export rows, the layer's errors on a wrong value.
// Text: required (NULL fails); optional text: NULL gives "".
Result<std::string_view> export_text(const db::Row& row, int index);
Result<std::string_view> export_optional_text(const db::Row& row, int index);
Result<double> export_number(const db::Row& row, int index);
// A number column whose unreadable value counts as 0 (the line's cost).
double export_number_or_zero(const db::Row& row, int index);

}  // namespace ledgora::commands
