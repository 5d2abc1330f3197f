/*
 * Fixes the surroundings that report tests run in and builds one small shop by sending JSON to the
 * commands. SetUp replaces the clock and the time zone, which the whole process shares, and
 * TearDown undoes both. The builder works in dependent steps: parties, items and godowns first,
 * since documents name them by id, then documents, then payments allocated to them, then deletions
 * and batches. The ids and numbers gathered on the way are returned for tests to compare with.
 */
#include "commands/reports/reports_shop.h"

#include <cstdlib>
#include <ctime>
#include <map>
#include <vector>

#include "commands/settings/shop_users.h"
#include "domain/item_stock.h"

namespace ledgora::testing {

using nlohmann::json;

void ReportsFixture::SetUp() {
  PaymentsFixture::SetUp();
  // Copied into a string because the setenv call below may invalidate the pointer from getenv;
  // had_tz_ tells an unset TZ from an empty one.
  if (const char* tz = std::getenv("TZ")) {
    previous_tz_ = tz;
    had_tz_ = true;
  }
  set_time_zone("Asia/Kolkata");
  // Each reading answers the current time, then moves it on one second. From 11:30 in Asia/Kolkata
  // midnight is 45,000 readings away, so the date holds through an ordinary test. The lambda holds
  // this, so TearDown must take it out before the fixture goes.
  set_clock_for_tests([this] {
    TimePoint t = now_;
    now_ += std::chrono::seconds(1);
    return t;
  });
  commands::set_org_admin_hash_iterations_for_tests(1000);
  ASSERT_TRUE(commands::store_org_admin_credentials("owner@shop.in", "s3cret").ok());
}

void ReportsFixture::TearDown() {
  set_clock_for_tests({});
  commands::set_org_admin_hash_iterations_for_tests(0);
  if (had_tz_) setenv("TZ", previous_tz_.c_str(), 1);
  else unsetenv("TZ");
  tzset();
}

void ReportsFixture::set_time_zone(const char* tz) {
  setenv("TZ", tz, 1);
  tzset();
}

json ReportsFixture::document_json(json input) { return save(input.dump()); }

void ReportsFixture::revoke(const std::string& id) {
  json args = {{"id", id}, {"username", "owner@shop.in"}, {"password", "s3cret"}, {"apiBaseUrl", "http://127.0.0.1:1"}};
  // A refused revoke is recorded as a failure but does not stop the caller, so later figures may
  // fail with it.
  EXPECT_EQ(call("revoke_sale_invoice", args.dump()), R"({"ok":null})");
}

namespace {

json line(const std::string& item_id, const std::string& name, double quantity, double price, double gst) {
  json l = {{"item_name", name}, {"quantity", quantity}, {"price", price}, {"gst_rate", gst}};
  // A line without an item leaves the key out instead of sending an empty id, as Misc in s4 does.
  if (!item_id.empty()) l["item_id"] = item_id;
  return l;
}

}  // namespace

WorkedShop ReportsFixture::build_worked_shop() {
  WorkedShop w;
  w.asha = add_party("customer", "Asha");
  w.bina = add_party("customer", "Bina", 0, 5000);
  w.chetan = add_party("supplier", "Chetan");
  w.dev = add_party("both", "Dev");
  w.gone = add_party("customer", "Gone", 75);

  auto item = [&](json fields) { return ok("save_item", json{{"item", fields}}.dump()).value("id", ""); };
  w.rice = item({{"name", "Rice"}, {"item_kind", "raw"}, {"low_stock_alert", 5}, {"sale_price", 100}});
  w.shirt = item({{"name", "Shirt"}, {"item_kind", "dish"}, {"low_stock_alert", 5}});
  w.repair = item({{"name", "Repair"}, {"item_type", "service"}, {"low_stock_alert", 10}});
  w.old = item({{"name", "Old"}, {"low_stock_alert", 1}, {"is_active", false}});
  auto variant = [&](const std::string& name, double stock) {
    json args = {{"itemId", w.shirt}, {"name", name}, {"price", 500}, {"stockQty", stock}};
    return ok("save_item_variant", args.dump()).value("id", "");
  };
  w.shirt_s = variant("S", 3);
  variant("M", 4);
  const std::string large = variant("L", 10);
  // Written straight to the row, so the recount below is what settles the Shirt's stock at 3 + 4 =
  // 7 without L's 10. Then s2 sells two of S and leaves 5, exactly the low_stock_alert, which the
  // dashboard counts as low.
  EXPECT_TRUE(db::execute(conn(), "UPDATE item_variants SET is_active = 0 WHERE id = ?1", {large}).ok());
  // As a deactivation received from another PC leaves it: the item holds its active variants.
  EXPECT_TRUE(recompute_item_stock_from_variants(conn(), w.shirt).ok());

  w.main_godown = add_godown("Main");
  w.annex_godown = add_godown("Annex");

  // The billing screen sends the party's name with its id; save_invoice stores what it is given.
  const std::map<std::string, std::string> party_names = {
      {w.asha, "Asha"}, {w.bina, "Bina"}, {w.chetan, "Chetan"}, {w.dev, "Dev"}, {w.gone, "Gone"}};
  // A vector, not a json: a braced list of one line would be taken as that line
  // by one compiler and as a list by another.
  auto doc = [&](const std::string& type, const std::string& party, const std::string& date,
                 std::vector<json> lines, json extra = json::object()) {
    json input = {{"doc_type", type}, {"invoice_date", date}, {"lines", json(lines)}};
    if (!party.empty()) {
      input["party_id"] = party;
      input["party_name"] = party_names.at(party);
    }
    // Applied last, so a key in extra replaces the one set above.
    input.update(extra);
    return document_json(input);
  };
  w.p1 = doc("purchase", w.chetan, "2024-03-01", {line(w.rice, "Rice", 20, 50, 5)}, {{"godown_id", w.main_godown}})
             .value("id", "");
  w.p2 = doc("purchase", w.chetan, "2024-03-02", {line(w.rice, "Rice", 10, 50, 5)}, {{"godown_id", w.annex_godown}})
             .value("id", "");
  w.pr1 = doc("purchase_return", w.chetan, "2024-03-03", {line(w.rice, "Rice", 2, 50, 5)},
              {{"godown_id", w.main_godown}})
              .value("id", "");
  json s1 = doc("sale", w.asha, "2024-03-05", {line(w.rice, "Rice", 4, 100, 18)},
                {{"due_date", "2024-03-05"}, {"godown_id", w.main_godown}});
  w.s1 = s1.value("id", "");
  w.s1_number = s1.value("invoice_number", "");
  // Names no godown: Rice goes up by 1 in all, to 25, while Main stays at 20 - 2 - 4 = 14.
  w.sr1 = doc("sale_return", w.asha, "2024-03-06", {line(w.rice, "Rice", 1, 100, 18)}).value("id", "");
  json shirt_line = line(w.shirt, "Shirt", 2, 500, 12);
  shirt_line["variant_id"] = w.shirt_s;
  json s2 = doc("sale", w.bina, "2024-03-10", {shirt_line},
                {{"due_date", "2024-04-09"}, {"is_inter_state", true}, {"paid_amount", 120}, {"payment_mode", "cash"}});
  w.s2 = s2.value("id", "");
  w.s2_number = s2.value("invoice_number", "");
  w.s3 = doc("sale", w.asha, "2024-03-08", {line(w.repair, "Repair", 1, 300, 18)}).value("id", "");
  revoke(w.s3);
  // Dated before the dashboard's fourteen days, which start on 2024-02-26, so it counts in total
  // sales but in no day.
  json s4 = doc("sale", "", "2024-02-20", {line("", "Misc", 1, 200, 0)}, {{"paid_amount", 200}, {"payment_mode", "cash"}});
  w.s4 = s4.value("id", "");
  w.s4_number = s4.value("invoice_number", "");
  w.e1 = doc("estimate", w.dev, "2024-03-09", {line(w.rice, "Rice", 3, 100, 18)}).value("id", "");

  pay("in", w.asha, 300, {{w.s1, 300}}, "2024-03-07");
  pay("out", w.chetan, 1000, {{w.p1, 1000}}, "2024-03-04");
  const std::string dev_payment = pay("in", w.dev, 50, {}, "2024-03-09").value("id", "");

  // Deletions that arrive by sync: the rows stay, stamped.
  EXPECT_TRUE(db::execute(conn(), "UPDATE payments SET deleted_at = 'sync' WHERE id = ?1", {dev_payment}).ok());
  EXPECT_TRUE(db::execute(conn(), "UPDATE parties SET deleted_at = 'sync' WHERE id = ?1", {w.gone}).ok());

  // Batches after the documents, so that no sale takes from them.
  w.near_batch = add_batch(w.rice, "B-NEAR", "2024-03-20", 5, w.main_godown);
  add_batch(w.rice, "B-FAR", "2024-12-31", 10, w.annex_godown);
  w.old_batch = add_batch(w.rice, "B-OLD", "2023-03-10", 2);
  // Within the 30 days by date but with nothing left, so the expiry report must pass over it.
  add_batch(w.rice, "B-EMPTY", "2024-03-15", 0, w.main_godown);
  return w;
}

}  // namespace ledgora::testing
