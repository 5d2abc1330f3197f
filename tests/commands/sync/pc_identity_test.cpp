// A shop's PCs after a restore, a reinstall, a copied installation and an
// upgrade: each a ledgora-cli process with its own data folder against
// ledgora-portal, the server PC serving the client PCs over loopback.
#include <gtest/gtest.h>

#include <filesystem>
#include <algorithm>
#include <map>
#include <memory>
#include <nlohmann/json.hpp>
#include <random>
#include <set>
#include <string>
#include <vector>

#include "app/connections.h"
#include "commands/company/installation.h"
#include "net/http_client.h"
#include "records/sync_changes.h"
#include "schema/company_db.h"
#include "support/sync_processes.h"
#include "support/test_env.h"

namespace ledgora::testing {
namespace {

using nlohmann::json;
namespace fs = std::filesystem;

// Sale id -> number, as the PC lists its sales.
std::map<std::string, std::string> sales_listed_on(CliProcess& pc) {
  json list = pc.ok("list_invoices", {{"docType", "sale"}, {"search", nullptr}});
  std::map<std::string, std::string> out;
  for (const auto& d : list) out[d["id"].get<std::string>()] = d["invoice_number"].get<std::string>();
  return out;
}

// The text after the last "/" of a number: its series code; empty for the
// main series.
std::string code_of(const std::string& number) {
  const size_t slash = number.rfind('/');
  return slash == std::string::npos ? std::string() : number.substr(slash + 1);
}

// One shop: the server PC, a client PC and a cloud PC, with sales kept by id.
class PcIdentity : public ShopOnThreePcs {
 protected:
  void SetUp() override { make_the_shop(); }

  std::unique_ptr<CliProcess> start_server(const std::string& dir) {
    auto pc = open_pc(dir);
    EXPECT_TRUE(wait_for_health(lan_port_, shop_.company_id));
    return pc;
  }

  // A sale with a party of its own; kept in `issued_`.
  json bill(CliProcess& pc, const std::string& who) {
    json party = pc.ok("save_party", {{"party", {{"party_type", "customer"}, {"name", who}}}});
    json sale = pc.ok("save_invoice",
                      {{"input",
                        {{"doc_type", "sale"},
                         {"invoice_date", "2024-05-01"},
                         {"party_id", party["id"]},
                         {"lines", json::array({{{"item_name", "Tea"}, {"quantity", 1}, {"price", 15}}})}}}});
    EXPECT_TRUE(sale.is_object()) << who;
    if (sale.is_object()) issued_[sale["id"].get<std::string>()] = sale["invoice_number"].get<std::string>();
    return sale;
  }

  // The shop's LAN key as the portal lists it, set by hand.
  void list_lan_key(const std::string& key) {
    auto http = net::HttpClient::with_timeout(std::chrono::seconds(10));
    auto sent = http->send(net::Request::post(url_ + "/api/shop-users/server-ip")
                               .bearer(portal_token())
                               .json(json{{"lan_ip", "192.168.1.20"}, {"lan_key", key},
                                          {"organization_id", shop_.company_id}}));
    ASSERT_TRUE(sent.ok() && sent->status == 200) << (sent.ok() ? sent->body : "");
  }

  void expect_every_sale_once(CliProcess& pc, const char* name) {
    EXPECT_EQ(sales_listed_on(pc), issued_) << name;
    std::set<std::string> numbers;
    for (const auto& [id, number] : issued_) numbers.insert(number);
    EXPECT_EQ(numbers.size(), issued_.size()) << "two sales share a number";
  }

  std::map<std::string, std::string> issued_;
};

// A counter restored from its backup takes back every sale made after the
// backup, numbers its next sales apart from all of them, and nothing waits.
TEST_F(PcIdentity, ARestoredCounterTakesBackWhatCameAfterItsBackupAndNumbersApart) {
  auto server = start_server(server_dir_.path());
  auto client = open_pc(client_dir_.path());
  for (int i = 0; i < 5; ++i) bill(*client, "before " + std::to_string(i));
  sync(*client);
  json backup = client->ok("create_local_backup");
  ASSERT_TRUE(backup.is_object());
  for (int i = 0; i < 5; ++i) bill(*client, "after " + std::to_string(i));
  sync(*client);

  client->ok("restore_local_backup", {{"backupId", backup["id"]}});
  EXPECT_EQ(sales_listed_on(*client).size(), 5u);
  sync(*client);
  EXPECT_EQ(sales_listed_on(*client), issued_) << "the sales after the backup came back";

  const std::set<std::string> old_codes = {code_of(issued_.begin()->second)};
  for (int i = 0; i < 3; ++i) {
    json sale = bill(*client, "restored " + std::to_string(i));
    EXPECT_FALSE(old_codes.count(code_of(sale["invoice_number"]))) << sale.dump();
  }
  json last = sync(*client);
  EXPECT_EQ(last["message"].get<std::string>().find("wait"), std::string::npos) << last.dump();
  sync(*server);
  expect_every_sale_once(*server, "server");
  expect_every_sale_once(*client, "client");
  json status = client->ok("get_sync_status");
  EXPECT_TRUE(status["waiting"].empty()) << status.dump();
  EXPECT_TRUE(status["waiting_on_server"].empty()) << status.dump();
}

// A server PC restored from its backup gets back from its client PC what
// came after the backup: the client's sales, the server's own sale the
// client had pulled, and a party the client edited; it numbers on past them.
TEST_F(PcIdentity, ARestoredServerPcGetsBackFromItsClientsWhatCameAfterItsBackup) {
  auto server = start_server(server_dir_.path());
  auto client = open_pc(client_dir_.path());
  bill(*server, "server one");
  json party = server->ok("save_party", {{"party", {{"party_type", "customer"}, {"name", "Ravi"}}}});
  bill(*client, "client one");
  sync(*client);
  json backup = server->ok("create_local_backup");
  ASSERT_TRUE(backup.is_object());

  bill(*client, "client two");
  bill(*server, "server two");
  json edited = party;
  edited["name"] = "Ravi Kumar";
  client->ok("save_party", {{"party", edited}});
  sync(*client);

  server->ok("restore_local_backup", {{"backupId", backup["id"]}});
  ASSERT_TRUE(wait_for_health(lan_port_, shop_.company_id));
  EXPECT_EQ(sales_listed_on(*server).size(), 2u);
  sync(*client);
  sync(*client);
  expect_every_sale_once(*server, "server");
  json parties = server->ok("list_parties", {{"partyType", "customer"}, {"search", "Ravi"}, {"limit", nullptr}});
  ASSERT_EQ(parties.size(), 1u) << parties.dump();
  EXPECT_EQ(parties[0]["name"], "Ravi Kumar");

  bill(*server, "server three");
  sync(*client);
  expect_every_sale_once(*server, "server");
  expect_every_sale_once(*client, "client");
}

// A server PC set up again (its data folder lost) serves with the key the
// portal lists for the shop; a client PC refused with its old key asks the
// portal for the shop's key when signed in, and says in words when the
// portal has no other.
TEST_F(PcIdentity, AReinstalledServerPcKeepsTheShopsKeyAndClientsFollowAKeyChange) {
  auto client = open_pc(client_dir_.path());
  bill(*client, "first");
  {
    auto server = start_server(server_dir_.path());
    sync(*client);
  }
  TempDir reinstalled;
  set_app_prefs(reinstalled.path(), {{"install_role", "server"}, {"lan_sync_port", std::to_string(lan_port_)}});
  {
    CliProcess server(reinstalled.path());
    server.ok("sign_in_account", {{"email", "owner@shop.in"}, {"password", "correct horse"}, {"apiBaseUrl", url_}});
    server.ok("adopt_account_shop", {{"apiBaseUrl", url_}, {"organizationId", shop_.company_id}});
    server.ok("open_company", {{"companyId", shop_.company_id}, {"apiBaseUrl", url_}});
    server.ok("register_company_for_sync", {{"apiBaseUrl", url_}});
    ASSERT_TRUE(wait_for_health(lan_port_, shop_.company_id));
    bill(*client, "second");
    sync(*client);
    expect_every_sale_once(server, "reinstalled server");
  }

  // The shop's key changed, and the portal lists the new one.
  const std::string second_key(64, 'b');
  set_app_prefs(reinstalled.path(), {{"lan_sync_key." + shop_.company_id, second_key}});
  list_lan_key(second_key);
  {
    auto server = start_server(reinstalled.path());
    bill(*client, "third");
    sync(*client);
    expect_every_sale_once(*server, "server with the new key");
  }

  // Changed again, and the portal does not know it yet.
  set_app_prefs(reinstalled.path(), {{"lan_sync_key." + shop_.company_id, std::string(64, 'c')}});
  auto server = start_server(reinstalled.path());
  json refused = client->sync_now(url_);
  EXPECT_EQ(refused["ok"], false);
  EXPECT_NE(refused["message"].get<std::string>().find("the shop's LAN key has changed"), std::string::npos)
      << refused.dump();
}

// Counters set up from a copy of another counter's data folder: started on
// another machine the copy numbers in a series of its own; a full copy on
// the same machine is told by the server PC at its first clash and takes a
// new series for its next sales, and what waits is listed on it.
TEST_F(PcIdentity, ACopiedCounterNumbersInASeriesOfItsOwn) {
  auto server = start_server(server_dir_.path());
  {
    auto client = open_pc(client_dir_.path());
    bill(*client, "original");
    sync(*client);
  }
  TempDir elsewhere, same_machine;
  for (const std::string* to : {&elsewhere.path(), &same_machine.path()}) {
    fs::copy(client_dir_.path(), *to, fs::copy_options::recursive | fs::copy_options::overwrite_existing);
  }
  auto client = open_pc(client_dir_.path());
  auto copy = open_pc(elsewhere.path(), {"LEDGORA_TEST_HOOKS=1", "LEDGORA_TEST_MACHINE=another counter"});
  json mine = bill(*client, "client");
  json theirs = bill(*copy, "copy");
  EXPECT_NE(code_of(mine["invoice_number"]), code_of(theirs["invoice_number"]));
  for (CliProcess* pc : {client.get(), copy.get(), client.get(), server.get()}) sync(*pc);
  expect_every_sale_once(*client, "client");
  expect_every_sale_once(*copy, "copy on another machine");
  expect_every_sale_once(*server, "server");

  // The same installation twice: one name and one number in both. The twin
  // is found out at its next sync: it takes a name and a series of its
  // own, and its sale that shares a number goes in on every PC, marked.
  auto twin = open_pc(same_machine.path());
  json clash = bill(*twin, "twin");
  EXPECT_EQ(clash["invoice_number"], mine["invoice_number"]);
  json told = sync(*twin);
  const std::string message = told["message"];
  EXPECT_NE(message.find("another PC syncs this shop under this PC's name"), std::string::npos) << message;
  EXPECT_NE(message.find("a series of its own"), std::string::npos) << message;
  EXPECT_NE(message.find("2 sales share the number " + mine["invoice_number"].get<std::string>()), std::string::npos)
      << message;
  json next = bill(*twin, "twin again");
  EXPECT_NE(code_of(next["invoice_number"]), code_of(clash["invoice_number"]));
  for (CliProcess* pc : {twin.get(), server.get(), client.get(), copy.get()}) sync(*pc);
  std::map<std::string, std::string> all = issued_;
  for (auto [name, pc] : {std::pair{"server", server.get()}, std::pair{"client", client.get()},
                          std::pair{"copy", copy.get()}, std::pair{"twin", twin.get()}}) {
    EXPECT_EQ(sales_listed_on(*pc), all) << name;
    json status = pc->ok("get_sync_status");
    EXPECT_TRUE(status["waiting"].empty()) << name << " " << status.dump();
    EXPECT_TRUE(status["waiting_on_server"].empty()) << name << " " << status.dump();
    std::set<std::string> listed;
    for (const json& c : status["number_clashes"]) listed.insert(c["id"].get<std::string>());
    EXPECT_EQ(listed, (std::set<std::string>{mine["id"], clash["id"]})) << name << " " << status.dump();
  }
}

// A PC's data folder copied whole on its own machine, syncing through the
// portal: the copy is found out at its next sync and takes a name and a
// series of its own; every PC then holds both PCs' sales, and the two that
// share a number are kept and listed on every PC.
TEST_F(PcIdentity, ACopiedCloudPcIsFoundOutAndEveryPcKeepsBothSales) {
  auto server = start_server(server_dir_.path());
  {
    auto cloud = open_pc(cloud_dir_.path());
    bill(*cloud, "before the copy");
    sync(*cloud);
  }
  TempDir twin_dir;
  fs::copy(cloud_dir_.path(), twin_dir.path(), fs::copy_options::recursive | fs::copy_options::overwrite_existing);
  auto cloud = open_pc(cloud_dir_.path());
  auto twin = open_pc(twin_dir.path());
  json mine = bill(*cloud, "cloud");
  json theirs = bill(*twin, "twin");
  ASSERT_EQ(mine["invoice_number"], theirs["invoice_number"]);
  sync(*cloud);
  json told = sync(*twin);
  const std::string message = told["message"];
  EXPECT_NE(message.find("another PC syncs this shop under this PC's name"), std::string::npos) << message;
  EXPECT_NE(message.find("a series of its own"), std::string::npos) << message;
  json next = bill(*twin, "twin again");
  EXPECT_NE(code_of(next["invoice_number"]), code_of(mine["invoice_number"]));
  for (CliProcess* pc : {twin.get(), server.get(), cloud.get(), twin.get()}) sync(*pc);
  for (auto [name, pc] : {std::pair{"server", server.get()}, std::pair{"cloud", cloud.get()},
                          std::pair{"twin", twin.get()}}) {
    EXPECT_EQ(sales_listed_on(*pc), issued_) << name;
    json status = pc->ok("get_sync_status");
    EXPECT_TRUE(status["waiting"].empty()) << name << " " << status.dump();
    std::set<std::string> listed;
    for (const json& c : status["number_clashes"]) listed.insert(c["id"].get<std::string>());
    EXPECT_EQ(listed, (std::set<std::string>{mine["id"], theirs["id"]})) << name << " " << status.dump();
  }
  // The original kept its name: nothing told it of a copy.
  const std::string original = sync(*cloud)["message"];
  EXPECT_EQ(original.find("under this PC's name"), std::string::npos) << original;
  EXPECT_NE(original.find("2 sales share the number " + mine["invoice_number"].get<std::string>()), std::string::npos)
      << original;
}

// Many rounds of billing and syncs in any order on a server PC, a client
// PC, a cloud PC and, from midway, a counter started from a copy of the
// client's data folder on another machine; the client and the server PC are
// each restored from a backup midway (each synced just before, as a shop
// would). At the end every sale is on every PC once, no two share a number,
// and nothing waits anywhere.
// A PC renamed (only its host name changed) is the same installation: its
// id, peer name and series go on. One that stored its machine in the form
// that took the host name too is the same machine after the upgrade; one on
// another machine id takes a new series.
TEST_F(PcIdentity, ARenamedPcKeepsItsSeriesAndAnotherMachineTakesANewOne) {
  auto pref = [&](const std::string& key) {
    auto conn = db::Connection::open(cloud_dir_.path() + "/ledgora_app.db", {.create = false});
    EXPECT_TRUE(conn.ok());
    if (!conn.ok()) return std::string();
    return db::query_optional_row(*conn, "SELECT value FROM app_prefs WHERE key = ?1", {key}, db::text0)
        .value()
        .value_or("");
  };
  const std::vector<std::string> host_a = {"LEDGORA_TEST_HOOKS=1", "LEDGORA_TEST_HOST=till-1"};
  const std::vector<std::string> host_b = {"LEDGORA_TEST_HOOKS=1", "LEDGORA_TEST_HOST=front-counter"};
  std::string first_code;
  { first_code = code_of(bill(*open_pc(cloud_dir_.path(), host_a), "Ravi")["invoice_number"]); }
  ASSERT_FALSE(first_code.empty());
  const std::string id = pref("installation_id"), peer = pref("sync_peer_id");
  {
    auto renamed = open_pc(cloud_dir_.path(), host_b);
    json sale = bill(*renamed, "Meena");
    EXPECT_EQ(sale["invoice_number"], "INV-0002/" + first_code);
  }
  EXPECT_EQ(pref("installation_id"), id);
  EXPECT_EQ(pref("sync_peer_id"), peer);
  EXPECT_EQ(pref("installation_moved"), "");

  // As stored before: this machine's id and host name hashed together.
  {
    ::setenv("LEDGORA_TEST_HOOKS", "1", 1);
    ::setenv("LEDGORA_TEST_HOST", "front-counter", 1);
    const std::string older = commands::machine_identity_with_host();
    ::unsetenv("LEDGORA_TEST_HOST");
    ::unsetenv("LEDGORA_TEST_HOOKS");
    set_app_prefs(cloud_dir_.path(), {{"installation_machine", older}});
  }
  { EXPECT_EQ(bill(*open_pc(cloud_dir_.path(), host_b), "Zoya")["invoice_number"], "INV-0003/" + first_code); }
  EXPECT_EQ(pref("installation_id"), id);

  auto moved = open_pc(cloud_dir_.path(), {"LEDGORA_TEST_HOOKS=1", "LEDGORA_TEST_MACHINE=another machine"});
  EXPECT_NE(code_of(bill(*moved, "Farhan")["invoice_number"]), first_code);
  moved.reset();
  EXPECT_NE(pref("installation_id"), id);
  EXPECT_NE(pref("sync_peer_id"), peer);
}

TEST_F(PcIdentity, RestoresAndACopiedCounterMidwayKeepOneSetOfBooks) {
  const int rounds = kSanitized ? 12 : 24;
  std::map<std::string, std::unique_ptr<CliProcess>> pcs;
  pcs["server"] = start_server(server_dir_.path());
  pcs["client"] = open_pc(client_dir_.path());
  pcs["cloud"] = open_pc(cloud_dir_.path());
  TempDir copied;
  std::mt19937 rng(4931);
  json client_backup, server_backup;
  for (int round = 0; round < rounds; ++round) {
    std::vector<std::string> names;
    for (const auto& [name, pc] : pcs) names.push_back(name);
    std::shuffle(names.begin(), names.end(), rng);
    for (size_t i = 0; i < 1 + rng() % names.size(); ++i) bill(*pcs[names[i]], names[i] + " " + std::to_string(round));
    std::shuffle(names.begin(), names.end(), rng);
    for (size_t i = 0; i < 1 + rng() % names.size(); ++i) sync(*pcs[names[i]]);

    if (round == rounds / 6) client_backup = pcs["client"]->ok("create_local_backup");
    if (round == rounds / 4) server_backup = pcs["server"]->ok("create_local_backup");
    if (round == rounds / 3) {
      sync(*pcs["client"]);
      pcs["client"]->ok("restore_local_backup", {{"backupId", client_backup["id"]}});
    }
    if (round == rounds / 2) {
      sync(*pcs["server"]);
      pcs["server"]->ok("restore_local_backup", {{"backupId", server_backup["id"]}});
      ASSERT_TRUE(wait_for_health(lan_port_, shop_.company_id));
      sync(*pcs["server"]);
    }
    if (round == 2 * rounds / 3) {
      // Imaged as a PC switched off: its log goes with the copy.
      sync(*pcs["client"]);
      pcs["client"]->kill_now();
      pcs["client"].reset();
      fs::copy(client_dir_.path(), copied.path(), fs::copy_options::recursive | fs::copy_options::overwrite_existing);
      pcs["client"] = open_pc(client_dir_.path());
      pcs["copy"] = open_pc(copied.path(), {"LEDGORA_TEST_HOOKS=1", "LEDGORA_TEST_MACHINE=a cloned counter"});
    }
  }
  // Client PCs -> server PC -> cloud, and back.
  for (int pass = 0; pass < 2; ++pass) {
    for (const char* name : {"client", "copy", "server", "cloud", "server", "client", "copy"}) sync(*pcs[name]);
  }
  for (const auto& [name, pc] : pcs) {
    expect_every_sale_once(*pc, name.c_str());
    json status = pc->ok("get_sync_status");
    EXPECT_TRUE(status["waiting"].empty()) << name << " " << status.dump();
    EXPECT_TRUE(status["waiting_on_server"].empty()) << name << " " << status.dump();
  }
  // Last started first: a PC started later holds the input of those before.
  for (const char* name : {"copy", "client", "cloud", "server"}) pcs[name].reset();
}

// A file from before the write journal: a setting changed after its last
// push (its stored hash is not the settings' own) is still to go.
TEST(PcIdentityUpgrade, AFileWithoutAJournalSendsASettingChangedSinceItsLastPush) {
  for (const bool changed : {false, true}) {
    TempDataDir dir;
    auto made = open_company_db("shop-1");
    ASSERT_TRUE(made.ok()) << made.error().message;
    db::Connection& c = *made;
    ASSERT_TRUE(db::execute(c, "INSERT INTO settings (key, value) VALUES ('invoice_terms', 'Cash only') "
                               "ON CONFLICT(key) DO UPDATE SET value = excluded.value", {}).ok());
    const std::string pushed_hash = *settings_hash(c);
    ASSERT_TRUE(db::execute(c, "INSERT INTO settings (key, value) VALUES ('sync.push_since', '2026-01-01T10:00:00Z'), "
                               "('sync.settings_hash', ?1)", {pushed_hash}).ok());
    if (changed) {
      ASSERT_TRUE(db::execute(c, "UPDATE settings SET value = '7 days' WHERE key = 'invoice_terms'", {}).ok());
    }
    ASSERT_TRUE(c.execute_batch("DROP TABLE sync_journal; DROP TABLE sync_apply_origin;").ok());
    auto triggers = db::query_all_rows(
        c, "SELECT name FROM sqlite_master WHERE type = 'trigger' AND name LIKE 'sync_journal_%'", {}, db::text0);
    ASSERT_TRUE(triggers.ok());
    for (const std::string& t : *triggers) ASSERT_TRUE(c.execute_batch("DROP TRIGGER " + t).ok());

    auto again = open_company_db("shop-1");
    ASSERT_TRUE(again.ok()) << again.error().message;
    auto collected = collect_change_set(*again, *read_push_position(*again), std::string(kPulledOrigin));
    ASSERT_TRUE(collected.ok()) << collected.error().message;
    bool terms = false;
    for (const json& row : collected->changes["settings"]) terms |= row["key"] == "invoice_terms";
    EXPECT_EQ(terms, changed) << collected->changes["settings"].dump();
  }
}

}  // namespace
}  // namespace ledgora::testing
