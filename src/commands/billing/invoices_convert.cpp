// convert_estimate_to_sale: a stored estimate becomes a new sale in one
// step, unpaid but for the advance the estimate took, which goes with it.
// The sale takes the estimate's header and lines (the stored prices read as
// prices without tax, no bill discount), the next number of
// the sale series, and the sale's stock and balance effects with the credit
// check; the estimate is then deleted. The sale keeps the estimate's godown,
// so that reversing and restoring it move that godown's stock. One
// transaction: a refused conversion leaves the estimate, and the sale
// number, as they were.
#include <algorithm>
#include <string>
#include <tuple>
#include <vector>

#include "app/db_state.h"
#include "base/clock.h"
#include "base/uuid.h"
#include "commands/billing/billing_arithmetic.h"
#include "commands/billing/billing_commands.h"
#include "commands/billing/billing_effects.h"
#include "commands/billing/invoices_store.h"
#include "domain/numbering.h"
#include "records/queries_billing.h"
#include "records/rows.h"

namespace ledgora::commands {

namespace {

InvoiceLineInput line_input(const InvoiceLine& stored, double cost_price) {
  InvoiceLineInput in;
  in.item_id = stored.item_id;
  in.item_name = stored.item_name;
  in.hsn_sac = stored.hsn_sac;
  in.quantity = stored.quantity;
  in.unit = stored.unit;
  in.price = stored.price;
  in.discount_pct = stored.discount_pct;
  in.gst_rate = stored.gst_rate;
  in.cost_price = cost_price;
  in.variant_id = stored.variant_id;
  in.variant_name = stored.variant_name;
  return in;
}

Result<Invoice> persist_estimate_conversion(db::Connection& conn, const std::string& estimate_id,
                                            const std::string& now) {
  const Invoice estimate = LG_TRY(load_invoice_with_lines(conn, estimate_id));
  if (estimate.doc_type != "estimate") return AppError::invalid("document is not an estimate");
  const auto costs = LG_TRY(db::query_all_rows(conn, sql::next_estimate_line_cost_row, {estimate.id},
                                               read_tuple<std::string, double>));
  std::vector<ComputedLine> lines;
  const size_t pairs = std::min(estimate.lines.size(), costs.size());
  for (size_t k = 0; k < pairs; ++k) {
    lines.push_back(compute_invoice_line(line_input(estimate.lines[k], std::get<1>(costs[k])),
                                         estimate.is_inter_state, false));
  }
  const InvoiceTotals t = compute_invoice_totals(lines, 0, 0);
  const double profit = compute_sale_profit("sale", lines, 0);
  const std::string status = invoice_status_for(0, t.grand_total);

  const std::string id = new_uuid_v4();
  TouchedFigures step;
  LG_TRY(note_document_step(conn, id, step));
  const std::string number = LG_TRY(next_document_number(conn, "sale", document_number_prefix(conn, "sale")));
  LG_TRY(db::execute(conn, sql::insert_converted_sale,
                     {id, number, estimate.party_id, estimate.party_name, estimate.party_gstin, estimate.invoice_date,
                      estimate.due_date, estimate.is_inter_state, t.subtotal, t.discount_amount, t.taxable_amount,
                      t.cgst, t.sgst, t.igst, t.total_tax, t.round_off, t.grand_total, t.balance_amount, profit,
                      status, estimate.notes, estimate.terms, estimate.salesman, estimate.template_id,
                      estimate.godown_id, now, estimate.id}));
  LG_TRY(insert_invoice_lines(conn, id, lines));
  LG_TRY(apply_invoice_effects_checked(conn, "sale", id, estimate.party_id, t.grand_total, 0, lines, now,
                                       estimate.godown_id, step));
  LG_TRY(carry_estimate_payments(conn, estimate_id, id, estimate.party_id, estimate.party_name, now));
  LG_TRY(db::execute(conn, sql::delete_invoice_lines, {estimate_id}));
  LG_TRY(db::execute(conn, sql::delete_invoice_row, {estimate_id}));
  return load_invoice_with_lines(conn, id);
}

}  // namespace

Result<Invoice> convert_estimate_to_sale(DbState& state, std::string estimate_id) {
  const std::string now = now_rfc3339();
  return with_company_conn(state, [&](db::Connection& conn) {
    return db::in_transaction(conn, [&] { return persist_estimate_conversion(conn, estimate_id, now); });
  });
}

}  // namespace ledgora::commands
