// Cost of the quick check run when a shop is opened, by file size: the check
// runs at once up to db::kQuickCheckMaxBytes (meant to stay under 50 ms) and
// on a thread of its own above it.
#include <benchmark/benchmark.h>
#include <stdlib.h>

#include <filesystem>
#include <string>

#include "records/db.h"
#include "records/db_safety.h"

namespace {
using namespace ledgora;

struct ScratchDir {
  std::string path;
  ScratchDir() {
    std::string tmpl = (std::filesystem::temp_directory_path() / "ledgora-bench-XXXXXX").string();
    path = mkdtemp(tmpl.data());
  }
  ~ScratchDir() {
    std::error_code ec;
    std::filesystem::remove_all(path, ec);
  }
};

// Arg: the file's size in MiB, filled with indexed rows like a shop's.
void BM_QuickCheckBySize(benchmark::State& state) {
  static ScratchDir dir;
  const std::string path = dir.path + "/size" + std::to_string(state.range(0)) + ".db";
  {
    auto conn = db::Connection::open(path, {});
    if (!conn.ok()) return state.SkipWithError(conn.error().display().c_str());
    (void)conn->execute_batch(
        "CREATE TABLE IF NOT EXISTS items (id INTEGER PRIMARY KEY, name TEXT, note TEXT, qty REAL);"
        "CREATE INDEX IF NOT EXISTS items_name ON items(name)");
    (void)conn->execute_batch("BEGIN");
    const int64_t rows = state.range(0) * 1024 * 1024 / 300;
    for (int64_t i = 0; i < rows; ++i) {
      (void)db::execute(*conn, "INSERT INTO items (name, note, qty) VALUES (?1, ?2, ?3)",
                        {"Item " + std::to_string(i), std::string(200, 'n'), double(i)});
    }
    (void)conn->execute_batch("COMMIT");
  }
  state.counters["MiB"] = static_cast<double>(std::filesystem::file_size(path)) / (1024 * 1024);
  for (auto _ : state) db::check_file_now(path);
  if (db::file_damaged(path)) state.SkipWithError("the fresh file was found damaged");
}
BENCHMARK(BM_QuickCheckBySize)->Arg(1)->Arg(4)->Arg(16)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
