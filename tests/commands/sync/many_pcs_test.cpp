// One shop on four PCs whose clocks are minutes apart, each a ledgora-cli
// process with its own data folder: the server PC, a client PC on its LAN, a
// PC that syncs through ledgora-portal, and one more that adopts the shop
// midway. Over many rounds they edit the same parties, items, bills and the
// profile, sell the same items and variants, bill the same parties and take
// payments against the same bills, delete payments and sales, revoke a sale,
// go offline for spells and sync in any order; the cloud PC clears the
// shop's data once. At the end every PC holds the same rows, each edit with
// the latest stamp stands (an edit made after seeing another among them,
// whatever the clocks), every sale and payment not deleted is on every PC
// once with a number of its own, every deletion holds everywhere, every
// stock, balance and paid amount is what the PC's own books give, nothing
// waits, and one more sync moves nothing.
#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <memory>
#include <nlohmann/json.hpp>
#include <random>
#include <set>
#include <string>
#include <vector>

#include "base/uuid.h"
#include "records/db.h"
#include "records/rows.h"
#include "support/ledger_invariant.h"
#include "support/sync_processes.h"
#include "support/test_env.h"

namespace ledgora::testing {
namespace {

using nlohmann::json;

struct ShopPc {
  std::string name, dir;
  int clock_offset_ms = 0;
  std::unique_ptr<CliProcess> cli;
  int offline_from = -1, offline_to = -1;  // rounds without a sync
  bool joined = true;
};

// A member's text; empty when absent or null.
std::string text(const json& j, const char* key) {
  return j.is_object() && j.contains(key) && j[key].is_string() ? j[key].get<std::string>() : std::string();
}

std::vector<std::string> clock_env_of(const ShopPc& pc) {
  return {"LEDGORA_TEST_HOOKS=1", "LEDGORA_TEST_CLOCK_OFFSET_MS=" + std::to_string(pc.clock_offset_ms)};
}

class ManyPcs : public ::testing::Test {
 protected:
  // A row as a PC holds it: its stamp and one column, as text.
  std::pair<std::string, std::string> version_in(const ShopPc& pc, const std::string& table, const std::string& column,
                                                 const std::string& id) {
    auto conn = db::Connection::open(pc.dir + "/companies/" + company_ + ".db", db::OpenOptions{});
    EXPECT_TRUE(conn.ok());
    if (!conn.ok()) return {};
    auto row = db::query_optional_row(
        *conn, "SELECT COALESCE(updated_at, ''), COALESCE(CAST(" + column + " AS TEXT), '') FROM " + table + " WHERE id = ?1",
        {id}, read_tuple<std::string, std::string>);
    EXPECT_TRUE(row.ok()) << (row.ok() ? "" : row.error().message);
    if (!row.ok() || !*row) return {};
    return {std::get<0>(**row), std::get<1>(**row)};
  }
  // Each edit's version: the one with the greatest stamp must stand.
  void saw(std::map<std::string, std::pair<std::string, std::string>>& latest, const ShopPc& pc, const std::string& table,
           const std::string& column, const std::string& id) {
    auto version = version_in(pc, table, column, id);
    auto& kept = latest[table + "/" + id];
    if (version.first > kept.first) kept = version;
  }

  json sync(ShopPc& pc) {
    json finished = pc.cli->sync_now(url_);
    if (!finished.is_object() || finished["ok"] != true) ADD_FAILURE() << pc.name << " sync: " << finished.dump();
    return finished;
  }

  static int64_t moved(const json& finished, const char* side) {
    int64_t n = 0;
    if (finished.is_object() && finished[side].is_object()) {
      for (const auto& [table, count] : finished[side].items()) n += count.get<int64_t>();
    }
    return n;
  }

  // Syncs in an order that carries every row everywhere, until a whole pass
  // moves nothing; answers whether it got there.
  bool settle(std::vector<ShopPc*> pcs) {
    for (int pass = 0; pass < 8; ++pass) {
      int64_t total = 0;
      for (ShopPc* pc : pcs) {
        json f = sync(*pc);
        total += moved(f, "pushed") + moved(f, "pulled");
      }
      if (total == 0) return true;
    }
    return false;
  }

  std::string url_, company_;
};

TEST_F(ManyPcs, EditsOnEveryPcWithClocksApartEndTheSameEverywhere) {
  TempDir portal_dir, server_dir, client_dir, cloud_dir, home_dir;
  PortalProcess portal(portal_dir.path() + "/portal.db");
  url_ = portal.url();
  const int lan_port = free_loopback_port();
  ShopPcs shop = make_shop(url_, server_dir.path(), client_dir.path(), cloud_dir.path(), lan_port);
  company_ = shop.company_id;
  // Minutes apart, each within the five minutes a received stamp may lead.
  ShopPc server{"server", server_dir.path(), 0, nullptr}, client{"client", client_dir.path(), -180000, nullptr},
      cloud{"cloud", cloud_dir.path(), 90000, nullptr}, home{"home", home_dir.path(), -120000, nullptr};
  client.offline_from = 4, client.offline_to = 8;
  cloud.offline_from = 13, cloud.offline_to = 16;
  home.joined = false;
  for (ShopPc* pc : {&server, &client, &cloud}) {
    pc->cli = std::make_unique<CliProcess>(pc->dir, clock_env_of(*pc));
    pc->cli->ok("open_company", {{"companyId", company_}, {"apiBaseUrl", url_}});
    if (pc == &server) {
      ASSERT_TRUE(wait_for_health(lan_port, company_));
    }
  }
  std::vector<ShopPc*> pcs = {&server, &client, &cloud, &home};
  auto in_shop = [&]() {
    std::vector<ShopPc*> out;
    for (ShopPc* pc : pcs) {
      if (pc->joined) out.push_back(pc);
    }
    return out;
  };

  std::mt19937 rng(4711);
  auto pick = [&](size_t n) { return static_cast<size_t>(std::uniform_int_distribution<size_t>(0, n - 1)(rng)); };
  // table/id -> (stamp, value) of the latest version any PC wrote.
  std::map<std::string, std::pair<std::string, std::string>> latest;
  auto column_of = [](const std::string& table) {
    return table == "parties" ? "phone" : table == "items" ? "sale_price" : table == "invoices" ? "notes" : "invoice_prefix";
  };
  // After a write on `pc`, the versions it left of these rows.
  auto record = [&](ShopPc& pc, std::initializer_list<std::pair<const char*, std::string>> rows) {
    for (const auto& [table, id] : rows) saw(latest, pc, table, column_of(table), id);
  };
  std::map<std::string, std::string> sales;  // sale id -> its number
  std::set<std::string> payments;
  // The payments taken with a sale: they go with it when it is deleted or
  // revoked, and stay through every edit that keeps its paid amount.
  std::map<std::string, std::vector<std::string>> taken_with;
  // Sales deleted or revoked and payments deleted -> the stamp of that (an
  // edit with a later stamp brings a sale back).
  std::map<std::string, std::string> sales_gone, payments_gone;
  int serial = 0;
  auto stamp_in = [&](const ShopPc& pc, const std::string& sql, const std::string& id) {
    auto conn = db::Connection::open(pc.dir + "/companies/" + company_ + ".db", db::OpenOptions{});
    EXPECT_TRUE(conn.ok());
    if (!conn.ok()) return std::string();
    auto v = db::query_optional_row(*conn, sql, {id}, db::text0);
    return v.ok() && *v ? **v : std::string();
  };
  auto gone_at = [&](const ShopPc& pc, const char* table, const std::string& id) {
    return stamp_in(pc, std::string("SELECT deleted_at FROM sync_deleted_rows WHERE tbl = '") + table +
                            "' AND row_key = ?1",
                    id);
  };

  enum class Removal { Payment, Sale, Revoke };
  // A payment or a sale deleted, or a sale revoked, on `pc`.
  auto remove = [&](ShopPc& pc, Removal what) {
    CliProcess& c = *pc.cli;
    if (what == Removal::Payment) {
      json pays = c.ok("list_payments", {{"partyId", nullptr}, {"paymentType", nullptr}});
      if (pays.empty()) return;
      const json& gone = pays[pick(pays.size())];
      const std::string id = gone["id"];
      c.ok("delete_payment", {{"id", id}});
      payments_gone[id] = gone_at(pc, "payments", id);
      // The balance moved: a new version of the party.
      if (gone["party_id"].is_string()) record(pc, {{"parties", gone["party_id"]}});
      return;
    }
    json bills = c.ok("list_invoices", {{"docType", "sale"}, {"search", nullptr}});
    if (bills.empty()) return;
    const json& bill = bills[pick(bills.size())];
    const std::string id = bill["id"];
    if (what == Removal::Revoke) {
      c.ok("revoke_sale_invoice", {{"id", id}, {"username", "owner@shop.in"}, {"password", "correct horse"},
                                   {"apiBaseUrl", url_}});
      sales_gone[id] = stamp_in(pc, "SELECT deleted_at FROM invoices WHERE id = ?1", id);
    } else {
      c.ok("delete_invoice", {{"id", id}});
      sales_gone[id] = gone_at(pc, "invoices", id);
    }
    for (const std::string& taken : taken_with[id]) payments_gone[taken] = "with its sale";
    if (bill["party_id"].is_string()) record(pc, {{"parties", bill["party_id"]}});
  };

  auto edit = [&](ShopPc& pc, int round) {
    CliProcess& c = *pc.cli;
    const std::string tag = pc.name + "-" + std::to_string(round) + "-" + std::to_string(++serial);
    json parties = c.ok("list_parties", {{"partyType", nullptr}, {"search", nullptr}, {"limit", nullptr}});
    json items = c.ok("list_items", {{"search", nullptr}, {"itemKind", nullptr}});
    json bills = c.ok("list_invoices", {{"docType", "sale"}, {"search", nullptr}});
    switch (pick(8)) {
      case 7:  // now and then a payment or a sale deleted
        if (pick(2) == 0) remove(pc, pick(2) == 0 ? Removal::Payment : Removal::Sale);
        break;
      case 0:
      case 1: {  // a new party, or another phone for one the shop has
        json party = {{"party_type", "customer"}, {"name", "Customer " + tag}, {"phone", "9" + std::to_string(serial)}};
        if (!parties.empty() && pick(3) != 0) party = parties[pick(parties.size())];
        party["phone"] = "phone " + tag;
        json saved = c.ok("save_party", {{"party", party}});
        if (saved.is_object()) record(pc, {{"parties", saved["id"]}});
        break;
      }
      case 2: {  // a new item, or another price
        json item = {{"name", "Item " + tag}, {"item_type", "product"}, {"sale_price", 10}, {"gst_rate", 0},
                     {"allow_negative_stock", true}};
        if (!items.empty() && pick(2) != 0) item = items[pick(items.size())];
        item["sale_price"] = 10 + serial;
        json saved = c.ok("save_item", {{"item", item}});
        if (saved.is_object()) {
          record(pc, {{"items", saved["id"]}});
          if (!item.contains("id") && pick(2) == 0) {
            c.ok("save_item_variant", {{"itemId", saved["id"]}, {"name", "M " + tag}, {"price", 20}});
            record(pc, {{"items", saved["id"]}});
          }
        }
        break;
      }
      case 3:
      case 4: {  // a sale for a party the PC has
        if (parties.empty()) return;
        const json& party = parties[pick(parties.size())];
        json line = {{"item_name", "Tea"}, {"quantity", 1 + pick(3)}, {"price", 15}};
        std::string item_id;
        if (!items.empty() && pick(2) == 0) {
          const json& item = items[pick(items.size())];
          item_id = item["id"];
          line = {{"item_id", item["id"]}, {"item_name", item["name"]}, {"quantity", 1}, {"price", 20}};
          json variants = c.ok("list_item_variants", {{"itemId", item["id"]}});
          if (variants.is_array() && !variants.empty()) line["variant_id"] = variants[pick(variants.size())]["id"];
        }
        json input = {{"doc_type", "sale"},
                      {"invoice_date", "2026-12-10"},
                      {"party_id", party["id"]},
                      {"notes", "first " + tag},
                      {"lines", json::array({line})}};
        // Every other sale takes cash with it.
        const bool cash = serial % 2 == 0;
        if (cash) input.update({{"paid_amount", 5}, {"payment_mode", "cash"}});
        json sale = c.ok("save_invoice", {{"input", input}});
        if (sale.is_object()) {
          sales[sale["id"]] = sale["invoice_number"];
          if (cash) {
            for (const json& p : c.ok("list_invoice_payments", {{"invoiceId", sale["id"]}})) {
              payments.insert(p["id"].get<std::string>());
              taken_with[sale["id"]].push_back(p["id"]);
            }
          }
          // The sale moved the party's balance and the item's stock: new versions of both.
          record(pc, {{"invoices", sale["id"]}, {"parties", party["id"]}});
          if (!item_id.empty()) record(pc, {{"items", item_id}});
        }
        break;
      }
      case 5: {  // another note on a bill the PC has, or a payment for it
        if (bills.empty()) return;
        json bill = c.ok("get_invoice", {{"id", bills[pick(bills.size())]["id"]}});
        if (!bill.is_object()) return;
        if (pick(2) == 0) {
          json lines = json::array();
          for (const json& l : bill["lines"]) {
            lines.push_back({{"item_id", l["item_id"]}, {"item_name", l["item_name"]}, {"quantity", l["quantity"]},
                             {"price", l["price"]}, {"variant_id", l.value("variant_id", json())}});
          }
          json saved = c.ok("save_invoice", {{"input",
                                              {{"id", bill["id"]},
                                               {"paid_amount", bill["paid_amount"]},  // as the form shows it
                                               {"doc_type", "sale"},
                                               {"invoice_date", bill["invoice_date"]},
                                               {"party_id", bill["party_id"]},
                                               {"notes", "note " + tag},
                                               {"lines", lines}}}});
          if (saved.is_object()) {
            if (sales_gone.count(saved["id"])) sales[saved["id"]] = saved["invoice_number"];
            record(pc, {{"invoices", saved["id"]}, {"parties", saved["party_id"]}});
            for (const json& l : lines) {
              if (l["item_id"].is_string()) record(pc, {{"items", l["item_id"]}});
            }
          }
        } else if (bill["balance_amount"].get<double>() >= 1) {
          json paid = c.ok("save_payment", {{"input",
                                             {{"payment_type", "in"},
                                              {"party_id", bill["party_id"]},
                                              {"amount", 1},
                                              {"mode", "cash"},
                                              {"payment_date", "2026-12-11"},
                                              {"allocations", json::array({{{"invoice_id", bill["id"]}, {"amount", 1}}})}}}});
          if (paid.is_object()) {
            payments.insert(paid["id"].get<std::string>());
            record(pc, {{"invoices", bill["id"]}, {"parties", bill["party_id"]}});
          }
        }
        break;
      }
      default: {  // the business profile
        json profile = c.ok("get_business_profile");
        if (!profile.is_object()) return;
        profile["invoice_prefix"] = "P" + std::to_string(serial);
        profile["city"] = "City " + tag;
        json saved = c.ok("save_business_profile", {{"profile", profile}});
        if (saved.is_object()) {
          auto conn = db::Connection::open(pc.dir + "/companies/" + company_ + ".db", db::OpenOptions{});
          ASSERT_TRUE(conn.ok());
          auto stamp = db::query_one_row(*conn, "SELECT updated_at FROM business_profile WHERE id = 1", {}, db::text0);
          ASSERT_TRUE(stamp.ok());
          auto& kept = latest["profile"];
          if (*stamp > kept.first) kept = {*stamp, text(saved, "invoice_prefix") + "|" + text(saved, "city")};
        }
        break;
      }
    }
  };

  for (int round = 0; round < 24 && !HasFailure(); ++round) {
    if (round == 10) {
      // Everything settled, the cloud PC clears the shop's data; every PC
      // follows before anyone edits again.
      ASSERT_TRUE(settle(in_shop()));
      cloud.cli->ok("clear_company_data", {{"confirmName", "Asha Stores"}, {"apiBaseUrl", url_}});
      for (ShopPc* pc : {&server, &client, &cloud}) sync(*pc);
      std::erase_if(latest, [](const auto& entry) { return entry.first != "profile"; });
      sales.clear();
      payments.clear();
      taken_with.clear();
      sales_gone.clear();
      payments_gone.clear();
    }
    if (round == 14) {
      // A PC at home brings the shop from the cloud.
      set_app_prefs(home.dir, {{"device_id", "dev-" + new_uuid_v4()}});
      home.cli = std::make_unique<CliProcess>(home.dir, clock_env_of(home));
      home.cli->ok("sign_in_account", {{"email", "owner@shop.in"}, {"password", "correct horse"}, {"apiBaseUrl", url_}});
      home.cli->ok("adopt_account_shop", {{"apiBaseUrl", url_}, {"organizationId", company_}});
      home.cli->ok("open_company", {{"companyId", company_}, {"apiBaseUrl", url_}});
      home.joined = true;
      sync(home);
    }
    std::vector<ShopPc*> active = in_shop();
    std::shuffle(active.begin(), active.end(), rng);
    const size_t editing = 1 + pick(active.size());
    for (size_t k = 0; k < editing; ++k) {
      const size_t edits = 1 + pick(3);
      for (size_t e = 0; e < edits; ++e) edit(*active[k], round);
    }
    // Deletions and a revoke on random PCs, whatever the rolls.
    if (round == 17) remove(*active[0], Removal::Sale);
    if (round == 19) remove(*active[0], Removal::Revoke);
    if (round == 21) remove(*active[0], Removal::Payment);
    std::shuffle(active.begin(), active.end(), rng);
    for (ShopPc* pc : active) {
      const bool offline = round >= pc->offline_from && round <= pc->offline_to;
      if (!offline && pick(3) != 0) sync(*pc);
    }
  }
  ASSERT_FALSE(HasFailure());

  // Client PC, server PC, the cloud PCs, and back: until nothing moves.
  ASSERT_TRUE(settle({&client, &server, &cloud, &home, &server, &client}));

  // Edits made after seeing another, on the PCs whose clocks are behind: on
  // the client (three minutes behind) after the cloud PC (ninety seconds
  // ahead), then at home after the client.
  json shared_parties = server.cli->ok("list_parties", {{"partyType", nullptr}, {"search", nullptr}, {"limit", nullptr}});
  ASSERT_FALSE(shared_parties.empty());
  const std::string causal = shared_parties[0]["id"];
  for (ShopPc* pc : {&cloud, &client, &home}) {
    json party = pc->cli->ok("get_party", {{"id", causal}});
    party["phone"] = "after " + pc->name;
    pc->cli->ok("save_party", {{"party", party}});
    record(*pc, {{"parties", causal}});
    ASSERT_TRUE(settle({pc, &server, &client, &cloud, &home, &server}));
  }
  EXPECT_EQ(server.cli->ok("get_party", {{"id", causal}})["phone"], "after home");

  // Gone where the deletion or the revoke is the latest, back where a later
  // edit is.
  for (const auto& [id, stamp] : sales_gone) {
    auto edited = latest.find("invoices/" + id);
    if (edited != latest.end() && edited->second.first > stamp) continue;
    sales.erase(id);
    if (edited != latest.end()) latest.erase(edited);
  }
  for (const auto& [id, stamp] : payments_gone) payments.erase(id);

  auto view = [&](ShopPc& pc) {
    json out;
    for (const json& p : pc.cli->ok("list_parties", {{"partyType", nullptr}, {"search", nullptr}, {"limit", nullptr}})) {
      out["parties"][p["id"].get<std::string>()] = text(p, "name") + "|" + text(p, "phone");
    }
    for (const json& i : pc.cli->ok("list_items", {{"search", nullptr}, {"itemKind", nullptr}})) {
      out["items"][i["id"].get<std::string>()] = i["sale_price"];
    }
    for (const json& b : pc.cli->ok("list_invoices", {{"docType", "sale"}, {"search", nullptr}})) {
      out["sales"][b["id"].get<std::string>()] = text(b, "invoice_number") + "|" + text(b, "notes");
    }
    for (const json& p : pc.cli->ok("list_payments", {{"partyId", nullptr}, {"paymentType", nullptr}})) {
      out["payments"][p["id"].get<std::string>()] = p["amount"];
    }
    json profile = pc.cli->ok("get_business_profile");
    out["profile"] = text(profile, "invoice_prefix") + "|" + text(profile, "city");
    return out;
  };
  const json expected = view(server);
  for (ShopPc* pc : {&client, &cloud, &home}) EXPECT_EQ(view(*pc), expected) << pc->name;

  // The latest version of each row stands, on every PC (stamp and value).
  for (const auto& [key, version] : latest) {
    if (key == "profile") {
      EXPECT_EQ(expected["profile"], version.second);
      continue;
    }
    const std::string table = key.substr(0, key.find('/')), id = key.substr(key.find('/') + 1);
    for (ShopPc* pc : {&server, &client, &cloud, &home}) {
      EXPECT_EQ(version_in(*pc, table, column_of(table), id), version) << pc->name << " " << key;
    }
  }

  // Every sale and payment since the clear once, each sale with the number
  // it was given and no number twice.
  std::map<std::string, std::string> shown_sales;
  std::set<std::string> numbers;
  for (const auto& [id, text] : expected["sales"].items()) {
    shown_sales[id] = text.get<std::string>().substr(0, text.get<std::string>().find('|'));
    numbers.insert(shown_sales[id]);
  }
  EXPECT_EQ(shown_sales, sales);
  EXPECT_EQ(numbers.size(), shown_sales.size());
  std::set<std::string> shown_payments;
  for (const auto& [id, amount] : expected["payments"].items()) shown_payments.insert(id);
  EXPECT_EQ(shown_payments, payments);
  EXPECT_GT(sales.size(), 5u);
  EXPECT_FALSE(sales_gone.empty());
  EXPECT_FALSE(payments_gone.empty());

  // Every PC's figures are what its own books give.
  for (ShopPc* pc : {&server, &client, &cloud, &home}) {
    std::string all;
    for (const std::string& m : ledger_mismatches(pc->dir + "/companies/" + company_ + ".db")) all += m + "\n";
    EXPECT_EQ(all, "") << pc->name;
  }

  // Nothing waits, and one more sync of every PC moves nothing.
  for (ShopPc* pc : {&server, &client, &cloud, &home}) {
    EXPECT_TRUE(pc->cli->ok("get_sync_status")["waiting"].empty()) << pc->name;
    json f = sync(*pc);
    EXPECT_EQ(moved(f, "pushed") + moved(f, "pulled"), 0) << pc->name << ": " << f.dump();
  }
}

}  // namespace
}  // namespace ledgora::testing
