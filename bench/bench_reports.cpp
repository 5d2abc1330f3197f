// Each report command on a company of 200,000 documents with 1,000,000
// lines, timed through the command table exactly as the interface calls it,
// beside the one hand-written SQL statement (or, for the dashboard and the
// statement, the few statements) that gives the same numbers, run with plain
// SQLite on a connection opened for it with the same options. Prints every
// ratio (target: at most 1.5) and the dashboard's time (target: under 100 ms).
// The three timings of a report take turns run by run.
//
//   bench_reports [--runs N] [--only COMMAND]
//     median of N runs each (default 9); --only times that report alone (for a profiler)
#include <sqlite3.h>
#include <stdlib.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <ctime>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <functional>
#include <random>
#include <string>
#include <vector>

#include "app/app_handle.h"
#include "bench_sqlite.h"
#include "app/connections.h"
#include "app/db_state.h"
#include "base/clock.h"
#include "commands/program/program_table.h"
#include "dispatch/cli_protocol.h"
#include "dispatch/command_table.h"
#include "records/json.h"
#include "records/queries_reports.h"
#include "schema/company_db.h"

namespace {
using namespace ledgora;
using Clock = std::chrono::steady_clock;

// Builds a large trading company in a temporary directory, then times each report as a command and
// as bare SQL. fill writes the rows over a plain SQLite connection after open_company_db has made
// the database, and the connection from that call then serves the commands. Each case pairs a
// command with its statements; median_ms runs the command, the statements on a fresh connection
// and the statements on a kept one in turn. The ratio compares the first two, and the third shows
// what opening the connection costs.
constexpr int kInvoices = 200000;
constexpr int kLinesPerInvoice = 5;
constexpr int kParties = 2000;
constexpr int kItems = 5000;
constexpr int kGodowns = 4;
constexpr int kPayments = 100000;
constexpr int kMovements = 300000;
constexpr int kBatches = 20000;
constexpr int kDays = 730;

using bench_sqlite::check;
using bench_sqlite::Stmt;

void exec(sqlite3* db, const char* sql) { check(sqlite3_exec(db, sql, nullptr, nullptr, nullptr), db, sql); }

// Today's UTC date minus `days`.
std::string date_before(int days) {
  // Whole days of 86,400 seconds are taken off in UTC, so daylight saving cannot shift the result.
  // A negative count gives a date ahead: -15 is fifteen days from now.
  std::time_t t = std::chrono::system_clock::to_time_t(std::chrono::system_clock::now()) -
                  static_cast<std::time_t>(days) * 86400;
  std::tm tm{};
  gmtime_r(&t, &tm);
  char buf[16];
  std::strftime(buf, sizeof buf, "%Y-%m-%d", &tm);
  return buf;
}

std::string id_of(const char* prefix, int n) { return std::string(prefix) + std::to_string(n); }

void fill(sqlite3* db) {
  // The fixed seed gives the same draws on each run, so two runs differ only in their dates, which
  // count back from today. Adding, removing or moving a pick changes the rows drawn after it.
  std::mt19937 rng(7);
  auto pick = [&](int n) { return static_cast<int>(rng() % static_cast<unsigned>(n)); };
  // One transaction for all the rows; without it SQLite would commit each insert by itself.
  exec(db, "BEGIN");
  {
    Stmt st(db,
            "INSERT INTO parties (id, party_type, name, opening_balance, balance, credit_limit, created_at, "
            "updated_at) VALUES (?1, ?2, ?3, 0, ?4, ?5, 'b', 'b')");
    // Of each five parties three are customers, one is a supplier and one is both. Party 1 is
    // therefore a customer, which the statement report in main relies on.
    const char* types[] = {"customer", "customer", "customer", "supplier", "both"};
    for (int i = 0; i < kParties; ++i) {
      st.text(1, id_of("p", i)).text(2, types[i % 5]).text(3, "Party " + std::to_string(i));
      // Balances run from -500.0 to 1499.9, so some parties are owed money and others owe it.
      st.real(4, (pick(20000) - 5000) / 10.0);
      if (i % 3) st.real(5, 50000);
      else st.null(5);
      st.run();
    }
  }
  {
    Stmt st(db,
            "INSERT INTO items (id, item_type, name, sku, gst_rate, sale_price, stock_qty, low_stock_alert, "
            "item_kind, is_active, created_at, updated_at) VALUES (?1, ?2, ?3, ?4, 18, 100, ?5, ?6, ?7, ?8, 'b', 'b')");
    Stmt var(db,
             "INSERT INTO item_variants (id, item_id, name, stock_qty, is_active, created_at, updated_at) "
             "VALUES (?1, ?2, ?3, ?4, ?5, 'b', 'b')");
    const char* kinds[] = {"dish", "raw", "fg"};
    for (int i = 0; i < kItems; ++i) {
      st.text(1, id_of("i", i)).text(2, i % 20 == 0 ? "service" : "product").text(3, "Item " + std::to_string(i));
      st.text(4, "SKU" + std::to_string(i)).real(5, pick(200)).real(6, 10).text(7, kinds[i % 3]);
      st.integer(8, i % 50 != 0).run();
      // Every tenth item has two variants, numbered i * 2 + v so that they stay unique: item 10
      // gets v20 and v21, item 20 gets v40 and v41. The M variant is inactive where i divides by
      // 20.
      if (i % 10 == 0) {
        for (int v = 0; v < 2; ++v) {
          var.text(1, id_of("v", i * 2 + v)).text(2, id_of("i", i)).text(3, v ? "M" : "S");
          var.real(4, pick(20)).integer(5, v == 0 || i % 20 != 0).run();
        }
      }
    }
  }
  {
    Stmt st(db, "INSERT INTO godowns (id, name, is_default, created_at, updated_at) VALUES (?1, ?2, 0, 'b', 'b')");
    for (int g = 0; g < kGodowns; ++g) st.text(1, id_of("g", g)).text(2, "Godown " + std::to_string(g)).run();
  }
  {
    Stmt inv(db,
             "INSERT INTO invoices (id, doc_type, invoice_number, party_id, party_name, invoice_date, due_date, "
             "is_inter_state, subtotal, taxable_amount, cgst, sgst, igst, total_tax, grand_total, paid_amount, "
             "balance_amount, status, created_at, updated_at, deleted_at) VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7, 0, "
             "?8, ?8, ?9, ?9, 0, ?10, ?11, ?12, ?13, ?14, ?15, ?15, ?16)");
    Stmt line(db,
              "INSERT INTO invoice_lines (id, invoice_id, item_id, item_name, quantity, price, gst_rate, "
              "taxable_amount, cgst, sgst, line_total) VALUES (?1, ?2, ?3, ?4, ?5, ?6, 18, ?7, ?8, ?8, ?9)");
    // Twenty entries, so one draw sets the mix: 14 are sales (70 %), 2 are purchases, and the two
    // returns, the estimate and the challan have one each. The pick below must match the length of
    // this table.
    const char* types[] = {"sale", "sale", "sale", "sale", "sale", "sale", "sale", "sale",
                           "sale", "sale", "sale", "sale", "sale", "sale", "purchase", "purchase",
                           "sale_return", "purchase_return", "estimate", "challan"};
    for (int n = 0; n < kInvoices; ++n) {
      const std::string id = id_of("d", n);
      const char* type = types[pick(20)];
      // Spreads the documents evenly from the oldest day to today, about 274 a day: document 0 is
      // 729 days old and document 199,999 is dated today.
      const int days_ago = kDays - 1 - static_cast<int>(static_cast<int64_t>(n) * kDays / kInvoices);
      double taxable = 0, tax = 0;
      for (int l = 0; l < kLinesPerInvoice; ++l) {
        const int item = pick(kItems);
        const double qty = 1 + pick(5), price = 10 + pick(500);
        // The 18 % tax is split into two halves of 9 %. Two pieces at 100 give t = 200, half = 18
        // and a line total of 236.
        const double t = qty * price, half = t * 0.09;
        taxable += t;
        tax += 2 * half;
        // Lines go in ahead of their invoice because its totals are summed from them. This
        // connection does not turn foreign_keys on, and SQLite leaves it off by default, so the
        // order is accepted.
        line.text(1, id + "-" + std::to_string(l)).text(2, id).text(3, id_of("i", item));
        line.text(4, "Item " + std::to_string(item)).real(5, qty).real(6, price).real(7, t).real(8, half);
        line.real(9, t + 2 * half).run();
      }
      const double total = std::round(taxable + tax);
      const int party = pick(kParties);
      const int paid_kind = pick(3);  // paid, partial, unpaid
      // The amount paid, the balance and the status all follow from paid_kind, so they agree. A
      // total of 237 paid in part gives 119 paid, since round takes 118.5 upwards, and 118 left.
      const double paid = paid_kind == 0 ? total : paid_kind == 1 ? std::round(total / 2) : 0;
      inv.text(1, id).text(2, type).text(3, "INV-" + std::to_string(100000 + n));
      inv.text(4, id_of("p", party)).text(5, "Party " + std::to_string(party)).text(6, date_before(days_ago));
      // Due 15 days after the invoice date, so the newest documents are not yet due.
      inv.text(7, date_before(days_ago - 15)).real(8, taxable).real(9, tax / 2).real(10, tax).real(11, total);
      inv.real(12, paid).real(13, total - paid).text(14, paid_kind == 0 ? "paid" : paid_kind == 1 ? "partial" : "unpaid");
      inv.text(15, "2024-01-01T00:00:00+00:00");
      // Every hundredth document, if it is a sale, is marked deleted but keeps its lines. SQLite
      // keeps bound values across a reset, so the other documents bind null explicitly.
      if (n % 100 == 0 && std::strcmp(type, "sale") == 0) inv.text(16, "2024-06-01T00:00:00+00:00");
      else inv.null(16);
      inv.run();
    }
  }
  {
    Stmt st(db,
            "INSERT INTO payments (id, payment_type, party_id, amount, mode, payment_date, created_at) "
            "VALUES (?1, ?2, ?3, ?4, 'cash', ?5, ?6)");
    for (int n = 0; n < kPayments; ++n) {
      st.text(1, id_of("y", n)).text(2, n % 4 ? "in" : "out").text(3, id_of("p", pick(kParties)));
      // The same even spread as for the invoices, but in plain int: n * kDays stays below 73
      // million here and would overflow at about 2.9 million payments.
      st.real(4, 100 + pick(5000)).text(5, date_before(kDays - 1 - n * kDays / kPayments)).text(6, "2024-01-01T00:00:00+00:00");
      st.run();
    }
  }
  {
    Stmt st(db,
            "INSERT INTO stock_movements (id, item_id, godown_id, change_qty, reason, created_at) "
            "VALUES (?1, ?2, ?3, ?4, 'purchase', 'b')");
    for (int n = 0; n < kMovements; ++n) {
      st.text(1, id_of("m", n)).text(2, id_of("i", pick(kItems)));
      if (n % 5) st.text(3, id_of("g", pick(kGodowns)));
      else st.null(3);
      // About three movements in four bring in 1 to 20 pieces; the rest take out 1 to 10.
      st.real(4, pick(4) ? 1 + pick(20) : -(1 + pick(10))).run();
    }
  }
  {
    Stmt st(db,
            "INSERT INTO item_batches (id, item_id, batch_no, expiry_date, godown_id, qty, created_at, updated_at) "
            "VALUES (?1, ?2, ?3, ?4, ?5, ?6, 'b', 'b')");
    for (int n = 0; n < kBatches; ++n) {
      st.text(1, id_of("b", n)).text(2, id_of("i", pick(kItems))).text(3, "B" + std::to_string(n));
      // Expiry runs from 365 days ago (pick gives 0) to 734 days ahead (pick gives 1099), so the
      // near-expiry report has batches on both sides of its window. At least about a fifth are
      // empty.
      st.text(4, date_before(365 - pick(1100))).text(5, id_of("g", pick(kGodowns))).real(6, pick(5) ? pick(50) : 0).run();
    }
  }
  exec(db, "COMMIT");
  exec(db, "PRAGMA wal_checkpoint(TRUNCATE)");
}

// The median time of each piece of work, the pieces taking turns run by run
// so that a change in the machine's load falls on all of them alike.
// A report of a few milliseconds runs until its turns take about half a
// second, so that a median of a handful of short runs is not all noise.
std::vector<double> median_ms(int runs, const std::vector<std::function<void()>>& works) {
  std::vector<std::vector<double>> times(works.size());
  auto warm_start = Clock::now();
  for (const auto& work : works) work();  // warm the page cache and the statements
  const double turn_ms = std::chrono::duration<double, std::milli>(Clock::now() - warm_start).count();
  // Raises the count for quick reports but keeps it at least as high as asked. A first turn of 5
  // ms gives 100 runs; one of 100 ms gives 5, so the default 9 stands. The floor of 0.01 ms guards
  // the division, and the cap of 400 bounds only the raise.
  runs = std::max(runs, std::min(400, static_cast<int>(500.0 / std::max(turn_ms, 0.01))));
  for (int i = 0; i < runs; ++i) {
    for (size_t w = 0; w < works.size(); ++w) {
      auto start = Clock::now();
      works[w]();
      times[w].push_back(std::chrono::duration<double, std::milli>(Clock::now() - start).count());
    }
  }
  std::vector<double> out;
  for (auto& t : times) {
    std::sort(t.begin(), t.end());
    // The middle of the sorted times, or the upper of the two middle ones for an even count. It
    // needs at least one run, which main ensures by raising --runs to 1.
    out.push_back(t[t.size() / 2]);
  }
  return out;
}

struct Case {
  const char* command;
  std::string args;
  // The hand-written statements and their parameters (text, or an integer when it parses as one).
  std::vector<std::pair<const char*, std::vector<std::string>>> statements;
};

}  // namespace

int main(int argc, char** argv) {
  int runs = 9;
  std::string only;
  // Stops one short of the end because a flag reads the argument after it; a flag that comes last
  // is ignored.
  for (int i = 1; i + 1 < argc; ++i) {
    if (std::strcmp(argv[i], "--runs") == 0) runs = std::max(1, std::atoi(argv[i + 1]));
    if (std::strcmp(argv[i], "--only") == 0) only = argv[i + 1];
  }
  char tmpl[] = "/tmp/ledgora-bench-reports-XXXXXX";
  const std::string dir = mkdtemp(tmpl);
  // Set before the company is opened, so that its data goes into the temporary directory.
  setenv("LEDGORA_DATA_DIR", dir.c_str(), 1);

  DbState state;
  {
    auto opened = open_company_db("bench");
    if (!opened.ok()) {
      std::fprintf(stderr, "open: %s\n", opened.error().message.c_str());
      return 1;
    }
    auto path = company_db_path("bench");
    sqlite3* db = nullptr;
    check(sqlite3_open(path->c_str(), &db), db, "open");
    exec(db, "PRAGMA journal_mode=WAL");
    auto start = Clock::now();
    fill(db);
    std::printf("company: %d documents, %d lines, %d parties, %d items, %d movements, %d batches (built in %.1f s)\n",
                kInvoices, kInvoices * kLinesPerInvoice, kParties, kItems, kMovements, kBatches,
                std::chrono::duration<double>(Clock::now() - start).count());
    sqlite3_close(db);
    **state.conn.lock() = std::make_unique<db::Connection>(std::move(opened).value());
    **state.company_id.lock() = "bench";
  }
  const std::string path = *company_db_path("bench");

  // The UTC and the local date can differ: at 02:00 in a zone 5:30 ahead, UTC is still on the day
  // before. The hand-written statements take one or the other according to the query.
  const std::string today = utc_date_today(), local = local_date_today();
  const std::string year_ago = date_before(365);
  const std::string range = R"({"fromDate":")" + year_ago + R"(","toDate":")" + today + R"("})";
  const std::string busy_party = "p1";  // a customer
  // Parameters stand in the order of the statement's placeholders. The dashboard's days start 13
  // days back, which makes 14 with today, and its top items start on the first of the month: the
  // first eight characters of the local date, such as 2024-05-, plus 01.
  const std::vector<Case> cases = {
      {"dashboard_summary", "{}",
       {{sql::query_dashboard_totals, {today}},
        {sql::query_dashboard_balances, {}},
        {sql::query_low_stock_count, {}},
        {sql::query_dashboard_days, {date_before(13), today}},
        {sql::query_dashboard_recent_sales, {}},
        {sql::query_dashboard_top_items, {local.substr(0, 8) + "01", local}}}},
      {"sales_report", range, {{sql::list_sales_report, {year_ago, today}}}},
      {"estimates_report", range, {{sql::list_estimates_report, {year_ago, today}}}},
      {"tax_report", range, {{sql::query_tax_summary, {year_ago, today}}}},
      {"party_statement", R"({"partyId":")" + busy_party + R"(","fromDate":"","toDate":")" + today + R"("})",
       {{sql::query_statement_party, {busy_party}},
        {sql::list_statement_invoices, {busy_party, "", today}},
        {sql::list_statement_payments, {busy_party, "", today}}}},
      {"outstanding_parties_report", "{}", {{sql::list_outstanding_parties, {}}}},
      {"receivables_ageing_report", "{}", {{sql::query_receivables_ageing, {local}}}},
      {"stock_report", "{}", {{sql::list_stock_report_products, {}}}},
      {"godown_stock_report", "{}", {{sql::list_godown_stock_all, {}}}},
      {"near_expiry_report", "{}", {{sql::list_near_expiry_batches, {local, "30"}}}},
  };

  const dispatch::CommandTable& table = commands::program_table();
  NullAppHandle app;
  std::printf("\n%-28s %12s %14s %8s %14s\n", "report", "command ms", "plain SQL ms", "ratio", "SQL, warm ms");
  bool all_met = true;
  for (const Case& c : cases) {
    if (!only.empty() && only != c.command) continue;
    auto args = dispatch::parse_payload(c.args);
    std::string answer;
    auto run_statements = [&](sqlite3* db) {
      for (const auto& [sql, params] : c.statements) {
        Stmt st(db, sql);
        for (size_t i = 0; i < params.size(); ++i) {
          char* end = nullptr;
          const long long n = std::strtoll(params[i].c_str(), &end, 10);
          // Only a whole, unsigned number is bound as an integer, so 30 becomes a number while
          // 2024-05-01, p1 and the empty string stay text. The type matters because SQLite orders
          // any integer before any text when no conversion applies.
          if (!params[i].empty() && *end == '\0' && params[i].find('-') == std::string::npos) {
            st.integer(static_cast<int>(i + 1), n);
          } else {
            st.text(static_cast<int>(i + 1), params[i]);
          }
        }
        st.drain();
      }
    };
    // Opened once, outside the timings, so its page cache and schema last from run to run. The
    // statements are still prepared afresh each time.
    sqlite3* warm = nullptr;
    check(sqlite3_open_v2(path.c_str(), &warm, SQLITE_OPEN_READWRITE, nullptr), warm, "open");
    // The order of these three pieces is the order of the times read from ms below.
    const std::vector<double> ms = median_ms(
        runs, {[&] {
                 dispatch::CallContext ctx{&state, &app};
                 dispatch::Payload payload{&*args};
                 answer = dispatch::answer_line(dispatch::run_command(table, ctx, c.command, payload));
               },
               [&] {
                 sqlite3* db = nullptr;
                 check(sqlite3_open_v2(path.c_str(), &db, SQLITE_OPEN_READWRITE, nullptr), db, "open");
                 exec(db, "PRAGMA journal_mode=WAL; PRAGMA foreign_keys=ON");
                 sqlite3_busy_timeout(db, kPrivateBusyMs);
                 run_statements(db);
                 sqlite3_close(db);
               },
               [&] { run_statements(warm); }});
    sqlite3_close(warm);
    // rfind from position 0 tests only the start of the text. The answer checked is that of the
    // last run.
    if (answer.rfind(R"({"ok")", 0) != 0) {
      std::fprintf(stderr, "%s failed: %s\n", c.command, answer.substr(0, 200).c_str());
      return 1;
    }
    const double command_ms = ms[0], sql_ms = ms[1], warm_ms = ms[2];
    const double ratio = command_ms / sql_ms;
    // The 100 ms limit applies to the dashboard alone; the other reports are judged by ratio. A
    // command of 12 ms against 9 ms of SQL gives 1.33 and meets the target.
    const bool met = ratio <= 1.5 && (std::strcmp(c.command, "dashboard_summary") != 0 || command_ms < 100);
    all_met = all_met && met;
    std::printf("%-28s %12.2f %14.2f %8.2f %14.2f%s\n", c.command, command_ms, sql_ms, ratio, warm_ms,
                met ? "" : "  (target missed)");
  }
  std::printf("\ntargets: every ratio at most 1.50; dashboard_summary under 100 ms: %s\n", all_met ? "met" : "MISSED");
  std::error_code ec;
  // The connection in state is still open here; on Unix its files can be removed all the same.
  std::filesystem::remove_all(dir, ec);
  return 0;
}
