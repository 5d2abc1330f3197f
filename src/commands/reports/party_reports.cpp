// party_statement, outstanding_parties_report and receivables_ageing_report:
// what the parties owe and have done. The statement is the party's row and
// its documents and payments of a range, nothing summed; the outstanding
// report shows the stored balance beside the open sale balances; the ageing
// buckets the open sale balances by whole days past due (local date).
#include <string>
#include <tuple>

#include "base/clock.h"
#include "commands/reports/reports_commands.h"
#include "records/queries_reports.h"
#include "records/rows.h"

namespace ledgora::commands {

// Three reads on one connection, with the party first: if its row cannot be read, the command ends
// there and neither list is queried.
Result<PartyStatement> party_statement(DbState& state, std::string party_id, std::string from_date,
                                       std::string to_date) {
  return with_fresh_company_conn(state, [&](db::Connection& conn) -> Result<PartyStatement> {
    PartyStatement out;
    // Only the named columns are read into the record, so a field added to StatementParty stays at
    // its default until its column is listed here too.
    out.party = LG_TRY(db::query_one_row(conn, sql::query_statement_party, {party_id}, [](const db::Row& r) {
      return read_record_columns<StatementParty>(
          r, {"id", "party_type", "name", "gstin", "phone", "email", "billing_address", "shipping_address",
              "state_code", "opening_balance", "balance", "credit_limit", "notes"});
    }));
    out.invoices = LG_TRY(
        db::query_all_rows(conn, sql::list_statement_invoices, {party_id, from_date, to_date}, [](const db::Row& r) {
          return read_record_columns<StatementInvoice>(r, {"id", "doc_type", "invoice_number", "invoice_date",
                                                           "grand_total", "paid_amount", "balance_amount",
                                                           "status"});
        }));
    // A party without payments in the range gets an empty list, which is a normal answer and not
    // an error.
    out.payments = LG_TRY(
        db::query_all_rows(conn, sql::list_statement_payments, {party_id, from_date, to_date}, [](const db::Row& r) {
          return read_record_columns<StatementPayment>(
              r, {"id", "payment_type", "amount", "mode", "reference", "payment_date", "notes", "created_at"});
        }));
    return out;
  });
}

Result<OutstandingPartiesReport> outstanding_parties_report(DbState& state) {
  return with_fresh_company_conn(state, [&](db::Connection& conn) -> Result<OutstandingPartiesReport> {
    OutstandingPartiesReport out;
    // The stored balance and the sum due on invoices travel as two separate columns; they are
    // neither compared nor merged here.
    out.parties = LG_TRY(db::query_all_rows(conn, sql::list_outstanding_parties, {}, [](const db::Row& r) {
      return read_record_columns<OutstandingParty>(r, {"id", "name", "credit_limit", "balance", "invoice_due"});
    }));
    return out;
  });
}

Result<ReceivablesAgeing> receivables_ageing_report(DbState& state) {
  return with_fresh_company_conn(state, [&](db::Connection& conn) -> Result<ReceivablesAgeing> {
    // The day is taken once and bound to the single statement, so all the buckets are measured
    // from the same date even when the command runs across midnight.
    const std::string today = local_date_today();
    // The five values are matched by position, not by name: the second column lands in
    // bucket_31_60. As all are doubles, reordering the query's columns would still compile and
    // would swap the buckets silently. The total is a column too, not a sum made here.
    auto [b30, b60, b90, older, total] =
        LG_TRY(db::query_one_row(conn, sql::query_receivables_ageing, {today},
                                 read_tuple<double, double, double, double, double>));
    ReceivablesAgeing out;
    out.bucket_0_30 = b30;
    out.bucket_31_60 = b60;
    out.bucket_61_90 = b90;
    out.bucket_90_plus = older;
    out.total = total;
    return out;
  });
}

}  // namespace ledgora::commands
