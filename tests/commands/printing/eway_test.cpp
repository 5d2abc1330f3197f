// E-way bill drafts: the stored record, its kept number, the threshold, and
// deleting.
#include <gtest/gtest.h>

#include <regex>
#include <string>
#include <vector>

#include "printing_fixture.h"

namespace ledgora {
namespace {

using nlohmann::json;
using nlohmann::ordered_json;

// Runs the e-way bill commands through the fixture's helpers and checks both the answer and the
// row kept in settings. A draft is stored as JSON under "eway:" plus the invoice id, so each test
// first makes an invoice and passes its id on. The first test takes one invoice through creating,
// replacing, deleting and recreating, and its steps depend on that order. The second covers the
// amount limit, absent party details and which input check comes first.
class Eway : public testing::PrintingFixture {
 protected:
  json create(const json& input) { return ok("create_eway_bill", json{{"input", input}}.dump()); }
};

TEST_F(Eway, DraftAsStoredAndItsNumberKept) {
  const std::string id = sale(R"(,"party_name":"Meena","party_gstin":"27P")");
  const json first = create({{"invoice_id", id}, {"vehicle_no", " MH12 AB 1234 "}, {"transporter_name", " Speedy "},
                             {"distance_km", 120}, {"from_place", "  "}, {"to_place", " Pune "}});
  EXPECT_TRUE(std::regex_match(first["ewbNo"].get<std::string>(), std::regex("EWB[0-9A-F]{12}"))) << first["ewbNo"];
  EXPECT_EQ(first["vehicleNo"], "MH12 AB 1234");
  EXPECT_EQ(first["transporterName"], "Speedy");
  EXPECT_EQ(first["fromPlace"], nullptr);
  EXPECT_EQ(first["toPlace"], "Pune");
  EXPECT_EQ(first["partyName"], "Meena");
  EXPECT_EQ(first["grandTotal"], 236.0);
  EXPECT_EQ(first["belowThreshold"], true);
  EXPECT_EQ(first["status"], "draft");
  EXPECT_EQ(first["note"],
            "Local draft only — file this on the NIC e-way portal yourself. Ledgora does not submit live.");

  const std::string stored = text("SELECT value FROM settings WHERE key = ?1", {"eway:" + id});
  EXPECT_EQ(json::parse(stored), first);
  std::vector<std::string> keys;
  // ordered_json keeps the keys as they stand in the text; plain json sorts them, which would hide
  // a change in the stored order.
  const ordered_json in_order = ordered_json::parse(stored);
  for (const auto& [k, v] : in_order.items()) keys.push_back(k);
  EXPECT_EQ(keys, (std::vector<std::string>{"belowThreshold", "createdAt", "distanceKm", "ewbNo", "fromPlace",
                                            "grandTotal", "invoiceDate", "invoiceId", "invoiceNumber", "note",
                                            "partyGstin", "partyName", "status", "toPlace", "transporterName",
                                            "updatedAt", "vehicleNo"}));
  // The input was the integer 120, and json treats 120 and 120.0 as equal, so only the raw text
  // shows that a float was stored.
  EXPECT_NE(stored.find(R"("distanceKm":120.0)"), std::string::npos) << stored;
  // A second create for the same invoice keeps the number but replaces the rest: the transporter
  // and distance left out here become null instead of surviving from the first draft.
  const std::string answer = call("create_eway_bill", json{{"input", {{"invoice_id", id}, {"vehicle_no", "X"}}}}.dump());
  const ordered_json again = ordered_json::parse(answer)["ok"];
  EXPECT_EQ(again["ewbNo"].dump(), first["ewbNo"].dump());
  EXPECT_EQ(again["vehicleNo"], "X");
  EXPECT_EQ(again["transporterName"], nullptr);
  EXPECT_EQ(again["distanceKm"], nullptr);
  EXPECT_EQ(i64("SELECT COUNT(*) FROM settings WHERE key LIKE 'eway:%'"), 1);

  EXPECT_EQ(ok("delete_eway_bill", json{{"invoiceId", " " + id + " "}}.dump()), nullptr);
  EXPECT_EQ(err("delete_eway_bill", json{{"invoiceId", id}}.dump()), "invalid input: draft not found");
  EXPECT_EQ(err("delete_eway_bill", R"({"invoiceId":"  "})"), "invalid input: invoice id required");
  // Deleting also gives up the number, so the next draft for this invoice must not get the old one
  // back.
  EXPECT_NE(create({{"invoice_id", id}, {"vehicle_no", "X"}})["ewbNo"], first["ewbNo"]);

  // A stored value that does not read as JSON gets a fresh number.
  ASSERT_TRUE(db::execute(conn(), "UPDATE settings SET value = 'oops' WHERE key LIKE 'eway:%'").ok());
  EXPECT_EQ(create({{"invoice_id", id}, {"vehicle_no", "X"}})["ewbNo"].get<std::string>().size(), 15u);
}

TEST_F(Eway, ThresholdTypesAndFailures) {
  const std::string id = sale("", "purchase");
  // The limit itself is not below the threshold: 49999 gives true, 50000 gives false. Each pass
  // recreates the draft, so the flag must follow the invoice's current total.
  for (const auto& [total, below] : std::vector<std::pair<double, bool>>{{49999.0, true}, {50000.0, false}, {50001.0, false}}) {
    ASSERT_TRUE(db::execute(conn(), "UPDATE invoices SET grand_total = ?1", {total}).ok());
    EXPECT_EQ(create({{"invoice_id", id}, {"vehicle_no", "V"}})["belowThreshold"], below) << total;
  }
  const json draft = create({{"invoice_id", id}, {"vehicle_no", "V"}});
  EXPECT_EQ(draft["partyName"], nullptr);
  EXPECT_EQ(draft["partyGstin"], nullptr);

  // Both inputs are bad here, and the vehicle error wins, so the blank check must run before the
  // invoice lookup.
  EXPECT_EQ(err("create_eway_bill", R"({"input":{"invoice_id":"nope","vehicle_no":"  "}})"),
            "invalid input: vehicle number is required");
  EXPECT_EQ(err("create_eway_bill", R"({"input":{"invoice_id":"nope","vehicle_no":"V"}})"), "not found: invoice");
  EXPECT_NE(err("create_eway_bill", R"({"input":{"invoice_id":"x"}})").find("missing field `vehicle_no`"),
            std::string::npos);
}

}  // namespace
}  // namespace ledgora
