// The restaurant's busiest path, saving a 10-line order and sending its
// kitchen ticket, and opening the company, both on a restaurant with 10,000
// items and 50,000 past orders (three lines each).
#include <benchmark/benchmark.h>
#include <stdlib.h>

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "app/db_state.h"
#include "commands/restaurant/restaurant_commands.h"
#include "schema/company_db.h"

namespace {
using namespace ledgora;

// Owns a temporary folder for the length of the process. The constructor points LEDGORA_DATA_DIR
// at it, so it has to run before the first company is opened; the destructor deletes the folder
// with everything in it.
struct DataDir {
  std::string path;
  DataDir() {
    // mkdtemp overwrites the six X's in place, so the template has to be a writable string and not
    // a literal.
    std::string tmpl = (std::filesystem::temp_directory_path() / "ledgora-bench-XXXXXX").string();
    path = mkdtemp(tmpl.data());
    setenv("LEDGORA_DATA_DIR", path.c_str(), 1);
  }
  ~DataDir() {
    // With an error code, remove_all reports a failure instead of throwing, which inside a
    // destructor would end the process.
    std::error_code ec;
    std::filesystem::remove_all(path, ec);
  }
};

// Made once per run: the busy restaurant "diner".
const std::string& busy_restaurant() {
  // Declared before `id` because statics initialise in order: the environment variable must be set
  // by the time the lambda below opens the company.
  static DataDir dir;
  static const std::string id = [] {
    auto conn = open_company_db("diner");
    if (!conn.ok()) abort();
    // Every fifth item is raw stock with 100 in hand and no sale price; the others are dishes,
    // item-6 at 56. Every third order is a parcel with a token and no table: past-3 has token 4,
    // while past-4 sits at table-5. Orders are ten minutes apart, all paid, their lines already
    // marked as sent.
    auto made = conn->execute_batch(
        "INSERT INTO business_profile (id, name, business_type, created_at, updated_at) "
        "VALUES (1, 'Diner', 'restaurant', 't', 't');"
        "WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < 10000) "
        "INSERT INTO items (id, name, sale_price, purchase_price, stock_qty, item_kind, created_at, updated_at) "
        "SELECT 'item-' || i, 'Item ' || i, CASE WHEN i % 5 = 0 THEN 0 ELSE 50 + i % 300 END, 20, "
        "CASE WHEN i % 5 = 0 THEN 100 ELSE 0 END, CASE WHEN i % 5 = 0 THEN 'raw' ELSE 'dish' END, 't', 't' FROM n;"
        "INSERT INTO dining_tables (id, name, sort_order, created_at, updated_at) "
        "WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < 40) "
        "SELECT 'table-' || i, 'T' || i, i, 't', 't' FROM n;"
        "WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < 50000) "
        "INSERT INTO dining_orders (id, table_id, order_type, token_no, status, invoice_id, created_at, updated_at) "
        "SELECT 'past-' || i, CASE WHEN i % 3 = 0 THEN NULL ELSE 'table-' || (1 + i % 40) END, "
        "CASE WHEN i % 3 = 0 THEN 'parcel' ELSE 'dine_in' END, CASE WHEN i % 3 = 0 THEN CAST(1 + i % 90 AS TEXT) END, "
        "'paid', 'inv-' || i, strftime('%Y-%m-%dT%H:%M:%S+00:00', 1700000000 + i * 600, 'unixepoch'), "
        "strftime('%Y-%m-%dT%H:%M:%S+00:00', 1700000000 + i * 600, 'unixepoch') FROM n;"
        "INSERT INTO dining_order_lines (id, order_id, item_id, item_name, quantity, price, gst_rate, kot_sent, "
        "sort_order, created_at, updated_at) SELECT o.id || '-' || k.k, o.id, 'item-' || (1 + (o.rowid * 7 + k.k) % 10000), "
        "'Dish', 1 + k.k, 100, 5, 1, k.k, o.created_at, o.created_at FROM dining_orders o, "
        "(SELECT 0 AS k UNION ALL SELECT 1 UNION ALL SELECT 2) AS k;");
    if (!made.ok()) abort();
    return std::string("diner");
  }();
  return id;
}

// Times the save and the ticket together, against one order that is opened before the loop and
// saved again in each iteration.
void BM_SaveTenLinesAndSendKot(benchmark::State& state) {
  const std::string& id = busy_restaurant();
  DbState db;
  // The commands take their connection from DbState, so this one is moved into it along with the
  // company's id.
  auto conn = open_company_db(id);
  if (!conn.ok()) return state.SkipWithError(conn.error().display().c_str());
  **db.conn.lock() = std::make_unique<db::Connection>(std::move(conn).value());
  **db.company_id.lock() = id;
  auto order = commands::get_or_open_dining_order(db, "table-1");
  if (!order.ok()) return state.SkipWithError(order.error().display().c_str());
  std::vector<DiningOrderLine> lines(10);
  for (size_t i = 0; i < lines.size(); ++i) {
    // Spreads the lines over the catalogue: item-1, item-14, and so on up to item-118.
    lines[i].item_id = "item-" + std::to_string(i * 13 + 1);
    lines[i].item_name = "Dish " + std::to_string(i);
    lines[i].quantity = 1 + static_cast<double>(i % 3);
    lines[i].price = 120;
    lines[i].gst_rate = 5;
    lines[i].variant_name = i % 2 ? std::optional<std::string>("Half") : std::nullopt;
    lines[i].addons_json = i % 4 == 0 ? std::optional<std::string>(R"([{"name":"Cheese"}])") : std::nullopt;
  }
  for (auto _ : state) {
    auto saved = commands::save_dining_order_lines(db, order->id, lines, std::string("less spicy"));
    if (!saved.ok()) return state.SkipWithError(saved.error().display().c_str());
    // The ticket's print is CUPS's own time; skipped here.
    auto sent = commands::send_dining_kot(db, order->id, true);
    // Comparing the text proves the run took the path without printing; rewording that message
    // makes this benchmark fail.
    if (!sent.ok() || sent->message != "KOT sent (print skipped)") return state.SkipWithError("send failed");
  }
}
BENCHMARK(BM_SaveTenLinesAndSendKot)->Unit(benchmark::kMillisecond);

void BM_OpenBusyRestaurant(benchmark::State& state) {
  // Called ahead of the loop so that filling the database, done by whichever benchmark runs first,
  // stays out of the timing.
  const std::string& id = busy_restaurant();
  for (auto _ : state) {
    // The connection goes out of scope at the end of each pass, so closing it is timed too.
    auto conn = open_company_db(id);
    if (!conn.ok()) state.SkipWithError(conn.error().display().c_str());
  }
}
BENCHMARK(BM_OpenBusyRestaurant)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
