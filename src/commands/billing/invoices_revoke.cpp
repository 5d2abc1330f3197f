// Taking documents out of the books: delete_invoice (any type, for good),
// revoke_sale_invoice (a sale kept for 24 hours, marked by deleted_at),
// restore_sale_invoice and list_revoked_invoices, with the purge of
// revocations older than the restore window that the last three run first.
//
// A document leaves the books so that the party's balance ends as if it had
// never been saved while every payment that survives still counts:
//   - payments taken with the document (noted "Invoice payment" and
//     allocated to it alone) go with it; they never moved the balance;
//   - payments saved on their own stay, lose their allocation to it, and
//     keep their balance effect; their share of the paid amount is taken
//     off first, so the reversal undoes only the unpaid part the document
//     itself put on the balance;
//   - a revoked document's effects are already reversed and are not
//     reversed again when it is deleted.
// A revocation or deletion keeps the allocations it takes off payments
// saved on their own aside (keep_bill_allocations_aside); the restore gives
// them back, to the payments that still stand, each up to what the payment
// has left free and up to what the document still has due. So a restored
// sale is paid as far as before, and its paid amount, the outstanding list
// and the party's balance agree.
#include <algorithm>
#include <chrono>
#include <optional>
#include <string>
#include <string_view>
#include <tuple>
#include <vector>

#include "app/db_state.h"
#include "base/clock.h"
#include "base/text.h"
#include "base/uuid.h"
#include "commands/billing/billing_commands.h"
#include "commands/billing/billing_effects.h"
#include "commands/billing/invoices_store.h"
#include "commands/billing/payments.h"
#include "commands/settings/shop_users.h"
#include "domain/money.h"
#include "records/ledger_figures.h"
#include "records/queries_billing.h"
#include "records/queries_sync.h"
#include "records/rows.h"

namespace ledgora::commands {

namespace {

constexpr std::chrono::seconds kRestoreWindow{86400};

// Revocations before this instant are past restoring.
TimePoint restore_window_start() { return now() - kRestoreWindow; }

bool is_revoked(const std::optional<std::string>& deleted_at) {
  return deleted_at && !trim_unicode(*deleted_at).empty();
}

Result<std::optional<std::string>> read_deleted_at(db::Connection& conn, const std::string& id) {
  return db::query_one_row(conn, sql::query_revoke_deleted_at, {id}, db::optional_text0);
}

// Removes a document's payments and allocations as the header says, and,
// while its effects are in force, reverses them (the step notes the
// document and its payments first). The allocations of payments saved on
// their own are kept aside for a later live version (a restore here, or an
// edit made elsewhere that wins over the removal); a revoked document's
// paid amount keeps only what the payments taken with it paid.
Result<void> take_out_of_books(db::Connection& conn, const Invoice& stored, const std::string& now,
                               bool effects_in_force, TouchedFigures& step) {
  LG_TRY(note_document_step(conn, stored.id, step));
  auto allocations = LG_TRY(db::query_all_rows(conn, sql::next_document_allocation_detail_row, {stored.id},
                                               read_tuple<std::string, std::string, double, bool>));
  std::vector<std::string> recorded;
  bool own = false;
  for (const auto& [allocation_id, payment_id, amount, taken_with_document] : allocations) {
    if (taken_with_document) {
      recorded.push_back(payment_id);
      continue;
    }
    own = true;
    LG_TRY(keep_allocation_aside(conn, stored.id, payment_id, amount, allocation_id));
    LG_TRY(db::execute(conn, sql::delete_bill_payment_allocation, {stored.id, payment_id}));
  }
  if (effects_in_force) {
    LG_TRY(apply_invoice_effects(conn, stored, now, true));
    if (own) LG_TRY(settle_invoice_paid(conn, stored.id));
  }
  for (const std::string& payment_id : recorded) LG_TRY(db::execute(conn, sql::delete_payment_row, {payment_id}));
  // The payments that stay keep their versions: every PC drops their
  // allocations to a revoked or deleted bill itself, so a deletion of such a
  // payment made elsewhere meanwhile still stands.
  LG_TRY(db::execute(conn, sql::delete_invoice_allocations, {stored.id}));
  return {};
}

Result<void> delete_document_lines(db::Connection& conn, const std::string& id) {
  LG_TRY(db::execute(conn, sql::delete_invoice_lines, {id}));
  LG_TRY(db::execute(conn, sql::delete_invoice_row, {id}));
  return {};
}

// For good: what was kept aside for it goes too.
Result<void> delete_document_rows(db::Connection& conn, const std::string& id) {
  LG_TRY(db::execute(conn, sql::delete_revoked_allocations, {id}));
  LG_TRY(db::execute(conn, sql::delete_invoice_lines, {id}));
  LG_TRY(db::execute(conn, sql::delete_invoice_row, {id}));
  return {};
}

// Deletes revocations past the window (or with a stamp that does not read),
// each on its own; a document the database refuses to delete is passed over
// and stays for a later purge.
Result<void> purge_expired_revoked_invoices(db::Connection& conn) {
  const TimePoint bound = restore_window_start();
  auto rows = LG_TRY(
      db::query_all_rows(conn, sql::next_revoked_stamp_row, {}, read_tuple<std::string, std::optional<std::string>>));
  return db::in_transaction(conn, [&]() -> Result<void> {
    for (const auto& row : rows) {
      const std::string& id = std::get<0>(row);
      const std::optional<std::string>& deleted_at = std::get<1>(row);
      const std::optional<TimePoint> at = deleted_at ? parse_rfc3339(*deleted_at) : std::nullopt;
      if (at && *at >= bound) continue;
      (void)db::in_transaction(conn, [&] { return delete_document_rows(conn, id); });
    }
    return {};
  });
}

Result<void> delete_invoice_record(db::Connection& conn, const std::string& id, const std::string& now) {
  const Invoice stored = LG_TRY(load_invoice_with_lines(conn, id));
  const bool revoked = is_revoked(LG_TRY(read_deleted_at(conn, id)));
  TouchedFigures step;
  LG_TRY(take_out_of_books(conn, stored, now, !revoked, step));
  // A deletion may lose to a later edit made elsewhere: the allocations kept
  // aside stay for it.
  LG_TRY(delete_document_lines(conn, id));
  return recompute_figures(conn, step);
}

}  // namespace

Result<void> delete_invoice(DbState& state, std::string id) {
  const std::string now = now_rfc3339();
  return with_company_conn(state, [&](db::Connection& conn) {
    return db::in_transaction(conn, [&] { return delete_invoice_record(conn, id, now); });
  });
}

namespace {

Result<void> revoke_invoice_record(db::Connection& conn, const std::string& id, const std::string& now) {
  const Invoice stored = LG_TRY(load_invoice_with_lines(conn, id));
  if (stored.doc_type != "sale") return AppError::invalid("only sale invoices can be revoked here");
  if (is_revoked(LG_TRY(read_deleted_at(conn, id)))) return AppError::invalid("this invoice is already revoked");
  TouchedFigures step;
  LG_TRY(take_out_of_books(conn, stored, now, true, step));
  LG_TRY(db::execute(conn, sql::update_invoice_revoked, {id, now}));
  return recompute_figures(conn, step);
}

}  // namespace

Result<void> revoke_sale_invoice(DbState& state, std::string id, std::string username, std::string password,
                                 std::string api_base_url) {
  // The administrator's check may wait on the network: before the lock, and nothing is touched when it fails.
  LG_TRY(verify_org_admin(std::move(username), std::move(password), std::move(api_base_url)));
  const std::string now = now_rfc3339();
  return with_company_conn(state, [&](db::Connection& conn) -> Result<void> {
    LG_TRY(purge_expired_revoked_invoices(conn));
    return db::in_transaction(conn, [&] { return revoke_invoice_record(conn, id, now); });
  });
}

namespace {

Result<Invoice> restore_invoice_record(db::Connection& conn, const std::string& id, const std::string& now) {
  const Invoice stored = LG_TRY(load_invoice_with_lines(conn, id));
  const std::optional<std::string> deleted_at = LG_TRY(read_deleted_at(conn, id));
  const std::optional<TimePoint> at = is_revoked(deleted_at) ? parse_rfc3339(*deleted_at) : std::nullopt;
  if (!at) return AppError::invalid("this invoice is not in the restore list");
  if (*at < restore_window_start()) {
    // The removal stands although the restore fails.
    LG_TRY(db::in_transaction(conn, [&] { return delete_document_rows(conn, id); }));
    return AppError::invalid("restore window expired \u2014 this invoice was permanently removed");
  }
  return db::in_transaction(conn, [&]() -> Result<Invoice> {
    TouchedFigures step;
    LG_TRY(note_document_step(conn, id, step));
    LG_TRY(apply_invoice_effects(conn, stored, now, false));
    LG_TRY(record_invoice_payment(conn, stored.doc_type, id, stored.party_id, stored.party_name, stored.paid_amount,
                                  std::string("cash"), stored.invoice_date, now, step));
    LG_TRY(db::execute(conn, sql::update_invoice_restored, {id, now}));
    // The payments given back make a new version each, so that every PC
    // gives them back.
    for (const std::string& payment_id : LG_TRY(give_back_kept_allocations(conn, id, GiveBack::Bounded, step))) {
      LG_TRY(db::execute(conn, sql::touch_payment, {payment_id, now}));
    }
    LG_TRY(settle_document_step(conn, step, {}, std::nullopt, stock_effects(stored.doc_type, stored.lines),
                                stored.godown_id));
    return load_invoice_with_lines(conn, id);
  });
}

}  // namespace

Result<Invoice> restore_sale_invoice(DbState& state, std::string id) {
  const std::string now = now_rfc3339();
  return with_company_conn(state, [&](db::Connection& conn) -> Result<Invoice> {
    LG_TRY(purge_expired_revoked_invoices(conn));
    return restore_invoice_record(conn, id, now);
  });
}

namespace {

Result<Invoice> revoked_invoice_row(const db::Row& row) {
  Invoice invoice = LG_TRY(read_record<Invoice>(row, {"lines", "deleted_at"}));
  invoice.deleted_at = LG_TRY(row.read_optional_text(28));
  return invoice;
}

}  // namespace

Result<std::vector<Invoice>> list_revoked_invoices(DbState& state) {
  return with_company_conn(state, [&](db::Connection& conn) -> Result<std::vector<Invoice>> {
    LG_TRY(purge_expired_revoked_invoices(conn));
    const TimePoint bound = restore_window_start();
    std::vector<Invoice> listed;
    for (Invoice& invoice : LG_TRY(db::query_all_rows(conn, sql::next_revoked_invoice_row, {}, revoked_invoice_row))) {
      const std::optional<TimePoint> at = invoice.deleted_at ? parse_rfc3339(*invoice.deleted_at) : std::nullopt;
      if (at && *at >= bound) listed.push_back(std::move(invoice));
    }
    return listed;
  });
}

}  // namespace ledgora::commands
