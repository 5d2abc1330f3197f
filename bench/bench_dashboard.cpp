// The dashboard on a shop of 50,000 and of 200,000 sales (three lines each,
// over two years, with purchases and the other documents beside them),
// timed through the command table exactly as the interface calls it. Its
// totals and 14 days are read from the documents' day totals, so the time
// should stay about the same from the smaller shop to the larger one.
// Prints the median per shop and whether both are under 100 ms.
//
//   bench_dashboard [--runs N]   (default 21)
#include <sqlite3.h>
#include <stdlib.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <functional>
#include <random>
#include <string>
#include <vector>

#include "app/app_handle.h"
#include "app/connections.h"
#include "app/db_state.h"
#include "bench_sqlite.h"
#include "commands/program/program_table.h"
#include "dispatch/cli_protocol.h"
#include "dispatch/command_table.h"
#include "records/json.h"
#include "schema/company_db.h"

namespace {
using namespace ledgora;
using Clock = std::chrono::steady_clock;
using bench_sqlite::check;
using bench_sqlite::Stmt;

// Documents are spread evenly over this many days, so the oldest is dated 729 days ago and the
// newest today.
constexpr int kDays = 730;
constexpr int kLines = 3;
constexpr int kParties = 2000;
constexpr int kItems = 2000;

void exec(sqlite3* db, const char* sql) { check(sqlite3_exec(db, sql, nullptr, nullptr, nullptr), db, sql); }

// Works in UTC, where each step of 86400 seconds is exactly one calendar day, so no daylight
// saving change can skip or repeat a date.
std::string date_before(int days) {
  std::time_t t = std::chrono::system_clock::to_time_t(std::chrono::system_clock::now()) -
                  static_cast<std::time_t>(days) * 86400;
  std::tm tm{};
  gmtime_r(&t, &tm);
  char buf[16];
  std::strftime(buf, sizeof buf, "%Y-%m-%d", &tm);
  return buf;
}

// `sales` sales and a fifth as many other documents, each with its lines.
void fill(sqlite3* db, int sales) {
  // The fixed seed gives the same parties, items and amounts on every run. An added or moved
  // pick() call shifts all values drawn after it.
  std::mt19937 rng(11);
  auto pick = [&](int n) { return static_cast<int>(rng() % static_cast<unsigned>(n)); };
  // One transaction around all the inserts; without it every row would be a commit of its own and
  // the build would take far longer.
  exec(db, "BEGIN");
  {
    Stmt st(db, "INSERT INTO parties (id, party_type, name, opening_balance, balance, created_at, updated_at) "
                "VALUES (?1, 'customer', ?2, 0, ?3, 'b', 'b')");
    for (int i = 0; i < kParties; ++i) {
      st.text(1, "p" + std::to_string(i)).text(2, "Party " + std::to_string(i)).real(3, pick(20000) - 5000).run();
    }
    Stmt item(db, "INSERT INTO items (id, item_type, name, gst_rate, sale_price, stock_qty, low_stock_alert, "
                  "created_at, updated_at) VALUES (?1, 'product', ?2, 18, 100, ?3, 10, 'b', 'b')");
    for (int i = 0; i < kItems; ++i) item.text(1, "i" + std::to_string(i)).text(2, "Item " + std::to_string(i)).real(3, pick(200)).run();
  }
  // Several parameters are bound once and stored twice: ?7 is subtotal and taxable amount, ?8 is
  // cgst and sgst, ?10 is grand total and paid amount. The balance is therefore 0 on every
  // document.
  Stmt inv(db,
           "INSERT INTO invoices (id, doc_type, invoice_number, party_id, party_name, invoice_date, is_inter_state, "
           "subtotal, taxable_amount, cgst, sgst, igst, total_tax, grand_total, paid_amount, balance_amount, status, "
           "created_at, updated_at) VALUES (?1, ?2, ?3, ?4, ?5, ?6, 0, ?7, ?7, ?8, ?8, 0, ?9, ?10, ?10, 0, 'paid', "
           "'2024-01-01T00:00:00+00:00', '2024-01-01T00:00:00+00:00')");
  Stmt line(db, "INSERT INTO invoice_lines (id, invoice_id, item_id, item_name, quantity, price, gst_rate, "
                "taxable_amount, cgst, sgst, line_total) VALUES (?1, ?2, ?3, ?4, ?5, ?6, 18, ?7, ?8, ?8, ?9)");
  const int documents = sales + sales / 5;
  const char* others[] = {"purchase", "purchase", "sale_return", "estimate", "challan"};
  for (int n = 0; n < documents; ++n) {
    const std::string id = "d" + std::to_string(n);
    // Five of every six documents are sales. For sales = 50000 there are 60000 documents, and the
    // 10000 with n % 6 == 5 are the others, which leaves exactly 50000 sales.
    const bool sale = n % 6 != 5;
    // "purchase" stands twice among the five others, so about two fifths of them are purchases.
    // pick(5) is drawn only for documents that are not sales.
    const char* type = sale ? "sale" : others[pick(5)];
    // With 60000 documents, n = 0 gives 729 days ago, n = 30000 gives 729 - 365 = 364, and n =
    // 59999 gives 0.
    const int days_ago = kDays - 1 - static_cast<int>(static_cast<int64_t>(n) * kDays / documents);
    double taxable = 0;
    for (int l = 0; l < kLines; ++l) {
      const int it = pick(kItems);
      // half is 9% of the line rounded to two decimals, one of two equal shares of 18%. For 3 at
      // 50, t is 150, half is 1350 / 100 = 13.5 and the line total is 177.
      const double qty = 1 + pick(5), price = 10 + pick(500), t = qty * price, half = std::round(t * 9) / 100;
      taxable += t;
      line.text(1, id + "-" + std::to_string(l)).text(2, id).text(3, "i" + std::to_string(it));
      line.text(4, "Item " + std::to_string(it)).real(5, qty).real(6, price).real(7, t).real(8, half).real(9, t + 2 * half).run();
    }
    // Tax is taken on the sum of the lines and the total is rounded to a whole number: 455 taxable
    // gives 81.9 tax and 536.9, stored as 537.
    const double tax = std::round(taxable * 18) / 100, total = std::round(taxable + tax);
    const int party = pick(kParties);
    // The document is inserted after its lines because its amounts are known only once they have
    // been summed.
    inv.text(1, id).text(2, type).text(3, std::string(sale ? "INV-" : "DOC-") + std::to_string(100000 + n));
    inv.text(4, "p" + std::to_string(party)).text(5, "Party " + std::to_string(party)).text(6, date_before(days_ago));
    inv.real(7, taxable).real(8, tax / 2).real(9, tax).real(10, total).run();
  }
  exec(db, "COMMIT");
  // Moves the written pages from the write-ahead log into the main file and empties the log, so
  // the timed reads don't have to go through it.
  exec(db, "PRAGMA wal_checkpoint(TRUNCATE)");
}

// Needs runs of at least 1, since it indexes the sorted samples. For 21 runs it returns t[10], the
// middle one; for an even count, the upper of the two middle ones.
double median_ms(int runs, const std::function<void()>& work) {
  work();  // warm the page cache and the statements
  std::vector<double> t;
  for (int i = 0; i < runs; ++i) {
    auto start = Clock::now();
    work();
    t.push_back(std::chrono::duration<double, std::milli>(Clock::now() - start).count());
  }
  std::sort(t.begin(), t.end());
  return t[t.size() / 2];
}

}  // namespace

int main(int argc, char** argv) {
  int runs = 21;
  // Stops one short of the last argument so that argv[i + 1] exists; a trailing --runs without a
  // number is ignored.
  for (int i = 1; i + 1 < argc; ++i) {
    if (std::strcmp(argv[i], "--runs") == 0) runs = std::max(1, std::atoi(argv[i + 1]));
  }
  const dispatch::CommandTable& table = commands::program_table();
  NullAppHandle app;
  bool met = true;
  for (int sales : {50000, 200000}) {
    // mkdtemp writes the folder's name over the X's, so each shop needs a fresh template.
    char tmpl[] = "/tmp/ledgora-bench-dashboard-XXXXXX";
    const std::string dir = mkdtemp(tmpl);
    setenv("LEDGORA_DATA_DIR", dir.c_str(), 1);
    double ms = 0;
    {
      DbState state;
      {
        // The program's own open comes first because fill() only inserts and needs the tables in
        // place. The rows go in through a second, plain connection that is closed before the
        // timing starts.
        auto opened = open_company_db("bench");
        if (!opened.ok()) {
          std::fprintf(stderr, "open: %s\n", opened.error().message.c_str());
          return 1;
        }
        sqlite3* db = nullptr;
        check(sqlite3_open(company_db_path("bench")->c_str(), &db), db, "open");
        exec(db, "PRAGMA journal_mode=WAL");
        const auto start = Clock::now();
        fill(db, sales);
        sqlite3_close(db);
        std::printf("shop of %d sales (%d documents, built in %.1f s)\n", sales, sales + sales / 5,
                    std::chrono::duration<double>(Clock::now() - start).count());
        **state.conn.lock() = std::make_unique<db::Connection>(std::move(opened).value());
        **state.company_id.lock() = "bench";
      }
      auto args = dispatch::parse_payload("{}");
      std::string answer;
      // The time covers the command and the building of its answer line, but not the parsing of
      // the arguments, which happens once above.
      ms = median_ms(runs, [&] {
        dispatch::CallContext ctx{&state, &app};
        dispatch::Payload payload{&*args};
        answer = dispatch::answer_line(dispatch::run_command(table, ctx, "dashboard_summary", payload));
      });
      // A failing command could return quickly and look like a good time, so the last answer must
      // begin as a success before its median counts.
      if (answer.rfind(R"({"ok")", 0) != 0) {
        std::fprintf(stderr, "dashboard_summary failed: %s\n", answer.substr(0, 200).c_str());
        return 1;
      }
    }  // the company's connections close here, before its folder goes
    met = met && ms < 100;
    std::printf("  dashboard_summary: %.2f ms (median of %d)\n", ms, runs);
    std::error_code ec;
    std::filesystem::remove_all(dir, ec);
  }
  std::printf("target: under 100 ms at both sizes: %s\n", met ? "met" : "MISSED");
  return 0;
}
