// For random sets of documents saved through the commands, each report's
// rows add up to its total, and the tax report equals the sums of the saved
// documents' own fields.
#include <gtest/gtest.h>

#include <map>
#include <random>
#include <string>
#include <vector>

#include "commands/reports/reports_shop.h"

namespace ledgora {
namespace {

using nlohmann::json;

// Fills one book with random documents from fixed seeds, keeps a copy of each live one as the book
// stores it, and compares five reports with sums over those copies. Documents, parties and
// payments of an earlier seed stay in the book, so each round checks a larger set than the last.
// Tax and sales are read for a random range of dates; the other figures cover the whole book or
// the clock's last fourteen days. The comparisons allow 1e-6 because binary sums can differ with
// the order of adding.
class ReportSums : public testing::ReportsFixture {};

TEST_F(ReportSums, RowsAddUpAndTaxEqualsTheSavedDocuments) {
  const char* types[] = {"sale", "sale", "sale", "purchase", "sale_return", "purchase_return", "estimate", "challan"};
  const double rates[] = {0, 5, 12, 18, 28};
  std::vector<json> saved;  // every seed adds to the same book
  for (unsigned seed = 1; seed <= 3; ++seed) {
    std::mt19937 rng(seed);
    // Answers 0 to n - 1. The standard fixes the sequence of mt19937 but not the results of its
    // distributions, so a plain remainder gives the same documents on every platform.
    auto pick = [&](int n) { return static_cast<int>(rng() % static_cast<unsigned>(n)); };
    std::vector<std::string> parties;
    for (int i = 0; i < 4; ++i) parties.push_back(add_party(i % 2 ? "customer" : "both", "P" + std::to_string(seed) + std::to_string(i)));

    for (int n = 0; n < 30; ++n) {
      char date[32];
      // Two digits keep text order equal to date order, which the comparisons below need. Days run
      // from 01 to 20, so some fall after the clock's 10 March.
      std::snprintf(date, sizeof date, "2024-03-%02d", 1 + pick(20));
      json lines = json::array();
      for (int l = 0, count = 1 + pick(3); l < count; ++l) {
        lines.push_back({{"item_name", "L" + std::to_string(pick(5))},
                         {"quantity", 1 + pick(4)},
                         {"price", (100 + pick(50000)) / 100.0},
                         {"gst_rate", rates[pick(5)]}});
      }
      json input = {{"doc_type", types[pick(8)]}, {"invoice_date", date}, {"is_inter_state", pick(3) == 0}, {"lines", lines}};
      if (pick(4) != 0) input["party_id"] = parties[static_cast<size_t>(pick(4))];
      json doc = document_json(input);
      // 0 revokes a sale, 1 to 3 pay half of a sale that has a party, and the rest leave the
      // document as saved.
      const int fate = pick(10);
      if (doc["doc_type"] == "sale" && fate == 0) {
        revoke(doc["id"]);
        continue;
      }
      if (doc["doc_type"] == "sale" && doc["party_id"].is_string() && fate < 4) {
        const double half = 0.5 * doc["grand_total"].get<double>();
        pay("in", doc["party_id"], half, {{doc["id"], half}});
      }
      // Read again because doc was answered before the payment, so its balance would miss the half
      // just paid.
      saved.push_back(invoice(doc["id"]));  // as stored, with its paid part
    }

    // from is at most 09 and to at least 10, so the range is never reversed.
    const std::string from = "2024-03-0" + std::to_string(1 + pick(9));
    const std::string to = "2024-03-" + std::to_string(10 + pick(11));
    std::map<std::string, double> want;
    double sales_in_range = 0, all_sales = 0, open_sales = 0, days_sales = 0;
    for (const json& d : saved) {
      const std::string type = d["doc_type"], date = d["invoice_date"];
      const bool in_range = date >= from && date <= to;
      if (in_range && (type == "sale" || type == "purchase" || type == "sale_return" || type == "purchase_return")) {
        for (const char* f : {"taxable_amount", "cgst", "sgst", "igst", "grand_total"}) want[f] += d[f].get<double>();
      }
      if (type != "sale") continue;
      all_sales += d["grand_total"].get<double>();
      if (in_range) sales_in_range += d["grand_total"].get<double>();
      // Fourteen days ending on the clock's date: a sale of 2024-03-15 counts in all_sales but not
      // here.
      if (date >= "2024-02-26" && date <= "2024-03-10") days_sales += d["grand_total"].get<double>();
      if (d["balance_amount"].get<double>() > 0) open_sales += d["balance_amount"].get<double>();
    }
    SCOPED_TRACE("seed " + std::to_string(seed) + " range " + from + ".." + to);

    json tax = ok("tax_report", json{{"fromDate", from}, {"toDate", to}}.dump());
    EXPECT_NEAR(tax["taxable"].get<double>(), want["taxable_amount"], 1e-6);
    EXPECT_NEAR(tax["cgst"].get<double>(), want["cgst"], 1e-6);
    EXPECT_NEAR(tax["sgst"].get<double>(), want["sgst"], 1e-6);
    EXPECT_NEAR(tax["igst"].get<double>(), want["igst"], 1e-6);
    EXPECT_NEAR(tax["total"].get<double>(), want["grand_total"], 1e-6);

    double listed = 0;
    for (const json& r : ok("sales_report", json{{"fromDate", from}, {"toDate", to}}.dump())) listed += r["grand_total"].get<double>();
    EXPECT_NEAR(listed, sales_in_range, 1e-6);

    json d = ok("dashboard_summary");
    double by_day = 0;
    for (const json& day : d["days"]) by_day += day["sales"].get<double>();
    EXPECT_NEAR(by_day, days_sales, 1e-6);
    EXPECT_NEAR(d["total_sales"].get<double>(), all_sales, 1e-6);

    json ageing = ok("receivables_ageing_report");
    const double buckets = ageing["bucket_0_30"].get<double>() + ageing["bucket_31_60"].get<double>() +
                           ageing["bucket_61_90"].get<double>() + ageing["bucket_90_plus"].get<double>();
    // The four buckets must split the whole total, and that total includes open sales without a
    // party, unlike the outstanding sum further down.
    EXPECT_NEAR(buckets, ageing["total"].get<double>(), 1e-6);
    EXPECT_NEAR(ageing["total"].get<double>(), open_sales, 1e-6);

    // Every open sale with a party is owed by a customer or 'both' party here.
    double due = 0, open_with_party = 0;
    const json outstanding = ok("outstanding_parties_report");
    for (const json& p : outstanding["parties"]) due += p["invoice_due"].get<double>();
    for (const json& s : saved) {
      if (s["doc_type"] == "sale" && s["party_id"].is_string() && s["balance_amount"].get<double>() > 0) {
        open_with_party += s["balance_amount"].get<double>();
      }
    }
    EXPECT_NEAR(due, open_with_party, 1e-6);
  }
}

}  // namespace
}  // namespace ledgora
