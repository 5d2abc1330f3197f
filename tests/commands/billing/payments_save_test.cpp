// save_payment and delete_payment through the dispatcher: the input checks,
// the party's balance, allocations to invoices with their tolerances, and
// deleting a payment with its allocations.
#include <gtest/gtest.h>

#include <regex>
#include <string>

#include "commands/billing/payments.h"
#include "support/payments_fixture.h"
#include "support/payments_ledger.h"

namespace ledgora {
namespace {

using nlohmann::json;

// Each test builds its own parties and invoices with the fixture's helpers, sends commands as JSON
// text, and reads back the stored invoice, the party's balance and the row counts. ok and pay hand
// back the saved row, err and pay_err the text of a refusal. A positive balance is money the party
// owes: a sale raises it, an 'in' payment lowers it, and an 'out' payment raises it, as from -800
// to -500. Deleting a payment has to reverse what saving it did, so the delete tests compare
// against the figures from before the payment.
class SavePayment : public testing::PaymentsFixture {};

// The cases share one database, so the counts after the loop hold only if no case wrote a row,
// including those that fail as late as the foreign key.
TEST_F(SavePayment, InputChecksWriteNothing) {
  const std::string party = add_party("customer", "Asha");
  const std::string inv = sale(party, 100);
  // The input is the bare payment, which the loop wraps under "input"; the error is the whole
  // display text, prefix included.
  struct Case {
    const char* name;
    json input;
    std::string error;
  };
  // Valid as it stands, and equal to the 100 due on the invoice, so a refusal comes from the patch
  // and not from the base.
  const json base = {{"payment_type", "in"}, {"party_id", party}, {"amount", 100}, {"mode", "cash"},
                     {"payment_date", "2024-04-10"}};
  // Works on a copy, so base stays the same for the next case. A merge patch removes a key whose
  // value is null, so {"party_id", nullptr} sends a payment with no party_id at all; an array such
  // as allocations is replaced whole.
  auto with = [&](json patch) {
    json j = base;
    j.merge_patch(patch);
    return j;
  };
  // The case with mode and date both blank pins the order: mode is checked first. Amounts in the
  // messages are whole numbers, so 100.02 against 100 reads "(100) must equal (100)" although the
  // 0.02 is what gets it refused. A blank party counts as none once there are allocations, but an
  // empty party text without allocations gets as far as the database and fails the foreign key.
  const Case cases[] = {
      {"zero amount", with({{"amount", 0}}), "invalid input: amount must be greater than zero"},
      {"negative amount", with({{"amount", -5}}), "invalid input: amount must be greater than zero"},
      {"blank mode", with({{"mode", "   "}}), "invalid input: payment mode is required"},
      {"blank mode and date", with({{"mode", " "}, {"payment_date", " "}}), "invalid input: payment mode is required"},
      {"blank date", with({{"payment_date", "\t"}}), "invalid input: payment_date is required"},
      {"upper-case type", with({{"payment_type", "IN"}}), "invalid input: payment_type must be 'in' or 'out'"},
      {"type with a blank", with({{"payment_type", " in"}}), "invalid input: payment_type must be 'in' or 'out'"},
      {"allocations over", with({{"allocations", {{{"invoice_id", inv}, {"amount", 100.02}}}}}),
       "invalid input: allocations (100) must equal payment amount (100)"},
      {"allocations under", with({{"allocations", {{{"invoice_id", inv}, {"amount", 60}}}}}),
       "invalid input: allocations (60) must equal payment amount (100)"},
      {"allocations without party", with({{"party_id", nullptr}, {"allocations", {{{"invoice_id", inv}, {"amount", 100}}}}}),
       "invalid input: party is required when allocating to invoices"},
      {"allocations with a blank party", with({{"party_id", " "}, {"allocations", {{{"invoice_id", inv}, {"amount", 100}}}}}),
       "invalid input: party is required when allocating to invoices"},
      {"unknown invoice", with({{"allocations", {{{"invoice_id", "nope"}, {"amount", 100}}}}}),
       "not found: invoice nope"},
      {"unknown party", with({{"party_id", "nobody"}}), "database error: FOREIGN KEY constraint failed"},
      {"empty party text", with({{"party_id", ""}}), "database error: FOREIGN KEY constraint failed"},
  };
  // EXPECT rather than ASSERT lets the remaining cases run after a mismatch, and the streamed name
  // tells which one failed.
  for (const Case& c : cases) {
    EXPECT_EQ(err("save_payment", json{{"input", c.input}}.dump()), c.error) << c.name;
  }
  EXPECT_EQ(count("payments"), 0);
  EXPECT_EQ(count("payment_allocations"), 0);
  // The 100 is the sale made at the top; a refused payment that still moved the balance would show
  // here.
  EXPECT_EQ(balance(party), 100);

  // A missing amount fails while the arguments are being decoded, before the checks above, hence
  // the other prefix. Only the prefix and the field name are compared, which leaves the rest of
  // the wording free.
  const std::string missing = err("save_payment", R"({"input":{"payment_type":"in","mode":"cash","payment_date":"d"}})");
  EXPECT_TRUE(missing.starts_with("invalid args `input` for command `save_payment`: ")) << missing;
  EXPECT_NE(missing.find("amount"), std::string::npos) << missing;
}

TEST_F(SavePayment, APaymentMovesItsPartysBalanceByItsWholeAmount) {
  // The third argument is the opening balance: 1200 owed by the customer, 800 owed to the
  // supplier.
  const std::string customer = add_party("customer", "Asha", 1200);
  const std::string supplier = add_party("supplier", "Ravi Traders", -800);
  json in = ok("save_payment", json{{"input",
                                     {{"payment_type", "in"}, {"party_id", customer}, {"party_name", "Asha"},
                                      {"amount", 500}, {"mode", "upi"}, {"reference", "UTR1"},
                                      {"payment_date", "2024-04-10"}, {"notes", "part"}}}}
                                   .dump());
  // The id is random, so only its shape is checked: a version 4 UUID has a 4 at the start of the
  // third group and one of 8, 9, a or b at the start of the fourth. It is then erased, as is
  // created_at, so that the rest can be compared as one object, where an extra or missing key
  // fails too.
  EXPECT_TRUE(std::regex_match(in["id"].get<std::string>(),
                               std::regex("[0-9a-f]{8}-[0-9a-f]{4}-4[0-9a-f]{3}-[89ab][0-9a-f]{3}-[0-9a-f]{12}")));
  in.erase("id");
  EXPECT_TRUE(in["created_at"].is_string());
  in.erase("created_at");
  // The parentheses around the json value are needed: the macro would otherwise split its
  // arguments at the commas inside the braces. Without allocations both invoice fields are present
  // but null.
  EXPECT_EQ(in, (json{{"payment_type", "in"}, {"party_id", customer}, {"party_name", "Asha"}, {"amount", 500.0},
                      {"mode", "upi"}, {"reference", "UTR1"}, {"payment_date", "2024-04-10"}, {"notes", "part"},
                      {"invoice_id", nullptr}, {"invoice_number", nullptr}}));
  EXPECT_EQ(balance(customer), 700);

  pay("out", supplier, 300);
  EXPECT_EQ(balance(supplier), -500);

  // Without a party nothing but the payment is written.
  json walk_in = pay("in", "", 50);
  EXPECT_EQ(walk_in["party_id"], nullptr);
  // The customer's, the supplier's and the walk-in payment.
  EXPECT_EQ(count("payments"), 3);
  // Saved payments are marked for synchronisation.
  EXPECT_EQ(i64("SELECT COUNT(*) FROM payments WHERE updated_at IS NULL AND sync_id IS NULL AND deleted_at IS NULL"),
            3);
}

TEST_F(SavePayment, AllocationsRaiseThePaidAmountOfTheirInvoices) {
  const std::string party = add_party("customer", "Asha");
  const std::string a = sale(party, 100);
  const std::string b = sale(party, 100);
  // An allocation of 0 and one without an invoice are dropped.
  json p = ok("save_payment", json{{"input",
                                    {{"payment_type", "in"}, {"party_id", party}, {"amount", 100}, {"mode", "cash"},
                                     {"payment_date", "2024-04-10"},
                                     {"allocations", {{{"invoice_id", a}, {"amount", 60}},
                                                      {{"invoice_id", b}, {"amount", 40}},
                                                      {{"invoice_id", b}, {"amount", 0}},
                                                      {{"invoice_id", "  "}, {"amount", 5}}}}}}}
                                  .dump());
  // Four allocations were sent and two are stored. The dropped 5 is left out of the sum as well,
  // since 60 + 40 matches the payment of 100 and 105 would be refused.
  EXPECT_EQ(count("payment_allocations"), 2);
  // A payment over several invoices reports the one with the smallest id, not the first one sent.
  // The ids are generated, so the expected one is worked out here.
  const std::string first = std::min(a, b);
  EXPECT_EQ(p["invoice_id"], first);
  EXPECT_EQ(p["invoice_number"], invoice(first)["invoice_number"]);
  json got_a = invoice(a), got_b = invoice(b);
  EXPECT_EQ(got_a["paid_amount"], 60.0);
  EXPECT_EQ(got_a["balance_amount"], 40.0);
  EXPECT_EQ(got_a["status"], "partial");
  EXPECT_EQ(got_b["paid_amount"], 40.0);
  EXPECT_EQ(got_b["balance_amount"], 60.0);
  EXPECT_EQ(got_b["status"], "partial");
  EXPECT_EQ(balance(party), 100);  // 200 billed, 100 received

  // Deleting the payment puts both invoices and the balance back.
  EXPECT_EQ(call("delete_payment", json{{"id", p["id"]}}.dump()), R"({"ok":null})");
  for (const std::string& id : {a, b}) {
    json got = invoice(id);
    EXPECT_EQ(got["paid_amount"], 0.0);
    EXPECT_EQ(got["balance_amount"], 100.0);
    EXPECT_EQ(got["status"], "unpaid");
  }
  EXPECT_EQ(balance(party), 200);
  EXPECT_EQ(count("payment_allocations"), 0);
  EXPECT_EQ(count("payments"), 0);
  EXPECT_TRUE(testing::books_consistent(conn()));
}

TEST_F(SavePayment, AllocationTolerances) {
  const std::string party = add_party("customer", "Asha");
  // Two allocations of 50.002 add up to 100.004, which rounds to the payment's 100.00.
  const std::string a = sale(party, 100);
  // Both allocations go to the same invoice and together run 0.004 past the 100 due, which is
  // inside the 0.01 allowance.
  pay("in", party, 100, {{a, 50.002}, {a, 50.002}});
  EXPECT_EQ(invoice(a)["status"], "paid");

  // 0.005 above what is due fits within 0.01: the invoice is paid in full and the row keeps 100.005; the
  // balance moves in whole paise, the half away from zero (100.01), as every PC works it out from the books.
  const std::string b = sale(party, 100);
  pay("in", party, 100.005, {{b, 100.005}});
  json got = invoice(b);
  EXPECT_EQ(got["paid_amount"], 100.0);
  EXPECT_EQ(got["balance_amount"], 0.0);
  EXPECT_EQ(got["status"], "paid");
  EXPECT_EQ(f64("SELECT amount FROM payment_allocations WHERE invoice_id = ?1", {b}), 100.005);
  // Gives -0.01, the 0.01 being the rounded half paisa received beyond the two bills of 100. The
  // sum is of binary fractions, hence a comparison with a margin.
  EXPECT_NEAR(balance(party), 200 - 100 - 100.01, 1e-9);  // the first payment was of 100

  // The stored balance is the bound; amounts in the text are whole, ties to even (102.5 -> 102, 99.5 -> 100).
  const std::string c = sale(party, 100, 0.5);
  // The 0.5 is received at billing, so 99.5 is due, which the message shows as 100. The bound
  // itself is not rounded.
  EXPECT_EQ(pay_err("in", party, 150, {{c, 150}}), "invalid input: cannot allocate 150 \u2014 only 100 due");
  EXPECT_EQ(pay_err("in", party, 102.5, {{c, 102.5}}), "invalid input: cannot allocate 102 \u2014 only 100 due");

  // Two allocations to one invoice pass the first checks; the second fails when applied and nothing stays.
  const std::string d = sale(party, 100);
  // Earlier payments in this test have already moved the balance and added rows, so the refusal is
  // measured against a snapshot and not against zero.
  const double before = balance(party);
  const int64_t payments = count("payments");
  // 60 + 60 matches the payment, and each 60 alone fits in the 100 due. Once the first is applied
  // only 40 is left, so the second is refused, with "on this invoice" marking the later check. The
  // payment row and the first allocation must then be undone together.
  EXPECT_EQ(pay_err("in", party, 120, {{d, 60}, {d, 60}}),
            "invalid input: cannot allocate 60 \u2014 only 40 due on this invoice");
  EXPECT_EQ(invoice(d)["paid_amount"], 0.0);
  EXPECT_EQ(balance(party), before);
  EXPECT_EQ(count("payments"), payments);

  // An invoice of grand total 0 takes at most 0.01 and stays paid at 0.
  const std::string zero = sale(party, 0);
  // 0.02 is above the allowance of 0.01 over a balance of 0; both figures round to 0 in the text.
  EXPECT_EQ(pay_err("in", party, 0.02, {{zero, 0.02}}), "invalid input: cannot allocate 0 \u2014 only 0 due");
  // The payment is accepted, but the paid amount is capped at the grand total and so stays 0.
  pay("in", party, 0.01, {{zero, 0.01}});
  EXPECT_EQ(invoice(zero)["paid_amount"], 0.0);
  EXPECT_EQ(invoice(zero)["status"], "paid");
}

TEST_F(SavePayment, AllocationsMustMatchTheDirectionAndTheParty) {
  // A party of type "both" can have sales and purchases alike, so the direction can be wrong while
  // the party is right.
  const std::string party = add_party("both", "Asha");
  const std::string other = add_party("customer", "Bina");
  const std::string purchase = document("purchase", party, 100);
  const std::string sale_return = document("sale_return", party, 100);
  const std::string theirs = sale(other, 100);
  // A bill without a party matches no selected party, so it is refused just like another
  // customer's bill.
  const std::string walk_in = sale("", 100);
  const std::string mine = sale(party, 100);
  // The invoice here belongs to the paying party, which leaves the direction as the only reason to
  // refuse. An 'in' payment does not accept a sale return either, although it comes from the sales
  // side.
  EXPECT_EQ(pay_err("in", party, 100, {{purchase, 100}}), "invalid input: invoice " + purchase + " is not a sale document");
  EXPECT_EQ(pay_err("in", party, 100, {{sale_return, 100}}),
            "invalid input: invoice " + sale_return + " is not a sale document");
  EXPECT_EQ(pay_err("out", party, 100, {{mine, 100}}), "invalid input: invoice " + mine + " is not a purchase document");
  EXPECT_EQ(pay_err("in", party, 100, {{theirs, 100}}),
            "invalid input: invoice " + theirs + " does not belong to the selected party");
  EXPECT_EQ(pay_err("in", party, 100, {{walk_in, 100}}),
            "invalid input: invoice " + walk_in + " does not belong to the selected party");
  // The checks run before anything is written, the later allocations included.
  EXPECT_EQ(pay_err("in", party, 200, {{mine, 100}, {theirs, 100}}),
            "invalid input: invoice " + theirs + " does not belong to the selected party");
  EXPECT_EQ(count("payments"), 0);
  EXPECT_EQ(invoice(mine)["paid_amount"], 0.0);

  // The purchase refused for 'in' is accepted for 'out', so the earlier refusals left it
  // untouched.
  pay("out", party, 100, {{purchase, 100}});
  EXPECT_EQ(invoice(purchase)["status"], "paid");
  EXPECT_TRUE(testing::books_consistent(conn()));
}

TEST_F(SavePayment, TheStatusRuleAfterAnAllocationChanges) {
  struct Case {
    double paid, total;
    const char* status;
  };
  // The rule has a small margin at both ends: 99.995 of 100 is paid but 99.99 is partial, and
  // 0.005 received is still unpaid while 0.006 is partial. A total of zero or less is paid with
  // nothing received, so that case has to win over "unpaid".
  const Case cases[] = {{99.995, 100, "paid"}, {99.99, 100, "partial"}, {0.006, 100, "partial"},
                        {0.005, 100, "unpaid"}, {0, 0, "paid"},          {0, -5, "paid"}};
  for (const Case& c : cases) {
    EXPECT_EQ(commands::payment_status_for(c.paid, c.total), c.status) << c.paid << " of " << c.total;
  }
}

class DeletePayment : public testing::PaymentsFixture {};

TEST_F(DeletePayment, UndoesTheBalanceAndTheAllocations) {
  // An unknown id is an error here, whereas delete_item_addon and delete_item_recipe_line answer
  // null for one.
  EXPECT_EQ(err("delete_payment", R"({"id":"nope"})"), "not found: payment");

  const std::string supplier = add_party("supplier", "Ravi Traders", -800);
  json out = pay("out", supplier, 300);
  EXPECT_EQ(balance(supplier), -500);
  ok("delete_payment", json{{"id", out["id"]}}.dump());
  EXPECT_EQ(balance(supplier), -800);

  // Taking off more than the invoice's paid amount leaves it at 0, never below.
  const std::string customer = add_party("customer", "Asha");
  const std::string inv = sale(customer, 100);
  // The invoice records 100 paid while the allocation row keeps 100.005, so plain subtraction on
  // deletion would leave -0.005.
  json in = pay("in", customer, 100.005, {{inv, 100.005}});
  ok("delete_payment", json{{"id", in["id"]}}.dump());
  EXPECT_EQ(invoice(inv)["paid_amount"], 0.0);
  EXPECT_EQ(invoice(inv)["balance_amount"], 100.0);
  // The payment had taken 100.01 off the balance; giving back 100.005 or 100 instead would miss
  // the margin.
  EXPECT_NEAR(balance(customer), 100, 1e-9);

  // A payment taken at billing is deleted like any other: the invoice is unpaid again, the balance rises.
  const std::string paid = sale(customer, 1000, 1000);
  EXPECT_NEAR(balance(customer), 100, 1e-9);
  // Billing creates this payment itself, so its id is looked up through the allocation that ties
  // it to the invoice.
  const std::string billing_payment = text("SELECT payment_id FROM payment_allocations WHERE invoice_id = ?1", {paid});
  ok("delete_payment", json{{"id", billing_payment}}.dump());
  EXPECT_EQ(invoice(paid)["status"], "unpaid");
  EXPECT_EQ(invoice(paid)["balance_amount"], 1000.0);
  EXPECT_NEAR(balance(customer), 1100, 1e-9);
  EXPECT_TRUE(testing::books_consistent(conn()));

  // A stored row of neither direction is refused and left alone.
  json odd = pay("in", customer, 10);
  // Written straight to the table because save_payment refuses such a type. ASSERT, since the
  // refusal below would prove nothing if the row had kept its 'in'.
  ASSERT_TRUE(db::execute(conn(), "UPDATE payments SET payment_type = 'x' WHERE id = ?1", {odd["id"].get<std::string>()}).ok());
  EXPECT_EQ(err("delete_payment", json{{"id", odd["id"]}}.dump()), "invalid input: payment_type must be 'in' or 'out'");
  // The three earlier payments were deleted on the way, so the one left is the odd row. Its 10
  // stays taken off: 1100 - 10 = 1090.
  EXPECT_EQ(count("payments"), 1);
  EXPECT_NEAR(balance(customer), 1090, 1e-9);
}

// Regression: deleting a payment taken with a challan, a goods receipt or an
// estimate raised the party's balance, which neither had moved.
TEST_F(DeletePayment, APaymentTakenWithADocumentWithoutBalanceEffectMovesNoBalance) {
  for (const char* doc_type : {"challan", "grn", "estimate"}) {
    const std::string party = add_party("both", doc_type, 50);
    // A goods receipt also gets a godown. The fragment starts with a comma because it continues a
    // JSON object that already has fields.
    const std::string extra = std::string(doc_type) == "grn" ? R"(,"godown_id":")" + add_godown("Store") + "\"" : "";
    const std::string id = document(doc_type, party, 300, 100, "2024-04-01", extra);
    // The document of 300 and the 100 taken with it have both left the opening 50 alone. Adding
    // the 100 back on deletion would give 150.
    ASSERT_EQ(balance(party), 50) << doc_type;
    const std::string taken = text("SELECT payment_id FROM payment_allocations WHERE invoice_id = ?1", {id});
    ok("delete_payment", json{{"id", taken}}.dump());
    EXPECT_EQ(balance(party), 50) << doc_type;
    EXPECT_EQ(invoice(id)["paid_amount"], 0.0) << doc_type;
  }
  EXPECT_TRUE(testing::books_consistent(conn()));
}

}  // namespace
}  // namespace ledgora
