// Taking documents out of the books through the dispatcher: delete_invoice,
// revoke_sale_invoice with the administrator's check, restore_sale_invoice,
// list_revoked_invoices and the purge of old revocations, and the payments
// that go with a document or outlive it. Every scenario ends with the books
// checked against each other.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <string>
#include <vector>

#include "base/clock.h"
#include "commands/settings/shop_users.h"
#include "support/payments_fixture.h"
#include "support/payments_ledger.h"

namespace ledgora {
namespace {

using nlohmann::json;
using namespace std::chrono_literals;

class Removal : public testing::PaymentsFixture {
 protected:
  void SetUp() override {
    PaymentsFixture::SetUp();
    commands::set_org_admin_hash_iterations_for_tests(1000);
    ASSERT_TRUE(commands::store_org_admin_credentials("owner@shop.in", "s3cret").ok());
    set_clock_for_tests([this] { return clock_; });
  }
  void TearDown() override {
    set_clock_for_tests({});
    commands::set_org_admin_hash_iterations_for_tests(0);
  }

  static std::string revoke_args(const std::string& id, const std::string& password = "s3cret") {
    // The remembered hash decides; the portal address is never asked.
    return json{{"id", id}, {"username", "owner@shop.in"}, {"password", password}, {"apiBaseUrl", "http://127.0.0.1:1"}}
        .dump();
  }
  void revoke(const std::string& id) { EXPECT_EQ(call("revoke_sale_invoice", revoke_args(id)), R"({"ok":null})"); }
  std::string revoke_err(const std::string& id) { return err("revoke_sale_invoice", revoke_args(id)); }
  void remove(const std::string& id) { EXPECT_EQ(call("delete_invoice", json{{"id", id}}.dump()), R"({"ok":null})"); }
  json restore(const std::string& id) { return ok("restore_sale_invoice", json{{"id", id}}.dump()); }
  std::string restore_err(const std::string& id) { return err("restore_sale_invoice", json{{"id", id}}.dump()); }

  std::vector<std::string> revoked_ids() {
    std::vector<std::string> out;
    for (const json& i : ok("list_revoked_invoices")) out.push_back(i["id"]);
    return out;
  }
  bool exists(const std::string& id) { return i64("SELECT COUNT(*) FROM invoices WHERE id = ?1", {id}) == 1; }
  int64_t payments_of(const std::string& invoice_id) {
    return ok("list_invoice_payments", json{{"invoiceId", invoice_id}}.dump()).size();
  }

  TimePoint clock_ = std::chrono::sys_days(std::chrono::year(2024) / 5 / 2) + 10h;
};

TEST_F(Removal, DeletingASaleReversesItsEffects) {
  const std::string rice = add_item("Rice 1kg", 10);
  const std::string party = add_party("customer", "Asha");
  const std::string id = stock_document("sale", party, {{rice, 5, 250}}, 1000);
  ASSERT_EQ(stock(rice), 5);
  ASSERT_EQ(balance(party), 250);

  remove(id);
  EXPECT_EQ(stock(rice), 10);
  EXPECT_EQ(text("SELECT change_qty || ' ' || reason || ' ' || note FROM stock_movements WHERE ref_id = ?1 "
                 "ORDER BY rowid DESC LIMIT 1",
                 {id}),
            "5.0 adjustment Reversal");
  EXPECT_EQ(balance(party), 0);
  EXPECT_EQ(count("payments"), 0);
  EXPECT_EQ(count("payment_allocations"), 0);
  EXPECT_EQ(count("invoice_lines"), 0);
  EXPECT_EQ(err("get_invoice", json{{"id", id}}.dump()), "not found: invoice");
  EXPECT_EQ(err("delete_invoice", json{{"id", id}}.dump()), "not found: invoice");
  EXPECT_TRUE(testing::books_consistent(conn()));
}

TEST_F(Removal, APaymentSplitAtBillingGoesWithItsDocument) {
  const std::string party = add_party("customer", "Asha");
  const std::string id = save(json{{"doc_type", "sale"},
                                   {"invoice_date", "2024-04-01"},
                                   {"party_id", party},
                                   {"payments", {{{"mode", "cash"}, {"amount", 400}}, {{"mode", "upi"}, {"amount", 300}}}},
                                   {"lines", {{{"item_name", "Goods"}, {"price", 559}}}}}
                                  .dump())["id"];
  ASSERT_EQ(text("SELECT GROUP_CONCAT(amount, ' ') FROM (SELECT amount FROM payments ORDER BY amount DESC)"),
            "319.43 239.57");
  remove(id);
  // Neither portion equals the paid amount of 559; both were taken with this document and go with it.
  EXPECT_EQ(count("payments"), 0);
  EXPECT_EQ(balance(party), 0);
  EXPECT_TRUE(testing::books_consistent(conn()));
}

TEST_F(Removal, DocumentsWithoutEffects) {
  const std::string rice = add_item("Rice 1kg", 10);
  const std::string party = add_party("both", "Asha");
  const std::string order = stock_document("purchase_order", party, {{rice, 4, 10}});
  const std::string estimate = stock_document("estimate", party, {{rice, 4, 10}});
  const int64_t movements = count("stock_movements");
  remove(order);
  remove(estimate);
  EXPECT_EQ(stock(rice), 10);
  EXPECT_EQ(balance(party), 0);
  EXPECT_EQ(count("stock_movements"), movements);
  EXPECT_EQ(count("invoices"), 0);
  EXPECT_EQ(count("invoice_lines"), 0);
}

TEST_F(Removal, RevokingASale) {
  const std::string rice = add_item("Rice 1kg", 10);
  const std::string party = add_party("both", "Asha");
  const std::string purchase = stock_document("purchase", party, {{rice, 1, 10}});
  const std::string id = stock_document("sale", party, {{rice, 2, 500}}, 700, R"(,"payment_mode":"upi")");
  ASSERT_EQ(stock(rice), 9);
  ASSERT_EQ(balance(party), 290);  // -10 purchase, +300 unpaid
  EXPECT_EQ(ok("list_revoked_invoices"), json::array());

  EXPECT_EQ(revoke_err(purchase), "invalid input: only sale invoices can be revoked here");
  EXPECT_EQ(revoke_err("nope"), "not found: invoice");
  const std::string before = books_snapshot();
  EXPECT_EQ(err("revoke_sale_invoice", revoke_args(id, "wrong")), "invalid input: incorrect organization password");
  EXPECT_EQ(books_snapshot(), before);

  revoke(id);
  EXPECT_EQ(stock(rice), 11);
  EXPECT_EQ(balance(party), -10);
  EXPECT_EQ(count("payments"), 0);
  json revoked = ok("list_revoked_invoices");
  ASSERT_EQ(revoked.size(), 1u);
  EXPECT_EQ(revoked[0]["id"], id);
  EXPECT_EQ(testing::stamp_second(revoked[0]["deleted_at"]), "2024-05-02T10:00:00+00:00");
  EXPECT_EQ(revoked[0]["lines"], json::array());
  EXPECT_EQ(revoked[0]["paid_amount"], 700.0);  // kept for the restore
  for (const json& listed : ok("list_invoices")) EXPECT_NE(listed["id"], id);
  EXPECT_EQ(invoice(id)["lines"].size(), 1u);
  EXPECT_EQ(revoke_err(id), "invalid input: this invoice is already revoked");
  EXPECT_TRUE(testing::books_consistent(conn()));
}

TEST_F(Removal, RestoringWithinTheWindow) {
  const std::string rice = add_item("Rice 1kg", 10);
  const std::string party = add_party("customer", "Asha");
  const std::string id = stock_document("sale", party, {{rice, 2, 500}}, 700, R"(,"payment_mode":"upi")");
  revoke(id);
  EXPECT_EQ(restore_err(stock_document("sale", party, {{rice, 1, 100}})),
            "invalid input: this invoice is not in the restore list");

  clock_ += 86400s;  // exactly 24 hours: still restorable
  json restored = restore(id);
  EXPECT_EQ(restored["id"], id);
  EXPECT_EQ(restored["deleted_at"], nullptr);
  EXPECT_EQ(restored["lines"].size(), 1u);
  EXPECT_EQ(restored["paid_amount"], 700.0);
  EXPECT_EQ(stock(rice), 7);
  EXPECT_EQ(balance(party), 400);  // 300 of this sale, 100 of the other
  EXPECT_EQ(text("SELECT p.mode || ' ' || p.amount || ' ' || p.notes || ' ' || payment_date FROM payments p JOIN "
                 "payment_allocations a ON a.payment_id = p.id WHERE a.invoice_id = ?1",
                 {id}),
            "cash 700.0 Invoice payment 2024-04-01");
  EXPECT_EQ(payments_of(id), 1);
  EXPECT_EQ(revoked_ids(), std::vector<std::string>{});
  EXPECT_TRUE(testing::books_consistent(conn()));
}

TEST_F(Removal, ARestoreThatFindsTheStockGoneLeavesTheSaleRevoked) {
  const std::string rice = add_item("Rice 1kg", 5);
  const std::string party = add_party("customer", "Asha");
  const std::string id = stock_document("sale", party, {{rice, 5, 100}});
  revoke(id);
  stock_document("sale", "", {{rice, 5, 100}});  // sold to someone else meanwhile
  const std::string before = books_snapshot();
  EXPECT_EQ(restore_err(id),
            "invalid input: Not enough stock for \"Rice 1kg\" (available 0). Turn on Allow negative billing for "
            "this item to sell beyond stock.");
  EXPECT_EQ(books_snapshot(), before);
  EXPECT_EQ(revoked_ids(), std::vector<std::string>{id});
}

TEST_F(Removal, ThePurgeRemovesRevocationsPastTheWindow) {
  const std::string party = add_party("customer", "Asha");
  const std::string old_one = sale(party, 100);
  revoke(old_one);
  clock_ += 86401s;
  EXPECT_EQ(revoked_ids(), std::vector<std::string>{});
  EXPECT_FALSE(exists(old_one));
  EXPECT_EQ(count("invoice_lines"), 0);
  EXPECT_EQ(restore_err(old_one), "not found: invoice");

  // Revoking and restoring purge first as well.
  const std::string a = sale(party, 100), b = sale(party, 100), c = sale(party, 100);
  revoke(a);
  clock_ += 86401s;
  revoke(b);
  EXPECT_FALSE(exists(a));
  clock_ += 86401s;
  EXPECT_EQ(restore_err(c), "invalid input: this invoice is not in the restore list");
  EXPECT_FALSE(exists(b));
  EXPECT_TRUE(testing::books_consistent(conn()));
}

TEST_F(Removal, StampsAreComparedAsInstants) {
  // Now is 2024-05-03T10:00:01Z, so the window opened at 2024-05-02T10:00:01Z.
  clock_ += 86401s;
  struct Case {
    const char* stamp;
    bool kept;
  };
  const Case cases[] = {
      {"2024-05-03T14:00:00+05:30", true},          // 08:30Z today
      {"2024-05-03T08:30:00.123456Z", true},
      {"2024-05-02T09:00:00-02:00", true},          // 11:00Z yesterday: after the bound, though its text sorts before
      {"2024-05-02T15:00:00+05:30", false},         // 09:30Z yesterday: before the bound, though its text sorts after
      {"2024-05-02T10:00:01+00:00", true},          // exactly 24 hours
      {"2024-05-02T10:00:00.999+00:00", false},
      {"yes", false},
      {"2024-02-30T00:00:00Z", false},
      {"2024-05-03 08:00:00Z", false},
      {"2024-05-03T08:00:00", false},
  };
  std::vector<std::pair<std::string, const Case*>> docs;
  for (const Case& c : cases) {
    const std::string id = sale("", 10);
    ASSERT_TRUE(db::execute(conn(), "UPDATE invoices SET deleted_at = ?2 WHERE id = ?1", {id, c.stamp}).ok());
    docs.emplace_back(id, &c);
  }
  const std::vector<std::string> listed = revoked_ids();
  for (const auto& [id, c] : docs) {
    EXPECT_EQ(exists(id), c->kept) << c->stamp;
    EXPECT_EQ(std::find(listed.begin(), listed.end(), id) != listed.end(), c->kept) << c->stamp;
  }
  // Newest stamp text first.
  ASSERT_EQ(listed.size(), 4u);
  EXPECT_EQ(listed.front(), docs[0].first);
  EXPECT_EQ(listed.back(), docs[2].first);
}

// Regression: payments were matched by party, amount and date, so a second
// bill of the same amount on the same day (or any walk-in bill) lost its payment.
TEST_F(Removal, OnlyTheDocumentsOwnPaymentsGo) {
  const std::string party = add_party("customer", "Asha");
  for (const bool revoking : {false, true}) {
    for (const std::string& who : {party, std::string()}) {
      const std::string first = sale(who, 500, 500);
      const std::string second = sale(who, 500, 500);
      const int64_t payments = count("payments");
      if (revoking) {
        revoke(first);
      } else {
        remove(first);
      }
      EXPECT_EQ(count("payments"), payments - 1) << revoking << " " << who;
      EXPECT_EQ(payments_of(second), 1) << revoking << " " << who;
      EXPECT_EQ(invoice(second)["status"], "paid");
    }
  }
  EXPECT_EQ(balance(party), 0);
  EXPECT_TRUE(testing::books_consistent(conn()));
}

// Regression: an allocation to a revoked sale kept the purge from deleting it,
// and the failing purge then failed every revoked-invoice command.
TEST_F(Removal, ARevokedSaleTakesNoAllocationAndNeverStopsThePurge) {
  const std::string party = add_party("customer", "Asha");
  const std::string blocked = sale(party, 100);
  const std::string plain = sale(party, 100);
  revoke(blocked);
  revoke(plain);
  const std::string before = books_snapshot();
  EXPECT_EQ(pay_err("in", party, 100, {{blocked, 100}}), "not found: invoice " + blocked);
  EXPECT_EQ(books_snapshot(), before);

  // An allocation left by an older version still refers to the revoked sale.
  ASSERT_TRUE(db::execute(conn(),
                          "INSERT INTO payments (id, payment_type, party_id, amount, mode, payment_date, created_at) "
                          "VALUES ('older', 'in', ?1, 50, 'cash', '2024-04-01', '2024-04-01')",
                          {party})
                  .ok());
  ASSERT_TRUE(db::execute(conn(), "INSERT INTO payment_allocations (id, payment_id, invoice_id, amount) VALUES "
                                  "('older-a', 'older', ?1, 50)",
                          {blocked})
                  .ok());
  clock_ += 86401s;
  EXPECT_EQ(ok("list_revoked_invoices"), json::array());
  EXPECT_FALSE(exists(plain));
  EXPECT_TRUE(exists(blocked));  // passed over

  const std::string next = sale(party, 100);
  revoke(next);
  EXPECT_EQ(revoked_ids(), std::vector<std::string>{next});
  json restored = restore(next);
  EXPECT_EQ(restored["deleted_at"], nullptr);
}

// Regression: deleting a revoked sale reversed its stock and balance a second time.
TEST_F(Removal, DeletingARevokedSaleReversesNothingAgain) {
  const std::string rice = add_item("Rice 1kg", 10);
  const std::string party = add_party("customer", "Asha");
  const std::string id = stock_document("sale", party, {{rice, 4, 100}}, 150);
  revoke(id);
  ASSERT_EQ(stock(rice), 10);
  ASSERT_EQ(balance(party), 0);
  remove(id);
  EXPECT_EQ(stock(rice), 10);
  EXPECT_EQ(balance(party), 0);
  EXPECT_EQ(i64("SELECT COUNT(*) FROM stock_movements WHERE ref_id = ?1", {id}), 2);  // the sale and one reversal
  EXPECT_FALSE(exists(id));
  EXPECT_EQ(count("payments"), 0);
  EXPECT_TRUE(testing::books_consistent(conn()));
}

// Regression: a sale converted from an estimate with a godown took its stock
// from that godown without recording it, so a revocation put the stock back
// into the godown and the restore took it again from no godown.
TEST_F(Removal, ASaleConvertedFromAGodownIsRestoredToThatGodown) {
  const std::string rice = add_item("Rice 1kg", 10);
  const std::string godown = add_godown("Back store");
  add_godown_movement(rice, godown, 5);
  auto in_godown = [&] {
    return f64("SELECT COALESCE(SUM(change_qty), 0) FROM stock_movements WHERE godown_id = ?1 AND item_id = ?2",
               {godown, rice});
  };
  const std::string estimate =
      stock_document("estimate", "", {{rice, 2, 10}}, 0, R"(,"godown_id":")" + godown + "\"");
  const std::string id = ok("convert_estimate_to_sale", json{{"estimateId", estimate}}.dump())["id"];
  ASSERT_EQ(in_godown(), 3);
  revoke(id);
  ASSERT_EQ(in_godown(), 5);
  json restored = restore(id);
  EXPECT_EQ(restored["godown_id"], godown);
  EXPECT_EQ(in_godown(), 3);

  // The restore checks the godown's stock, not the item's.
  revoke(id);
  stock_document("sale", "", {{rice, 4, 10}}, 0, R"(,"godown_id":")" + godown + "\"");
  EXPECT_EQ(restore_err(id), "invalid input: Not enough stock in godown for \"Rice 1kg\" (available 1.00).");
  EXPECT_EQ(revoked_ids(), std::vector<std::string>{id});
}

// Regression: a payment saved on its own and allocated to a document was
// counted off the balance twice when the document was deleted or revoked,
// and restoring added a second payment of the same money. A restore gives
// the payment its allocation back.
TEST_F(Removal, PaymentsSavedOnTheirOwnOutliveTheirDocument) {
  enum Action { Delete, Revoke, RevokeAndRestore };
  struct Case {
    const char* name;
    const char* doc_type;
    double total, paid_at_billing, paid_later;
    Action action;
    double balance;  // worked by hand: documents that stand, less every payment that stands
    int64_t payments;
    double paid_after;  // the restored document's paid amount
  };
  const Case cases[] = {
      {"delete an unpaid sale", "sale", 1000, 0, 400, Delete, -400, 1, 0},
      {"revoke an unpaid sale", "sale", 1000, 0, 400, Revoke, -400, 1, 0},
      {"revoke and restore an unpaid sale", "sale", 1000, 0, 400, RevokeAndRestore, 600, 1, 400},
      {"delete a part-paid sale", "sale", 1000, 300, 200, Delete, -200, 1, 0},
      {"revoke a part-paid sale", "sale", 1000, 300, 200, Revoke, -200, 1, 0},
      {"revoke and restore a part-paid sale", "sale", 1000, 300, 200, RevokeAndRestore, 500, 2, 500},
      {"delete an unpaid purchase", "purchase", 800, 0, 300, Delete, 300, 1, 0},
      {"delete a part-paid purchase", "purchase", 800, 500, 300, Delete, 300, 1, 0},
  };
  for (const Case& c : cases) {
    const std::string party = add_party("both", c.name);
    const std::string id = document(c.doc_type, party, c.total, c.paid_at_billing);
    const std::string direction = std::string(c.doc_type) == "sale" ? "in" : "out";
    const std::string later = pay(direction, party, c.paid_later, {{id, c.paid_later}})["id"];
    if (c.action == Delete) {
      remove(id);
    } else {
      revoke(id);
    }
    if (c.action == RevokeAndRestore) {
      json restored = restore(id);
      EXPECT_EQ(restored["paid_amount"], c.paid_after) << c.name;
      EXPECT_EQ(restored["balance_amount"], c.total - c.paid_after) << c.name;
    }
    EXPECT_EQ(balance(party), c.balance) << c.name;
    EXPECT_EQ(i64("SELECT COUNT(*) FROM payments WHERE party_id = ?1", {party}), c.payments) << c.name;
    // The later payment stands, allocated to the document only once it is back.
    json listed = ok("list_payments", json{{"partyId", party}}.dump());
    bool found = false;
    for (const json& p : listed) {
      if (p["id"] == later) {
        found = true;
        EXPECT_EQ(p["invoice_id"], c.action == RevokeAndRestore ? json(id) : json(nullptr)) << c.name;
      }
    }
    EXPECT_TRUE(found) << c.name;
  }
  EXPECT_TRUE(testing::books_consistent(conn()));
}

// Regression: a restored sale lost its link to the payments saved on their
// own, so it answered "unpaid" and the outstanding list asked for money the
// party's balance rightly no longer counted.
TEST_F(Removal, ARestoredSaleGetsBackThePaymentsThatStillStand) {
  auto outstanding = [&](const std::string& party) {
    json due = json::array();
    for (const json& i : ok("list_party_outstanding_invoices", json{{"partyId", party}, {"paymentType", "in"}}.dump())) {
      due.push_back({i["id"], i["balance_amount"]});
    }
    return due;
  };
  struct Case {
    const char* name;
    std::vector<double> payments;  // each saved on its own, allocated to the sale
    int deleted_while_revoked;     // the index of a payment deleted meanwhile, or -1
    double paid, due;              // worked by hand
    const char* status;
  };
  const Case cases[] = {
      // 1,000 less the 400 paid: 600 due, and the balance says 600 too.
      {"one payment of 400", {400}, -1, 400, 600, "partial"},
      // Both stand: 300 + 200 paid, 500 due.
      {"two payments", {300, 200}, -1, 500, 500, "partial"},
      // The 200 is gone: only the 300 comes back, 700 due (and owed).
      {"one of two deleted meanwhile", {300, 200}, 1, 300, 700, "partial"},
      // Paid in full by one payment: nothing due.
      {"paid in full", {1000}, -1, 1000, 0, "paid"},
  };
  for (const Case& c : cases) {
    const std::string party = add_party("customer", c.name);
    const std::string id = sale(party, 1000);
    std::vector<std::string> payment_ids;
    for (const double amount : c.payments) payment_ids.push_back(pay("in", party, amount, {{id, amount}})["id"]);
    revoke(id);
    EXPECT_EQ(outstanding(party), json::array()) << c.name;
    if (c.deleted_while_revoked >= 0) {
      ok("delete_payment", json{{"id", payment_ids[static_cast<size_t>(c.deleted_while_revoked)]}}.dump());
    }
    json restored = restore(id);
    EXPECT_EQ(restored["paid_amount"], c.paid) << c.name;
    EXPECT_EQ(restored["balance_amount"], c.due) << c.name;
    EXPECT_EQ(restored["status"], c.status) << c.name;
    EXPECT_EQ(outstanding(party), c.due > 0 ? json::array({{id, c.due}}) : json::array()) << c.name;
    EXPECT_EQ(balance(party), c.due) << c.name;
    EXPECT_EQ(payments_of(id), static_cast<int64_t>(c.payments.size()) - (c.deleted_while_revoked >= 0 ? 1 : 0))
        << c.name;
  }
  EXPECT_EQ(count("revoked_allocations"), 0);
  EXPECT_TRUE(testing::books_consistent(conn()));

  // What a revocation keeps goes with the document when it is purged; a
  // deletion keeps it, for an edit made elsewhere that may win over it.
  const std::string party = add_party("customer", "Kept");
  const std::string deleted = sale(party, 1000);
  const std::string purged = sale(party, 1000);
  pay("in", party, 100, {{deleted, 100}});
  pay("in", party, 100, {{purged, 100}});
  revoke(deleted);
  revoke(purged);
  EXPECT_EQ(count("revoked_allocations"), 2);
  remove(deleted);
  EXPECT_EQ(count("revoked_allocations"), 2);
  clock_ += 86401s;
  EXPECT_EQ(ok("list_revoked_invoices"), json::array());
  EXPECT_EQ(count("revoked_allocations"), 1);
  EXPECT_EQ(balance(party), -200);  // both payments stand, with no bill against them
  EXPECT_TRUE(testing::books_consistent(conn()));
}

TEST_F(Removal, ADayOfTrading) {
  const std::string rice = add_item("Rice 1kg", 20);
  const std::string asha = add_party("customer", "Asha");
  const std::string bina = add_party("customer", "Bina");
  const std::string ravi = add_party("supplier", "Ravi Traders");

  const std::string purchase = stock_document("purchase", ravi, {{rice, 10, 80}}, 500, R"(,"payment_mode":"bank")");
  const std::string split = save(json{{"doc_type", "sale"},
                                      {"invoice_date", "2024-04-01"},
                                      {"party_id", asha},
                                      {"payments", {{{"mode", "cash"}, {"amount", 200}}, {{"mode", "upi"}, {"amount", 100}}}},
                                      {"lines", {{{"item_id", rice}, {"item_name", "Rice"}, {"quantity", 3}, {"price", 150}}}}}
                                     .dump())["id"];
  const std::string unpaid = stock_document("sale", asha, {{rice, 2, 150}});
  stock_document("sale", "", {{rice, 1, 150}}, 150);
  EXPECT_EQ(stock(rice), 24);
  EXPECT_EQ(balance(asha), 450);
  EXPECT_EQ(balance(ravi), -300);

  const std::string asha_pays = pay("in", asha, 400, {{split, 150}, {unpaid, 250}})["id"];
  EXPECT_EQ(balance(asha), 50);
  EXPECT_TRUE(testing::books_consistent(conn()));

  revoke(unpaid);
  EXPECT_EQ(balance(asha), -250);
  EXPECT_EQ(stock(rice), 26);
  restore(unpaid);
  EXPECT_EQ(balance(asha), 50);
  EXPECT_EQ(stock(rice), 24);
  EXPECT_EQ(invoice(unpaid)["paid_amount"], 250.0);  // Asha's 250 is on it again
  EXPECT_EQ(invoice(unpaid)["status"], "partial");

  pay("out", ravi, 300, {{purchase, 300}});
  EXPECT_EQ(balance(ravi), 0);
  remove(purchase);
  EXPECT_EQ(balance(ravi), 300);  // the 300 paid to Ravi stands with no bill against it
  EXPECT_EQ(stock(rice), 14);

  const std::string estimate = stock_document("estimate", bina, {{rice, 2, 150}});
  ok("convert_estimate_to_sale", json{{"estimateId", estimate}}.dump());
  EXPECT_EQ(balance(bina), 300);
  EXPECT_EQ(stock(rice), 12);

  ok("delete_payment", json{{"id", asha_pays}}.dump());
  EXPECT_EQ(balance(asha), 450);
  EXPECT_EQ(invoice(split)["paid_amount"], 300.0);
  EXPECT_TRUE(testing::books_consistent(conn()));
}

TEST_F(Removal, TheBooksCheckFindsWhatDoesNotAddUp) {
  const std::string party = add_party("customer", "Asha");
  const std::string id = sale(party, 1000);
  pay("in", party, 400, {{id, 400}});
  ASSERT_TRUE(testing::books_consistent(conn()));
  ASSERT_TRUE(db::execute(conn(), "UPDATE parties SET balance = 1000 WHERE id = ?1", {party}).ok());
  EXPECT_FALSE(testing::party_balances_consistent(conn()));
  ASSERT_TRUE(db::execute(conn(), "UPDATE parties SET balance = 600 WHERE id = ?1", {party}).ok());
  ASSERT_TRUE(db::execute(conn(), "UPDATE invoices SET paid_amount = 0 WHERE id = ?1", {id}).ok());
  EXPECT_TRUE(testing::party_balances_consistent(conn()));
  EXPECT_FALSE(testing::invoice_paid_amounts_consistent(conn()));
}

}  // namespace
}  // namespace ledgora
