// A busy shop on ledgora-portal (its server in this process, on 127.0.0.1):
// the PC that made 20,000 sales pushes them as its live pushes do, then
// syncs ("Sync now"); a new PC adopts the shop and catches up. Prints how
// much the first PC pulls back of its own, and the new PC's runs, the rows
// it was sent against the rows the portal holds, and its rate against a
// local collect and apply of the same rows (the figure of bench_sync).
#include <sqlite3.h>
#include <stdlib.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <string>

#include "bench_portal.h"
#include "app/connections.h"
#include "commands/sync/sync_service.h"
#include "portal/portal_server.h"
#include "portal/portal_store.h"
#include "records/sync_changes.h"
#include "schema/company_db.h"

namespace {

using namespace ledgora;
using Clock = std::chrono::steady_clock;

// Plays both PCs in one process by pointing LEDGORA_DATA_DIR first at one folder and then at
// another, with a DbState for each. The order in main() matters: the shop is filled, pushed,
// synced and measured locally while its own folder is current, and closed before the switch. The
// exit code is 0 only if the targets for pulling back, runs, rows sent and rate are met; a failing
// step ends the program with an error.
constexpr int kSales = 20000;

double seconds_since(Clock::time_point t) { return std::chrono::duration<double>(Clock::now() - t).count(); }

// 500 parties, 300 items, the sales with two lines and a stock movement
// each, and a payment with its allocation for every fifth sale, stamped
// over the first half of December.
std::string fill_sql() {
  // Places row i exactly i minutes after the start of December: row 1 at 00:01 on the 1st, row
  // 20,000 after 1,200,000 seconds, at 21:20 on the 14th. The i is the column of the recursive
  // table that upto() defines.
  const std::string at = "strftime('%Y-%m-%dT%H:%M:%fZ', '2026-12-01', '+' || (i * 600.0 / 10) || ' seconds')";
  // A WITH clause holds for a single statement, so each INSERT that counts rows needs its own
  // copy.
  auto upto = [](int count) {
    return "WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < " + std::to_string(count) + ") ";
  };
  const std::string n = upto(kSales);
  std::string sql = "BEGIN;";
  sql += upto(500) + "INSERT INTO parties (id, party_type, name, phone, created_at, updated_at) SELECT 'p' || i, "
                     "'customer', 'Party ' || i, '98' || i, " + at + ", " + at + " FROM n;";
  sql += upto(300) + "INSERT INTO items (id, name, sku, hsn_sac, gst_rate, sale_price, purchase_price, stock_qty, "
                     "created_at, updated_at) SELECT 'i' || i, 'Item ' || i, 'SKU' || i, '1006', 5, 100, 80, 0, " +
         at + ", " + at + " FROM n;";
  // 1 + i % 500 stays within the parties p1 to p500: invoice 499 goes to p500 and invoice 500 to
  // p1.
  sql += n + "INSERT INTO invoices (id, doc_type, invoice_number, party_id, party_name, invoice_date, subtotal, "
             "taxable_amount, cgst, sgst, total_tax, grand_total, balance_amount, status, created_at, updated_at) "
             "SELECT 'inv' || i, 'sale', 'S-' || i, 'p' || (1 + i % 500), 'Party', '2026-12-05', 200, 200, 5, 5, "
             "10, 210, 210, 'unpaid', " + at + ", " + at + " FROM n;";
  // Joins each invoice with k = 1 and 2, giving 40,000 lines on items i2 and i3. Two lines of 105
  // match the header's 210.
  sql += "INSERT INTO invoice_lines (id, invoice_id, item_id, item_name, quantity, price, gst_rate, taxable_amount, "
         "cgst, sgst, line_total) SELECT id || '-l' || k, id, 'i' || (1 + k), 'Item', 1, 100, 5, 100, 2.5, 2.5, 105 "
         "FROM invoices, (SELECT 1 AS k UNION ALL SELECT 2);";
  sql += n + "INSERT INTO stock_movements (id, item_id, change_qty, reason, ref_id, created_at, updated_at) SELECT "
             "'m' || i, 'i' || (1 + i % 300), -2, 'sale', 'inv' || i, " + at + ", " + at + " FROM n;";
  // Payment i belongs to invoice 5 x i and repeats that invoice's party formula: payment 1 and
  // invoice 5 both name p6.
  sql += upto(kSales / 5) + "INSERT INTO payments (id, payment_type, party_id, party_name, amount, mode, "
                            "payment_date, created_at, updated_at) SELECT 'pay' || i, 'in', 'p' || (1 + (i * 5) % "
                            "500), 'Party', 210, 'cash', '2026-12-06', " + at + ", " + at + " FROM n;";
  // Cuts "pay" off the id to get the number back, so pay7 is allocated to inv35. It runs after the
  // payments because it selects from them.
  sql += "INSERT INTO payment_allocations (id, payment_id, invoice_id, amount) SELECT id || '-a', id, 'inv' || "
         "(substr(id, 4) * 5), 210 FROM payments;";
  sql += "COMMIT;";
  return sql;
}

int64_t total(const SyncCounts& counts) { return total_sync_counts(counts); }

// Counts through a read-only connection of its own, apart from the server's. The result is -1 if
// opening or querying fails, and main() then misses its target because it requires held > 0.
int64_t portal_rows(const std::string& portal_db) {
  sqlite3* db = nullptr;
  int64_t n = -1;
  if (sqlite3_open_v2(portal_db.c_str(), &db, SQLITE_OPEN_READONLY, nullptr) == SQLITE_OK) {
    sqlite3_stmt* st = nullptr;
    if (sqlite3_prepare_v2(db, "SELECT COUNT(*) FROM sync_rows", -1, &st, nullptr) == SQLITE_OK &&
        sqlite3_step(st) == SQLITE_ROW) {
      n = sqlite3_column_int64(st, 0);
    }
    sqlite3_finalize(st);
  }
  sqlite3_close(db);
  return n;
}

// The rows of a change set, children inside their parents.
int64_t parent_rows(const InJson& changes) {
  int64_t n = 0;
  for (const auto& [table, rows] : changes.items()) {
    // Counts only the entries of each table's array; rows nested inside a parent are not added.
    if (rows.is_array()) n += static_cast<int64_t>(rows.size());
  }
  return n;
}

// bench_sync's figure on this shop: every page of its journal collected and
// applied to a fresh company file, in rows a second.
double local_rate(const std::string& company_id) {
  db::Connection from = std::move(open_company_connection(company_id)).value();
  // The target is a second company file under the current data folder, so main() must call this
  // while the shop's folder is still set.
  db::Connection to = std::move(open_company_db("catch-up-local")).value();
  int64_t position = 0, rows = 0;
  const auto start = Clock::now();
  for (;;) {
    auto c = collect_change_set(from, position, std::nullopt);
    if (!c.ok()) return 0;
    rows += parent_rows(c->changes);
    // Each page is applied in a transaction of its own together with its position, and the loop
    // moves on to the next page only after that has succeeded.
    auto applied = db::in_transaction(to, [&] { return apply_pull_page(to, c->changes, std::to_string(c->position)); });
    if (!applied.ok()) {
      std::fprintf(stderr, "local apply: %s\n", applied.error().message.c_str());
      // A rate of 0 marks failure; main() requires local > 0, so the run can't pass on it.
      return 0;
    }
    position = c->position;
    if (!c->more) break;
  }
  return static_cast<double>(rows) / seconds_since(start);
}

std::string make_dir() {
  // mkdtemp writes the chosen name over the six X characters in place, so dir holds the real path
  // afterwards.
  std::string dir = (std::filesystem::temp_directory_path() / "ledgora-catch-up-XXXXXX").string();
  if (!mkdtemp(dir.data())) std::exit(1);
  return dir;
}

}  // namespace

int main() {
  const std::string shop_dir = make_dir(), new_pc_dir = make_dir();
  setenv("LEDGORA_DATA_DIR", shop_dir.c_str(), 1);
  const std::string portal_db = shop_dir + "/portal.db";
  bench::InProcessPortal portal(portal_db);
  const std::string& url = portal.url();
  // Both PCs sign in with the same account, which lets the second one adopt the shop that the
  // first created.
  const InJson sign_in{{"email", "owner@shop.in"}, {"password", "correct horse"}, {"apiBaseUrl", url}};

  // The PC that made the sales: its live pushes send them all.
  DbState shop;
  bench::run_or_exit(shop, "sign_in_account", sign_in);
  const std::string id = bench::run_or_exit(shop, "create_company", {{"name", "Busy Shop"}, {"apiBaseUrl", url}}).value("id", "");
  bench::run_or_exit(shop, "open_company", {{"companyId", id}});
  {
    // Fills the file through a connection of its own, whose scope ends before the first push
    // starts.
    db::Connection conn = std::move(open_company_connection(id)).value();
    if (auto filled = conn.execute_batch(fill_sql()); !filled.ok()) {
      std::fprintf(stderr, "fill: %s\n", filled.error().message.c_str());
      return 1;
    }
  }
  int64_t pushed = 0;
  // A push may send only part of the rows, so it is repeated until the message no longer says that
  // more is pending, at most 50 times. The loop depends on that wording.
  for (int runs = 0; runs < 50; ++runs) {
    auto r = commands::cloud_sync_push(shop, url);
    if (!r.ok()) {
      std::fprintf(stderr, "push: %s\n", r.error().display().c_str());
      return 1;
    }
    pushed += total(r->pushed);
    if (r->message.find("more pending") == std::string::npos) break;
  }
  auto again = commands::cloud_sync_now(shop, url);
  if (!again.ok()) {
    std::fprintf(stderr, "sync now: %s\n", again.error().display().c_str());
    return 1;
  }
  const int64_t pulled_back = total(again->pulled);
  // 100 rows back out of 50,000 pushed would be 0.2 %. With nothing pushed the share is set to 0
  // to avoid dividing by zero.
  const double back_share = pushed ? 100.0 * static_cast<double>(pulled_back) / static_cast<double>(pushed) : 0;
  std::printf("the PC that pushed %lld rows pulls back %lld of them with its next Sync now: %.2f %% (target: at most 1 %%)\n",
              static_cast<long long>(pushed), static_cast<long long>(pulled_back), back_share);

  const double local = local_rate(id);
  bench::run_or_exit(shop, "close_company", InJson::object());

  // A new PC adopts the shop and catches up.
  setenv("LEDGORA_DATA_DIR", new_pc_dir.c_str(), 1);
  DbState pc;
  bench::run_or_exit(pc, "sign_in_account", sign_in);
  bench::run_or_exit(pc, "adopt_account_shop", {{"apiBaseUrl", url}, {"organizationId", id}});
  bench::run_or_exit(pc, "open_company", {{"companyId", id}, {"apiBaseUrl", url}});
  const int64_t held = portal_rows(portal_db);
  // The server's counter also holds what it served to the first PC, so only the difference from
  // here on belongs to the new one.
  const int64_t served_before = portal.server().store().sync_rows_served();
  const auto start = Clock::now();
  int runs = 0;
  bool whole = false;
  // Stops after 20 runs even if rows are still pending. Ending with runs equal to 1 therefore
  // means that the first run brought everything.
  while (runs < 20 && !whole) {
    ++runs;
    auto r = commands::cloud_sync_now(pc, url);
    if (!r.ok()) {
      std::fprintf(stderr, "catch-up: %s\n", r.error().display().c_str());
      return 1;
    }
    whole = r->message.find("more pending") == std::string::npos;
  }
  const double took = seconds_since(start);
  const int64_t sent = portal.server().store().sync_rows_served() - served_before;
  const double rate = static_cast<double>(sent) / took;
  auto sales = with_company_conn(pc, [](db::Connection& c) {
    return db::query_one_row(c, "SELECT COUNT(*) FROM invoices", {}, db::i64_0);
  });
  // The count of sales is for the reader, with -1 for a failed query; it has no part in the exit
  // code.
  std::printf("a new PC catches up in %d run(s) (target: 1), %.1f s; it holds %lld of %d sales\n", runs, took,
              static_cast<long long>(sales.ok() ? *sales : -1), kSales);
  std::printf("rows sent to it %lld, rows the portal holds %lld: %.3f times (target: at most 1.2)\n",
              static_cast<long long>(sent), static_cast<long long>(held),
              held > 0 ? static_cast<double>(sent) / static_cast<double>(held) : 0.0);
  std::printf("rate %.0f rows/s against a local collect and apply of %.0f rows/s: %.2f (target: at least 0.33)\n",
              rate, local, local > 0 ? rate / local : 0.0);

  // Stops the sync services before the data folders are deleted.
  commands::stop_sync_services();
  std::filesystem::remove_all(shop_dir);
  std::filesystem::remove_all(new_pc_dir);
  // If the portal holds 60,000 rows, up to 72,000 may be sent. The checks for held and local above
  // zero keep a failed measurement from counting as a pass.
  const bool met = runs == 1 && back_share <= 1.0 && held > 0 && static_cast<double>(sent) <= 1.2 * static_cast<double>(held) &&
                   local > 0 && rate >= local / 3;
  return met ? 0 : 1;
}
