// The figures of every PC of one shop against its own books after syncs: a
// server PC, a client PC on its LAN and a PC that syncs through
// ledgora-portal, each a ledgora-cli process with its own data folder. Stock
// from the movements, balances from the documents and payments, paid
// amounts from the allocations; edits made after seeing another standing
// whatever the clocks; deletions and revokes reaching every PC.
#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "base/clock.h"
#include "records/db.h"
#include "records/rows.h"
#include "support/ledger_invariant.h"
#include "support/sync_processes.h"
#include "support/test_env.h"

namespace ledgora::testing {
namespace {

using nlohmann::json;

// The environment of a PC whose clock is offset_ms apart.
std::vector<std::string> clock_apart(int offset_ms) {
  if (offset_ms == 0) return {};
  return {"LEDGORA_TEST_HOOKS=1", "LEDGORA_TEST_CLOCK_OFFSET_MS=" + std::to_string(offset_ms)};
}

class ShopFigures : public ShopOnThreePcs {
 protected:
  // Clock offsets in milliseconds: server, client, cloud.
  void start(int server_ms = 0, int client_ms = 0, int cloud_ms = 0) {
    make_the_shop();
    server_ = open_pc(server_dir_.path(), clock_apart(server_ms));
    ASSERT_TRUE(wait_for_health(lan_port_, shop_.company_id));
    client_ = open_pc(client_dir_.path(), clock_apart(client_ms));
    cloud_ = open_pc(cloud_dir_.path(), clock_apart(cloud_ms));
  }
  void settle() {
    for (CliProcess* pc : {client_.get(), server_.get(), cloud_.get(), server_.get(), client_.get()}) sync(*pc);
  }
  std::vector<std::pair<const char*, std::string>> pcs() const {
    return {{"server", server_dir_.path()}, {"client", client_dir_.path()}, {"cloud", cloud_dir_.path()}};
  }
  // One value of a PC's company file, as text ("" for no row).
  std::string value_in(const std::string& dir, const std::string& sql, const std::string& id) {
    auto conn = db::Connection::open(dir + "/companies/" + shop_.company_id + ".db", db::OpenOptions{});
    EXPECT_TRUE(conn.ok());
    if (!conn.ok()) return "?";
    auto v = db::query_optional_row(*conn, sql, {id}, db::text0);
    EXPECT_TRUE(v.ok()) << (v.ok() ? "" : v.error().message);
    return v.ok() && *v ? **v : std::string();
  }
  // Every PC's figures agree with its own books.
  void expect_books_hold() {
    for (const auto& [name, dir] : pcs()) {
      std::string all;
      for (const std::string& m : ledger_mismatches(dir + "/companies/" + shop_.company_id + ".db")) all += m + "\n";
      EXPECT_EQ(all, "") << name;
    }
  }
  double number_in(const std::string& dir, const std::string& sql, const std::string& id) {
    const std::string v = value_in(dir, "SELECT CAST((" + sql + ") AS TEXT)", id);
    return v.empty() ? -1e9 : std::stod(v);
  }
  json party(CliProcess& pc, const std::string& name) {
    return pc.ok("save_party", {{"party", {{"party_type", "customer"}, {"name", name}, {"opening_balance", 0}}}});
  }
  json bill(CliProcess& pc, const json& party, double total, double paid = 0) {
    json input = {{"doc_type", "sale"},
                  {"invoice_date", "2026-12-10"},
                  {"party_id", party["id"]},
                  {"lines", json::array({{{"item_name", "Service"}, {"quantity", 1}, {"price", total}}})}};
    if (paid > 0) {
      input["paid_amount"] = paid;
      input["payment_mode"] = "cash";
    }
    return pc.ok("save_invoice", {{"input", input}});
  }
  json sell(CliProcess& pc, const json& item, double qty, const std::string& variant = "") {
    json line = {{"item_id", item["id"]}, {"item_name", item["name"]}, {"quantity", qty}, {"price", 50}};
    if (!variant.empty()) line["variant_id"] = variant;
    return pc.ok("save_invoice",
                 {{"input", {{"doc_type", "sale"}, {"invoice_date", "2026-12-10"}, {"lines", json::array({line})}}}});
  }
  json pay(CliProcess& pc, const json& party, double amount, const std::string& invoice = "") {
    json input = {{"payment_type", "in"}, {"party_id", party["id"]}, {"amount", amount}, {"mode", "cash"},
                  {"payment_date", "2026-12-10"}};
    input["allocations"] = invoice.empty() ? json::array() : json::array({{{"invoice_id", invoice}, {"amount", amount}}});
    return pc.ok("save_payment", {{"input", input}});
  }

  // An estimate of a 2,800 sofa with an advance of 800 in cash.
  json sofa_estimate(CliProcess& pc, const json& party) {
    return pc.ok("save_invoice",
                 {{"input", {{"doc_type", "estimate"}, {"invoice_date", "2026-12-10"}, {"party_id", party["id"]},
                             {"paid_amount", 800}, {"payment_mode", "cash"},
                             {"lines", json::array({{{"item_name", "Sofa"}, {"quantity", 1}, {"price", 2800}}})}}}});
  }

  std::unique_ptr<CliProcess> server_, client_, cloud_;
};

constexpr const char* kItemStock = "SELECT stock_qty FROM items WHERE id = ?1";
constexpr const char* kItemMoved = "SELECT COALESCE(SUM(change_qty), 0) FROM stock_movements WHERE item_id = ?1";
constexpr const char* kVariantStock = "SELECT stock_qty FROM item_variants WHERE id = ?1";
constexpr const char* kVariantMoved = "SELECT COALESCE(SUM(change_qty), 0) FROM stock_movements WHERE variant_id = ?1";
constexpr const char* kBalance = "SELECT balance FROM parties WHERE id = ?1";
constexpr const char* kPaid = "SELECT paid_amount FROM invoices WHERE id = ?1";
constexpr const char* kDue = "SELECT balance_amount FROM invoices WHERE id = ?1";

// Two counters sell the same item (or the same variant) before syncing; in
// any order of syncs every PC's stock is what its movements give.
TEST_F(ShopFigures, StockOfTheSameItemSoldOnTwoPcsFollowsTheMovements) {
  start();
  json rice = server_->ok("save_item", {{"item", {{"name", "Rice"}, {"sale_price", 50}, {"opening_stock", 10}}}});
  json shirt = server_->ok("save_item", {{"item", {{"name", "Shirt"}, {"sale_price", 50}}}});
  json m = server_->ok("save_item_variant", {{"itemId", shirt["id"]}, {"name", "M"}, {"price", 50}});
  server_->ok("adjust_variant_stock", {{"variantId", m["id"]}, {"changeQty", 10}, {"note", "Opening"}});
  settle();
  struct Case {
    const char* what;
    std::vector<CliProcess*> order;
  };
  const std::vector<Case> cases = {
      {"client first", {client_.get(), server_.get(), cloud_.get()}},
      {"server first", {server_.get(), client_.get(), cloud_.get()}},
      {"cloud first", {cloud_.get(), client_.get(), server_.get()}},
  };
  double left = 10;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    sell(*server_, rice, 1);
    sell(*client_, rice, 2);
    sell(*server_, shirt, 1, m["id"]);
    sell(*cloud_, shirt, 2, m["id"]);
    left -= 3;
    for (int twice = 0; twice < 2; ++twice) {
      for (CliProcess* pc : c.order) sync(*pc);
    }
    settle();
    for (const auto& [name, dir] : pcs()) {
      SCOPED_TRACE(name);
      EXPECT_EQ(number_in(dir, kItemMoved, rice["id"]), left);
      EXPECT_EQ(number_in(dir, kItemStock, rice["id"]), left);
      EXPECT_EQ(number_in(dir, kVariantMoved, m["id"]), left);
      EXPECT_EQ(number_in(dir, kVariantStock, m["id"]), left);
      EXPECT_EQ(number_in(dir, kItemStock, shirt["id"]), left);
    }
  }
  expect_books_hold();
}

// Two PCs bill the same party and take payments against the same bill: every
// PC's balance and paid amounts are what the documents give.
TEST_F(ShopFigures, BalancesAndPaidAmountsOfTheSamePartyBilledOnTwoPcs) {
  start();
  json ravi = party(*server_, "Ravi");
  settle();
  bill(*server_, ravi, 1000);
  bill(*client_, ravi, 500, 200);
  sync(*client_);
  sync(*server_);
  sync(*cloud_);
  settle();
  for (const auto& [name, dir] : pcs()) {
    EXPECT_DOUBLE_EQ(number_in(dir, kBalance, ravi["id"]), 1300) << name;
  }
  json big = bill(*server_, ravi, 800);
  settle();
  struct Case {
    const char* what;
    double counter, home;
  };
  const std::vector<Case> cases = {{"300 and 200", 300, 200}, {"100 and 150", 100, 150}};
  double paid = 0, balance = 2100;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    pay(*client_, ravi, c.counter, big["id"]);
    pay(*cloud_, ravi, c.home, big["id"]);
    paid += c.counter + c.home;
    balance -= c.counter + c.home;
    sync(*cloud_);
    sync(*client_);
    settle();
    for (const auto& [name, dir] : pcs()) {
      SCOPED_TRACE(name);
      EXPECT_DOUBLE_EQ(number_in(dir, kPaid, big["id"]), paid);
      EXPECT_DOUBLE_EQ(number_in(dir, kDue, big["id"]), 800 - paid);
      EXPECT_DOUBLE_EQ(number_in(dir, kBalance, ravi["id"]), balance);
    }
  }
  expect_books_hold();
}

constexpr int kFiveMinutesMs = 5 * 60 * 1000;

// An edit made on a PC after it saw another wins on every PC, whichever of
// the two PCs has the clock that is behind.
struct LaterEdit {
  const char* what;
  int offsets[3];  // server, client, cloud
  int first, second;  // the PCs that edit, by index
};

void PrintTo(const LaterEdit& c, std::ostream* os) { *os << c.what; }

class LaterEditStands : public ShopFigures, public ::testing::WithParamInterface<LaterEdit> {};

TEST_P(LaterEditStands, WhateverTheClocks) {
  const LaterEdit& c = GetParam();
  start(c.offsets[0], c.offsets[1], c.offsets[2]);
  CliProcess* by_index[] = {server_.get(), client_.get(), cloud_.get()};
  json p = party(*server_, "P");
  settle();
  for (const auto& [pc, phone] : {std::pair{by_index[c.first], "111"}, std::pair{by_index[c.second], "222"}}) {
    json shown = pc->ok("get_party", {{"id", p["id"]}});
    shown["phone"] = phone;
    pc->ok("save_party", {{"party", shown}});
    sync(*pc);
    settle();
  }
  for (CliProcess* pc : by_index) EXPECT_EQ(pc->ok("get_party", {{"id", p["id"]}})["phone"], "222");
}

INSTANTIATE_TEST_SUITE_P(
    Clocks, LaterEditStands,
    ::testing::Values(LaterEdit{"counter behind, edits after home", {0, -kFiveMinutesMs, 0}, 2, 1},
                      LaterEdit{"home behind, edits after the counter", {0, 0, -kFiveMinutesMs}, 1, 2}),
    [](const ::testing::TestParamInfo<LaterEdit>& info) { return "Case" + std::to_string(info.index); });

// A PC whose clock is an hour ahead: its edit waits on the other PCs, with
// the lead named, and does not drag their stamps; it goes in once the
// clocks agree.
TEST_F(ShopFigures, AStampFarAheadWaitsAndDoesNotDragTheOtherPcsStamps) {
  start(0, 0, 60 * 60 * 1000);
  json a = party(*cloud_, "Ahead");
  settle();
  // The PC whose clock runs ahead hears it at its sync.
  const std::string told = sync(*cloud_).value("message", "");
  EXPECT_NE(told.find("This PC's clock is 1 h ahead of the portal's: set its date and time right."), std::string::npos)
      << told;
  json b = party(*client_, "Counter");
  for (const auto& [name, dir] : pcs()) {
    if (std::string(name) == "cloud") continue;
    EXPECT_EQ(value_in(dir, "SELECT name FROM parties WHERE id = ?1", a["id"]), "") << name;
  }
  // It waits on the server PC, which pulled it from the cloud.
  const std::string reason = value_in(server_dir_.path(), "SELECT reason FROM sync_blocked_rows WHERE row_key = ?1", a["id"]);
  EXPECT_NE(reason.find("had its clock 1 h ahead of this PC's. It goes in once the clocks agree"), std::string::npos)
      << reason;
  const std::string written = value_in(client_dir_.path(), "SELECT updated_at FROM parties WHERE id = ?1", b["id"]);
  const std::optional<TimePoint> at = parse_rfc3339(written);
  ASSERT_TRUE(at.has_value()) << written;
  EXPECT_LT(*at, now() + std::chrono::minutes(1));
  json check = client_->ok("get_party", {{"id", b["id"]}});
  EXPECT_EQ(check["name"], "Counter");
}

// A row deleted on one PC is gone on every PC, with its effects.
TEST_F(ShopFigures, DeletionsReachEveryPcWithTheirEffects) {
  start();
  json ravi = party(*server_, "Ravi");
  json gone_party = party(*server_, "Walk-in");
  json item = server_->ok("save_item", {{"item", {{"name", "Old stock"}, {"sale_price", 5}}}});
  json sale = bill(*server_, ravi, 500);
  bill(*server_, ravi, 1000);
  json payment = pay(*server_, ravi, 250);
  settle();
  struct Case {
    const char* what;
    CliProcess* on;
    const char* command;
    std::string id;
    const char* table;
  };
  const std::vector<Case> cases = {
      {"a party, on the counter", client_.get(), "delete_party", gone_party["id"], "parties"},
      {"an item, at home", cloud_.get(), "delete_item", item["id"], "items"},
      {"a payment, on the counter", client_.get(), "delete_payment", payment["id"], "payments"},
      {"a sale, at home", cloud_.get(), "delete_invoice", sale["id"], "invoices"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    c.on->ok(c.command, {{"id", c.id}});
    sync(*c.on);
    settle();
    for (const auto& [name, dir] : pcs()) {
      EXPECT_EQ(value_in(dir, std::string("SELECT id FROM ") + c.table + " WHERE id = ?1", c.id), "") << name;
    }
  }
  for (const auto& [name, dir] : pcs()) EXPECT_DOUBLE_EQ(number_in(dir, kBalance, ravi["id"]), 1000) << name;
  expect_books_hold();
}

// A party deleted on one PC while another has just billed it: the deletion
// does not hold. The party and the bill end on every PC, nothing waits, and
// the PC where it was deleted is told which bill kept it, in a sync result
// and in its status.
TEST_F(ShopFigures, ADeletionThatABillElsewhereNeedsDoesNotHold) {
  start();
  struct Case {
    const char* what;
    CliProcess* bills;
    CliProcess* deletes;
  };
  const std::vector<Case> cases = {
      {"server bills, counter deletes", server_.get(), client_.get()},
      {"counter bills, server deletes", client_.get(), server_.get()},
      {"server bills, home deletes", server_.get(), cloud_.get()},
      {"home bills, server deletes", cloud_.get(), server_.get()},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    json p = party(*server_, c.what);
    settle();
    json sale = bill(*c.bills, p, 700);
    c.deletes->ok("delete_party", {{"id", p["id"]}});
    std::string told;
    for (CliProcess* pc : {c.deletes, c.bills, server_.get(), client_.get(), cloud_.get(), server_.get(),
                           client_.get(), cloud_.get(), server_.get(), client_.get()}) {
      const std::string message = sync(*pc).value("message", "");
      if (pc == c.deletes) told += message + "\n";
    }
    const std::string number = sale["invoice_number"];
    EXPECT_NE(told.find("A deletion on this PC did not hold: Party \u201c" + std::string(c.what) +
                        "\u201d, deleted on this PC, is back: sale " + number),
              std::string::npos)
        << told;
    json kept = c.deletes->ok("get_sync_status")["kept"];
    bool listed = false;
    for (const json& k : kept) {
      listed = listed || (k["key"] == p["id"] && k["note"].get<std::string>().find(number) != std::string::npos);
    }
    EXPECT_TRUE(listed) << kept.dump();
    for (const auto& [name, dir] : pcs()) {
      SCOPED_TRACE(name);
      EXPECT_EQ(value_in(dir, "SELECT name FROM parties WHERE id = ?1", p["id"]), c.what);
      EXPECT_EQ(value_in(dir, "SELECT invoice_number FROM invoices WHERE id = ?1", sale["id"]), number);
      EXPECT_EQ(value_in(dir, "SELECT CAST(COUNT(*) AS TEXT) FROM sync_blocked_rows WHERE ?1 IS NOT NULL", "x"), "0");
      EXPECT_DOUBLE_EQ(number_in(dir, kBalance, p["id"]), 700);
    }
  }
  expect_books_hold();
}

// A deletion and an edit of the same row made apart: the later one stands
// on every PC.
TEST_F(ShopFigures, BetweenADeletionAndAnEditTheLaterStands) {
  start();
  struct Case {
    const char* what;
    bool delete_first;
  };
  for (const Case& c : {Case{"edited after the deletion", true}, Case{"deleted after the edit", false}}) {
    SCOPED_TRACE(c.what);
    json p = party(*server_, c.what);
    settle();
    json edited = server_->ok("get_party", {{"id", p["id"]}});
    edited["phone"] = "333";
    auto remove = [&] { client_->ok("delete_party", {{"id", p["id"]}}); };
    auto edit = [&] { server_->ok("save_party", {{"party", edited}}); };
    if (c.delete_first) {
      remove();
      edit();
    } else {
      edit();
      remove();
    }
    sync(*client_);
    sync(*server_);
    settle();
    for (const auto& [name, dir] : pcs()) {
      EXPECT_EQ(value_in(dir, "SELECT phone FROM parties WHERE id = ?1", p["id"]), c.delete_first ? "333" : "")
          << name;
    }
  }
}

// A sale revoked on the server PC while the PC at home takes a payment
// against it: revoked everywhere, the payment with the party, unallocated.
TEST_F(ShopFigures, ARevokeStandsOverAPaymentTakenElsewhere) {
  start();
  json ravi = party(*server_, "Ravi");
  struct Case {
    const char* what;
    bool home_syncs_first;
  };
  double paid_elsewhere = 0;
  for (const Case& c : {Case{"home syncs first", true}, Case{"the server syncs first", false}}) {
    SCOPED_TRACE(c.what);
    json sale = bill(*server_, ravi, 800);
    settle();
    server_->ok("revoke_sale_invoice", {{"id", sale["id"]}, {"username", "owner@shop.in"},
                                        {"password", "correct horse"}, {"apiBaseUrl", url_}});
    json payment = pay(*cloud_, ravi, 300, sale["id"]);
    paid_elsewhere += 300;
    sync(c.home_syncs_first ? *cloud_ : *server_);
    sync(c.home_syncs_first ? *server_ : *cloud_);
    settle();
    sync(*cloud_);
    for (const auto& [name, dir] : pcs()) {
      SCOPED_TRACE(name);
      EXPECT_NE(value_in(dir, "SELECT TRIM(IFNULL(deleted_at, '')) FROM invoices WHERE id = ?1", sale["id"]), "");
      EXPECT_EQ(value_in(dir, "SELECT id FROM payments WHERE id = ?1", payment["id"]), payment["id"]);
      EXPECT_EQ(value_in(dir, "SELECT CAST(COUNT(*) AS TEXT) FROM payment_allocations WHERE invoice_id = ?1",
                         sale["id"]),
                "0");
      EXPECT_DOUBLE_EQ(number_in(dir, kBalance, ravi["id"]), -paid_elsewhere);
    }
  }
  expect_books_hold();
}


// A sale, a payment or a deletion of a payment on a PC that has not pulled
// yet never undoes an edit made elsewhere: stock and balance are figures,
// not versions of the party or the item.
TEST_F(ShopFigures, FiguresMovedHereNeverUndoAnEditMadeElsewhere) {
  start();
  json soap = server_->ok("save_item", {{"item", {{"name", "Soap"}, {"sale_price", 40}, {"opening_stock", 20}}}});
  json ravi = party(*server_, "Ravi");
  json early = pay(*server_, ravi, 5);
  settle();
  struct Case {
    const char* what;
    std::function<void()> here;
  };
  const std::vector<Case> cases = {
      {"a sale", [&] { sell(*client_, soap, 2); }},
      {"a payment", [&] { pay(*client_, ravi, 10); }},
      {"a deleted payment", [&] { client_->ok("delete_payment", {{"id", early["id"]}}); }},
  };
  int n = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const std::string phone = "98450" + std::to_string(++n);
    const double price = 40 + n;
    json p = cloud_->ok("get_party", {{"id", ravi["id"]}});
    p["phone"] = phone;
    cloud_->ok("save_party", {{"party", p}});
    json item = soap;
    item["sale_price"] = price;
    cloud_->ok("save_item", {{"item", item}});
    sync(*cloud_);
    c.here();  // the client has not pulled the edits
    sync(*client_);
    settle();
    for (const auto& [name, dir] : pcs()) {
      EXPECT_EQ(value_in(dir, "SELECT phone FROM parties WHERE id = ?1", ravi["id"]), phone) << name;
      EXPECT_EQ(number_in(dir, "SELECT sale_price FROM items WHERE id = ?1", soap["id"]), price) << name;
    }
  }
  expect_books_hold();
}

// Two PCs edit a row after seeing one stamp (a PC whose clock is ahead made
// it): one version stands everywhere.
TEST_F(ShopFigures, TwoEditsAfterOneStampEndTheSameEverywhere) {
  start(0, 2 * 60 * 1000, 0);
  json farhan = party(*client_, "Farhan");
  settle();
  json a = server_->ok("get_party", {{"id", farhan["id"]}});
  a["phone"] = "111";
  server_->ok("save_party", {{"party", a}});
  json b = cloud_->ok("get_party", {{"id", farhan["id"]}});
  b["phone"] = "222";
  cloud_->ok("save_party", {{"party", b}});
  settle();
  settle();
  const std::string on_server = value_in(server_dir_.path(), "SELECT phone FROM parties WHERE id = ?1", farhan["id"]);
  EXPECT_TRUE(on_server == "111" || on_server == "222") << on_server;
  for (const auto& [name, dir] : pcs()) {
    EXPECT_EQ(value_in(dir, "SELECT phone FROM parties WHERE id = ?1", farhan["id"]), on_server) << name;
  }
}

// Clocks at -3, 0 and +4 minutes: a deletion made after the row was seen
// holds on every PC, and an edit after an edit stands.
TEST_F(ShopFigures, ClocksMinutesApartNeitherLoseAnEditNorBringBackADeletion) {
  start(-3 * 60 * 1000, 0, 4 * 60 * 1000);
  json gone = party(*cloud_, "Made ahead");
  json kept = party(*cloud_, "Edited behind");
  settle();
  client_->ok("delete_party", {{"id", gone["id"]}});
  json edit = server_->ok("get_party", {{"id", kept["id"]}});
  edit["phone"] = "999";
  server_->ok("save_party", {{"party", edit}});
  settle();
  settle();
  for (const auto& [name, dir] : pcs()) {
    EXPECT_EQ(value_in(dir, "SELECT CAST(COUNT(*) AS TEXT) FROM parties WHERE id = ?1", gone["id"]), "0") << name;
    EXPECT_EQ(value_in(dir, "SELECT phone FROM parties WHERE id = ?1", kept["id"]), "999") << name;
  }
}

// Two PCs edit one bill apart, a revoke meets a later edit: every PC ends
// with the winning version and the stock its lines give.
TEST_F(ShopFigures, StockFollowsTheWinningVersionOfABill) {
  start();
  json rice = server_->ok("save_item", {{"item", {{"name", "Rice"}, {"sale_price", 50}, {"opening_stock", 10}}}});
  json sale = sell(*server_, rice, 2);
  settle();
  auto with_qty = [&](CliProcess& pc, double qty) {
    json input = pc.ok("get_invoice", {{"id", sale["id"]}});
    input["lines"][0]["quantity"] = qty;
    pc.ok("save_invoice", {{"input", input}});
  };
  with_qty(*server_, 3);
  with_qty(*client_, 4);  // the later edit
  sync(*server_);
  sync(*client_);
  settle();
  for (const auto& [name, dir] : pcs()) {
    EXPECT_EQ(number_in(dir, "SELECT quantity FROM invoice_lines WHERE invoice_id = ?1", sale["id"]), 4) << name;
    EXPECT_EQ(number_in(dir, kItemStock, rice["id"]), 6) << name;
  }
  expect_books_hold();
}

// A bill moved to another godown on one PC moves its stock out of the first
// godown and into the second on every PC, as on the PC that moved it.
TEST_F(ShopFigures, ABillMovedToAnotherGodownMovesItsStockOnEveryPc) {
  start();
  json oil = server_->ok("save_item", {{"item", {{"name", "Oil"}, {"sale_price", 50}}}});
  auto godown = [&](const std::string& name) {
    return server_->ok("save_godown", {{"godown", {{"id", ""}, {"name", name}, {"is_default", false}}}})["id"];
  };
  const json main = godown("Main"), branch = godown("Branch");
  for (const json& g : {main, branch}) {
    server_->ok("save_invoice",
                {{"input", {{"doc_type", "purchase"}, {"invoice_date", "2026-12-10"}, {"godown_id", g},
                            {"lines", json::array({{{"item_id", oil["id"]}, {"item_name", "Oil"}, {"quantity", 5},
                                                    {"price", 40}}})}}}});
  }
  json sale = server_->ok(
      "save_invoice", {{"input", {{"doc_type", "sale"}, {"invoice_date", "2026-12-10"}, {"godown_id", main},
                                  {"lines", json::array({{{"item_id", oil["id"]}, {"item_name", "Oil"},
                                                          {"quantity", 2}, {"price", 50}}})}}}});
  settle();
  json input = client_->ok("get_invoice", {{"id", sale["id"]}});
  input["godown_id"] = branch;
  client_->ok("save_invoice", {{"input", input}});
  settle();
  const std::string in_godown =
      "SELECT COALESCE(SUM(change_qty), 0) FROM stock_movements WHERE item_id = '" + oil["id"].get<std::string>() +
      "' AND godown_id = ?1";
  for (const auto& [name, dir] : pcs()) {
    SCOPED_TRACE(name);
    EXPECT_EQ(number_in(dir, in_godown, main), 5);    // 5 in, the sale gone from here
    EXPECT_EQ(number_in(dir, in_godown, branch), 3);  // 5 in, 2 sold
    EXPECT_EQ(number_in(dir, kItemStock, oil["id"]), 8);
  }
  expect_books_hold();
}

// An item with variants sold without a variant keeps the sale in its stock
// on every PC.
TEST_F(ShopFigures, AnItemsOwnSaleStaysInItsStockBesideItsVariants) {
  start();
  json shirt = server_->ok("save_item", {{"item", {{"name", "Shirt"}, {"sale_price", 50}, {"opening_stock", 10}}}});
  json m = server_->ok("save_item_variant", {{"itemId", shirt["id"]}, {"name", "M"}, {"price", 50}});
  server_->ok("adjust_variant_stock", {{"variantId", m["id"]}, {"changeQty", 5}, {"note", "Opening"}});
  settle();
  sell(*client_, shirt, 1);
  client_->ok("adjust_stock", {{"itemId", shirt["id"]}, {"changeQty", -1}});
  settle();
  const double want = number_in(server_dir_.path(), kItemMoved, shirt["id"]);
  for (const auto& [name, dir] : pcs()) {
    EXPECT_EQ(number_in(dir, kItemStock, shirt["id"]), want) << name;
    EXPECT_EQ(number_in(dir, kItemMoved, shirt["id"]), want) << name;
  }
  expect_books_hold();
}

// An estimate converted on one PC and edited on another afterwards stays
// converted: one sale, no estimate, the advance with the sale.
TEST_F(ShopFigures, AConvertedEstimateStaysConvertedEverywhere) {
  start();
  json ravi = party(*server_, "Ravi");
  json estimate = sofa_estimate(*server_, ravi);
  settle();
  server_->ok("convert_estimate_to_sale", {{"estimateId", estimate["id"]}});
  json edit = client_->ok("get_invoice", {{"id", estimate["id"]}});
  edit["notes"] = "edited after";
  client_->ok("save_invoice", {{"input", edit}});
  sync(*server_);
  sync(*client_);
  settle();
  for (const auto& [name, dir] : pcs()) {
    EXPECT_EQ(value_in(dir, "SELECT CAST(COUNT(*) AS TEXT) FROM invoices WHERE doc_type = 'estimate' AND ?1 IS NOT NULL", "x"), "0")
        << name;
    EXPECT_EQ(value_in(dir, "SELECT CAST(COUNT(*) AS TEXT) FROM invoices WHERE source_doc_id = ?1", estimate["id"]), "1") << name;
    EXPECT_EQ(number_in(dir, kBalance, ravi["id"]), 2000) << name;
  }
  expect_books_hold();
}

// Converted on two PCs before either synced: the sale converted first stands
// on every PC, the other is revoked everywhere, the advance stays with the
// customer once, and the PC whose sale went is told.
TEST_F(ShopFigures, AnEstimateConvertedOnTwoPcsBecomesOneSale) {
  start();
  json ravi = party(*server_, "Ravi");
  json estimate = sofa_estimate(*server_, ravi);
  settle();
  json first = server_->ok("convert_estimate_to_sale", {{"estimateId", estimate["id"]}});
  json second = cloud_->ok("convert_estimate_to_sale", {{"estimateId", estimate["id"]}});
  sync(*server_);
  const std::string told = sync(*cloud_)["message"];
  EXPECT_NE(told.find("one estimate was converted on two PCs"), std::string::npos) << told;
  settle();
  constexpr const char* kLiveSales =
      "SELECT CAST(COUNT(*) AS TEXT) FROM invoices WHERE source_doc_id = ?1 AND IFNULL(deleted_at, '') = ''";
  constexpr const char* kStandingSale =
      "SELECT id FROM invoices WHERE source_doc_id = ?1 AND IFNULL(deleted_at, '') = ''";
  for (const auto& [name, dir] : pcs()) {
    EXPECT_EQ(value_in(dir, kLiveSales, estimate["id"]), "1") << name;
    EXPECT_EQ(value_in(dir, kStandingSale, estimate["id"]), value_in(server_dir_.path(), kStandingSale, estimate["id"]))
        << name;
    // 2,800 billed once, 800 paid.
    EXPECT_EQ(number_in(dir, kBalance, ravi["id"]), 2000) << name;
  }
  EXPECT_EQ(value_in(server_dir_.path(), kStandingSale, estimate["id"]), first["id"]);
  EXPECT_NE(first["id"], second["id"]);
  expect_books_hold();
}

// A payment taken with a bill stays when another PC edits the bill's notes
// after payments taken elsewhere covered it.
TEST_F(ShopFigures, AnEditThatLeavesThePaidAmountChangesNoPayment) {
  start();
  json ravi = party(*server_, "Ravi");
  json sale = bill(*server_, ravi, 70, 5);
  settle();
  pay(*client_, ravi, 40, sale["id"]);
  pay(*cloud_, ravi, 40, sale["id"]);
  settle();
  json input = cloud_->ok("get_invoice", {{"id", sale["id"]}});
  input["notes"] = "notes only";
  cloud_->ok("save_invoice", {{"input", input}});
  settle();
  settle();
  for (const auto& [name, dir] : pcs()) {
    EXPECT_EQ(value_in(dir, "SELECT CAST(COUNT(*) AS TEXT) FROM payments WHERE party_id = ?1", ravi["id"]), "3") << name;
    EXPECT_EQ(number_in(dir, kBalance, ravi["id"]), -15) << name;  // 70 billed, 85 received
    EXPECT_EQ(number_in(dir, kPaid, sale["id"]), 70) << name;
  }
  expect_books_hold();
}

}  // namespace
}  // namespace ledgora::testing
