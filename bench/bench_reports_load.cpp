// The dashboard beside the counters' sales, on a shop whose current month
// holds about 136,000 bill lines (27,200 sales of five lines, 5,000 items),
// both through the bridge as the window drives it: the command thread for
// save_invoice, the pool for the reports.
//
// Prints, side by side in one run:
// - dashboard_summary through the command table against the month's
//   top-items statement that groups every line of the month (each on a
//   connection opened for the call); target: under one tenth of it;
// - save_invoice's 99th percentile alone, while dashboard_summary is asked
//   for in a loop (on the pool), and, for comparison, while it loops on the
//   command thread in between the sales; target: the loop on the pool keeps
//   it within 2 times its value alone.
//
//   bench_reports_load [--sales N] [--runs N]
//     N sales per phase (default 300); N timed runs of each dashboard figure (default 15)
#include <sqlite3.h>
#include <stdlib.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "app/app_handle.h"
#include "app/connections.h"
#include "app/db_state.h"
#include "base/clock.h"
#include "base/uuid.h"
#include "bench_company.h"
#include "bench_sqlite.h"
#include "commands/program/program_table.h"
#include "commands/reports/reports_commands.h"
#include "dispatch/bridge.h"
#include "dispatch/command_table.h"
#include "records/json.h"

namespace {
using namespace ledgora;
using Clock = std::chrono::steady_clock;
using bench_sqlite::check;
using bench_sqlite::Stmt;

constexpr int kSalesInMonth = 27200;
constexpr int kLinesPerSale = 5;
constexpr int kItems = 5000;

// The month's top items as the lines give them: every line of the month read.
constexpr const char* kTopItemsByLines =
    "SELECT l.item_name, COALESCE(SUM(l.quantity), 0), COALESCE(SUM(l.line_total), 0) "
    "FROM invoice_lines l INNER JOIN invoices i ON i.id = l.invoice_id "
    "WHERE i.doc_type = 'sale' AND IFNULL(i.deleted_at,'') = '' "
    "AND i.invoice_date >= ?1 AND i.invoice_date <= ?2 "
    "GROUP BY COALESCE(l.item_id, l.item_name) "
    "ORDER BY SUM(l.quantity) DESC, SUM(l.line_total) DESC LIMIT 5";

struct Shop {
  std::string party_id = new_uuid_v4();
  std::vector<std::string> items;
  std::string today = local_date_today();
  bench_company::OpenCompany company{"load", [this](sqlite3* db) { fill(db); }};
  DbState& state = company.state;

  // The month's sales, dated from its first day to today, written as the
  // program writes them (the database keeps its month totals on the way).
  void fill(sqlite3* db) {
    check(sqlite3_exec(db, "BEGIN", nullptr, nullptr, nullptr), db, "begin");
    Stmt party(db, "INSERT INTO parties (id, party_type, name, created_at, updated_at) VALUES (?1, 'customer', "
                   "'Walk-in', 'seed', 'seed')");
    party.text(1, party_id).run();
    Stmt item(db, "INSERT INTO items (id, name, stock_qty, sale_price, gst_rate, created_at, updated_at) "
                  "VALUES (?1, ?2, 1000000000, 100, 18, 'seed', 'seed')");
    for (int i = 0; i < kItems; ++i) {
      items.push_back(new_uuid_v4());
      item.text(1, items.back()).text(2, "Item " + std::to_string(i)).run();
    }
    Stmt invoice(db, "INSERT INTO invoices (id, doc_type, invoice_number, party_id, party_name, invoice_date, "
                     "grand_total, created_at, updated_at) VALUES (?1, 'sale', ?2, ?3, 'Walk-in', ?4, 590, ?5, ?5)");
    Stmt line(db, "INSERT INTO invoice_lines (id, invoice_id, item_id, item_name, quantity, price, line_total) "
                  "VALUES (?1, ?2, ?3, ?4, ?5, 100, ?6)");
    const int days = std::stoi(today.substr(8, 2));
    std::mt19937 rng(7);
    for (int n = 0; n < kSalesInMonth; ++n) {
      char number[32], date[16];
      std::snprintf(number, sizeof number, "S-%06d", n + 1);
      std::snprintf(date, sizeof date, "%s-%02d", today.substr(0, 7).c_str(), 1 + n % days);
      const std::string inv = new_uuid_v4();
      invoice.text(1, inv).text(2, number).text(3, party_id).text(4, date).text(5, std::string(date) + "T10:00:00Z").run();
      for (int k = 0; k < kLinesPerSale; ++k) {
        // A few hundred items sell often, the rest now and then.
        const size_t pick = rng() % 4 == 0 ? rng() % kItems : rng() % 300;
        const double qty = 1 + static_cast<double>(rng() % 4);
        line.text(1, new_uuid_v4()).text(2, inv).text(3, items[pick]).text(4, "Item " + std::to_string(pick))
            .real(5, qty).real(6, qty * 118).run();
      }
    }
    Stmt counter(db, "INSERT OR REPLACE INTO doc_counters (doc_type, next_number) VALUES ('sale', ?1)");
    counter.integer(1, kSalesInMonth + 1).run();
    check(sqlite3_exec(db, "COMMIT", nullptr, nullptr, nullptr), db, "commit");
    check(sqlite3_exec(db, "PRAGMA wal_checkpoint(TRUNCATE)", nullptr, nullptr, nullptr), db, "checkpoint");
    ::sync();
  }

  InJson sale(std::mt19937& rng) const {
    InJson lines = InJson::array();
    for (int k = 0; k < kLinesPerSale; ++k) {
      lines.push_back({{"item_id", items[rng() % 300]}, {"item_name", "Item"}, {"quantity", 1}, {"price", 100},
                       {"gst_rate", 18}});
    }
    return {{"input",
             {{"doc_type", "sale"}, {"party_id", party_id}, {"party_name", "Walk-in"}, {"invoice_date", today},
              {"payments", {{{"mode", "cash"}, {"amount", 590}}}}, {"lines", lines}}}};
  }
};

double median(std::vector<double> v) {
  std::sort(v.begin(), v.end());
  return v.empty() ? 0 : v[v.size() / 2];
}

double p99(std::vector<double> v) {
  std::sort(v.begin(), v.end());
  return v.empty() ? 0 : v[std::min(v.size() - 1, static_cast<size_t>(0.99 * static_cast<double>(v.size())))];
}

double ms_since(Clock::time_point start) {
  return std::chrono::duration<double, std::milli>(Clock::now() - start).count();
}

// The statement alone, on a connection opened for it, as a report opens one.
double time_top_items_by_lines(Shop& shop) {
  const auto start = Clock::now();
  auto conn = open_company_connection(shop.company.id);
  if (!conn.ok()) std::abort();
  Stmt st(conn->raw(), kTopItemsByLines);
  st.text(1, shop.today.substr(0, 8) + "01").text(2, shop.today);
  while (st.step() == SQLITE_ROW) {
  }
  return ms_since(start);
}

double time_dashboard(dispatch::Bridge& bridge) {
  const auto start = Clock::now();
  dispatch::Answer a = bridge.call("dashboard_summary", InJson::object());
  if (!a.ok) {
    std::fprintf(stderr, "dashboard_summary: %s\n", a.text.c_str());
    std::abort();
  }
  return ms_since(start);
}

// `sales` sales one after another on the command thread; the latency of each.
std::vector<double> time_sales(Shop& shop, dispatch::Bridge& bridge, int sales, std::mt19937& rng) {
  std::vector<double> out;
  for (int i = 0; i < sales; ++i) {
    InJson args = shop.sale(rng);
    const auto start = Clock::now();
    dispatch::Answer a = bridge.call("save_invoice", std::move(args));
    out.push_back(ms_since(start));
    if (!a.ok) {
      std::fprintf(stderr, "save_invoice: %s\n", a.text.c_str());
      std::abort();
    }
  }
  return out;
}

// The sales while another thread asks for the dashboard again and again.
std::vector<double> time_sales_with_dashboard_loop(Shop& shop, dispatch::Bridge& bridge, int sales,
                                                   std::mt19937& rng, int* dashboards) {
  std::atomic<bool> stop{false};
  std::atomic<int> asked{0};
  std::thread loop([&] {
    while (!stop) {
      time_dashboard(bridge);
      ++asked;
    }
  });
  auto out = time_sales(shop, bridge, sales, rng);
  stop = true;
  loop.join();
  *dashboards = asked;
  return out;
}

}  // namespace

int main(int argc, char** argv) {
  int sales = 300, runs = 15;
  for (int i = 1; i + 1 < argc; i += 2) {
    if (std::strcmp(argv[i], "--sales") == 0) sales = std::max(20, std::atoi(argv[i + 1]));
    if (std::strcmp(argv[i], "--runs") == 0) runs = std::max(1, std::atoi(argv[i + 1]));
  }
  Shop shop;
  NullAppHandle app;
  dispatch::Bridge bridge(commands::program_table(), shop.state, app);
  // The same commands with the dashboard on the command thread.
  dispatch::CommandTable on_command_thread;
  commands::register_billing_commands(on_command_thread);
  dispatch::add(on_command_thread, "dashboard_summary", {}, commands::dashboard_summary);
  dispatch::Bridge serial_bridge(on_command_thread, shop.state, app);

  std::vector<double> by_lines, dashboard;
  for (int r = 0; r < runs; ++r) {  // taking turns, so that both see the same machine
    by_lines.push_back(time_top_items_by_lines(shop));
    dashboard.push_back(time_dashboard(bridge));
  }

  std::mt19937 rng(11);
  time_sales(shop, bridge, 20, rng);  // warm-up
  const auto alone = time_sales(shop, bridge, sales, rng);
  int on_pool = 0, serial = 0;
  const auto with_pool_loop = time_sales_with_dashboard_loop(shop, bridge, sales, rng, &on_pool);
  const auto with_serial_loop = time_sales_with_dashboard_loop(shop, serial_bridge, sales, rng, &serial);

  std::printf("month of %d bill lines (%d sales), today %s\n", kSalesInMonth * kLinesPerSale, kSalesInMonth,
              shop.today.c_str());
  std::printf("dashboard_summary %.2f ms, the month's top-items statement over its lines %.2f ms, ratio %.3f "
              "(target under 0.1); medians of %d runs\n",
              median(dashboard), median(by_lines), median(dashboard) / median(by_lines), runs);
  std::printf("save_invoice p99: alone %.2f ms, dashboard looping on the pool %.2f ms (%d asked), ratio %.2f "
              "(target at most 2); dashboard looping on the command thread %.2f ms (%d asked); %d sales each\n",
              p99(alone), p99(with_pool_loop), on_pool, p99(with_pool_loop) / p99(alone), p99(with_serial_loop),
              serial, sales);
  std::printf("save_invoice median: alone %.2f ms, with the loop on the pool %.2f ms, on the command thread %.2f ms\n",
              median(alone), median(with_pool_loop), median(with_serial_loop));
  return 0;
}
