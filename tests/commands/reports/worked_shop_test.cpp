// Every report on one shop built through the commands: purchases into two
// godowns, a purchase return, sales (one partly paid at billing, one partly
// paid by a later payment, one revoked, one without a party), a sale return,
// an estimate, variants (one inactive), a deactivated product, batches near
// and far from expiry, and a payment and a party deleted by sync. The clock
// stands at 2024-03-10 06:00 UTC, 11:30 in Asia/Kolkata: the same date in
// both calendars. Every figure below is worked out by hand from the
// documents listed in reports_shop.cpp:
//
//   P1  purchase  Chetan 03-01 Main   Rice 20 x 50 @5%   1000 + 25 + 25      = 1050, 1000 paid by payment
//   P2  purchase  Chetan 03-02 Annex  Rice 10 x 50 @5%    500 + 12.5 + 12.5  =  525
//   PR1 p. return Chetan 03-03 Main   Rice  2 x 50 @5%    100 + 2.5 + 2.5    =  105
//   S1  sale      Asha   03-05 Main   Rice  4 x 100 @18%  400 + 36 + 36      =  472, 300 allocated (due 03-05)
//   SR1 s. return Asha   03-06        Rice  1 x 100 @18%  100 + 9 + 9        =  118
//   S2  sale      Bina   03-10 inter  Shirt S 2 x 500 @12% 1000 + IGST 120   = 1120, 120 paid at billing (due 04-09)
//   S3  sale      Asha   03-08        Repair 300 @18%                        =  354, revoked
//   S4  sale      -      02-20        Misc 200 @0%                           =  200, paid at billing
//   E1  estimate  Dev    03-09        Rice  3 x 100 @18%  300 + 27 + 27      =  354
//   payments: Asha in 300 (03-07), Chetan out 1000 (03-04), Dev in 50 (03-09, deleted by sync)
//
//   balances: Asha 472 - 118 - 300 = 54; Bina 1120 - 120 = 1000; Chetan -1050 - 525 + 105 + 1000 = -470;
//             Dev -50; Gone (opening 75, deleted by sync) 75.
#include <gtest/gtest.h>

#include <string>

#include "commands/reports/reports_shop.h"
#include "support/payments_ledger.h"

namespace ledgora {
namespace {

using nlohmann::json;

class WorkedShopReports : public testing::ReportsFixture {
 protected:
  void SetUp() override {
    ReportsFixture::SetUp();
    w_ = build_worked_shop();
    ASSERT_TRUE(testing::books_consistent(conn()));
  }
  json range(const std::string& from, const std::string& to) { return {{"fromDate", from}, {"toDate", to}}; }
  testing::WorkedShop w_;
};

TEST_F(WorkedShopReports, Dashboard) {
  json d = ok("dashboard_summary");
  EXPECT_EQ(d["total_sales"], 1792.0);     // S1 + S2 + S4; S3 revoked
  EXPECT_EQ(d["total_purchase"], 1575.0);  // P1 + P2
  EXPECT_EQ(d["today_sales"], 1120.0);     // S2
  EXPECT_EQ(d["invoice_count"], 8);        // every live document: P1 P2 PR1 S1 SR1 S2 S4 E1
  EXPECT_EQ(d["receivables"], 1129.0);     // Asha 54 + Bina 1000 + Gone 75
  EXPECT_EQ(d["receivable_party_count"], 3);
  EXPECT_EQ(d["payables"], 520.0);  // Chetan 470 + Dev 50
  // Shirt: active variants 1 + 4 = 5 <= 5; Old: deactivated, 0 <= 1. Rice 25 > 5; Repair is a service.
  EXPECT_EQ(d["low_stock_count"], 2);

  ASSERT_EQ(d["days"].size(), 14u);
  EXPECT_EQ(d["days"][0], (json{{"date", "2024-02-26"}, {"sales", 0.0}, {"purchases", 0.0}}));
  EXPECT_EQ(d["days"][3]["date"], "2024-02-29");
  EXPECT_EQ(d["days"][4], (json{{"date", "2024-03-01"}, {"sales", 0.0}, {"purchases", 1050.0}}));
  EXPECT_EQ(d["days"][5], (json{{"date", "2024-03-02"}, {"sales", 0.0}, {"purchases", 525.0}}));
  EXPECT_EQ(d["days"][8], (json{{"date", "2024-03-05"}, {"sales", 472.0}, {"purchases", 0.0}}));
  EXPECT_EQ(d["days"][13], (json{{"date", "2024-03-10"}, {"sales", 1120.0}, {"purchases", 0.0}}));
  double sales = 0, purchases = 0;
  for (const json& day : d["days"]) {
    sales += day["sales"].get<double>();
    purchases += day["purchases"].get<double>();
  }
  EXPECT_EQ(sales, 1592.0);  // S1 + S2; S4 is before the window
  EXPECT_EQ(purchases, 1575.0);

  EXPECT_EQ(d["recent_sales"],
            (json{{{"id", w_.s2}, {"number", w_.s2_number}, {"date", "2024-03-10"}, {"party_name", "Bina"},
                   {"grand_total", 1120.0}},
                  {{"id", w_.s1}, {"number", w_.s1_number}, {"date", "2024-03-05"}, {"party_name", "Asha"},
                   {"grand_total", 472.0}},
                  {{"id", w_.s4}, {"number", w_.s4_number}, {"date", "2024-02-20"}, {"party_name", nullptr},
                   {"grand_total", 200.0}}}));
  // March lines of live sales: Rice 4 units (472), Shirt 2 units (1120); more units first.
  EXPECT_EQ(d["top_items"], (json{{{"name", "Rice"}, {"quantity", 4.0}, {"amount", 472.0}},
                                  {{"name", "Shirt"}, {"quantity", 2.0}, {"amount", 1120.0}}}));
}

TEST_F(WorkedShopReports, SalesAndEstimates) {
  json sales = ok("sales_report", range("2024-03-01", "2024-03-10").dump());
  ASSERT_EQ(sales.size(), 2u);  // S2, S1; S3 revoked, S4 before the range
  EXPECT_EQ(sales[0]["id"], w_.s2);
  EXPECT_EQ(sales[1]["id"], w_.s1);
  const json& s1 = sales[1];
  EXPECT_EQ(s1["party_id"], w_.asha);
  EXPECT_EQ(s1["party_name"], "Asha");
  EXPECT_EQ(s1["taxable_amount"], 400.0);
  EXPECT_EQ(s1["total_tax"], 72.0);
  EXPECT_EQ(s1["grand_total"], 472.0);
  EXPECT_EQ(s1["status"], "partial");
  // Kept as the report row gives them: paid and balance 0, no lines, other fields empty.
  EXPECT_EQ(s1["paid_amount"], 0.0);
  EXPECT_EQ(s1["balance_amount"], 0.0);
  EXPECT_EQ(s1["cgst"], 0.0);
  EXPECT_EQ(s1["lines"], json::array());
  EXPECT_EQ(s1["due_date"], nullptr);
  EXPECT_EQ(s1["godown_id"], nullptr);
  EXPECT_EQ(sales[0]["status"], "partial");
  EXPECT_EQ(sales[0]["total_tax"], 120.0);

  json all = ok("sales_report", range("", "9999").dump());
  ASSERT_EQ(all.size(), 3u);
  EXPECT_EQ(all[2]["id"], w_.s4);
  EXPECT_EQ(all[2]["party_name"], nullptr);
  EXPECT_EQ(all[2]["status"], "paid");

  json estimates = ok("estimates_report", range("2024-03-01", "2024-03-31").dump());
  ASSERT_EQ(estimates.size(), 1u);
  EXPECT_EQ(estimates[0]["id"], w_.e1);
  EXPECT_EQ(estimates[0]["doc_type"], "estimate");
  EXPECT_EQ(estimates[0]["taxable_amount"], 300.0);
  EXPECT_EQ(estimates[0]["grand_total"], 354.0);
}

TEST_F(WorkedShopReports, TaxAddsTheFourTypesWithOneSign) {
  // P1 P2 PR1 S1 SR1 S2: returns add like sales; E1 and the revoked S3 are left out.
  // The keys are written in sorted order.
  EXPECT_EQ(call("tax_report", range("2024-03-01", "2024-03-10").dump()),
            R"({"ok":{"cgst":85.0,"igst":120.0,"sgst":85.0,"taxable":3100.0,"total":3390.0}})");
  // With S4 (200, no tax).
  json all = ok("tax_report", range("", "9999").dump());
  EXPECT_EQ(all["taxable"], 3300.0);
  EXPECT_EQ(all["total"], 3590.0);
  EXPECT_EQ(all["cgst"], 85.0);
}

TEST_F(WorkedShopReports, PartyStatements) {
  json asha = ok("party_statement", json{{"partyId", w_.asha}, {"fromDate", "2024-03-01"}, {"toDate", "2024-03-31"}}.dump());
  EXPECT_EQ(asha["party"]["name"], "Asha");
  EXPECT_EQ(asha["party"]["balance"], 54.0);
  EXPECT_EQ(asha["party"]["credit_limit"], nullptr);
  ASSERT_EQ(asha["invoices"].size(), 2u);  // S1, SR1; the revoked S3 is absent
  EXPECT_EQ(asha["invoices"][0],
            (json{{"balance_amount", 172.0}, {"doc_type", "sale"}, {"grand_total", 472.0}, {"id", w_.s1},
                  {"invoice_date", "2024-03-05"}, {"invoice_number", w_.s1_number}, {"paid_amount", 300.0},
                  {"status", "partial"}}));
  EXPECT_EQ(asha["invoices"][1]["id"], w_.sr1);
  ASSERT_EQ(asha["payments"].size(), 1u);
  EXPECT_EQ(asha["payments"][0]["amount"], 300.0);
  EXPECT_EQ(asha["payments"][0]["payment_type"], "in");
  EXPECT_EQ(asha["payments"][0]["payment_date"], "2024-03-07");

  json bina = ok("party_statement", json{{"partyId", w_.bina}, {"fromDate", "2024-03-10"}, {"toDate", "2024-03-10"}}.dump());
  EXPECT_EQ(bina["party"]["credit_limit"], 5000.0);
  ASSERT_EQ(bina["payments"].size(), 1u);  // the 120 taken at billing
  EXPECT_EQ(bina["payments"][0]["amount"], 120.0);
  EXPECT_EQ(bina["payments"][0]["mode"], "cash");

  // Dev's payment deleted by sync is still listed; the estimate is among the documents.
  json dev = ok("party_statement", json{{"partyId", w_.dev}, {"fromDate", ""}, {"toDate", "9999"}}.dump());
  ASSERT_EQ(dev["invoices"].size(), 1u);
  EXPECT_EQ(dev["invoices"][0]["doc_type"], "estimate");
  ASSERT_EQ(dev["payments"].size(), 1u);
  EXPECT_EQ(dev["payments"][0]["amount"], 50.0);
}

// The statement's documents and payments over all dates, run as a ledger from
// the opening balance, end at the stored balance, which the books check
// confirms from the other side.
TEST_F(WorkedShopReports, TheStatementRunsToTheBalance) {
  for (const std::string& party : {w_.asha, w_.bina, w_.chetan, w_.dev, w_.gone}) {
    json st = ok("party_statement", json{{"partyId", party}, {"fromDate", ""}, {"toDate", "9999"}}.dump());
    double running = st["party"]["opening_balance"];
    for (const json& d : st["invoices"]) {
      const std::string type = d["doc_type"];
      const double total = d["grand_total"];
      if (type == "sale" || type == "purchase_return") running += total;
      if (type == "purchase" || type == "sale_return") running -= total;
    }
    for (const json& p : st["payments"]) running += p["payment_type"] == "out" ? p["amount"].get<double>() : -p["amount"].get<double>();
    EXPECT_NEAR(running, st["party"]["balance"].get<double>(), 0.005) << st["party"]["name"];
  }
  EXPECT_TRUE(testing::books_consistent(conn()));
}

TEST_F(WorkedShopReports, OutstandingAndAgeing) {
  // Customers and 'both' by balance: Bina, Gone (deleted by sync, still listed), Asha. Dev owes nothing.
  EXPECT_EQ(ok("outstanding_parties_report"),
            (json{{"parties",
                   {{{"balance", 1000.0}, {"credit_limit", 5000.0}, {"id", w_.bina}, {"invoice_due", 1000.0}, {"name", "Bina"}},
                    {{"balance", 75.0}, {"credit_limit", 0.0}, {"id", w_.gone}, {"invoice_due", 0.0}, {"name", "Gone"}},
                    {{"balance", 54.0}, {"credit_limit", 0.0}, {"id", w_.asha}, {"invoice_due", 172.0}, {"name", "Asha"}}}}}));
  // S1 (172, 5 days past due) and S2 (1000, not yet due) are both in the first bucket.
  EXPECT_EQ(ok("receivables_ageing_report"), (json{{"bucket_0_30", 1172.0}, {"bucket_31_60", 0.0}, {"bucket_61_90", 0.0},
                                                   {"bucket_90_plus", 0.0}, {"total", 1172.0}}));
}

TEST_F(WorkedShopReports, Stock) {
  json products = ok("stock_report");
  ASSERT_EQ(products.size(), 2u);  // Rice, Shirt; Old is inactive, Repair a service
  EXPECT_EQ(products[0]["name"], "Rice");
  EXPECT_EQ(products[0]["stock_qty"], 25.0);  // 20 + 10 - 2 - 4 + 1
  EXPECT_EQ(products[1]["name"], "Shirt");
  EXPECT_EQ(products[1]["stock_qty"], 5.0);  // S 3 - 2, M 4; L inactive
  json raw = ok("stock_report", R"({"itemKind":"raw"})");
  ASSERT_EQ(raw.size(), 1u);
  EXPECT_EQ(raw[0]["id"], w_.rice);

  // Main: 20 in, 2 returned, 4 sold; Annex: 10 in. The sale return moved no godown.
  EXPECT_EQ(ok("godown_stock_report"),
            (json{{"rows",
                   {{{"godown_id", w_.annex_godown}, {"godown_name", "Annex"}, {"item_id", w_.rice}, {"item_name", "Rice"},
                     {"sku", nullptr}, {"qty", 10.0}},
                    {{"godown_id", w_.main_godown}, {"godown_name", "Main"}, {"item_id", w_.rice}, {"item_name", "Rice"},
                     {"sku", nullptr}, {"qty", 14.0}}}}}));
  json main_only = ok("godown_stock_report", json{{"godownId", w_.main_godown}}.dump());
  ASSERT_EQ(main_only["rows"].size(), 1u);
  EXPECT_EQ(main_only["rows"][0]["qty"], 14.0);

  // Within 30 days of 2024-03-10: B-OLD expired 366 days ago (2024 is a leap year), B-NEAR in 10.
  EXPECT_EQ(ok("near_expiry_report"),
            (json{{"batches",
                   {{{"id", w_.old_batch}, {"batch_no", "B-OLD"}, {"item_name", "Rice"}, {"expiry_date", "2023-03-10"},
                     {"qty", 2.0}, {"godown_name", nullptr}, {"days_left", -366}},
                    {{"id", w_.near_batch}, {"batch_no", "B-NEAR"}, {"item_name", "Rice"}, {"expiry_date", "2024-03-20"},
                     {"qty", 5.0}, {"godown_name", "Main"}, {"days_left", 10}}}},
                  {"within_days", 30}}));
}

}  // namespace
}  // namespace ledgora
