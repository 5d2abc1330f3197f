// Commands of payments: save_payment and delete_payment, and the
// allocation steps of payments.h. The lists are in payments_lists.cpp.
#include "commands/billing/payments.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <optional>
#include <string>
#include <tuple>
#include <vector>

#include "app/db_state.h"
#include "base/clock.h"
#include "base/text.h"
#include "base/uuid.h"
#include "commands/billing/billing_commands.h"
#include "domain/money.h"
#include "domain/numbering.h"
#include "records/ledger_figures.h"
#include "records/queries_billing.h"
#include "records/rows.h"

namespace ledgora::commands {

namespace {

using money::round_paise;

// An amount in a payment message: whole rupees, the exact binary value
// rounded to nearest with ties to even (printf's %.0f).
std::string whole_rupees(double value) {
  // The largest double prints as 309 digits, so 400 bytes hold any finite value with its sign and
  // the end mark. Ties go to even: 2.5 gives "2" and 3.5 gives "4".
  char buf[400];
  int n = std::snprintf(buf, sizeof buf, "%.0f", value);
  return n > 0 ? std::string(buf, static_cast<size_t>(n)) : std::string();
}

// The checks of one kept allocation against the invoice as stored before this payment.
Result<void> check_allocation(db::Connection& conn, const PaymentInput& input, const PaymentAllocationInput& a,
                              const std::string& doc_type) {
  const std::string not_found = "invoice " + a.invoice_id;
  auto [party_id, invoice_type, balance] = LG_TRY(or_not_found(
      db::query_one_row(conn, sql::query_allocation_invoice, {a.invoice_id},
                        read_tuple<std::optional<std::string>, std::string, double>),
      not_found));
  // A revoked document takes no allocation: it would keep the purge from removing it.
  auto deleted_at = LG_TRY(or_not_found(
      db::query_one_row(conn, sql::query_revoke_deleted_at, {a.invoice_id}, db::optional_text0), not_found));
  // A deleted_at that is NULL or blank counts as not revoked. A revoked invoice gets the same
  // answer as a missing one.
  if (deleted_at && !trim_unicode(*deleted_at).empty()) return AppError::not_found(not_found);
  // Both sides are optional. check_payment_input has already required a party when there are
  // allocations, so an invoice without a party never passes here.
  if (party_id != input.party_id) {
    return AppError::invalid("invoice " + a.invoice_id + " does not belong to the selected party");
  }
  if (invoice_type != doc_type) {
    return AppError::invalid("invoice " + a.invoice_id + " is not a " + doc_type + " document");
  }
  // The tolerance absorbs small rounding differences: against a balance of 100, an amount of
  // 100.005 passes and 100.02 is refused.
  if (a.amount > balance + money::kAllocationTolerance) {
    return AppError::invalid("cannot allocate " + whole_rupees(a.amount) + " \u2014 only " + whole_rupees(balance) +
                             " due");
  }
  return {};
}

// The outcome of check_payment_input: the allocations here are the ones worth storing, so later
// steps must use this list and not the one in the input.
struct CheckedPayment {
  std::string doc_type;  // the type its allocations must have
  std::vector<PaymentAllocationInput> allocations;
};

// Steps that need no database: amount, mode, date, direction, allocations.
Result<CheckedPayment> check_payment_input(const PaymentInput& input) {
  // Written as a negated comparison so that NaN, which compares false with everything, is refused
  // as well.
  if (!(input.amount > 0)) return AppError::invalid("amount must be greater than zero");
  if (trim_unicode(input.mode).empty()) return AppError::invalid("payment mode is required");
  if (trim_unicode(input.payment_date).empty()) return AppError::invalid("payment_date is required");
  CheckedPayment checked;
  if (input.payment_type == "in") {
    checked = {"sale", {}};
  } else if (input.payment_type == "out") {
    checked = {"purchase", {}};
  } else {
    return AppError::invalid("payment_type must be 'in' or 'out'");
  }
  double sum = 0;
  for (const PaymentAllocationInput& a : input.allocations) {
    // Rows with no positive amount or with a blank invoice id are skipped without an error, and
    // they do not count towards the sum.
    if (!(a.amount > 0) || trim_unicode(a.invoice_id).empty()) continue;
    checked.allocations.push_back(a);
    sum += a.amount;
  }
  // A payment with no kept allocation skips both checks, so it may be stored without a party.
  if (!checked.allocations.empty()) {
    // Both sides are rounded first, so binary noise such as 0.1 + 0.2 against 0.3 does not matter.
    // Allocations of 60 and 30 for a payment of 100 are refused: a payment is allocated in full or
    // not at all.
    if (std::abs(round_paise(sum) - round_paise(input.amount)) > money::kAllocationTolerance) {
      return AppError::invalid("allocations (" + whole_rupees(sum) + ") must equal payment amount (" +
                               whole_rupees(input.amount) + ")");
    }
    if (!input.party_id || trim_unicode(*input.party_id).empty()) {
      return AppError::invalid("party is required when allocating to invoices");
    }
  }
  return checked;
}

Result<Payment> persist_payment(db::Connection& conn, const PaymentInput& input, const CheckedPayment& checked,
                                const std::string& id, const std::string& now) {
  // All allocations are checked before the first write, so each one is compared with the balance
  // the invoice had before this payment.
  for (const PaymentAllocationInput& a : checked.allocations) LG_TRY(check_allocation(conn, input, a, checked.doc_type));
  TouchedFigures step;
  // The step gathers whose figures this payment touches; recompute_figures uses it after the last
  // write, so the figures are worked out from the finished rows.
  LG_TRY(note_payment(conn, id, step));
  LG_TRY(db::execute(conn, sql::insert_payment,
                     {id, input.payment_type, input.party_id, input.party_name, input.amount, input.mode,
                      input.reference, input.payment_date, input.notes, now}));
  for (const PaymentAllocationInput& a : checked.allocations) {
    // The allocation row must exist before apply_payment_allocation runs, because that settles the
    // invoice from its stored allocations; in the reverse order this amount would be left out.
    LG_TRY(db::execute(conn, sql::insert_payment_allocation, {new_uuid_v4(), id, a.invoice_id, a.amount}));
    LG_TRY(apply_payment_allocation(conn, a.invoice_id, a.amount, now));
  }
  LG_TRY(recompute_figures(conn, step));
  return db::query_one_row(conn, sql::query_payment_row, {id}, payment_from_row);
}

}  // namespace

Result<Payment> save_payment(DbState& state, PaymentInput input) {
  // Bad input is refused here, before a connection is taken.
  const CheckedPayment checked = LG_TRY(check_payment_input(input));
  const std::string now = now_rfc3339();
  // The id is new on each call, so this command only adds payments and never edits one.
  const std::string id = new_uuid_v4();
  return with_company_conn(state, [&](db::Connection& conn) {
    // The payment, the party's balance, the allocations and the invoices change together.
    return db::in_transaction(conn, [&] { return persist_payment(conn, input, checked, id, now); });
  });
}

namespace {

Result<void> delete_payment_record(db::Connection& conn, const std::string& id) {
  Payment payment = LG_TRY(or_not_found(db::query_one_row(conn, sql::query_payment_row, {id}, payment_from_row),
                                        "payment"));
  // An unknown direction stops the deletion before anything is removed.
  if (payment.payment_type != "in" && payment.payment_type != "out") {
    return AppError::invalid("payment_type must be 'in' or 'out'");
  }
  // Read before the deletes: afterwards no row would tell which invoices this payment had reached.
  auto allocations = LG_TRY(db::query_all_rows(conn, sql::next_payment_allocation_row, {id},
                                               read_tuple<std::string, double>));
  TouchedFigures step;
  LG_TRY(note_payment(conn, id, step));
  // Adds the invoices to the step so that their figures are recomputed too, without this payment's
  // amounts.
  for (const auto& allocation : allocations) step.invoices.insert(std::get<0>(allocation));
  // The allocations go before the payment they belong to, so none is left pointing at a missing
  // payment.
  LG_TRY(db::execute(conn, sql::delete_payment_allocations, {id}));
  LG_TRY(db::execute(conn, sql::delete_payment_row, {id}));
  // Runs after both deletes, so the recomputed figures no longer count this payment.
  return recompute_figures(conn, step);
}

}  // namespace

Result<void> delete_payment(DbState& state, std::string id) {
  return with_company_conn(state, [&](db::Connection& conn) {
    return db::in_transaction(conn, [&] { return delete_payment_record(conn, id); });
  });
}

std::string payment_status_for(double paid_amount, double total) {
  // For a total of 100, 99.996 counts as paid, 50 as partial and 0.004 as unpaid. A total of zero
  // or less is paid even when nothing was received.
  if (total <= 0 || paid_amount >= total - money::kSettledBelow) return "paid";
  if (paid_amount > money::kSettledBelow) return "partial";
  return "unpaid";
}

Result<void> apply_payment_allocation(db::Connection& conn, const std::string& invoice_id, double amount,
                                      const std::string& /*now*/) {
  // The paid figure read here does not yet include this allocation, since settling comes last. It
  // does include earlier ones of the same payment: with two allocations of 60 to an invoice of
  // 100, the first leaves 40 due and the second is refused, which undoes the whole payment.
  auto [grand_total, paid] = LG_TRY(or_not_found(
      db::query_one_row(conn, sql::query_invoice_paid_amounts, {invoice_id}, read_tuple<double, double>),
      "invoice " + invoice_id));
  // Rounded so that noise from the subtraction does not enter the comparison with the amount.
  const double due = round_paise(grand_total - paid);
  if (!(amount > 0)) return AppError::invalid("allocation amount must be greater than zero");
  if (amount > due + money::kAllocationTolerance) {
    return AppError::invalid("cannot allocate " + whole_rupees(amount) + " \u2014 only " + whole_rupees(due) +
                             " due on this invoice");
  }
  return settle_invoice_paid(conn, invoice_id);
}

// Saving, deleting and the payment lists all read through this, so each select handed to it must
// return its columns in the same order.
Result<Payment> payment_from_row(const db::Row& row) { return read_record<Payment>(row); }

}  // namespace ledgora::commands
