/*
 * Recomputes party balances and invoice paid amounts from the underlying rows and compares them
 * with the stored columns. Each check collects its mismatches into one message, so a failing test
 * shows them together. The combined check runs balances first and reaches the invoices only if
 * those agree. The queries only read, so a check can be repeated at different points of a
 * scenario.
 */
#include "support/payments_ledger.h"

#include <algorithm>
#include <cmath>
#include <map>
#include <optional>
#include <sstream>
#include <string>
#include <tuple>

#include "domain/numbering.h"
#include "records/rows.h"

namespace ledgora::testing {

namespace {

// Balances are sums of doubles, which may differ in the last digits depending on the order of
// adding, so they are not compared for equality.
constexpr double kTolerance = 1e-6;

// Paid amounts are rounded to paise at every allocation.
constexpr double kPaidTolerance = 0.006;

// Reads a whole result set into tuples whose types must follow the column order of the SELECT. A
// failed query records a test failure and gives an empty vector, so the caller carries on with no
// rows.
template <class... T>
std::vector<std::tuple<T...>> rows(db::Connection& conn, const char* sql) {
  auto r = db::query_all_rows(conn, sql, {}, read_tuple<T...>);
  EXPECT_TRUE(r.ok()) << sql << ": " << r.error().message;
  return r.ok() ? std::move(r).value() : std::vector<std::tuple<T...>>();
}

}  // namespace

::testing::AssertionResult party_balances_consistent(db::Connection& conn) {
  std::map<std::string, double> expected;
  std::map<std::string, double> stored;
  for (auto& [id, opening, balance] :
       rows<std::string, double, double>(conn, "SELECT id, opening_balance, balance FROM parties")) {
    // Each party starts from its opening balance, so one without documents or payments is checked
    // as well.
    expected[id] = opening;
    stored[id] = balance;
  }
  for (auto& [party, doc_type, grand_total] : rows<std::string, std::string, double>(
           conn, "SELECT party_id, doc_type, grand_total FROM invoices WHERE party_id IS NOT NULL AND "
                 "IFNULL(deleted_at,'') = ''")) {
    // With an opening balance of 100, a sale of 500 brings the expected balance to 600, and an
    // "in" payment of 200 below then takes it to 400.
    expected[party] += ledgora::doc_type_rules(doc_type).balance_sign * grand_total;
  }
  // A payment taken with a document of a type without balance effect never moved the balance.
  for (auto& [party, payment_type, amount] : rows<std::string, std::string, double>(
           conn,
           "SELECT p.party_id, p.payment_type, p.amount FROM payments p WHERE p.party_id IS NOT NULL AND NOT ("
           "IFNULL(p.notes,'') = 'Invoice payment' AND EXISTS (SELECT 1 FROM payment_allocations a JOIN invoices i "
           "ON i.id = a.invoice_id WHERE a.payment_id = p.id AND i.doc_type NOT IN "
           "('sale','purchase','sale_return','purchase_return')))")) {
    // Only "out" adds; every other payment type is subtracted.
    expected[party] += payment_type == "out" ? amount : -amount;
  }
  std::ostringstream wrong;
  for (const auto& [party, want] : expected) {
    // A party id found on a document or payment but not in parties has no stored entry; operator[]
    // then gives 0, and a nonzero expected amount is reported.
    if (std::abs(stored[party] - want) > kTolerance) {
      wrong << "\n  party " << party << ": balance " << stored[party] << ", books say " << want;
    }
  }
  if (wrong.str().empty()) return ::testing::AssertionSuccess();
  return ::testing::AssertionFailure() << "party balances do not match the books:" << wrong.str();
}

::testing::AssertionResult invoice_paid_amounts_consistent(db::Connection& conn) {
  std::ostringstream wrong;
  for (auto& [id, number, grand_total, paid, balance, allocated] :
       rows<std::string, std::string, double, double, double, double>(
           conn,
           "SELECT i.id, i.invoice_number, i.grand_total, i.paid_amount, i.balance_amount, "
           "(SELECT COALESCE(SUM(a.amount), 0) FROM payment_allocations a WHERE a.invoice_id = i.id) "
           "FROM invoices i WHERE IFNULL(i.deleted_at,'') = ''")) {
    // With 700 allocated to an invoice of 500, the expected paid amount is 500 and the balance 0.
    const double want_paid = std::min(allocated, grand_total);
    // The balance is compared with what the stored paid amount leaves, not the expected one, so
    // the two columns must also agree with each other.
    if (std::abs(paid - want_paid) > kPaidTolerance || std::abs(balance - (grand_total - paid)) > kPaidTolerance) {
      wrong << "\n  " << number << " (" << id << "): grand total " << grand_total << ", paid " << paid
            << ", balance " << balance << ", allocated " << allocated;
    }
  }
  if (wrong.str().empty()) return ::testing::AssertionSuccess();
  return ::testing::AssertionFailure() << "paid amounts do not match the allocations:" << wrong.str();
}

::testing::AssertionResult books_consistent(db::Connection& conn) {
  auto balances = party_balances_consistent(conn);
  if (!balances) return balances;
  return invoice_paid_amounts_consistent(conn);
}

}  // namespace ledgora::testing
