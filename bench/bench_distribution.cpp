// Cost of create_stock_transfer of 20 lines on a company with 100,000 items
// and 1,000,000 stock movements, and of a 10-line sale whose lines each take
// from 3 batches beside the same sale of items without batches.
#include <benchmark/benchmark.h>
#include <sqlite3.h>
#include <unistd.h>

#include <cstdio>
#include <random>
#include <string>
#include <vector>

#include "app/db_state.h"
#include "bench_company.h"
#include "bench_sqlite.h"
#include "base/uuid.h"
#include "commands/program/program_table.h"
#include "dispatch/command_table.h"
#include "records/json.h"

namespace {
using namespace ledgora;

// 100,000 items with ten movements each make the 1,000,000 movements.
constexpr int kItems = 100000;
constexpr int kMovementsPerItem = 10;
constexpr int kTransferLines = 20;
constexpr int kSaleLines = 10;
constexpr int kBatchesPerItem = 3;

using bench_sqlite::check;
using bench_sqlite::Stmt;

// 100,000 items, each with ten movements (half of them into the warehouse),
// a second godown, and two sets of ten sale items: with three batches each,
// and without batches.
struct Company {
  std::string warehouse = new_uuid_v4(), branch = new_uuid_v4();
  std::vector<std::string> items, batch_items, plain_items;
  // Must stay below the ids and vectors: its constructor runs fill(), which reads warehouse and
  // branch and appends to the lists, and members are initialised in order of declaration. `state`
  // refers into it and so comes after.
  bench_company::OpenCompany company{"bench", [this](sqlite3* db) { fill(db); }};
  DbState& state = company.state;

  void fill(sqlite3* db) {
    check(sqlite3_exec(db, "BEGIN", nullptr, nullptr, nullptr), db, "begin");
    Stmt godown(db, "INSERT INTO godowns (id, name, is_default, created_at, updated_at) VALUES (?1, ?2, 0, 's', 's')");
    godown.text(1, warehouse).text(2, "Warehouse").run();
    godown.text(1, branch).text(2, "Branch").run();
    // The huge stock keeps the sales from running an item out. It is set on its own and is not the
    // sum of the movements inserted below.
    Stmt item(db, "INSERT INTO items (id, name, stock_qty, sale_price, gst_rate, created_at, updated_at) "
                  "VALUES (?1, ?2, 1000000000, 100, 18, 'seed', 'seed')");
    Stmt movement(db, "INSERT INTO stock_movements (id, item_id, godown_id, change_qty, reason, ref_id, created_at, "
                      "updated_at) VALUES (?1, ?2, ?3, ?4, 'purchase', 'seed', 'seed', 'seed')");
    for (int i = 0; i < kItems; ++i) {
      items.push_back(new_uuid_v4());
      item.text(1, items.back()).text(2, "Item " + std::to_string(i)).run();
      for (int k = 0; k < kMovementsPerItem; ++k) {
        // Even k goes into the warehouse, so each item gets 5 x 1,000,000 there, far more than
        // transfers of 1 per line use up. Odd k adds 5 x 5 outside it.
        const bool in_warehouse = k % 2 == 0;
        movement.text(1, new_uuid_v4()).text(2, items.back());
        // Odd movements leave ?3 unbound so that the godown is NULL. This depends on run()
        // clearing earlier bindings, since a plain sqlite3_reset keeps them.
        if (in_warehouse) movement.text(3, warehouse);
        movement.real(4, in_warehouse ? 1000000 : 5).run();
      }
    }
    Stmt batch(db, "INSERT INTO item_batches (id, item_id, batch_no, expiry_date, qty, created_at, updated_at) "
                   "VALUES (?1, ?2, ?3, ?4, 1, 'seed', 'seed')");
    for (int i = 0; i < kSaleLines; ++i) {
      // Items 0 to 9 get batches and items 10 to 19 stay plain, so the two sets don't overlap.
      batch_items.push_back(items[static_cast<size_t>(i)]);
      plain_items.push_back(items[static_cast<size_t>(kSaleLines + i)]);
      for (int b = 0; b < kBatchesPerItem; ++b) {
        // Batches expire on 2030-01-01, 2030-02-01 and 2030-03-01, all after the sale date used
        // below. The "0" prefix gives valid months for up to nine batches.
        batch.text(1, new_uuid_v4()).text(2, batch_items.back()).text(3, "B" + std::to_string(b))
            .text(4, "2030-0" + std::to_string(b + 1) + "-01").run();
      }
    }
    check(sqlite3_exec(db, "COMMIT", nullptr, nullptr, nullptr), db, "commit");
    // The checkpoint and the sync settle the writes of the build here, so that they don't fall
    // into the first measured iterations.
    check(sqlite3_exec(db, "PRAGMA wal_checkpoint(TRUNCATE)", nullptr, nullptr, nullptr), db, "checkpoint");
    ::sync();
  }

  // The payload only points at args, so they must live until the call returns. The context has no
  // app handle, so only commands that do without one can be called here.
  dispatch::Answer call(const std::string& name, const InJson& args) {
    dispatch::CallContext ctx{&state, nullptr};
    dispatch::Payload payload{&args};
    return dispatch::run_command(commands::program_table(), ctx, name, payload);
  }

  // The lock is released on return, so the pointer is used without it; that holds only while
  // nothing else is using the connection.
  sqlite3* raw() { return (**state.conn.lock())->raw(); }
};

// Built at the first call and shared by both benchmarks. The library may call a benchmark function
// several times to settle its iteration count, and rebuilding a million rows each time would be
// very slow.
Company& company() {
  static Company c;
  return c;
}

void BM_CreateStockTransfer(benchmark::State& state) {
  Company& c = company();
  std::mt19937 rng(1);
  for (auto _ : state) {
    // Building the arguments is kept out of the time. The same item may be drawn twice in one
    // transfer.
    state.PauseTiming();
    InJson lines = InJson::array();
    for (int k = 0; k < kTransferLines; ++k) {
      lines.push_back({{"item_id", c.items[rng() % kItems]}, {"qty", 1}});
    }
    InJson args = {{"transfer",
                    {{"from_godown_id", c.warehouse}, {"to_godown_id", c.branch}, {"transfer_date", "2024-12-31"},
                     {"lines", lines}}}};
    state.ResumeTiming();
    dispatch::Answer answer = c.call("create_stock_transfer", args);
    if (!answer.ok) return state.SkipWithError(answer.text.c_str());
  }
}
BENCHMARK(BM_CreateStockTransfer)->Unit(benchmark::kMicrosecond)->MinTime(2.0);

InJson sale_of(const std::vector<std::string>& items) {
  InJson lines = InJson::array();
  // 2.5 of a line whose batches hold 1 each: every line takes from all three.
  for (const std::string& item : items) {
    lines.push_back({{"item_id", item}, {"item_name", "Item"}, {"quantity", 2.5}, {"price", 99.5}, {"gst_rate", 18}});
  }
  return {{"input", {{"doc_type", "sale"}, {"invoice_date", "2024-12-31"}, {"lines", lines}}}};
}

// Arg 1: the ten batch-tracked items; 0: the ten without batches.
void BM_SaleOfTenLines(benchmark::State& state) {
  Company& c = company();
  const bool batched = state.range(0) == 1;
  const InJson args = sale_of(batched ? c.batch_items : c.plain_items);
  for (auto _ : state) {
    if (batched) {
      state.PauseTiming();
      // A sale takes 2.5 of the 3 that an item's batches hold, leaving 0.5, too little for the
      // next one. The refill runs with the clock paused, so both cases time only the sale.
      check(sqlite3_exec(c.raw(), "UPDATE item_batches SET qty = 1", nullptr, nullptr, nullptr), c.raw(), "refill");
      state.ResumeTiming();
    }
    dispatch::Answer answer = c.call("save_invoice", args);
    if (!answer.ok) return state.SkipWithError(answer.text.c_str());
  }
}
BENCHMARK(BM_SaleOfTenLines)->Arg(0)->Arg(1)->Unit(benchmark::kMicrosecond)->MinTime(2.0);

}  // namespace

BENCHMARK_MAIN();
