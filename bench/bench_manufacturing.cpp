// Cost of the BOM explosion of a lattice of shared sub-assemblies (10 per
// level: 6 levels, 1,000,000 leaf paths, stopped by the expansion budget;
// 4 levels, 10,000 paths, inside it), of issue_production_materials for a
// 30-line BOM, and of capacity_load_report over 10,000 schedule entries.
#include <benchmark/benchmark.h>
#include <sqlite3.h>
#include <unistd.h>

#include <cstdio>
#include <string>
#include <vector>

#include "app/db_state.h"
#include "bench_company.h"
#include "bench_sqlite.h"
#include "base/uuid.h"
#include "commands/manufacturing/manufacturing_shared.h"
#include "commands/program/program_table.h"
#include "dispatch/command_table.h"
#include "records/json.h"

namespace {
using namespace ledgora;

// Fills one manufacturing company with a lattice of parts, a flat cabinet BOM and a crowded
// schedule, then times three pieces of work on it. The company is built on the first call of
// company() and shared by the benchmarks, which fetch it before their timed loops, so filling it
// is not counted. The explosion is called directly on the connection, while issuing materials and
// the load report go through the command table by name. An unexpected outcome ends the benchmark
// with an error instead of a time.
constexpr int kWidth = 10;
constexpr int kLatticeLevels = 6;
constexpr int kIssueLines = 30;
constexpr int kWorkCentres = 10;
constexpr int kEntries = 10000;

using bench_sqlite::check;
using bench_sqlite::Stmt;

// The strings stand before company because fill, handed to its constructor, writes them: members
// are built in declaration order, and a string declared later would not exist yet. state comes
// after company because it refers into it.
struct Company {
  std::string top6, top4;      // lattice tops: 6 and 4 levels of lines
  std::string cabinet;         // a 30-line BOM
  bench_company::OpenCompany company{"bench", [this](sqlite3* db) { fill(db); }};
  DbState& state = company.state;

  void fill(sqlite3* db) {
    check(sqlite3_exec(db, "BEGIN", nullptr, nullptr, nullptr), db, "begin");
    check(sqlite3_exec(db,
                       "INSERT INTO business_profile (id, name, business_type, created_at, updated_at) VALUES (1, "
                       "'Works', 'manufacturing', 's', 's') ON CONFLICT(id) DO UPDATE SET business_type = "
                       "'manufacturing'",
                       nullptr, nullptr, nullptr),
          db, "profile");
    Stmt item(db, "INSERT INTO items (id, name, item_kind, stock_qty, purchase_price, created_at, updated_at) "
                  "VALUES (?1, ?2, ?3, 1000000000, 1.5, 's', 's')");
    Stmt line(db, "INSERT INTO bom_lines (id, finished_item_id, component_item_id, qty, scrap_pct, sort_order, "
                  "created_at, updated_at) VALUES (?1, ?2, ?3, ?4, 2.5, 0, 's', 's')");
    auto add_item = [&](const std::string& name, const char* kind) {
      std::string id_ = new_uuid_v4();
      item.text(1, id_).text(2, name).text(3, kind).run();
      return id_;
    };
    // Levels 1..5 of 10 semi items each; every item uses all 10 of the next
    // level; the last level uses 10 raw leaves.
    std::vector<std::vector<std::string>> levels(kLatticeLevels);
    for (int l = 1; l < kLatticeLevels; ++l) {
      for (int w = 0; w < kWidth; ++w) levels[l].push_back(add_item("S" + std::to_string(l * 100 + w), "semi"));
    }
    for (int w = 0; w < kWidth; ++w) levels[0].push_back(add_item("Leaf " + std::to_string(w), "raw"));
    auto uses = [&](const std::string& parent, const std::vector<std::string>& children) {
      for (const std::string& c : children) line.text(1, new_uuid_v4()).text(2, parent).text(3, c).real(4, 1).run();
    };
    for (int l = 1; l < kLatticeLevels; ++l) {
      // Level 5 has no level after it, so its items use the leaves in levels[0]. The five levels
      // need only 5 x 10 x 10 = 500 lines, while the paths through them grow tenfold at each step.
      const auto& next = l + 1 < kLatticeLevels ? levels[l + 1] : levels[0];
      for (const std::string& p : levels[l]) uses(p, next);
    }
    top6 = add_item("Top 6", "fg");
    uses(top6, levels[1]);
    top4 = add_item("Top 4", "fg");
    // Entering at level 3 leaves four steps of lines, through levels 3, 4 and 5 to the leaves: 10
    // x 10 x 10 x 10 = 10,000 paths. top6 enters the same lattice at level 1 and has six steps.
    uses(top4, levels[3]);

    cabinet = add_item("Cabinet", "fg");
    for (int i = 0; i < kIssueLines; ++i) {
      // add_item runs the item statement while this line is still being bound. They are separate
      // statements, and the part's row is stored before the line that names it.
      line.text(1, new_uuid_v4()).text(2, cabinet).text(3, add_item("Part " + std::to_string(i), "raw")).real(4, 2)
          .run();
    }

    // Work centres and 10,000 entries of 1 to 5 days over the 62-day range.
    Stmt wc(db, "INSERT INTO work_centers (id, name, is_active, created_at, updated_at) VALUES (?1, ?2, 1, 's', 's')");
    Stmt entry(db, "INSERT INTO schedule_entries (id, title, work_center_id, start_date, end_date, planned_minutes, "
                   "created_at, updated_at) VALUES (?1, 'E', ?2, ?3, ?4, ?5, 's', 's')");
    std::vector<std::string> centres;
    for (int c = 0; c < kWorkCentres; ++c) {
      centres.push_back(new_uuid_v4());
      wc.text(1, centres.back()).text(2, "Centre " + std::to_string(c)).run();
    }
    for (int e = 0; e < kEntries; ++e) {
      const int start = 1 + e % 60, len = e % 5;
      char s[16], t[16];
      // Day numbers are folded into months of 28 days, so that a plain division gives a valid date
      // in each month. For e = 28, start is 29 and len is 3: the entry runs from 2024-02-01 to
      // 2024-02-04.
      std::snprintf(s, sizeof s, "2024-%02d-%02d", 1 + (start - 1) / 28, 1 + (start - 1) % 28);
      std::snprintf(t, sizeof t, "2024-%02d-%02d", 1 + (start + len - 1) / 28, 1 + (start + len - 1) % 28);
      entry.text(1, new_uuid_v4()).text(2, centres[static_cast<size_t>(e % kWorkCentres)]).text(3, s).text(4, t)
          .real(5, 30 + e % 90).run();
    }
    check(sqlite3_exec(db, "COMMIT", nullptr, nullptr, nullptr), db, "commit");
    // After the commit, the write-ahead log is copied into the database file and cut to zero
    // length; the sync then asks the system to write out what it still holds, so that this work
    // does not fall into the timings.
    check(sqlite3_exec(db, "PRAGMA wal_checkpoint(TRUNCATE)", nullptr, nullptr, nullptr), db, "checkpoint");
    ::sync();
  }

  dispatch::Answer call(const std::string& name, const InJson& args) {
    dispatch::CallContext ctx{&state, nullptr};
    dispatch::Payload payload{&args};
    return dispatch::run_command(commands::program_table(), ctx, name, payload);
  }

  // The lock lasts only until the return, so the caller uses the connection without holding it.
  // Nothing may replace the connection in state meanwhile.
  db::Connection& conn() { return ***state.conn.lock(); }
};

Company& company() {
  static Company c;
  return c;
}

// Arg 6: the 6-level lattice, refused once the budget is spent; arg 4: the
// 4-level one, exploded whole.
void BM_ExplodeLattice(benchmark::State& state) {
  Company& c = company();
  const bool six = state.range(0) == 6;
  for (auto _ : state) {
    auto reqs = commands::mfg::bom_requirements(c.conn(), six ? c.top6 : c.top4);
    // Six levels must fail and four must succeed, so equality of the two flags means the wrong
    // outcome in both cases. The error is read only on the four-level side, where the result does
    // hold one.
    if (six == reqs.ok()) return state.SkipWithError(six ? "the budget did not stop it" : reqs.error().display().c_str());
    if (!six) benchmark::DoNotOptimize(reqs.value().size());
  }
}
BENCHMARK(BM_ExplodeLattice)->Arg(6)->Arg(4)->Unit(benchmark::kMillisecond)->MinTime(2.0);

void BM_IssueMaterials30Lines(benchmark::State& state) {
  Company& c = company();
  const InJson order = {{"order", {{"finished_item_id", c.cabinet}, {"qty_planned", 3}, {"order_date", "2024-05-01"}}}};
  for (auto _ : state) {
    state.PauseTiming();
    // Each round issues materials for an order of its own, made while the clock is stopped along
    // with the parsing of its id. The orders stay in the shared company, so it grows as the rounds
    // go on.
    dispatch::Answer created = c.call("create_production_order", order);
    if (!created.ok) return state.SkipWithError(created.text.c_str());
    const InJson args = {{"orderId", InJson::parse(created.text)["id"]}};
    state.ResumeTiming();
    dispatch::Answer answer = c.call("issue_production_materials", args);
    if (!answer.ok) return state.SkipWithError(answer.text.c_str());
  }
}
BENCHMARK(BM_IssueMaterials30Lines)->Unit(benchmark::kMillisecond)->MinTime(2.0);

void BM_CapacityLoadReport(benchmark::State& state) {
  Company& c = company();
  const InJson args = {{"fromDate", "2024-01-01"}, {"toDate", "2024-03-02"}};
  for (auto _ : state) {
    dispatch::Answer answer = c.call("capacity_load_report", args);
    if (!answer.ok) return state.SkipWithError(answer.text.c_str());
  }
}
BENCHMARK(BM_CapacityLoadReport)->Unit(benchmark::kMillisecond)->MinTime(2.0);

}  // namespace

BENCHMARK_MAIN();
