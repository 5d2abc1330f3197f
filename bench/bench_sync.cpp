// Change sets between two company files: collecting and applying 100,000
// changed rows (a shop's mix: parties, items with variants, invoices with
// lines, payments with allocations, stock movements) page by page, beside
// plain prepared inserts of the same rows; the same for a shop's history
// written sale by sale (bench_sync_shop.h) at 10,000, 100,000 and 300,000
// rows; applying one page of 12 entries on a shop of 200,000 sales; and
// collecting an empty change set on a company with 200,000 invoices.
#include <benchmark/benchmark.h>
#include <stdlib.h>

#include <algorithm>
#include <array>
#include <chrono>
#include <filesystem>
#include <string>
#include <vector>

#include "bench_sync_shop.h"
#include "records/db.h"
#include "records/sync_changes.h"
#include "schema/company_db.h"

namespace {
using namespace ledgora;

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

int next_company() {
  static int n = 0;
  return n++;
}

// Rows of the mix (parents and children alike), 100,000 in all.
constexpr int kParties = 5000, kItems = 8000, kVariants = 6000, kInvoices = 20000, kLinesPer = 2,
              kPayments = 5000, kMovements = 11000;
constexpr int kRows = kParties + kItems + kVariants + kInvoices * (1 + kLinesPer) + kPayments * 2 + kMovements;
static_assert(kRows == 100000);

// The tables' rows spread over the same days (as a shop makes them), every
// row already marked, so that the pages are chosen by stamp alone.
const char* const kFill[] = {
    "WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < 5000) INSERT INTO parties (id, "
    "party_type, name, phone, balance, created_at, updated_at, sync_id) SELECT 'p' || i, 'customer', 'Party ' || "
    "i, '98' || i, i * 1.5, strftime('%Y-%m-%dT%H:%M:%fZ', '2026-01-01', '+' || (i * 200000.0 / 5000) || ' seconds'), "
    "strftime('%Y-%m-%dT%H:%M:%fZ', '2026-01-01', '+' || (i * 200000.0 / 5000) || ' seconds'), 'p' || i FROM n",
    "WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < 8000) INSERT INTO items (id, name, "
    "sku, hsn_sac, gst_rate, sale_price, purchase_price, stock_qty, created_at, updated_at, sync_id) SELECT 'i' || "
    "i, 'Item ' || i, 'SKU' || i, '6109', 12, 100 + i % 50, 60, i % 40, strftime('%Y-%m-%dT%H:%M:%fZ', "
    "'2026-01-01', '+' || (i * 200000.0 / 8000) || ' seconds'), strftime('%Y-%m-%dT%H:%M:%fZ', '2026-01-01', '+' || (i * 200000.0 / 8000) || ' seconds'), 'i' || i FROM n",
    "WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < 6000) INSERT INTO item_variants "
    "(id, item_id, name, price, stock_qty, created_at, updated_at, sync_id) SELECT 'v' || i, 'i' || (1 + i % "
    "2000), 'Size ' || i, 120, 3, strftime('%Y-%m-%dT%H:%M:%fZ', '2026-01-01', '+' || (i * 200000.0 / 6000) || ' seconds'), "
    "strftime('%Y-%m-%dT%H:%M:%fZ', '2026-01-01', '+' || (i * 200000.0 / 6000) || ' seconds'), 'v' || i FROM n",
    "WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < 20000) INSERT INTO invoices (id, "
    "doc_type, invoice_number, party_id, party_name, invoice_date, subtotal, taxable_amount, cgst, sgst, "
    "total_tax, grand_total, balance_amount, status, created_at, updated_at, sync_id) SELECT 'inv' || i, 'sale', "
    "'S-' || i, 'p' || (1 + i % 5000), 'Party', '2026-01-04', 200, 200, 12, 12, 24, 224, 224, 'unpaid', "
    "strftime('%Y-%m-%dT%H:%M:%fZ', '2026-01-01', '+' || (i * 200000.0 / 20000) || ' seconds'), strftime('%Y-%m-%dT%H:%M:%fZ', "
    "'2026-01-01', '+' || (i * 200000.0 / 20000) || ' seconds'), 'inv' || i FROM n",
    "INSERT INTO invoice_lines (id, invoice_id, item_id, item_name, quantity, price, gst_rate, taxable_amount, "
    "cgst, sgst, line_total) SELECT id || '-l' || k, id, 'i1', 'Item', 1, 100, 12, 100, 6, 6, 112 FROM invoices, "
    "(SELECT 1 AS k UNION ALL SELECT 2)",
    "WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < 5000) INSERT INTO payments (id, "
    "payment_type, party_id, party_name, amount, mode, payment_date, created_at, updated_at, sync_id) SELECT "
    "'pay' || i, 'in', 'p' || i, 'Party', 224, 'cash', '2026-01-05', strftime('%Y-%m-%dT%H:%M:%fZ', "
    "'2026-01-01', '+' || (i * 200000.0 / 5000) || ' seconds'), strftime('%Y-%m-%dT%H:%M:%fZ', '2026-01-01', '+' || (i * 200000.0 / 5000) || ' seconds'), 'pay' || i FROM n",
    "INSERT INTO payment_allocations (id, payment_id, invoice_id, amount) SELECT id || '-a', id, 'inv' || "
    "substr(id, 4), 224 FROM payments",
    "WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < 11000) INSERT INTO stock_movements "
    "(id, item_id, change_qty, reason, ref_id, created_at, updated_at, sync_id) SELECT 'm' || i, 'i' || (1 + i "
    "% 8000), -1, 'sale', 'inv' || (1 + i % 20000), strftime('%Y-%m-%dT%H:%M:%fZ', '2026-01-01', '+' || (i * 200000.0 / 11000) || ' seconds'), strftime('%Y-%m-%dT%H:%M:%fZ', '2026-01-01', '+' || (i * 200000.0 / 11000) || ' seconds'), 'm' || i FROM n",
};

const char* const kMixTables[] = {"parties", "items", "item_variants", "invoices", "invoice_lines",
                                  "payments", "payment_allocations", "stock_movements"};

db::Connection& source() {
  static db::Connection conn = [] {
    data_dir();
    db::Connection c = std::move(open_company_db("sync-source")).value();
    (void)c.execute_batch("BEGIN");
    for (const char* sql : kFill) {
      auto r = db::execute(c, sql);
      if (!r.ok()) fprintf(stderr, "fill: %s\n", r.error().message.c_str());
    }
    (void)c.execute_batch("COMMIT");
    return c;
  }();
  return conn;
}

struct TableRows {
  std::string insert;
  std::vector<db::Params> rows;
};

// The rows of `tables` in `from`, read into memory, with a plain insert per
// table.
template <typename Tables>
std::vector<TableRows> read_plain_rows(db::Connection& from, const Tables& tables) {
  std::vector<TableRows> out;
  for (const char* t : tables) {
    TableRows tr;
    auto st = from.prepare_uncached(std::string("SELECT * FROM ") + t);
    const int cols = sqlite3_column_count(st->raw());
    tr.insert = std::string("INSERT INTO ") + t + " VALUES (";
    for (int c = 0; c < cols; ++c) tr.insert += (c ? ", ?" : "?") + std::to_string(c + 1);
    tr.insert += ")";
    while (sqlite3_step(st->raw()) == SQLITE_ROW) {
      db::Params p;
      for (int c = 0; c < cols; ++c) {
        switch (sqlite3_column_type(st->raw(), c)) {
          case SQLITE_INTEGER: p.emplace_back(static_cast<long long>(sqlite3_column_int64(st->raw(), c))); break;
          case SQLITE_FLOAT: p.emplace_back(sqlite3_column_double(st->raw(), c)); break;
          case SQLITE_TEXT: p.emplace_back(std::string(reinterpret_cast<const char*>(sqlite3_column_text(st->raw(), c)))); break;
          default: p.emplace_back(); break;
        }
      }
      tr.rows.push_back(std::move(p));
    }
    out.push_back(std::move(tr));
  }
  return out;
}

// The mix's rows, read into memory once.
const std::vector<TableRows>& plain_rows() {
  static const std::vector<TableRows> tables = read_plain_rows(source(), kMixTables);
  return tables;
}

// `rows` into `to` with one prepared statement per table, committed every
// `per_transaction` rows; answers an error text or nothing.
std::string plain_inserts(db::Connection& to, int64_t per_transaction, const std::vector<TableRows>& rows) {
  int64_t in_tx = 0;
  (void)to.execute_batch("BEGIN");
  for (const TableRows& tr : rows) {
    for (const db::Params& p : tr.rows) {
      auto r = db::execute(to, tr.insert, p);
      if (!r.ok()) return r.error().message;
      if (++in_tx == per_transaction) {
        (void)to.execute_batch("COMMIT; BEGIN");
        in_tx = 0;
      }
    }
  }
  (void)to.execute_batch("COMMIT");
  return {};
}

int64_t g_pages = 0, g_collected = 0;
double g_collect_ms = 0, g_apply_ms = 0;

double ms_since(std::chrono::steady_clock::time_point t) {
  return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - t).count();
}

// Every page from the start of the journal, of the size a pull asks for,
// applied to `target` as a pulled page (in the page's transaction, with its
// cursor); answers the rows moved.
int64_t sync_all(db::Connection& from, db::Connection& target) {
  int64_t position = 0;
  int64_t moved = 0;
  g_pages = g_collected = 0;
  g_collect_ms = g_apply_ms = 0;
  for (;;) {
    auto t0 = std::chrono::steady_clock::now();
    auto c = collect_change_set(from, position, std::nullopt, kSyncPullPageRows);
    g_collect_ms += ms_since(t0);
    if (!c.ok()) return -1;
    int64_t parents = 0;
    for (const char* t : {"parties", "items", "item_variants", "invoices", "payments", "stock_movements"}) {
      parents += static_cast<int64_t>(c->changes[t].size());
    }
    ++g_pages;
    g_collected += parents;
    auto t1 = std::chrono::steady_clock::now();
    auto applied = apply_pull_page(target, c->changes, std::to_string(c->position));
    g_apply_ms += ms_since(t1);
    if (!applied.ok()) {
      fprintf(stderr, "apply: %s\n", applied.error().message.c_str());
      return -1;
    }
    moved += parents;
    position = c->position;
    if (!c->more) break;
  }
  return moved;
}

// The figure is `times_plain`: the best sync run over the best run of plain
// inserts of the same rows in one transaction, the two taken in turns within
// each iteration so that both see the machine alike.
void BM_SyncCollectAndApply100kRows(benchmark::State& state) {
  db::Connection& from = source();
  plain_rows();
  double best_sync = 0, best_plain = 0;
  for (auto _ : state) {
    state.PauseTiming();
    db::Connection plain_to = std::move(open_company_db("plain-beside" + std::to_string(next_company()))).value();
    auto t0 = std::chrono::steady_clock::now();
    if (std::string failed = plain_inserts(plain_to, kRows, plain_rows()); !failed.empty()) return state.SkipWithError(failed.c_str());
    const double plain_ms = ms_since(t0);
    db::Connection to = std::move(open_company_db("sync-target" + std::to_string(next_company()))).value();
    state.ResumeTiming();
    auto t1 = std::chrono::steady_clock::now();
    int64_t moved = sync_all(from, to);
    const double sync_ms = ms_since(t1);
    if (moved < 0) return state.SkipWithError("sync failed");
    benchmark::DoNotOptimize(moved);
    if (best_sync == 0 || sync_ms < best_sync) best_sync = sync_ms;
    if (best_plain == 0 || plain_ms < best_plain) best_plain = plain_ms;
  }
  state.counters["rows"] = kRows;
  state.counters["pages"] = static_cast<double>(g_pages);
  state.counters["parents_sent"] = static_cast<double>(g_collected);
  state.counters["collect_ms"] = g_collect_ms;
  state.counters["apply_ms"] = g_apply_ms;
  state.counters["best_ms"] = best_sync;
  state.counters["plain_ms"] = best_plain;
  state.counters["times_plain"] = best_plain > 0 ? best_sync / best_plain : 0;
}
BENCHMARK(BM_SyncCollectAndApply100kRows)->Unit(benchmark::kMillisecond)->Iterations(getenv("BENCH_ONCE") ? 1 : 5);

// The same rows with one prepared statement per table; Arg: the number of
// transactions (1, or as many as the sync run has pages).
void BM_PlainPreparedInserts100kRows(benchmark::State& state) {
  plain_rows();
  const int64_t transactions = state.range(0);
  const int64_t per_transaction = (kRows + transactions - 1) / transactions;
  for (auto _ : state) {
    state.PauseTiming();
    db::Connection to = std::move(open_company_db("plain-target" + std::to_string(next_company()))).value();
    state.ResumeTiming();
    if (std::string failed = plain_inserts(to, per_transaction, plain_rows()); !failed.empty()) return state.SkipWithError(failed.c_str());
  }
  state.counters["rows"] = kRows;
}
BENCHMARK(BM_PlainPreparedInserts100kRows)->Arg(1)->Arg(40)->Unit(benchmark::kMillisecond)->Iterations(3);

// The shop's tables, parents before their children.
const char* const kShopTables[] = {"parties", "items", "invoices", "invoice_lines", "payments",
                                   "payment_allocations", "stock_movements"};

// Collect + apply of a shop's history of about Arg rows, written sale by
// sale, beside plain inserts of the same rows in one transaction (taken in
// turns, best of each). `times_plain` is the figure, `us_per_row` the sync
// run's cost per row; `figure_mismatches` counts stored stocks and
// balances that differ from what the target's rows give.
void BM_SyncShopHistory(benchmark::State& state) {
  const int64_t want_rows = state.range(0);
  data_dir();
  db::Connection from = std::move(open_company_db("shop-source" + std::to_string(next_company()))).value();
  bench_shop::write_shop(from, want_rows);
  const std::vector<TableRows> rows = read_plain_rows(from, kShopTables);
  int64_t row_count = 0;
  for (const TableRows& tr : rows) row_count += static_cast<int64_t>(tr.rows.size());
  double best_sync = 0, best_plain = 0;
  int64_t mismatches = 0;
  for (auto _ : state) {
    state.PauseTiming();
    {
      db::Connection plain_to = std::move(open_company_db("shop-plain" + std::to_string(next_company()))).value();
      auto t0 = std::chrono::steady_clock::now();
      if (std::string failed = plain_inserts(plain_to, row_count, rows); !failed.empty()) {
        return state.SkipWithError(failed.c_str());
      }
      const double plain_ms = ms_since(t0);
      if (best_plain == 0 || plain_ms < best_plain) best_plain = plain_ms;
    }
    db::Connection to = std::move(open_company_db("shop-target" + std::to_string(next_company()))).value();
    state.ResumeTiming();
    auto t1 = std::chrono::steady_clock::now();
    const int64_t moved = sync_all(from, to);
    const double sync_ms = ms_since(t1);
    if (moved < 0) return state.SkipWithError("sync failed");
    if (best_sync == 0 || sync_ms < best_sync) best_sync = sync_ms;
    state.PauseTiming();
    mismatches = bench_shop::figure_mismatches(to);
    state.ResumeTiming();
  }
  state.counters["rows"] = static_cast<double>(row_count);
  state.counters["pages"] = static_cast<double>(g_pages);
  state.counters["collect_ms"] = g_collect_ms;
  state.counters["apply_ms"] = g_apply_ms;
  state.counters["best_ms"] = best_sync;
  state.counters["plain_ms"] = best_plain;
  state.counters["times_plain"] = best_plain > 0 ? best_sync / best_plain : 0;
  state.counters["us_per_row"] = best_sync * 1000.0 / static_cast<double>(row_count);
  state.counters["figure_mismatches"] = static_cast<double>(mismatches);
}
BENCHMARK(BM_SyncShopHistory)->Arg(10000)->Iterations(getenv("BENCH_ONCE") ? 1 : 3)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_SyncShopHistory)->Arg(100000)->Iterations(getenv("BENCH_ONCE") ? 1 : 2)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_SyncShopHistory)->Arg(300000)->Iterations(1)->Unit(benchmark::kMillisecond);

// One pulled page of 12 entries (three sales with their two movements each,
// three payments) applied on a shop of 200,000 sales, a new page each
// iteration; the time is the apply's alone. Prints the mean (the
// benchmark's own time), the slowest page and whether the figures held.
void BM_SyncApplyPageOn200kSales(benchmark::State& state) {
  constexpr int64_t kSales = 200000;
  data_dir();
  static db::Connection shop = [] {
    db::Connection c = std::move(open_company_db("shop-200k")).value();
    bench_shop::write_shop(c, static_cast<int64_t>(kSales * bench_shop::kRowsPerSale) + 1100);
    // The figures its rows give, as a PC that made them holds them.
    (void)db::execute(c, "UPDATE items SET stock_qty = (SELECT COALESCE(SUM(change_qty), 0) FROM stock_movements m "
                         "WHERE m.item_id = items.id)");
    (void)db::execute(c, "UPDATE parties SET balance = opening_balance + (SELECT COALESCE(SUM(grand_total), 0) FROM "
                         "invoices i WHERE i.party_id = parties.id) - (SELECT COALESCE(SUM(amount), 0) FROM "
                         "payments y WHERE y.party_id = parties.id)");
    return c;
  }();
  // Another PC of the shop with the same parties and items.
  static db::Connection counter = [] {
    db::Connection c = std::move(open_company_db("shop-200k-counter")).value();
    for (const TableRows& tr : read_plain_rows(shop, std::array{"parties", "items"})) {
      for (const db::Params& p : tr.rows) (void)db::execute(c, tr.insert, p);
    }
    return c;
  }();
  static bench_shop::ShopWriter writer{counter, "c-", false};
  static int64_t position = db::query_one_row(counter, "SELECT COALESCE(MAX(seq), 0) FROM sync_journal", {},
                                              db::i64_0).value();
  double slowest = 0;
  int64_t entries = 0;
  for (auto _ : state) {
    (void)counter.execute_batch("BEGIN");
    for (int s = 0; s < 3; ++s) {
      const bench_shop::ShopWriter::Sale sale = writer.sell();
      writer.pay(sale.id, sale.party, sale.total);
    }
    (void)counter.execute_batch("COMMIT");
    auto c = collect_change_set(counter, position, std::nullopt);
    if (!c.ok()) return state.SkipWithError(c.error().message.c_str());
    position = c->position;
    entries = 0;
    for (auto it = c->changes.begin(); it != c->changes.end(); ++it) entries += static_cast<int64_t>(it->size());
    auto t0 = std::chrono::steady_clock::now();
    auto applied = apply_pull_page(shop, c->changes, std::to_string(c->position));
    const double ms = ms_since(t0);
    if (!applied.ok()) return state.SkipWithError(applied.error().message.c_str());
    state.SetIterationTime(ms / 1000.0);
    slowest = std::max(slowest, ms);
  }
  state.counters["entries"] = static_cast<double>(entries);
  state.counters["slowest_ms"] = slowest;
  state.counters["figure_mismatches"] = static_cast<double>(bench_shop::figure_mismatches(shop));
}
BENCHMARK(BM_SyncApplyPageOn200kSales)->UseManualTime()->Iterations(100)->Unit(benchmark::kMillisecond);

// Nothing changed since the cursor on a company with 200,000 invoices.
void BM_SyncCollectEmpty200kInvoices(benchmark::State& state) {
  data_dir();
  static db::Connection conn = [] {
    db::Connection c = std::move(open_company_db("sync-empty-200k")).value();
    (void)c.execute_batch("BEGIN");
    (void)db::execute(c, kFill[0]);
    (void)db::execute(c,
                      "WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < 200000) INSERT INTO "
                      "invoices (id, doc_type, invoice_number, party_id, invoice_date, grand_total, created_at, "
                      "updated_at, sync_id) SELECT 'inv' || i, 'sale', 'S-' || i, 'p' || (1 + i % 5000), "
                      "'2026-01-04', 224, strftime('%Y-%m-%dT%H:%M:%fZ', '2025-01-01', '+' || i || ' minutes'), "
                      "strftime('%Y-%m-%dT%H:%M:%fZ', '2025-01-01', '+' || i || ' minutes'), 'inv' || i FROM n");
    (void)db::execute(c, "INSERT INTO invoice_lines (id, invoice_id, item_name, quantity, price) SELECT id || '-l', id, 'x', 1, 224 FROM invoices");
    (void)c.execute_batch("COMMIT");
    return c;
  }();
  // Everything pushed: the push place is the journal's last.
  const int64_t position = db::query_one_row(conn, "SELECT MAX(seq) FROM sync_journal", {}, db::i64_0).value();
  size_t rows = 0;
  for (auto _ : state) {
    auto c = collect_change_set(conn, position, std::string(kPulledOrigin));
    if (!c.ok()) return state.SkipWithError(c.error().message.c_str());
    rows = 0;
    for (auto it = c->changes.begin(); it != c->changes.end(); ++it) rows += it.key() == "doc_counters" ? 0 : it->size();
  }
  state.counters["rows_sent"] = static_cast<double>(rows);
}
BENCHMARK(BM_SyncCollectEmpty200kInvoices)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
