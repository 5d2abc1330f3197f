// The read-only payment lists: list_payments, list_invoice_payments and
// list_party_outstanding_invoices, each on a private connection.
#include <optional>
#include <string>
#include <vector>

#include "app/db_state.h"
#include "base/text.h"
#include "commands/billing/billing_commands.h"
#include "commands/billing/payments.h"
#include "records/queries_billing.h"
#include "records/rows.h"

namespace ledgora::commands {

namespace {

// Only an absent or empty text counts as not given; a text of spaces is still used as a filter.
bool given(const std::optional<std::string>& text) { return text && !text->empty(); }

}  // namespace

Result<std::vector<Payment>> list_payments(DbState& state, std::optional<std::string> party_id,
                                           std::optional<std::string> payment_type) {
  const bool by_party = given(party_id);
  // "all" is matched exactly and means both directions.
  const bool by_type = given(payment_type) && *payment_type != "all";
  return with_fresh_company_conn(state, [&](db::Connection& conn) -> Result<std::vector<Payment>> {
    // The pair is tested first, because either single-filter branch below would drop the other
    // filter.
    if (by_party && by_type) {
      return db::query_all_rows(conn, sql::next_payment_row_party_type, {*party_id, *payment_type},
                                payment_from_row);
    }
    if (by_party) return db::query_all_rows(conn, sql::next_payment_row_party, {*party_id}, payment_from_row);
    if (by_type) return db::query_all_rows(conn, sql::next_payment_row_type, {*payment_type}, payment_from_row);
    return db::query_all_rows(conn, sql::next_payment_row_all, {}, payment_from_row);
  });
}

Result<std::vector<Payment>> list_invoice_payments(DbState& state, std::string invoice_id) {
  // A blank id answers an empty list without looking for a company.
  if (trim_unicode(invoice_id).empty()) return std::vector<Payment>();
  return with_fresh_company_conn(state, [&](db::Connection& conn) {
    // The id was trimmed only for the blank test; the query gets it as it came.
    return db::query_all_rows(conn, sql::next_invoice_payment_row, {invoice_id}, payment_from_row);
  });
}

Result<std::vector<OutstandingInvoice>> list_party_outstanding_invoices(DbState& state, std::string party_id,
                                                                        std::string payment_type) {
  // Comes before the direction check, so a blank party gives an empty list even when payment_type
  // is wrong.
  if (trim_unicode(party_id).empty()) return std::vector<OutstandingInvoice>();
  std::string doc_type;
  // The same pairing as in check_payment_input: money in settles sales and money out settles
  // purchases. The two must stay in step, or this list would offer invoices that save_payment then
  // refuses.
  if (payment_type == "in") {
    doc_type = "sale";
  } else if (payment_type == "out") {
    doc_type = "purchase";
  } else {
    return AppError::invalid("payment_type must be 'in' or 'out'");
  }
  return with_fresh_company_conn(state, [&](db::Connection& conn) {
    // Converts each row to an OutstandingInvoice; the first row that cannot be read is reported
    // through the Result.
    return db::query_all_rows(conn, sql::next_outstanding_invoice_row, {party_id, doc_type},
                              [](const db::Row& r) { return read_record<OutstandingInvoice>(r); });
  });
}

}  // namespace ledgora::commands
