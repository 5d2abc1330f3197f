// Kitchen order tickets: the ticket text byte for byte, sending through a
// fake `lp` (the job it sees, copies, a paper jam, a hang that times out, no
// or a PDF printer), voiding with a void ticket, and the kitchen queues.
#include <gtest/gtest.h>

#include <chrono>

#include "commands/restaurant/kot_print.h"
#include "commands/restaurant/kot_text.h"
#include "support/restaurant_fixture.h"

namespace ledgora {
namespace {

using nlohmann::json;

DiningOrderLine kot_line(const std::string& name, double qty, std::optional<std::string> variant = std::nullopt,
                         std::optional<std::string> addons = std::nullopt) {
  DiningOrderLine l;
  l.item_name = name;
  l.quantity = qty;
  l.variant_name = std::move(variant);
  l.addons_json = std::move(addons);
  return l;
}

TEST(KotText, ByteForByte) {
  EXPECT_EQ(commands::build_kot_text("T4", "*** KOT ***",
                                     {kot_line("Paneer Tikka", 2, " Half ", R"(["Extra cheese"])"),
                                      kot_line("Masala Chai", 1.5, "  ")}),
            "*** KOT ***\nT4\n----\n2 x Paneer Tikka (Half)\n   + Extra cheese\n1.5 x Masala Chai\n----\n\n");
  EXPECT_EQ(commands::build_kot_text("Parcel #7", "*** VOID KOT ***", {}), "*** VOID KOT ***\nParcel #7\n----\n----\n\n");
}

TEST(KotText, AddOnsAndQuantities) {
  const struct {
    std::optional<std::string> addons;
    std::vector<std::string> lines;
  } addons[] = {
      {std::nullopt, {}},
      {"  ", {}},
      {R"([{"name":" Cheese "},{"name":"  "},"Mint",5,null,[],{"price":2}])", {"Cheese", "Mint"}},
      {"Extra spicy", {"Extra spicy"}},
      {R"( "No onion" )", {"No onion"}},
      {R"("  ")", {}},
      {R"({"name":"Cheese"})", {R"({"name":"Cheese"})"}},
      {"42", {"42"}},
      {"[1, 2", {"[1, 2"}},
  };
  for (const auto& c : addons) EXPECT_EQ(commands::kot_addons(c.addons), c.lines) << c.addons.value_or("<null>");

  const struct {
    double qty;
    const char* text;
  } quantities[] = {{2, "2"},       {2.0000000004, "2"}, {1.9999999996, "2"},    {0.5, "0.5"}, {0.25, "0.25"},
                    {0.1 + 0.2, "0.30000000000000004"}, {-0.0000000001, "0"}, {1e21, "1000000000000000000000"},
                    {0.000001, "0.000001"}};
  for (const auto& q : quantities) EXPECT_EQ(commands::kot_quantity_text(q.qty), q.text) << q.qty;
  EXPECT_EQ(commands::addon_names(json::array({" a ", json{{"name", "b"}}, json::object(), 3, ""})),
            (std::vector<std::string>{"a", "b"}));
}

class Kitchen : public testing::RestaurantFixture {
 protected:
  void TearDown() override { commands::set_kot_print_timeout_for_tests(std::chrono::milliseconds(0)); }
  json send(const std::string& id, const std::string& extra = "") {
    return ok("send_dining_kot", R"({"orderId":")" + id + "\"" + extra + "}");
  }
  std::string send_err(const std::string& id) { return err("send_dining_kot", json{{"orderId", id}}.dump()); }
  int64_t unsent(const std::string& id) {
    return count("dining_order_lines", "order_id = ?1 AND kot_sent = 0 AND voided = 0", {id});
  }
  std::string t4_order() {
    const std::string o = order_for(table("T4"));
    json paneer = line("Paneer Tikka", 2, 250);
    paneer["variant_name"] = "Half";
    paneer["addons_json"] = R"([{"name":"Extra cheese"}])";
    save_lines(o, json::array({paneer, line("Masala Chai", 1.5, 20)}));
    return o;
  }
  testing::FakeLp lp_;
};

constexpr const char* kT4Ticket =
    "*** KOT ***\nT4\n----\n2 x Paneer Tikka (Half)\n   + Extra cheese\n1.5 x Masala Chai\n----\n\n";

TEST_F(Kitchen, SendPrintsOnceAndMarksSent) {
  kitchen_printer("  Kitchen 1 ");
  const std::string o = t4_order();
  json r = send(o);
  EXPECT_EQ(r["printed"], true);
  EXPECT_EQ(r["message"], "KOT sent to kitchen printer");
  EXPECT_EQ(r["order"]["lines"][0]["kot_sent"], true);
  ASSERT_EQ(lp_.runs().size(), 1u);
  const std::string run = lp_.runs()[0];
  EXPECT_EQ(run.rfind("-d|Kitchen 1|--|", 0), 0u) << run;
  EXPECT_NE(run.find("/ledgora_kot_"), std::string::npos);
  EXPECT_EQ(lp_.jobs()[0], kT4Ticket);
  EXPECT_EQ(lp_.modes()[0], "600");
  EXPECT_TRUE(lp_.leftovers().empty());
  EXPECT_EQ(unsent(o), 0);

  // Nothing new: no print and no write, also when skipping the print.
  for (const char* extra : {"", R"(,"skipPrint":true)"}) {
    json again = send(o, extra);
    EXPECT_EQ(again["printed"], false);
    EXPECT_EQ(again["message"], "nothing to send");
  }
  EXPECT_EQ(lp_.runs().size(), 1u);
  EXPECT_EQ(err("send_dining_kot", R"({"orderId":"nope"})"), "not found: order not found");
  exec("UPDATE dining_orders SET status = 'paid' WHERE id = ?1", {o});
  EXPECT_EQ(send_err(o), "invalid input: order is not open");
}

TEST_F(Kitchen, SkipPrintAndCopies) {
  kitchen_printer("Kitchen 1", 2);
  const std::string o = t4_order();
  json skipped = send(o, R"(,"skipPrint":true)");
  EXPECT_EQ(skipped["printed"], false);
  EXPECT_EQ(skipped["message"], "KOT sent (print skipped)");
  EXPECT_EQ(unsent(o), 0);
  EXPECT_TRUE(lp_.runs().empty());

  json lines = ok("get_dining_order", json{{"orderId", o}}.dump())["lines"];
  lines.push_back(line("Lassi", 1, 60));
  save_lines(o, lines);
  EXPECT_EQ(send(o, R"(,"skipPrint":false)")["printed"], true);
  ASSERT_EQ(lp_.runs().size(), 2u);
  EXPECT_EQ(lp_.jobs()[0], "*** KOT ***\nT4\n----\n1 x Lassi\n----\n\n");
  EXPECT_EQ(lp_.jobs()[1], lp_.jobs()[0]);
  EXPECT_TRUE(lp_.leftovers().empty());
}

TEST_F(Kitchen, PrintFailuresLeaveTheLinesUnsent) {
  const std::string o = t4_order();
  EXPECT_EQ(send_err(o), "invalid input: no kitchen printer configured — add one in Settings → Printers");
  EXPECT_EQ(unsent(o), 2);

  // The default bill printer stands in, unless it is itself a kitchen profile.
  exec("INSERT INTO printer_profiles (id, name, printer_name, copies, is_default, is_kot, created_at) "
       "VALUES ('d', 'Bills', 'Counter', 0, 1, 0, 't')");
  EXPECT_EQ(send(o)["printed"], true);
  EXPECT_EQ(lp_.runs().back().rfind("-d|Counter|--|", 0), 0u);

  const struct {
    std::string mode, printer, error;
  } cases[] = {
      {"jam", "Kitchen 1", "invalid input: print failed (printer 'Kitchen 1'): paper jam"},
      {"ok", "Microsoft Print to PDF", "invalid input: kitchen printer cannot be a PDF printer"},
      {"ok", "\t\t", "invalid input: no kitchen printer configured — add one in Settings → Printers"},
  };
  json lines = ok("get_dining_order", json{{"orderId", o}}.dump())["lines"];
  lines.push_back(line("Extra", 1, 10));
  save_lines(o, lines);
  for (const auto& c : cases) {
    exec("DELETE FROM printer_profiles WHERE is_kot = 1");
    kitchen_printer(c.printer);
    lp_.behave(c.mode);
    const size_t runs = lp_.runs().size();
    EXPECT_EQ(send_err(o), c.error) << c.printer;
    EXPECT_EQ(unsent(o), 1);
    EXPECT_EQ(lp_.runs().size(), runs + (c.mode == "jam" ? 1 : 0));
    EXPECT_TRUE(lp_.leftovers().empty());
  }
  // Fixed, the next send carries the waiting line.
  lp_.behave("ok");
  exec("DELETE FROM printer_profiles WHERE is_kot = 1");
  kitchen_printer("Kitchen 1");
  EXPECT_EQ(send(o)["printed"], true);
  EXPECT_EQ(unsent(o), 0);
}

TEST_F(Kitchen, SecondCopyFailureStopsTheRest) {
  kitchen_printer("Kitchen 1", 3);
  lp_.behave("second_fails");
  const std::string o = t4_order();
  EXPECT_EQ(send_err(o), "invalid input: print failed (printer 'Kitchen 1'): out of paper");
  EXPECT_EQ(lp_.runs().size(), 2u);
  EXPECT_TRUE(lp_.leftovers().empty());
}

TEST_F(Kitchen, AHungPrintTimesOutAndFreesTheConnection) {
  kitchen_printer("Kitchen 1");
  lp_.behave("hang");
  commands::set_kot_print_timeout_for_tests(std::chrono::milliseconds(500));
  const std::string o = t4_order();
  const auto start = std::chrono::steady_clock::now();
  EXPECT_EQ(send_err(o), "invalid input: print failed (printer 'Kitchen 1'): timed out");
  EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(10));
  EXPECT_TRUE(lp_.leftovers().empty());
  EXPECT_EQ(unsent(o), 2);
  // The connection is free for the next command.
  EXPECT_EQ(ok("get_dining_order", json{{"orderId", o}}.dump())["status"], "open");
}

TEST_F(Kitchen, VoidingLines) {
  kitchen_printer("Kitchen 1");
  const std::string o = t4_order();
  json r = send(o);
  const auto ids = line_ids(r["order"]);
  json lines = r["order"]["lines"];
  lines.push_back(line("Dal", 1, 80));
  const auto fresh = line_ids(save_lines(o, lines));

  json after = ok("void_dining_line", json{{"lineId", fresh[2]}}.dump());  // unsent: no ticket
  EXPECT_EQ(after["lines"][2]["voided"], true);
  EXPECT_EQ(lp_.runs().size(), 1u);
  EXPECT_TRUE(ok("list_kitchen_queue").empty());

  ok("void_dining_line", json{{"lineId", ids[0]}}.dump());
  ASSERT_EQ(lp_.runs().size(), 2u);
  EXPECT_EQ(lp_.jobs()[1], "*** VOID KOT ***\nT4\n----\n2 x Paneer Tikka (Half)\n   + Extra cheese\n----\n\n");
  json sent = ok("list_kitchen_sent_queue");
  ASSERT_EQ(sent.size(), 1u);
  EXPECT_EQ(sent[0]["item_name"], "Masala Chai");

  // Again: nothing changes. Without a printer the void still succeeds.
  const std::string stamp = text("SELECT updated_at FROM dining_orders WHERE id = ?1", {o});
  EXPECT_EQ(ok("void_dining_line", json{{"lineId", ids[0]}}.dump())["lines"][0]["voided"], true);
  EXPECT_EQ(text("SELECT updated_at FROM dining_orders WHERE id = ?1", {o}), stamp);
  exec("DELETE FROM printer_profiles");
  EXPECT_EQ(ok("void_dining_line", json{{"lineId", ids[1]}}.dump())["lines"][1]["voided"], true);
  EXPECT_EQ(lp_.runs().size(), 2u);

  EXPECT_EQ(err("void_dining_line", R"({"lineId":"nope"})"), "not found: line not found");
  exec("UPDATE dining_orders SET status = 'cancelled' WHERE id = ?1", {o});
  EXPECT_EQ(err("void_dining_line", json{{"lineId", ids[0]}}.dump()), "invalid input: order is not open");
}

TEST_F(Kitchen, QueueRows) {
  exec("INSERT INTO dining_tables (id, name, sort_order, created_at, updated_at) VALUES "
       "('t1', 'T1', 1, 't', 't'), ('blank', '  ', 2, 't', 't')");
  exec("INSERT INTO dining_orders (id, table_id, order_type, token_no, status, created_at, updated_at) VALUES "
       "('a', 't1', 'dine_in', NULL, 'open', 't', '2026-01-03'), "
       "('b', NULL, 'parcel', '1', 'open', 't', '2026-01-01'), "
       "('c', NULL, 'counter', '2', 'open', 't', '2026-01-02'), "
       "('d', 'blank', 'dine_in', NULL, 'open', 't', '2026-01-04'), "
       "('e', NULL, 'dine_in', NULL, 'open', 't', '2026-01-05'), "
       "('z', 't1', 'dine_in', NULL, 'paid', 't', '2026-01-00')");
  exec("INSERT INTO dining_order_lines (id, order_id, item_name, variant_name, quantity, sort_order, kot_sent, "
       "voided, created_at, updated_at) VALUES "
       "('a2', 'a', 'Dal', ' Half ', 1, 2, 0, 0, 't', 't'), ('a1', 'a', 'Roti', NULL, 3, 1, 0, 0, 't', 't'), "
       "('b1', 'b', 'Tea', '', 0.5, 0, 0, 0, 't', 't'), ('c1', 'c', 'Vada', NULL, 1, 0, 0, 0, 't', 't'), "
       "('d1', 'd', 'Idli', NULL, 2, 0, 0, 0, 't', 't'), ('e1', 'e', 'Soup', NULL, 1, 0, 0, 0, 't', 't'), "
       "('x', 'a', 'Voided', NULL, 1, 0, 0, 1, 't', 't'), ('s', 'a', 'Sent', NULL, 1, 0, 1, 0, 't', 't'), "
       "('z1', 'z', 'Paid', NULL, 1, 0, 0, 0, 't', 't')");
  exec("UPDATE dining_order_lines SET addons_json = '[\"Extra ghee\"]' WHERE id = 'a2'");
  json q = ok("list_kitchen_queue", R"({"unrelated":1})");
  std::vector<std::string> rows;
  for (const auto& r : q) {
    rows.push_back(r["order_id"].get<std::string>() + "|" + r["station"].get<std::string>() + "|" +
                   r["item_name"].get<std::string>() + "|" + r["quantity"].dump());
  }
  EXPECT_EQ(rows, (std::vector<std::string>{"b|Parcel|Tea|0.5", "c|Parcel|Vada|1.0", "a|T1|Roti|3.0",
                                            "a|T1|Half \u00b7 Dal|1.0", "d|Table|Idli|2.0", "e|Table|Soup|1.0"}));
  // Beside the kitchen's wording, the line's own parts, for the ticket's wording.
  EXPECT_EQ(q[3]["dish_name"], "Dal");
  EXPECT_EQ(q[3]["variant_name"], " Half ");
  EXPECT_EQ(q[3]["addons_json"], R"(["Extra ghee"])");
  json sent = ok("list_kitchen_sent_queue");
  ASSERT_EQ(sent.size(), 1u);
  EXPECT_EQ(sent[0], (json{{"order_id", "a"}, {"station", "T1"}, {"item_name", "Sent"}, {"quantity", 1.0},
                           {"dish_name", "Sent"}, {"variant_name", nullptr}, {"addons_json", nullptr}}));

  exec("WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < 100) "
       "INSERT INTO dining_order_lines (id, order_id, item_name, quantity, sort_order, created_at, updated_at) "
       "SELECT 'm' || i, 'e', 'More', 1, i, 't', 't' FROM n");
  EXPECT_EQ(ok("list_kitchen_queue").size(), 80u);
}

}  // namespace
}  // namespace ledgora
