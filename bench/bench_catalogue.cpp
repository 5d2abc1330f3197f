// Catalogue reads on a shop of 100,000 items (every tenth with three
// variants), through the command table as the interface calls them: the
// browse list, a name search, a search of raw stock, and a barcode scan.
// Targets: each list under 30 ms, the barcode under 1 ms.
#include <benchmark/benchmark.h>
#include <stdlib.h>

#include <filesystem>
#include <memory>
#include <string>

#include "app/connections.h"
#include "commands/program/program_table.h"
#include "dispatch/cli_protocol.h"
#include "dispatch/command_table.h"
#include "records/queries_catalogue.h"
#include "schema/company_db.h"

namespace {
using namespace ledgora;

constexpr int kItems = 100000;

struct Catalogue {
  std::string dir;
  DbState state;

  Catalogue() {
    std::string tmpl = (std::filesystem::temp_directory_path() / "ledgora-bench-XXXXXX").string();
    dir = mkdtemp(tmpl.data());
    setenv("LEDGORA_DATA_DIR", dir.c_str(), 1);
    auto conn = open_company_db("catalogue");
    if (!conn.ok()) throw std::runtime_error(conn.error().display());
    // Names from a few words so that a search matches a realistic share;
    // barcodes 890 + ten digits, all distinct.
    auto filled = conn->execute_batch(
        "BEGIN;"
        "CREATE TEMP TABLE words(i INTEGER PRIMARY KEY, w TEXT);"
        "INSERT INTO words(w) VALUES ('Rice'),('Sugar'),('Soap'),('Shirt'),('Pen'),('Notebook'),('Oil'),"
        "('Biscuit'),('Tea'),('Coffee'),('Salt'),('Detergent'),('Shampoo'),('Kurta'),('Jeans'),('Paneer'),"
        "('Atta'),('Dal'),('Ghee'),('Masala');"
        "WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < " +
        std::to_string(kItems) +
        ") INSERT INTO items (id, name, sku, barcode, sale_price, purchase_price, stock_qty, low_stock_alert, "
        "item_kind, created_at, updated_at) SELECT printf('item-%06d', i), (SELECT w FROM words WHERE words.i = "
        "1 + (n.i * 7) % 20) || ' ' || printf('%06d', i), printf('SKU%06d', i), printf('890%010d', i), i % 97, "
        "i % 89, i % 50, 5, CASE WHEN i % 4 = 0 THEN 'raw' ELSE 'dish' END, '2026-01-01T00:00:00+00:00', "
        "'2026-01-01T00:00:00+00:00' FROM n;"
        "INSERT INTO item_variants (id, item_id, name, stock_qty, barcode, created_at, updated_at) "
        "SELECT id || '-' || v.s, id, v.s, 2, substr(barcode, 4) || v.s, 't', 't' FROM items, "
        "(SELECT 'S' AS s UNION ALL SELECT 'M' UNION ALL SELECT 'L') AS v "
        "WHERE CAST(substr(id, 6) AS INTEGER) % 10 = 0;"
        "DROP TABLE words;"
        "COMMIT;"
        "ANALYZE;");
    if (!filled.ok()) throw std::runtime_error(filled.error().display());
    **state.conn.lock() = std::make_unique<db::Connection>(std::move(conn).value());
    **state.company_id.lock() = std::string("catalogue");
  }
  ~Catalogue() {
    **state.conn.lock() = nullptr;
    std::error_code ec;
    std::filesystem::remove_all(dir, ec);
  }
};

Catalogue& catalogue() {
  static Catalogue c;
  return c;
}

void run(benchmark::State& s, const char* command, const std::string& args, size_t expect_min_bytes) {
  Catalogue& c = catalogue();
  dispatch::CallContext ctx{&c.state, nullptr};
  auto parsed = dispatch::parse_payload(args);
  dispatch::Payload payload{&*parsed};
  size_t bytes = 0;
  for (auto _ : s) {
    auto answer = dispatch::run_command(commands::program_table(), ctx, command, payload);
    if (!answer.ok) return s.SkipWithError(answer.text.c_str());
    bytes = answer.text.size();
    benchmark::DoNotOptimize(answer);
  }
  if (bytes < expect_min_bytes) s.SkipWithError("answer smaller than expected");
  s.counters["answer_kB"] = static_cast<double>(bytes) / 1024.0;
}

void BM_ListItemsBrowse(benchmark::State& s) { run(s, "list_items", "{}", 100000); }
BENCHMARK(BM_ListItemsBrowse)->Unit(benchmark::kMillisecond);

void BM_ListItemsBrowseRaw(benchmark::State& s) { run(s, "list_items", R"({"itemKind":"raw"})", 100000); }
BENCHMARK(BM_ListItemsBrowseRaw)->Unit(benchmark::kMillisecond);

// A word that one item in twenty carries in its name.
void BM_ListItemsSearchName(benchmark::State& s) { run(s, "list_items", R"({"search":"paneer"})", 20000); }
BENCHMARK(BM_ListItemsSearchName)->Unit(benchmark::kMillisecond);

// A text that matches one item only (by its number).
void BM_ListItemsSearchRare(benchmark::State& s) { run(s, "list_items", R"({"search":"054321"})", 200); }
BENCHMARK(BM_ListItemsSearchRare)->Unit(benchmark::kMillisecond);

void BM_FindItemByBarcode(benchmark::State& s) {
  run(s, "find_item_by_barcode", R"({"barcode":"8900000077777"})", 200);
}
BENCHMARK(BM_FindItemByBarcode)->Unit(benchmark::kMicrosecond);

void BM_FindItemByBarcodeMissing(benchmark::State& s) {
  run(s, "find_item_by_barcode", R"({"barcode":"4006381333931"})", 4);
}
BENCHMARK(BM_FindItemByBarcodeMissing)->Unit(benchmark::kMicrosecond);

// Where a barcode scan's time goes: opening the private connection (which
// reads the schema) against the indexed query itself on an open connection.
void BM_OpenPrivateConnection(benchmark::State& s) {
  catalogue();
  for (auto _ : s) {
    auto conn = open_company_connection("catalogue");
    if (!conn.ok()) return s.SkipWithError(conn.error().display().c_str());
    auto probe = db::query_one_row(*conn, "SELECT 1", {}, db::i64_0);  // loads the schema
    benchmark::DoNotOptimize(probe);
  }
}
BENCHMARK(BM_OpenPrivateConnection)->Unit(benchmark::kMicrosecond);

void BM_BarcodeQueryOnOpenConnection(benchmark::State& s) {
  Catalogue& c = catalogue();
  for (auto _ : s) {
    auto row = with_company_conn(c.state, [](db::Connection& conn) {
      return db::query_optional_row(conn, sql::query_item_row_by_barcode, {std::string("8900000077777")},
                                    [](const db::Row& r) { return r.read_text(0); });
    });
    if (!row.ok() || !*row) return s.SkipWithError("no item");
  }
}
BENCHMARK(BM_BarcodeQueryOnOpenConnection)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
