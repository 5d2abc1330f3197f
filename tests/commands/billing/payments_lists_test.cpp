// The payment lists through the dispatcher: the register's filters, order
// and limit, the payments of one invoice, and a party's outstanding
// documents for allocating a new payment.
#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <vector>

#include "base/clock.h"
#include "support/payments_fixture.h"

namespace ledgora {
namespace {

using nlohmann::json;

// Checks which payments and documents the list commands answer, and in what order. Most records
// are made through the fixture's helpers under a replaced clock that moves on with each reading,
// because creation time breaks ties between equal dates. The lists are then reduced to amounts or
// ids, so that one comparison shows selection and order together. Tests that need equal stamps,
// many rows or an exact balance replace the clock again or write to the tables directly.
class PaymentLists : public testing::PaymentsFixture {
 protected:
  // The lambda captures the fixture and advances its counter, so each reading of the clock has a
  // side effect: the first gives 1714500000, the next 1714500001.
  void SetUp() override {
    PaymentsFixture::SetUp();
    // Every stamp one second after the last, so that creation order is unambiguous.
    set_clock_for_tests([this] { return TimePoint(std::chrono::seconds(1714500000 + ticks_++)); });
  }
  // The clock must be reset before the fixture goes away, since the lambda holds a pointer to it.
  void TearDown() override { set_clock_for_tests({}); }

  // Amounts serve as the payments' identities, so payments compared in one list need distinct
  // amounts.
  std::vector<double> amounts(const json& list) {
    std::vector<double> out;
    for (const json& p : list) out.push_back(p["amount"]);
    return out;
  }
  std::vector<double> listed(const json& args) { return amounts(ok("list_payments", args.dump())); }

  int64_t ticks_ = 0;
};

TEST_F(PaymentLists, TheRegisterFiltersByPartyAndDirection) {
  const std::string p1 = add_party("both", "Asha");
  const std::string p2 = add_party("customer", "Bina");
  pay("in", p1, 100, {}, "2024-04-10");
  pay("out", p1, 50, {}, "2024-04-11");
  pay("in", p2, 30, {}, "2024-04-09");
  pay("in", p2, 31, {}, "2024-04-10");  // same date as the 100, created later: listed first

  // Newest date first: 50 from 11 April, then 31 and 100 from the 10th, then 30 from the 9th.
  EXPECT_EQ(listed(json::object()), (std::vector<double>{50, 31, 100, 30}));
  EXPECT_EQ(listed({{"partyId", p1}}), (std::vector<double>{50, 100}));
  EXPECT_EQ(listed({{"paymentType", "in"}}), (std::vector<double>{31, 100, 30}));
  EXPECT_EQ(listed({{"partyId", p1}, {"paymentType", "in"}}), (std::vector<double>{100}));
  // An empty party id, like null below, means no party filter; for the type, "all" and the empty
  // text do the same.
  EXPECT_EQ(listed({{"partyId", ""}, {"paymentType", "all"}}), (std::vector<double>{50, 31, 100, 30}));
  EXPECT_EQ(listed({{"partyId", nullptr}, {"paymentType", ""}}), (std::vector<double>{50, 31, 100, 30}));
  // The type is compared with case, and an unknown one simply matches nothing here.
  EXPECT_EQ(listed({{"paymentType", "IN"}}), std::vector<double>{});
  EXPECT_EQ(listed({{"partyId", " " + p1}}), std::vector<double>{});  // not trimmed
}

TEST_F(PaymentLists, PaymentsOfOneStampKeepTheOrderTheyWereWritten) {
  const std::string party = add_party("customer", "Asha");
  const std::string bill = sale(party, 600);
  // The splits of one bill share their time: the register lists them last written first, the bill first written first.
  set_clock_for_tests([] { return TimePoint(std::chrono::seconds(1714600000)); });
  // The three amounts add up to the bill's 600, so each payment can be allocated in full. With the
  // clock standing still, only the order of writing can separate them.
  for (double amount : {100.0, 200.0, 300.0}) pay("in", party, amount, {{bill, amount}}, "2024-04-10");
  EXPECT_EQ(listed({{"partyId", party}}), (std::vector<double>{300, 200, 100}));
  EXPECT_EQ(amounts(ok("list_invoice_payments", json{{"invoiceId", bill}}.dump())), (std::vector<double>{100, 200, 300}));
}

TEST_F(PaymentLists, TheRegisterAnswersThe200Newest) {
  // One row more than the limit. Payments 0 to 99 get the earlier date and 100 to 200 the later
  // one.
  for (int i = 0; i < 201; ++i) {
    char created[32];
    // The counter is padded to three digits so that the stamps sort as text in the same order as
    // the numbers: 007 comes before 010.
    std::snprintf(created, sizeof created, "2024-04-01T00:00:%03d", i);
    ASSERT_TRUE(db::execute(conn(),
                            "INSERT INTO payments (id, payment_type, amount, mode, payment_date, created_at) "
                            "VALUES (?1, 'in', ?2, 'cash', ?3, ?4)",
                            {"p" + std::to_string(i), static_cast<double>(i), i < 100 ? "2024-04-01" : "2024-04-02",
                             std::string(created)})
                    .ok());
  }
  const std::vector<double> got = listed(json::object());
  ASSERT_EQ(got.size(), 200u);
  // The later date first (200 down to 100), then the earlier one newest first; payment 0 is left out.
  EXPECT_EQ(got.front(), 200);
  // The later date fills indexes 0 to 100 with amounts 200 down to 100, so index 101 begins the
  // earlier date at 99 and index 199 holds 1.
  EXPECT_EQ(got[100], 100);
  EXPECT_EQ(got[101], 99);
  EXPECT_EQ(got.back(), 1);
}

TEST_F(PaymentLists, APaymentNamesItsSmallestInvoice) {
  const std::string party = add_party("customer", "Asha");
  const std::string a = sale(party, 100);
  const std::string b = sale(party, 100);
  // The ids are sorted here, so the test does not depend on which sale received the smaller one.
  const std::string small = std::min(a, b), large = std::max(a, b);
  // The larger id is allocated first, so naming the smaller one below cannot come from the order
  // of the input.
  json split = pay("in", party, 100, {{large, 50}, {small, 50}});
  json loose = pay("in", party, 20);
  json twice = pay("in", party, 40, {{large, 20}, {large, 20}});

  const std::string small_number = invoice(small)["invoice_number"];
  const std::string large_number = invoice(large)["invoice_number"];
  json of_large = ok("list_invoice_payments", json{{"invoiceId", large}}.dump());
  ASSERT_EQ(of_large.size(), 2u);  // oldest first; the one allocated twice is listed once
  EXPECT_EQ(of_large[0]["id"], split["id"]);
  // The list was asked for the larger invoice, yet the payment still names the smaller one it is
  // also allocated to.
  EXPECT_EQ(of_large[0]["invoice_id"], small);
  EXPECT_EQ(of_large[0]["invoice_number"], small_number);
  EXPECT_EQ(of_large[1]["id"], twice["id"]);
  EXPECT_EQ(of_large[1]["invoice_number"], large_number);

  // A payment without allocations has no invoice to name, so both fields are null.
  EXPECT_EQ(loose["invoice_id"], nullptr);
  EXPECT_EQ(loose["invoice_number"], nullptr);
  for (const json& p : ok("list_payments")) {
    if (p["id"] == split["id"]) {
      EXPECT_EQ(p["invoice_id"], small);
    }
    if (p["id"] == loose["id"]) {
      EXPECT_EQ(p["invoice_id"], nullptr);
    }
  }
  // An unknown invoice gives an empty list, not an error.
  EXPECT_EQ(ok("list_invoice_payments", R"({"invoiceId":"no such invoice"})"), json::array());

  // A payment taken at billing is listed with its note.
  const std::string paid = sale(party, 300, 300);
  // The sale was paid in full when it was made, and that alone produced a payment allocated to it.
  json at_billing = ok("list_invoice_payments", json{{"invoiceId", paid}}.dump());
  ASSERT_EQ(at_billing.size(), 1u);
  EXPECT_EQ(at_billing[0]["notes"], "Invoice payment");
  EXPECT_EQ(at_billing[0]["payment_date"], "2024-04-01");
  EXPECT_EQ(at_billing[0]["amount"], 300.0);
}

TEST_F(PaymentLists, OutstandingDocumentsOfAParty) {
  const std::string party = add_party("both", "Asha");
  const std::string other = add_party("customer", "Bina");
  // The sales are created out of date order, so a list sorted by creation alone would come out
  // differently.
  const std::string later = sale(party, 300, 0, "2024-04-05");
  const std::string earlier = sale(party, 200, 50, "2024-04-02");
  const std::string same_day = sale(party, 100, 0, "2024-04-05");  // created after `later`
  const std::string settled = sale(party, 100, 0, "2024-04-01");
  const std::string nearly = sale(party, 100, 0, "2024-04-01");
  const std::string revoked = sale(party, 100, 0, "2024-04-01");
  // Another party's sale and the party's own sale return must both stay out of the lists below.
  sale(other, 100);
  document("sale_return", party, 100);
  const std::string purchase = document("purchase", party, 400);
  // The balances are set directly to sit on either side of the threshold: 0.005 counts as settled,
  // 0.006 is still outstanding.
  ASSERT_TRUE(db::execute(conn(), "UPDATE invoices SET balance_amount = 0.005 WHERE id = ?1", {settled}).ok());
  ASSERT_TRUE(db::execute(conn(), "UPDATE invoices SET balance_amount = 0.006 WHERE id = ?1", {nearly}).ok());
  ASSERT_TRUE(db::execute(conn(), "UPDATE invoices SET deleted_at = 'x' WHERE id = ?1", {revoked}).ok());

  json in = ok("list_party_outstanding_invoices", json{{"partyId", party}, {"paymentType", "in"}}.dump());
  std::vector<std::string> ids;
  for (const json& o : in) ids.push_back(o["id"]);
  // Oldest date first, then creation order: 1 April, 2 April, then the two of 5 April. The settled
  // and the deleted sale, also of 1 April, are missing.
  EXPECT_EQ(ids, (std::vector<std::string>{nearly, earlier, later, same_day}));
  // The 50 paid at billing leaves 200 - 50 = 150, hence the partial status.
  EXPECT_EQ(in[1], (json{{"id", earlier},
                         {"doc_type", "sale"},
                         {"invoice_number", invoice(earlier)["invoice_number"]},
                         {"invoice_date", "2024-04-02"},
                         {"grand_total", 200.0},
                         {"paid_amount", 50.0},
                         {"balance_amount", 150.0},
                         {"status", "partial"}}));

  // Outgoing money is matched with purchases, so only the purchase appears, although the party
  // also has open sales.
  json out = ok("list_party_outstanding_invoices", json{{"partyId", party}, {"paymentType", "out"}}.dump());
  ASSERT_EQ(out.size(), 1u);
  EXPECT_EQ(out[0]["id"], purchase);

  // Unlike the register, which answers an empty list for "IN", this command refuses an unknown
  // type.
  EXPECT_EQ(err("list_party_outstanding_invoices", json{{"partyId", party}, {"paymentType", "IN"}}.dump()),
            "invalid input: payment_type must be 'in' or 'out'");
}

// Blank ids are answered before any company is looked for.
class PaymentListsWithoutCompany : public testing::CommandFixture {};

TEST_F(PaymentListsWithoutCompany, BlankIdsAnswerEmptyLists) {
  // The blank party id, here a space and a tab, is answered first, so even the invalid type goes
  // unreported.
  EXPECT_EQ(call("list_party_outstanding_invoices", R"({"partyId":" \t","paymentType":"sideways"})"), R"({"ok":[]})");
  EXPECT_EQ(call("list_invoice_payments", R"({"invoiceId":" "})"), R"({"ok":[]})");
  EXPECT_EQ(call("list_party_outstanding_invoices", R"({"partyId":"p","paymentType":"in"})"),
            R"({"err":"not found: no company is currently open"})");
  EXPECT_EQ(call("list_invoice_payments", R"({"invoiceId":"i"})"), R"({"err":"not found: no company is currently open"})");
  EXPECT_EQ(call("list_payments"), R"({"err":"not found: no company is currently open"})");
  // A blank id gives an empty list, but a missing one is still an argument error.
  const std::string missing = err("list_invoice_payments", "{}");
  EXPECT_TRUE(missing.starts_with("invalid args `invoiceId` for command `list_invoice_payments`: ")) << missing;
}

}  // namespace
}  // namespace ledgora
