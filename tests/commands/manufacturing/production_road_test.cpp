// A production order's whole road through ledgora-cli, one process per step:
// a two-level BOM from a godown, the sub-assembly made on its own order, then
// the finished good's order (exploded through the sub-assembly's BOM) worked
// and scanned through. Raw, semi-finished and finished stock, the godown's
// ledger and the movements agree at the end.
#include <gtest/gtest.h>

#include <array>
#include <cstdio>
#include <fstream>
#include <sstream>

#include "domain/godown_stock.h"
#include "records/db.h"
#include "schema/company_db.h"
#include "support/test_env.h"

namespace ledgora {
namespace {

using nlohmann::json;

// Runs one ledgora-cli with `requests` after opening "works"; answers each
// reply's "ok" value, failing on an "err".
std::vector<json> run_works_cli(const std::string& data_dir, const std::vector<json>& requests) {
  // Holds the request file and lives until the function returns, so the file is there for as long
  // as the process reads it.
  testing::TempDir tmp;
  const std::string in_path = tmp.path() + "/in.txt";
  {
    // The inner block closes the stream before the process starts; otherwise requests still in the
    // buffer could be missing from its input.
    std::ofstream in(in_path);
    in << json{{"cmd", "open_company"}, {"args", {{"companyId", "works"}}}}.dump() << "\n";
    for (const json& r : requests) in << r.dump() << "\n";
  }
  // The data directory goes in through the environment and the requests through standard input.
  // The quotes keep a path with spaces in one piece.
  const std::string cmd = "LEDGORA_DATA_DIR='" + data_dir + "' " LEDGORA_BIN_DIR "/ledgora-cli < '" + in_path + "'";
  std::string out;
  FILE* p = popen(cmd.c_str(), "r");
  std::array<char, 4096> buf;
  size_t n;
  while ((n = fread(buf.data(), 1, buf.size(), p)) > 0) out.append(buf.data(), n);
  // Waits for the process to end, so the next run or a direct look at the database starts after
  // this one is done. The checks here are EXPECT and not ASSERT because ASSERT cannot be used in a
  // function that returns a value.
  EXPECT_EQ(pclose(p), 0);
  std::vector<json> answers;
  std::istringstream lines(out);
  for (std::string line; std::getline(lines, line);) {
    json reply = json::parse(line);
    EXPECT_TRUE(reply.contains("ok")) << line;
    // An error reply is kept as a null, so that the later answers still stand at the index of
    // their request.
    answers.push_back(reply.value("ok", json()));
  }
  // One reply more than the requests, for the open_company put in front. It is dropped next, so
  // that answer i belongs to request i.
  EXPECT_EQ(answers.size(), requests.size() + 1) << out;
  if (!answers.empty()) answers.erase(answers.begin());
  return answers;
}

json cli_request(const std::string& cmd, const json& args) { return {{"cmd", cmd}, {"args", args}}; }

TEST(ProductionRoad, RawToSemiToFinishedThroughTheCli) {
  testing::TempDataDir data;
  {
    // The connection lives in its own block and is closed before the first process opens the same
    // database.
    auto conn = open_company_db("works");
    ASSERT_TRUE(conn.ok()) << conn.error().display();
    // The opening stock is written twice, as movements in the store and as the items' totals. The
    // two must agree (30, 30 and 50), because the end of the test compares both with the same
    // figures.
    ASSERT_TRUE(conn->execute_batch(
                        "INSERT INTO business_profile (id, name, business_type, created_at, updated_at) "
                        "VALUES (1, 'Works', 'manufacturing', 't', 't');"
                        "INSERT INTO godowns (id, name, is_default, created_at, updated_at) VALUES "
                        "('store', 'Store', 0, 't', 't');"
                        "INSERT INTO items (id, name, item_type, purchase_price, stock_qty, item_kind, barcode, "
                        "created_at, updated_at) VALUES "
                        "('cab', 'Cabinet', 'product', 0, 0, 'fg', 'CAB', 't', 't'),"
                        "('panel', 'Panel', 'product', 0, 0, 'semi', 'PAN', 't', 't'),"
                        "('sheet', 'Sheet', 'product', 40, 0, 'raw', 'SHT', 't', 't'),"
                        "('paint', 'Paint', 'product', 5, 0, 'raw', 'PNT', 't', 't'),"
                        "('hinge', 'Hinge', 'product', 2, 0, 'raw', 'HNG', 't', 't');"
                        "INSERT INTO stock_movements (id, item_id, godown_id, change_qty, reason, created_at) VALUES "
                        "('m1', 'sheet', 'store', 30, 'purchase', 't'), ('m2', 'paint', 'store', 30, 'purchase', 't'),"
                        "('m3', 'hinge', 'store', 50, 'purchase', 't');"
                        "UPDATE items SET stock_qty = 30 WHERE id IN ('sheet', 'paint');"
                        "UPDATE items SET stock_qty = 50 WHERE id = 'hinge';")
                    .ok());
  }
  const std::string dir = data.path();
  const json panel_order = {{"finished_item_id", "panel"}, {"qty_planned", 8}, {"order_date", "2024-05-01"},
                            {"godown_id", "store"}};
  const json cab_order = {{"finished_item_id", "cab"}, {"qty_planned", 4}, {"order_date", "2024-05-02"},
                          {"godown_id", "store"}, {"worker_name", "Suresh"}};
  // The answers are used by position: 4 is the work center, 5 the panel order. The ids needed
  // later are known only from these replies, and a process gets its requests all at once, which is
  // why the road is split into several runs.
  auto setup = run_works_cli(
      dir, {cli_request("save_bom_line", {{"finishedItemId", "panel"}, {"componentItemId", "sheet"}, {"qty", 1},
                                          {"scrapPct", 25}}),
            cli_request("save_bom_line", {{"finishedItemId", "panel"}, {"componentItemId", "paint"}, {"qty", 0.5}}),
            cli_request("save_bom_line", {{"finishedItemId", "cab"}, {"componentItemId", "panel"}, {"qty", 2}}),
            cli_request("save_bom_line", {{"finishedItemId", "cab"}, {"componentItemId", "hinge"}, {"qty", 4},
                                          {"sortOrder", 1}}),
            cli_request("save_work_center", {{"name", "Assembly"}}),
            cli_request("create_production_order", {{"order", panel_order}})});
  ASSERT_EQ(setup.size(), 6u);
  const std::string panel_mo = setup[5]["id"];
  EXPECT_EQ(setup[5]["order_number"], "MO-0001");
  // A scrap of 25 percent turns 1 sheet into 1.25, so a panel costs 50 + 2.5 and eight of them
  // 420.
  EXPECT_EQ(setup[5]["std_material_cost"], 8 * (1.25 * 40 + 0.5 * 5));

  // The panel order: issued and received from the store (one rejected).
  auto panels = run_works_cli(
      dir, {cli_request("issue_production_materials", {{"orderId", panel_mo}}),
            cli_request("receive_production_output", {{"orderId", panel_mo}, {"qtyRejected", 0}, {"qcNotes", "ok"}})});
  ASSERT_EQ(panels.size(), 2u);
  EXPECT_EQ(panels[0]["lines"][1]["qty_issued"], 10);  // sheet, after paint by name
  EXPECT_EQ(panels[1]["status"], "completed");

  // The cabinet: an operation, the components scanned, the cabinet scanned.
  const std::string wc = setup[4]["id"];
  // The operation is saved before the order because an order copies its operations when it is
  // created; the copy's id is the one started below.
  auto cab = run_works_cli(
      dir, {cli_request("save_bom_operation", {{"finishedItemId", "cab"}, {"name", "Fit"}, {"workCenterId", wc}}),
            cli_request("create_production_order", {{"order", cab_order}})});
  ASSERT_EQ(cab.size(), 2u);
  const std::string cab_mo = cab[1]["id"];
  const std::string op = cab[1]["operations"][0]["id"];
  // 4 cabinets need 8 panels' worth of material, 10 sheets and 4 paint, and 16 hinges. Each scan
  // of a component issues its whole need, and the cabinet's own barcode is scanned last, once the
  // materials are out.
  auto floor = run_works_cli(
      dir, {cli_request("start_production_operation", {{"operationId", op}}),
            cli_request("scan_production_barcode", {{"orderId", cab_mo}, {"barcode", "SHT"}}),
            cli_request("scan_production_barcode", {{"orderId", cab_mo}, {"barcode", "PNT"}}),
            cli_request("scan_production_barcode", {{"orderId", cab_mo}, {"barcode", "HNG"}}),
            cli_request("scan_production_barcode", {{"orderId", cab_mo}, {"barcode", "CAB"}, {"qtyRejected", 1}}),
            cli_request("list_production_orders", json::object())});
  ASSERT_EQ(floor.size(), 6u);
  EXPECT_EQ(floor[1]["action"], "issue");
  EXPECT_EQ(floor[2]["action"], "issue");
  // The hinge is the last component still open, so this scan reports the issue as complete where
  // the two before it report a plain issue.
  EXPECT_EQ(floor[3]["action"], "issue_complete");
  EXPECT_EQ(floor[4]["action"], "receive");
  // The receipt also completes the operation that was started but never finished by a command of
  // its own.
  EXPECT_EQ(floor[4]["order"]["operations"][0]["status"], "completed");
  EXPECT_EQ(floor[4]["order"]["operations"][0]["worker_name"], "Suresh");
  EXPECT_EQ(floor[5].size(), 2u);

  // Opened again in the test's own process after the last run has ended, so the checks see what
  // was really stored.
  auto conn = open_company_db("works");
  ASSERT_TRUE(conn.ok());
  // Reads the total kept on the item, while ledger asks for the stock in the store; the two are
  // held separately and could drift apart.
  auto total = [&](const std::string& item) {
    return db::query_one_row(*conn, "SELECT stock_qty FROM items WHERE id = ?1", {item}, db::f64_0).value();
  };
  auto ledger = [&](const std::string& item) { return godown_item_stock(*conn, "store", item).value(); };
  // The cabinet's BOM explodes through the panel's own BOM: sheet 30 - 10
  // (panels) - 10 (cabinets); paint 30 - 4 - 4; the 8 panels made stay;
  // hinges 50 - 16; cabinets 3 good.
  const std::vector<std::pair<std::string, double>> expected = {
      {"sheet", 10}, {"paint", 22}, {"panel", 8}, {"hinge", 34}, {"cab", 3}};
  for (const auto& [item, qty] : expected) {
    EXPECT_EQ(total(item), qty) << item;
    EXPECT_EQ(ledger(item), qty) << item;
    // Every change of the item's stock has its movement, all in the store.
    EXPECT_EQ(db::query_one_row(*conn, "SELECT SUM(change_qty) FROM stock_movements WHERE item_id = ?1", {item},
                                db::f64_0)
                  .value(),
              qty)
        << item;
  }
  // Both orders name the store, so no movement may be left without a godown.
  EXPECT_EQ(db::query_one_row(*conn, "SELECT COUNT(*) FROM stock_movements WHERE godown_id IS NULL", {}, db::i64_0)
                .value(),
            0);
  // The three scans add up to the order's cost: 400 + 20 + 32 = 452.
  EXPECT_EQ(db::query_one_row(*conn, "SELECT material_cost FROM production_orders WHERE id = ?1", {cab_mo}, db::f64_0)
                .value(),
            10 * 40.0 + 4 * 5.0 + 16 * 2.0);
}

}  // namespace
}  // namespace ledgora
