// sales_report, estimates_report and tax_report: the documents of a date
// range. The two lists fill ten fields of each Invoice from its columns and
// leave the rest empty (no lines, paid and balance 0; the payment state is in
// status). The tax summary adds sales, purchases and both kinds of return
// with one sign.
#include <string>
#include <tuple>
#include <vector>

#include "commands/reports/reports_commands.h"
#include "records/queries_reports.h"
#include "records/rows.h"

namespace ledgora::commands {

namespace {

Result<Invoice> report_invoice_from_row(const db::Row& row) {
  return read_record_columns<Invoice>(row, {"id", "doc_type", "invoice_number", "party_id", "party_name",
                                            "invoice_date", "taxable_amount", "total_tax", "grand_total",
                                            "status"});
}

Result<std::vector<Invoice>> report_invoices(DbState& state, const char* query, const std::string& from_date,
                                             const std::string& to_date) {
  return with_fresh_company_conn(state, [&](db::Connection& conn) {
    return db::query_all_rows(conn, query, {from_date, to_date}, report_invoice_from_row);
  });
}

}  // namespace

Result<std::vector<Invoice>> sales_report(DbState& state, std::string from_date, std::string to_date) {
  return report_invoices(state, sql::list_sales_report, from_date, to_date);
}

Result<std::vector<Invoice>> estimates_report(DbState& state, std::string from_date, std::string to_date) {
  return report_invoices(state, sql::list_estimates_report, from_date, to_date);
}

Result<TaxSummary> tax_report(DbState& state, std::string from_date, std::string to_date) {
  return with_fresh_company_conn(state, [&](db::Connection& conn) -> Result<TaxSummary> {
    auto [taxable, cgst, sgst, igst, total] =
        LG_TRY(db::query_one_row(conn, sql::query_tax_summary, {from_date, to_date},
                                 read_tuple<double, double, double, double, double>));
    TaxSummary out;
    out.taxable = taxable;
    out.cgst = cgst;
    out.sgst = sgst;
    out.igst = igst;
    out.total = total;
    return out;
  });
}

}  // namespace ledgora::commands
