// Cost of save_invoice for a 10-line sale with stock effects (items, batches,
// movements, the party's balance and one payment) on a company that already
// holds 100,000 invoices, against the same rows written with plain prepared
// SQLite statements in one transaction per document; and the cost of
// get_invoice and list_invoices on that company. On a busy machine compare
// the two writers with --benchmark_enable_random_interleaving=true and a few
// --benchmark_repetitions.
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

// Times the invoice commands through the command table, and beside them a writer that issues the
// SQL for one sale itself, all on one company built on first use. Both writers add invoices to
// that company, so it grows during the run and the later readers see more than the stored 100,000.
// Each benchmark that picks at random seeds its own generator with a fixed number, which makes its
// choices repeat from run to run.
constexpr int kStoredInvoices = 100000;
constexpr int kLinesPerStoredInvoice = 3;
constexpr int kItems = 50;
constexpr int kLinesPerSale = 10;

using bench_sqlite::check;
using bench_sqlite::Stmt;

// The company of the whole run: a private data folder, 50 items with a batch
// each, one customer, and 100,000 stored sales of three lines with their
// movements, dated over three years. No ANALYZE: shops never run one.
struct Company {
  // These members stand before `company` because members are initialised in the order of
  // declaration, and the initialiser of `company` receives a callback to fill(), which reads
  // party_id and appends to the vectors.
  std::string party_id = new_uuid_v4();
  std::vector<std::string> items, batches, invoice_ids;
  bench_company::OpenCompany company{"bench", [this](sqlite3* db) { fill(db); }};
  DbState& state = company.state;

  // Writes everything in one transaction, parents before the rows that refer to them. The prepared
  // statements are bound and run again for each row, so the SQL is parsed only once.
  void fill(sqlite3* db) {
    check(sqlite3_exec(db, "BEGIN", nullptr, nullptr, nullptr), db, "begin");
    Stmt party(db, "INSERT INTO parties (id, party_type, name, created_at, updated_at) VALUES (?1, 'customer', "
                   "'Walk-in Traders', 'seed', 'seed')");
    party.text(1, party_id).run();
    // A stock of 1,000,000,000 is far beyond what the sales of a run can use up.
    Stmt item(db, "INSERT INTO items (id, name, stock_qty, sale_price, gst_rate, created_at, updated_at) "
                  "VALUES (?1, ?2, 1000000000, 100, 18, 'seed', 'seed')");
    Stmt batch(db, "INSERT INTO item_batches (id, item_id, batch_no, expiry_date, qty, created_at, updated_at) "
                   "VALUES (?1, ?2, 'B1', '2030-12-31', 1000000000, 'seed', 'seed')");
    // items[i] and batches[i] belong together; BM_PlainSqliteSameRows relies on this when it
    // updates an item and its batch by the same index.
    for (int i = 0; i < kItems; ++i) {
      items.push_back(new_uuid_v4());
      batches.push_back(new_uuid_v4());
      item.text(1, items.back()).text(2, "Item " + std::to_string(i)).run();
      batch.text(1, batches.back()).text(2, items.back()).run();
    }
    // The header agrees with its three lines: 3 x 100 is 300, 18 % tax is 54, split into 27 and
    // 27, and the total of 354 is still owed in full.
    Stmt invoice(db, "INSERT INTO invoices (id, doc_type, invoice_number, party_id, party_name, invoice_date, "
                     "subtotal, taxable_amount, cgst, sgst, total_tax, grand_total, balance_amount, status, "
                     "created_at, updated_at) VALUES (?1, 'sale', ?2, ?3, 'Walk-in Traders', ?4, 300, 300, 27, 27, "
                     "54, 354, 354, 'unpaid', ?5, ?5)");
    Stmt line(db, "INSERT INTO invoice_lines (id, invoice_id, item_id, item_name, quantity, price, gst_rate, "
                  "taxable_amount, cgst, sgst, line_total) VALUES (?1, ?2, ?3, 'Item', 1, 100, 18, 100, 9, 9, 118)");
    Stmt movement(db, "INSERT INTO stock_movements (id, item_id, change_qty, reason, ref_id, note, created_at, "
                      "updated_at) VALUES (?1, ?2, -1, 'sale', ?3, 'Invoice stock', ?4, ?4)");
    char number[32], date[16], stamp[40];
    for (int n = 1; n <= kStoredInvoices; ++n) {
      // Spreads the invoices evenly: n = 1 gives day 0, n = 50,000 day 547 and n = 100,000 day
      // 1095. The largest product, 109,500,000, fits an int.
      const int day = n * 1095 / kStoredInvoices;  // three years
      // Four digits are a minimum width, so 7 becomes INV-0007 and 100,000 becomes INV-100000.
      std::snprintf(number, sizeof number, "INV-%04d", n);
      // Day 547 gives 2022-06-16: 547 / 365 adds one year, the remainder 182 / 31 is 5 and so
      // month 6, and 547 % 28 is 15 and so day 16. The month stays within 1 to 12 and the day
      // within 1 to 28, so every date exists.
      std::snprintf(date, sizeof date, "%04d-%02d-%02d", 2021 + day / 365, 1 + (day % 365) / 31 % 12,
                    1 + day % 28);
      // Using n as the six-digit fraction makes the stamps distinct, even for invoices of the same
      // date.
      std::snprintf(stamp, sizeof stamp, "%s%s%06d", date, "T10:00:00.", n);
      invoice_ids.push_back(new_uuid_v4());
      invoice.text(1, invoice_ids.back()).text(2, number).text(3, party_id).text(4, date).text(5, stamp).run();
      for (int k = 0; k < kLinesPerStoredInvoice; ++k) {
        // Takes consecutive items and wraps around: invoice 49 gets items 49, 0 and 1. An invoice
        // never holds the same item twice.
        const std::string& it = items[static_cast<size_t>((n + k) % kItems)];
        line.text(1, new_uuid_v4()).text(2, invoice_ids.back()).text(3, it).run();
        movement.text(1, new_uuid_v4()).text(2, it).text(3, invoice_ids.back()).text(4, stamp).run();
      }
    }
    // Sets the next number to 100,001, past the stored ones, so that new sales don't reuse a
    // stored number.
    Stmt counter(db, "INSERT OR REPLACE INTO doc_counters (doc_type, next_number) VALUES ('sale', ?1)");
    counter.integer(1, kStoredInvoices + 1).run();
    check(sqlite3_exec(db, "COMMIT", nullptr, nullptr, nullptr), db, "commit");
    // The filling is on disk before anything is timed, so no benchmark waits for its write-back.
    check(sqlite3_exec(db, "PRAGMA wal_checkpoint(TRUNCATE)", nullptr, nullptr, nullptr), db, "checkpoint");
    ::sync();
  }

  // Takes the route of the interface, by command name and JSON arguments, so dispatch, decoding
  // and encoding are part of the measured cost. The payload only points to args, which must
  // outlive the call.
  dispatch::Answer call(const std::string& name, const InJson& args) {
    dispatch::CallContext ctx{&state, nullptr};
    dispatch::Payload payload{&args};
    return dispatch::run_command(commands::program_table(), ctx, name, payload);
  }

  // The lock is held just while the pointer is read. The pointer stays valid only as long as state
  // keeps this connection.
  sqlite3* raw() { return (**state.conn.lock())->raw(); }
};

Company& company() {
  static Company c;
  return c;
}

// Draws each item independently, so one may appear on several lines. The smallest sale, ten single
// pieces, comes to about 1,115 with tax, so the payment of 500 always leaves a balance.
InJson ten_line_sale(Company& c, std::mt19937& rng) {
  InJson lines = InJson::array();
  for (int k = 0; k < kLinesPerSale; ++k) {
    const std::string& item = c.items[rng() % kItems];
    lines.push_back({{"item_id", item}, {"item_name", "Item"}, {"quantity", 1 + static_cast<int>(rng() % 3)},
                     {"price", 99.5}, {"discount_pct", 5}, {"gst_rate", 18}, {"cost_price", 70}});
  }
  return {{"input",
           {{"doc_type", "sale"}, {"party_id", c.party_id}, {"party_name", "Walk-in Traders"},
            {"invoice_date", "2024-12-31"}, {"payments", {{{"mode", "cash"}, {"amount", 500}}}}, {"lines", lines}}}};
}

void BM_SaveInvoice(benchmark::State& state) {
  Company& c = company();
  std::mt19937 rng(1);
  for (auto _ : state) {
    // Building the arguments is kept off the clock, as it isn't part of saving.
    state.PauseTiming();
    InJson args = ten_line_sale(c, rng);
    state.ResumeTiming();
    dispatch::Answer answer = c.call("save_invoice", args);
    if (!answer.ok) return state.SkipWithError(answer.text.c_str());
  }
  // kIsRate has the library divide the count by the benchmark's time.
  state.counters["saves/s"] = benchmark::Counter(static_cast<double>(state.iterations()), benchmark::Counter::kIsRate);
}
BENCHMARK(BM_SaveInvoice)->Unit(benchmark::kMicrosecond)->MinTime(2.0);

// The rows of the same sale written directly: header, ten lines, ten item
// updates, ten movements, ten batch updates, the counter, the balance, one
// payment and its allocation.
void BM_PlainSqliteSameRows(benchmark::State& state) {
  Company& c = company();
  // Uses the very connection that the commands use, so both writers meet the same file, indexes
  // and connection settings.
  sqlite3* db = c.raw();
  // RETURNING sees the updated row, so 1 is taken off again: a stored 100,001 becomes 100,002 and
  // 100,001 is returned for this invoice.
  Stmt counter(db, "UPDATE doc_counters SET next_number = next_number + 1 WHERE doc_type = 'sale' "
                   "RETURNING next_number - 1");
  // The amounts are constants, so no arithmetic is timed. Ten lines of 2 x 99.5 make 1990; less 5
  // % that is 1890.5; with 340.3 tax it is 2230.8, rounded by 0.2 to 2231. After 500 paid, 1731 is
  // owed. Profit is 1890.5 less 20 x 70, or 490.5.
  Stmt invoice(db, "INSERT INTO invoices (id, doc_type, invoice_number, party_id, party_name, party_gstin, "
                   "invoice_date, due_date, is_inter_state, subtotal, discount_amount, taxable_amount, cgst, sgst, "
                   "igst, total_tax, round_off, grand_total, paid_amount, balance_amount, profit, status, notes, "
                   "terms, salesman, template_id, godown_id, source_doc_id, created_at, updated_at) VALUES (?1, "
                   "'sale', ?2, ?3, 'Walk-in Traders', NULL, '2024-12-31', NULL, 0, 1990, 99.5, 1890.5, 170.15, "
                   "170.15, 0, 340.3, 0.2, 2231, 500, 1731, 490.5, 'partial', NULL, NULL, NULL, NULL, NULL, NULL, "
                   "?4, ?4)");
  // 2 x 99.5 less 9.95 is 189.05. The tax of 34.03 can't be halved to the paisa, hence 17.01 and
  // 17.02, and the line total is 223.08.
  Stmt line(db, "INSERT INTO invoice_lines (id, invoice_id, item_id, item_name, hsn_sac, quantity, unit, price, "
                "discount_pct, discount_amount, gst_rate, taxable_amount, cgst, sgst, igst, line_total, cost_price, "
                "variant_id, variant_name) VALUES (?1, ?2, ?3, 'Item', NULL, 2, NULL, 99.5, 5, 9.95, 18, 189.05, "
                "17.01, 17.02, 0, 223.08, 70, NULL, NULL)");
  Stmt item(db, "UPDATE items SET stock_qty = stock_qty + ?2, updated_at = ?3 WHERE id = ?1");
  Stmt movement(db, "INSERT INTO stock_movements (id, item_id, godown_id, variant_id, change_qty, reason, ref_id, "
                    "note, created_at, updated_at) VALUES (?1, ?2, NULL, NULL, -2, 'sale', ?3, 'Invoice stock', "
                    "?4, ?4)");
  Stmt batch(db, "UPDATE item_batches SET qty = qty - 2, updated_at = ?2, sync_id = NULL WHERE id = ?1");
  Stmt balance(db, "UPDATE parties SET balance = balance + 1731, updated_at = ?2 WHERE id = ?1");
  Stmt payment(db, "INSERT INTO payments (id, payment_type, party_id, party_name, amount, mode, reference, "
                   "payment_date, notes, created_at) VALUES (?1, 'in', ?2, 'Walk-in Traders', 500, 'cash', NULL, "
                   "'2024-12-31', 'Invoice payment', ?3)");
  Stmt allocation(db, "INSERT INTO payment_allocations (id, payment_id, invoice_id, amount) VALUES (?1, ?2, ?3, 500)");
  std::mt19937 rng(2);
  const std::string now = "2024-12-31T10:00:00+00:00";
  for (auto _ : state) {
    // IMMEDIATE takes the write lock at the start instead of at the first update.
    check(sqlite3_exec(db, "BEGIN IMMEDIATE", nullptr, nullptr, nullptr), db, "begin");
    counter.step();
    char number[32];
    // The returned value has to be read before reset(), which ends the row.
    std::snprintf(number, sizeof number, "INV-%04lld", static_cast<long long>(sqlite3_column_int64(counter.st, 0)));
    counter.reset();
    const std::string id = new_uuid_v4();
    invoice.text(1, id).text(2, number).text(3, c.party_id).text(4, now).run();
    for (int k = 0; k < kLinesPerSale; ++k) {
      // One index serves the item and its batch. The same item can be drawn again, and its row is
      // then updated more than once in this sale.
      const size_t i = rng() % kItems;
      line.text(1, new_uuid_v4()).text(2, id).text(3, c.items[i]).run();
      item.text(1, c.items[i]).real(2, -2).text(3, now).run();
      movement.text(1, new_uuid_v4()).text(2, c.items[i]).text(3, id).text(4, now).run();
      batch.text(1, c.batches[i]).text(2, now).run();
    }
    balance.text(1, c.party_id).text(2, now).run();
    const std::string payment_id = new_uuid_v4();
    payment.text(1, payment_id).text(2, c.party_id).text(3, now).run();
    allocation.text(1, new_uuid_v4()).text(2, payment_id).text(3, id).run();
    check(sqlite3_exec(db, "COMMIT", nullptr, nullptr, nullptr), db, "commit");
  }
  state.counters["saves/s"] = benchmark::Counter(static_cast<double>(state.iterations()), benchmark::Counter::kIsRate);
}
BENCHMARK(BM_PlainSqliteSameRows)->Unit(benchmark::kMicrosecond)->MinTime(2.0);

void BM_GetInvoice(benchmark::State& state) {
  Company& c = company();
  std::mt19937 rng(3);
  for (auto _ : state) {
    const InJson args = {{"id", c.invoice_ids[rng() % c.invoice_ids.size()]}};
    dispatch::Answer answer = c.call("get_invoice", args);
    if (!answer.ok) return state.SkipWithError(answer.text.c_str());
  }
}
BENCHMARK(BM_GetInvoice)->Unit(benchmark::kMicrosecond);

// Args: 0 no filter, 1 the type filter, 2 a search, 3 both.
void BM_ListInvoices(benchmark::State& state) {
  Company& c = company();
  InJson args = InJson::object();
  // The argument is a bit mask: bit 0 adds the type filter and bit 1 the search, so 3 sets both.
  if (state.range(0) & 1) args["docType"] = "sale";
  // Letter case aside, only one stored number contains this text: the zero is padding, and numbers
  // from 1,000 up have none in front.
  if (state.range(0) & 2) args["search"] = "inv-0999";
  // Despite its name this holds the size in bytes of the latest answer, which is reported as
  // answer_bytes.
  size_t rows = 0;
  for (auto _ : state) {
    dispatch::Answer answer = c.call("list_invoices", args);
    if (!answer.ok) return state.SkipWithError(answer.text.c_str());
    rows = answer.text.size();
  }
  state.counters["answer_bytes"] = static_cast<double>(rows);
}
BENCHMARK(BM_ListInvoices)->Arg(0)->Arg(1)->Arg(2)->Arg(3)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
