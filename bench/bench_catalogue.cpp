// Catalogue reads on a shop of 100,000 items (every tenth with three
// variants), through the command table as the interface calls them: the
// browse list, a name search, a search of raw stock, and a barcode scan.
// Targets: each list under 30 ms, the barcode under 1 ms. The searches run
// twice: through the search index (list_items) and as the plain LIKE scan of
// every item (the same command body with the scan's statement); after the
// table the two are printed side by side with their ratio (target: the
// index under one tenth of the scan).
#include <benchmark/benchmark.h>
#include <stdlib.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "app/connections.h"
#include "commands/program/program_table.h"
#include "dispatch/cli_protocol.h"
#include "dispatch/command_table.h"
#include "app/db_state.h"
#include "records/catalogue_records.h"
#include "records/queries_catalogue.h"
#include "records/rows.h"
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

// list_items as it was before the search index: every search a scan.
Result<std::vector<Item>> list_items_by_scan(DbState& state, std::optional<std::string> search,
                                             std::optional<std::string> item_kind) {
  (void)item_kind;
  const std::string q = search.value_or("");
  return with_fresh_company_conn(state, [&](db::Connection& conn) {
    return db::query_all_rows(conn, sql::list_items_search, {q + "%", "%" + q + "%", std::nullopt},
                              [](const db::Row& r) { return read_record<Item>(r); });
  });
}

const dispatch::CommandTable& scan_table() {
  static dispatch::CommandTable table = [] {
    dispatch::CommandTable t;
    dispatch::add(t, "list_items", {"search", "itemKind"}, list_items_by_scan);
    return t;
  }();
  return table;
}

std::map<std::string, double> seconds;  // mean seconds per iteration, by benchmark

// `key` names the mean time kept for the figures printed after the table.
void run_on(const dispatch::CommandTable& table, benchmark::State& s, const char* key, const char* command,
            const std::string& args, size_t expect_min_bytes) {
  Catalogue& c = catalogue();
  dispatch::CallContext ctx{&c.state, nullptr};
  auto parsed = dispatch::parse_payload(args);
  dispatch::Payload payload{&*parsed};
  size_t bytes = 0;
  double total = 0;
  for (auto _ : s) {
    const auto start = std::chrono::steady_clock::now();
    auto answer = dispatch::run_command(table, ctx, command, payload);
    total += std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    if (!answer.ok) return s.SkipWithError(answer.text.c_str());
    bytes = answer.text.size();
    benchmark::DoNotOptimize(answer);
  }
  if (bytes < expect_min_bytes) s.SkipWithError("answer smaller than expected");
  s.counters["answer_kB"] = static_cast<double>(bytes) / 1024.0;
  if (s.iterations() > 0) seconds[key] = total / static_cast<double>(s.iterations());
}

void run(benchmark::State& s, const char* command, const std::string& args, size_t expect_min_bytes) {
  run_on(commands::program_table(), s, command, command, args, expect_min_bytes);
}

void BM_ListItemsBrowse(benchmark::State& s) { run(s, "list_items", "{}", 100000); }
BENCHMARK(BM_ListItemsBrowse)->Unit(benchmark::kMillisecond);

void BM_ListItemsBrowseRaw(benchmark::State& s) { run(s, "list_items", R"({"itemKind":"raw"})", 100000); }
BENCHMARK(BM_ListItemsBrowseRaw)->Unit(benchmark::kMillisecond);

// A word that one item in twenty carries in its name.
constexpr const char* kNameSearch = R"({"search":"paneer"})";
// A text that matches one item only (by its number).
constexpr const char* kRareSearch = R"({"search":"054321"})";

void BM_ListItemsSearchName(benchmark::State& s) {
  run_on(commands::program_table(), s, "name", "list_items", kNameSearch, 20000);
}
BENCHMARK(BM_ListItemsSearchName)->Unit(benchmark::kMillisecond);

void BM_ListItemsSearchNameScan(benchmark::State& s) {
  run_on(scan_table(), s, "name scan", "list_items", kNameSearch, 20000);
}
BENCHMARK(BM_ListItemsSearchNameScan)->Unit(benchmark::kMillisecond);

void BM_ListItemsSearchRare(benchmark::State& s) {
  run_on(commands::program_table(), s, "rare", "list_items", kRareSearch, 200);
}
BENCHMARK(BM_ListItemsSearchRare)->Unit(benchmark::kMillisecond);

void BM_ListItemsSearchRareScan(benchmark::State& s) {
  run_on(scan_table(), s, "rare scan", "list_items", kRareSearch, 200);
}
BENCHMARK(BM_ListItemsSearchRareScan)->Unit(benchmark::kMillisecond);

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

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  auto side_by_side = [](const char* what, const std::string& indexed, const std::string& scan) {
    if (!seconds.count(indexed) || !seconds.count(scan) || seconds[scan] <= 0) return;
    std::printf("%s on %d items: index %.2f ms, plain LIKE scan %.2f ms, ratio %.3f (target under 0.1)\n", what,
                kItems, seconds[indexed] * 1e3, seconds[scan] * 1e3, seconds[indexed] / seconds[scan]);
  };
  side_by_side("name search", "name", "name scan");
  side_by_side("rare search", "rare", "rare scan");
  return 0;
}
