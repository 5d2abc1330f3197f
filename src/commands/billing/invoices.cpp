// Commands of documents: save_invoice, get_invoice, list_invoices.
#include <optional>
#include <string>
#include <vector>

#include "app/db_state.h"
#include "base/clock.h"
#include "base/text.h"
#include "commands/billing/billing_commands.h"
#include "commands/billing/invoices_store.h"
#include "records/queries_billing.h"

namespace ledgora::commands {

// The three checks need no database and run before a connection is asked for. They trim only to
// test for blank text; the input itself goes on to persist_invoice as it came.
Result<Invoice> save_invoice(DbState& state, InvoiceInput input) {
  if (input.lines.empty()) return AppError::invalid("invoice must have at least one line");
  if (trim_unicode(input.doc_type).empty()) return AppError::invalid("doc_type is required");
  if (trim_unicode(input.invoice_date).empty()) return AppError::invalid("invoice_date is required");
  // Read once, so that everything the save passes this time to shares one timestamp.
  const std::string now = now_rfc3339();
  return with_company_conn(state, [&](db::Connection& conn) {
    // One transaction: the number, header, lines, effects and payments stand or fall together.
    return db::in_transaction(conn, [&] { return persist_invoice(conn, input, now); });
  });
}

Result<Invoice> get_invoice(DbState& state, std::string id) {
  return with_company_conn(state, [&](db::Connection& conn) { return load_invoice_with_lines(conn, id); });
}

// Picks one of four queries by which filters are in use, so each statement binds exactly the
// values it has places for.
Result<std::vector<Invoice>> list_invoices(DbState& state, std::optional<std::string> doc_type,
                                           std::optional<std::string> search) {
  return with_fresh_company_conn(state, [&](db::Connection& conn) -> Result<std::vector<Invoice>> {
    // Compared as given, without trimming: "all" and the empty string mean no type filter.
    const bool by_type = doc_type && !doc_type->empty() && *doc_type != "all";
    // A search of spaces alone trims to nothing and so lists everything, instead of looking for a
    // space.
    const std::string text = search ? trim_unicode(*search) : std::string();
    // The percent signs match the text anywhere in a searched value: "12" becomes "%12%", which
    // also finds "A-0123".
    const std::string pattern = "%" + text + "%";
    if (by_type && !text.empty()) {
      return db::query_all_rows(conn, sql::next_invoice_summary_row_type_search, {*doc_type, pattern},
                                invoice_summary_from_row);
    }
    if (by_type) return db::query_all_rows(conn, sql::next_invoice_summary_row_type, {*doc_type}, invoice_summary_from_row);
    if (!text.empty()) {
      return db::query_all_rows(conn, sql::next_invoice_summary_row_search, {pattern}, invoice_summary_from_row);
    }
    return db::query_all_rows(conn, sql::next_invoice_summary_row_all, {}, invoice_summary_from_row);
  });
}

}  // namespace ledgora::commands
