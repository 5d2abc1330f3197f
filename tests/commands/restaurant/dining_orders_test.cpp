// Dine-in and parcel orders through the dispatcher: opening and reusing a
// table's order, parcel tokens by the local day, listing service orders,
// saving lines (sort orders, ids, a clash that rolls back), and the discount,
// guest count and customer.
#include <gtest/gtest.h>
#include <stdlib.h>
#include <time.h>

#include "base/clock.h"
#include "support/restaurant_fixture.h"

namespace ledgora {
namespace {

using nlohmann::json;

// Commands are checked both by their own answer and by reading the order back with order(), which
// shows what was really stored. Direct inserts supply what the commands do not produce, such as
// counter orders, odd tokens and tables that do not exist.
class DiningOrders : public testing::RestaurantFixture {
 protected:
  // Takes away the fixed clock that the midnight test installs. Being in TearDown, it also runs
  // when a test stops at a failed assertion, so no later test inherits the time.
  void TearDown() override { set_clock_for_tests({}); }
  json order(const std::string& id) { return ok("get_dining_order", json{{"orderId", id}}.dump()); }
};

TEST_F(DiningOrders, TableOrderIsOpenedOnceAndReused) {
  const std::string t = table("T4");
  json first = ok("get_or_open_dining_order", json{{"tableId", t}}.dump());
  const std::string id = first["id"];
  EXPECT_EQ(first, (json{{"id", id}, {"table_id", t}, {"table_name", "T4"}, {"order_type", "dine_in"},
                         {"token_no", nullptr}, {"status", "open"}, {"notes", nullptr}, {"customer_name", nullptr},
                         {"customer_phone", nullptr}, {"bill_discount", 0.0}, {"guest_count", 0},
                         {"invoice_id", nullptr}, {"lines", json::array()}}));
  EXPECT_EQ(order(id), first);  // what the loader reads back is the answer built in memory
  // The second call finds the open order and returns it, so the row count below stays at 1.
  EXPECT_EQ(ok("get_or_open_dining_order", json{{"tableId", t}}.dump())["id"], id);
  EXPECT_EQ(count("dining_orders"), 1);
  EXPECT_EQ(err("get_or_open_dining_order", R"({"tableId":"nope"})"), "not found: table not found");
  // The refused call for an unknown table must not leave an order behind.
  EXPECT_EQ(count("dining_orders"), 1);
  EXPECT_EQ(err("get_dining_order", R"({"orderId":"nope"})"), "not found: order not found");
}

TEST_F(DiningOrders, TitlesOfOrdersWithoutATable) {
  // No order here has a table to name it: two have a NULL table_id and one points to a table that
  // does not exist. The title is then built from the type and token: counter orders read as
  // parcels, and without a token the plain word is left.
  exec("INSERT INTO dining_orders (id, table_id, order_type, token_no, status, created_at, updated_at) VALUES "
       "('c', NULL, 'counter', '3', 'open', 't', 't'), ('d', NULL, 'dine_in', NULL, 'paid', 't', 't'), "
       "('g', 'gone', 'dine_in', '5', 'open', 't', 't')");
  EXPECT_EQ(order("c")["table_name"], "Parcel #3");
  EXPECT_EQ(order("d")["table_name"], "Order");
  EXPECT_EQ(order("g")["table_name"], "Order #5");
}

TEST_F(DiningOrders, ParcelTokensAndTypes) {
  // Only parcels can be opened here, though counter orders are still accepted as a filter when
  // listing.
  for (const char* bad : {"counter", "dine_in", ""}) {
    EXPECT_EQ(err("open_service_order", json{{"orderType", bad}}.dump()), "invalid input: order_type must be 'parcel'");
  }
  EXPECT_EQ(count("dining_orders"), 0);
  // The type is trimmed and matched without regard to case.
  json first = ok("open_service_order", R"({"orderType":"  PARCEL "})");
  EXPECT_EQ(first["token_no"], "1");
  EXPECT_EQ(first["table_name"], "Parcel #1");
  EXPECT_EQ(first["table_id"], nullptr);
  // The first is still empty: the second open cancels it but keeps counting.
  json second = ok("open_service_order", R"({"orderType":"parcel"})");
  EXPECT_EQ(second["token_no"], "2");
  EXPECT_EQ(order(first["id"])["status"], "cancelled");
  // With a line in it the second order is no longer empty. Once paid it still counts for the
  // numbering.
  save_lines(second["id"], json::array({line("Biryani")}));
  exec("UPDATE dining_orders SET status = 'paid' WHERE id = ?1", {second["id"].get<std::string>()});
  // Neither a token that is not a number nor a NULL one moves the numbering: the next token is the
  // largest number, 2, plus one. Counting the day's four parcels would give 5. The current time as
  // created_at puts both rows in today's range.
  exec("INSERT INTO dining_orders (id, table_id, order_type, token_no, status, created_at, updated_at) VALUES "
       "('a7', NULL, 'parcel', 'A7', 'open', ?1, ?1), ('nul', NULL, 'parcel', NULL, 'open', ?1, ?1)",
       {now_rfc3339()});
  EXPECT_EQ(ok("open_service_order", R"({"orderType":"parcel"})")["token_no"], "3");
}

// 18:25 UTC is 23:55 in India, 18:35 UTC is 00:05 the next day there.
TEST_F(DiningOrders, TokensFollowTheLocalDayAroundMidnight) {
  const char* old_tz = getenv("TZ");
  // Copied because the pointer from getenv may no longer hold the old value once setenv has run.
  // Afterwards old_tz serves only to tell whether the variable was set.
  const std::string saved = old_tz ? old_tz : "";
  setenv("TZ", "Asia/Kolkata", 1);
  // Makes the C library take up the new TZ value.
  tzset();
  auto at = [](const char* stamp) {
    // The lambda below keeps its own copy of the time, since the clock goes on calling it after
    // this function has returned.
    const TimePoint t = *parse_rfc3339(stamp);
    set_clock_for_tests([t] { return t; });
  };
  // Saves a line into each order so that the next opening does not cancel it as empty.
  auto open_filled = [&] {
    json o = ok("open_service_order", R"({"orderType":"parcel"})");
    save_lines(o["id"], json::array({line("Tea")}));
    return o["token_no"].get<std::string>();
  };
  // This is 15:30 on the 15th in India, well inside the local day.
  at("2026-12-15T10:00:00+00:00");
  EXPECT_EQ(open_filled(), "1");
  at("2026-12-15T18:25:00+00:00");
  EXPECT_EQ(open_filled(), "2");
  at("2026-12-15T18:35:00+00:00");  // same UTC day, next local day
  EXPECT_EQ(open_filled(), "1");
  // Half past midnight on the 16th in India; a time with a fraction of a second must fall into the
  // same day as the one before.
  at("2026-12-15T19:00:00.5+00:00");
  EXPECT_EQ(open_filled(), "2");
  // 23:59:59 in India, the last second of the local day that began at 18:30 UTC on the 15th.
  at("2026-12-16T18:29:59+00:00");  // still the 16th in India
  EXPECT_EQ(open_filled(), "3");
  // A variable that was unset is unset again and not left empty, since the two can mean different
  // time zones.
  if (old_tz) setenv("TZ", saved.c_str(), 1);
  else unsetenv("TZ");
  tzset();
}

TEST_F(DiningOrders, ListingServiceOrders) {
  exec("INSERT INTO dining_orders (id, table_id, order_type, token_no, status, created_at, updated_at) VALUES "
       "('c1', NULL, 'counter', '1', 'open', '2026-01-01T10:00:00+00:00', 't'), "
       "('p1', NULL, 'parcel', '1', 'open', '2026-01-01T11:00:00+00:00', 't'), "
       "('p2', NULL, 'parcel', '2', 'open', '2026-01-01T12:00:00+00:00', 't'), "
       "('pp', NULL, 'parcel', '3', 'open', '2026-01-01T13:00:00+00:00', 't')");
  // p2 gets no line on purpose, so that listing finds one empty order to cancel.
  for (const char* id : {"c1", "p1", "pp"}) save_lines(id, json::array({line("Tea")}));
  exec("UPDATE dining_orders SET status = 'paid' WHERE id = 'pp'");
  auto ids = [&](const json& args) {
    std::vector<std::string> out;
    for (const auto& o : ok("list_open_service_orders", args.dump())) out.push_back(o["id"]);
    return out;
  };
  // Newest first: p1 from 11:00 stands before c1 from 10:00. The paid pp is left out although it
  // is the latest.
  EXPECT_EQ(ids(json::object()), (std::vector<std::string>{"p1", "c1"}));
  EXPECT_EQ(order("p2")["status"], "cancelled");  // empty: cleaned up
  // A blank type means no filter, just like an absent one.
  EXPECT_EQ(ids(json{{"orderType", " "}}), (std::vector<std::string>{"p1", "c1"}));
  EXPECT_EQ(ids(json{{"orderType", "COUNTER"}}), (std::vector<std::string>{"c1"}));
  EXPECT_EQ(ids(json{{"orderType", "parcel"}}), (std::vector<std::string>{"p1"}));
  EXPECT_EQ(err("list_open_service_orders", R"({"orderType":"dine_in"})"),
            "invalid input: order_type must be 'counter' or 'parcel'");
}

TEST_F(DiningOrders, SavingLines) {
  const std::string o = order_for(table("T1"));
  // Sets every field of a line, plus one unknown key that must be ignored and not refused.
  json full = {{"id", "L1"},          {"item_id", "i1"},      {"item_name", " Paneer "}, {"variant_id", "v"},
               {"variant_name", "Half"}, {"addons_json", "[\"Cheese\"]"}, {"quantity", 2.5},
               {"unit", "plate"},     {"price", 120.25},      {"gst_rate", 5},           {"kot_sent", true},
               {"voided", false},     {"sort_order", 0},      {"extra", "ignored"}};
  // A line sent as voided is not stored but still uses up its position. A and B stand at indexes 2
  // and 3 of the request and keep those as sort orders.
  json skipped = line("Voided");
  skipped["voided"] = true;
  json saved = ok("save_dining_order_lines",
                  json{{"orderId", o}, {"lines", json::array({full, skipped, line("A"), line("B")})}, {"notes", "less oil"}}
                      .dump());
  ASSERT_EQ(saved["lines"].size(), 3u);
  json expected = full;
  expected.erase("extra");
  EXPECT_EQ(saved["lines"][0], expected);  // stored as received, name untrimmed
  EXPECT_EQ(saved["lines"][1]["sort_order"], 2);
  EXPECT_EQ(saved["lines"][2]["sort_order"], 3);
  EXPECT_EQ(saved["lines"][1]["id"].get<std::string>().size(), 36u);
  EXPECT_EQ(saved["notes"], "less oil");

  // Sort orders: the larger of the sent one and the position.
  json ten = line("Ten");
  // Ten is sent first, so max(10, 0) is 10; Blank gets max(0, 1) = 1 and the array line max(0, 2)
  // = 2. Ten therefore comes last in the answer.
  ten["sort_order"] = 10;
  json blank = line("Blank");
  blank["id"] = "  ";
  // A line may also be an array, its values in the field order of the object above from id to
  // sort_order. L1 can be used again because saving replaces the lines that are not voided.
  saved = save_lines(o, json::array({ten, blank, json::array({"L1", nullptr, "Array form", nullptr, nullptr, nullptr, 1,
                                                              "", 10, 0, false, false, 0})}));
  ASSERT_EQ(saved["lines"].size(), 3u);
  EXPECT_EQ(saved["lines"][0]["item_name"], "Blank");
  EXPECT_EQ(saved["lines"][0]["sort_order"], 1);
  // A blank id is replaced by a generated one, as if it were absent.
  EXPECT_NE(saved["lines"][0]["id"], "  ");
  EXPECT_EQ(saved["lines"][1]["id"], "L1");
  EXPECT_EQ(saved["lines"][1]["sort_order"], 2);
  EXPECT_EQ(saved["notes"], nullptr);  // absent notes clear them

  // The id of a voided line is taken: the insert fails and everything rolls back.
  exec("UPDATE dining_order_lines SET voided = 1 WHERE id = 'L1'");
  ok("save_dining_order_lines", json{{"orderId", o}, {"lines", json::array({ten})}, {"notes", "keep"}}.dump());
  const json before = order(o);
  // The clashing line comes second, after one that could be inserted. The comparison with the
  // earlier state thus covers the new line, the changed notes and the replaced lines together.
  json clash = line("Clash");
  clash["id"] = "L1";
  const std::string e =
      err("save_dining_order_lines", json{{"orderId", o}, {"lines", json::array({line("New"), clash})}, {"notes", "x"}}.dump());
  EXPECT_EQ(e.rfind("database error: ", 0), 0u) << e;
  EXPECT_EQ(order(o), before);
  EXPECT_EQ(before["lines"].size(), 2u);  // the voided line stays and is listed

  // An empty list removes Ten but not the voided L1. Saving does not cancel the order, even though
  // no live line is left.
  saved = save_lines(o, json::array());
  ASSERT_EQ(saved["lines"].size(), 1u);
  EXPECT_EQ(saved["lines"][0]["voided"], true);
  EXPECT_EQ(saved["status"], "open");
}

TEST_F(DiningOrders, SavingLinesRefusals) {
  const std::string o = order_for(table("T1"));
  exec("INSERT INTO dining_orders (id, table_id, order_type, status, created_at, updated_at) "
       "VALUES ('paid', NULL, 'dine_in', 'paid', 't', 't')");
  const struct {
    // The error is compared as a prefix, so the parser's details after the argument name may vary.
    // A null quantity, a number for a boolean and a missing item_name are all refused, with no
    // conversion or default.
    std::string args, error;
  } cases[] = {
      {R"({"orderId":"paid","lines":[{"item_name":"A"}]})", "invalid input: order is not open"},
      {R"({"orderId":"nope","lines":[]})", "not found: order not found"},
      {R"({"orderId":")" + o + R"(","lines":{"item_name":"A"}})", "invalid args `lines`"},
      {R"({"orderId":")" + o + R"(","lines":[{"item_name":"A","quantity":null}]})", "invalid args `lines`"},
      {R"({"orderId":")" + o + R"(","lines":[{"item_name":"A","kot_sent":1}]})", "invalid args `lines`"},
      {R"({"orderId":")" + o + R"(","lines":[{"quantity":1}]})", "invalid args `lines`"},
  };
  for (const auto& c : cases) {
    const std::string e = err("save_dining_order_lines", c.args);
    EXPECT_EQ(e.substr(0, c.error.size()), c.error) << c.args << " -> " << e;
  }
  // One count at the end covers every case: none of the refused calls stored a line.
  EXPECT_EQ(count("dining_order_lines"), 0);
}

TEST_F(DiningOrders, DiscountGuestsAndCustomer) {
  const std::string o = order_for(table("T1"));
  EXPECT_EQ(err("set_dining_bill_discount", json{{"orderId", o}, {"amount", -1}}.dump()),
            "invalid input: discount cannot be negative");
  // An unknown order is reported here as not open, whereas the guest count command below answers
  // not found.
  EXPECT_EQ(err("set_dining_bill_discount", R"({"orderId":"nope","amount":5})"), "invalid input: order is not open");
  // The amount is kept as sent, with no rounding to two decimals.
  EXPECT_EQ(ok("set_dining_bill_discount", json{{"orderId", o}, {"amount", 12.345}}.dump())["bill_discount"], 12.345);
  EXPECT_EQ(ok("set_dining_bill_discount", json{{"orderId", o}, {"amount", 0}}.dump())["bill_discount"], 0.0);
  EXPECT_EQ(err("set_dining_bill_discount", json{{"orderId", o}, {"amount", "5"}}.dump()).rfind("invalid args `amount`", 0), 0u);

  const struct {
    json count;
    // A negative count is stored as 0 and not refused, unlike a negative discount.
    json stored;
  } guests[] = {{-3, 0}, {0, 0}, {4, 4}};
  for (const auto& g : guests) {
    EXPECT_EQ(ok("set_dining_guest_count", json{{"orderId", o}, {"guestCount", g.count}}.dump())["guest_count"], g.stored);
  }
  for (json bad : {json(2.5), json("4")}) {
    EXPECT_EQ(err("set_dining_guest_count", json{{"orderId", o}, {"guestCount", bad}}.dump()).rfind("invalid args `guestCount`", 0), 0u);
  }
  // The refused values left the last accepted count, 4, in place.
  EXPECT_EQ(order(o)["guest_count"], 4);
  EXPECT_EQ(err("set_dining_guest_count", R"({"orderId":"nope","guestCount":1})"), "not found: order not found");

  // The name ends in a no-break space, so trimming has to cover more than ASCII blanks.
  json c = ok("set_dining_customer", json{{"orderId", o}, {"customerName", "  Asha\u00a0"}, {"customerPhone", "98"}}.dump());
  EXPECT_EQ(c["customer_name"], "Asha");
  EXPECT_EQ(c["customer_phone"], "98");
  // Each call sets both fields: the blank name becomes null, and the phone, absent this time, is
  // cleared as well.
  c = ok("set_dining_customer", json{{"orderId", o}, {"customerName", "   "}}.dump());
  EXPECT_EQ(c["customer_name"], nullptr);
  EXPECT_EQ(c["customer_phone"], nullptr);
  // Once the order is cancelled all three setters give the same refusal, with arguments that would
  // otherwise be accepted.
  exec("UPDATE dining_orders SET status = 'cancelled' WHERE id = ?1", {o});
  EXPECT_EQ(err("set_dining_customer", json{{"orderId", o}}.dump()), "invalid input: order is not open");
  EXPECT_EQ(err("set_dining_guest_count", json{{"orderId", o}, {"guestCount", 1}}.dump()), "invalid input: order is not open");
  EXPECT_EQ(err("set_dining_bill_discount", json{{"orderId", o}, {"amount", 1}}.dump()), "invalid input: order is not open");
}

}  // namespace
}  // namespace ledgora
