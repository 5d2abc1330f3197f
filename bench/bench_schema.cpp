// Cost of creating a company database (base batch, every step, ensure block)
// and of opening one that is already up to date, which every open of a
// company and every listing of the account's companies pays.
#include <benchmark/benchmark.h>
#include <stdlib.h>

#include <filesystem>
#include <string>

#include "schema/company_db.h"

namespace {
using namespace ledgora;

// A private data folder for the whole run.
struct DataDir {
  std::string path;
  DataDir() {
    std::string tmpl = (std::filesystem::temp_directory_path() / "ledgora-bench-XXXXXX").string();
    path = mkdtemp(tmpl.data());
    setenv("LEDGORA_DATA_DIR", path.c_str(), 1);
  }
  ~DataDir() {
    std::error_code ec;
    std::filesystem::remove_all(path, ec);
  }
};

DataDir& data_dir() {
  static DataDir dir;
  return dir;
}

void BM_CreateFreshCompanyDb(benchmark::State& state) {
  data_dir();
  static int n = 0;  // a new company each iteration, across repetitions too
  for (auto _ : state) {
    auto conn = open_company_db("fresh" + std::to_string(n++));
    if (!conn.ok()) state.SkipWithError(conn.error().display().c_str());
  }
}
BENCHMARK(BM_CreateFreshCompanyDb)->Unit(benchmark::kMillisecond);

// Args: items in the catalogue, of which every tenth has three variants;
// 1 for a restaurant, whose opens also re-classify items; the stock of each
// variant. A restaurant dish whose variants hold stock is zeroed and then
// re-totalled from its variants on every open, so that case writes rows.
void BM_OpenUpToDateCompanyDb(benchmark::State& state) {
  data_dir();
  const auto items = state.range(0);
  const bool restaurant = state.range(1) != 0;
  const auto variant_stock = state.range(2);
  const std::string id = "shop_" + std::to_string(items) + "_" + std::to_string(restaurant) + "_" +
                         std::to_string(variant_stock);
  {
    auto conn = open_company_db(id);
    if (!conn.ok()) return state.SkipWithError(conn.error().display().c_str());
    std::string type = restaurant ? "restaurant" : "retail";
    (void)db::execute(*conn,
                      "INSERT INTO business_profile (id, name, business_type, created_at, updated_at) "
                      "VALUES (1, 'Bench', ?1, 't', 't')",
                      {type});
    (void)conn->execute_batch(
        "WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < " + std::to_string(items) +
        ") INSERT INTO items (id, name, sale_price, purchase_price, stock_qty, created_at, updated_at) "
        "SELECT 'item-' || i, 'Item ' || i, i % 7, 5, 3 * (i % 10 = 0), 't', 't' FROM n;"
        "INSERT INTO item_variants (id, item_id, name, stock_qty, created_at, updated_at) "
        "SELECT id || '-' || v.s, id, v.s, " +
        std::to_string(variant_stock) +
        ", 't', 't' FROM items, (SELECT 'S' AS s UNION ALL SELECT 'M' "
        "UNION ALL SELECT 'L') AS v WHERE CAST(substr(id, 6) AS INTEGER) % 10 = 0;");
  }
  for (auto _ : state) {
    auto conn = open_company_db(id);
    if (!conn.ok()) state.SkipWithError(conn.error().display().c_str());
  }
}
BENCHMARK(BM_OpenUpToDateCompanyDb)
    ->Args({0, 0, 0})
    ->Args({10000, 0, 1})
    ->Args({10000, 1, 0})
    ->Args({10000, 1, 1})
    ->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
