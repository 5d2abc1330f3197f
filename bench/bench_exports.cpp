// The exports against plain baselines:
//   export_tally_csv over 100,000 documents of 5 lines, beside one plain
//     SQLite query writing the same voucher and line rows to a file (target:
//     at most 2 times that);
//   import_tally_parties_csv of 10,000 rows (target: under 1 s);
//   export_month_workbook of a month of 10,000 documents of 5 lines (target:
//     under 3 s), beside libxlsxwriter writing the same cells directly
//     (target: at most 1.5 times that).
// The ratios are printed after the table. On a busy machine add a few
// --benchmark_repetitions.
#include <benchmark/benchmark.h>
#include <sqlite3.h>
#include <stdlib.h>
#include <unistd.h>
#include <xlsxwriter.h>

#include <cstdio>
#include <map>
#include <string>
#include <vector>

#include "app/connections.h"
#include "app/db_state.h"
#include "bench_company.h"
#include "bench_sqlite.h"
#include "base/uuid.h"
#include "commands/printing/month_data.h"
#include "commands/printing/printing_commands.h"

namespace {
using namespace ledgora;

// 100,000 documents of 5 lines give 500,000 line rows. The stored amounts of a document fit
// exactly five lines, so a change of the line count needs new amounts too.
constexpr int kDocuments = 100000;
constexpr int kLinesPerDocument = 5;
constexpr int kMonths = 10;  // 10,000 documents in each month of 2024-01 .. 2024-10

using bench_sqlite::check;

struct Company {
  // fill is static and uses nothing of this object, so it can run while the object is still being
  // built. `state` refers into company and must be declared after it.
  bench_company::OpenCompany company{"bench", fill};
  DbState& state = company.state;

  static void fill(sqlite3* db) {
    check(sqlite3_exec(db, "BEGIN", nullptr, nullptr, nullptr), db, "begin");
    sqlite3_stmt *party, *item, *invoice, *line;
    check(sqlite3_prepare_v2(db,
                             "INSERT INTO parties (id, party_type, name, gstin, phone, state_code, opening_balance, "
                             "balance, created_at, updated_at) VALUES (?1, 'customer', ?2, '29ABCDE1234F1Z5', "
                             "'9876543210', '29', 100, 100, 'seed', 'seed')",
                             -1, &party, nullptr),
          db, "party");
    // Every tenth name contains a comma, a character that a CSV field can hold only in quotes.
    for (int i = 0; i < 500; ++i) {
      std::string id = new_uuid_v4(), name = "Party " + std::to_string(i) + (i % 10 == 0 ? ", Pune" : "");
      // SQLITE_TRANSIENT makes SQLite copy the text, as the strings end with each pass.
      // sqlite3_reset keeps old bindings, which does no harm because every parameter is bound
      // again before the next step.
      sqlite3_bind_text(party, 1, id.c_str(), -1, SQLITE_TRANSIENT);
      sqlite3_bind_text(party, 2, name.c_str(), -1, SQLITE_TRANSIENT);
      check(sqlite3_step(party), db, "party");
      sqlite3_reset(party);
    }
    check(sqlite3_prepare_v2(db,
                             "INSERT INTO items (id, name, hsn_sac, gst_rate, sale_price, purchase_price, stock_qty, "
                             "created_at, updated_at) VALUES (?1, ?2, '1006', 18, 120, 100, 50, 'seed', 'seed')",
                             -1, &item, nullptr),
          db, "item");
    for (int i = 0; i < 200; ++i) {
      std::string id = new_uuid_v4(), name = "Item " + std::to_string(i);
      sqlite3_bind_text(item, 1, id.c_str(), -1, SQLITE_TRANSIENT);
      sqlite3_bind_text(item, 2, name.c_str(), -1, SQLITE_TRANSIENT);
      check(sqlite3_step(item), db, "item");
      sqlite3_reset(item);
    }
    // The amounts agree with each other: 1500 less 10 is 1490, two taxes of 9% are 134.1 each,
    // 1490 + 268.2 = 1758.2 is rounded by -0.2 to 1758, and 1000 paid leaves 758.
    check(sqlite3_prepare_v2(db,
                             "INSERT INTO invoices (id, doc_type, invoice_number, party_name, party_gstin, "
                             "invoice_date, subtotal, discount_amount, taxable_amount, cgst, sgst, total_tax, "
                             "round_off, grand_total, paid_amount, balance_amount, status, created_at, updated_at) "
                             "VALUES (?1, ?2, ?3, 'Party 7', '29ABCDE1234F1Z5', ?4, 1500, 10, 1490, 134.1, 134.1, "
                             "268.2, -0.2, 1758, 1000, 758, 'partial', 'seed', 'seed')",
                             -1, &invoice, nullptr),
          db, "invoice");
    // 2 at 150 less 2 is 298, each tax of 9% is 26.82, and the line total is 351.64. Five such
    // lines add up to the document's 1490 taxable and 134.1 of each tax.
    check(sqlite3_prepare_v2(db,
                             "INSERT INTO invoice_lines (id, invoice_id, item_name, hsn_sac, quantity, unit, price, "
                             "discount_pct, discount_amount, gst_rate, taxable_amount, cgst, sgst, line_total, "
                             "cost_price) VALUES (?1, ?2, ?3, '1006', 2, 'pcs', 150, 0, 2, 18, 298, 26.82, 26.82, "
                             "351.64, 110)",
                             -1, &line, nullptr),
          db, "line");
    for (int i = 0; i < kDocuments; ++i) {
      char number[32], date[16];
      std::snprintf(number, sizeof number, "INV-%06d", i);
      // i = 123 gives month 1 + 3 = 4 and day 1 + 12 = 13, so 2024-04-13. Days stop at 28, so the
      // date exists in every month.
      std::snprintf(date, sizeof date, "2024-%02d-%02d", 1 + i % kMonths, 1 + (i / kMonths) % 28);
      std::string id = new_uuid_v4();
      sqlite3_bind_text(invoice, 1, id.c_str(), -1, SQLITE_TRANSIENT);
      // Purchases need an odd i, and the month comes from the last digit of i, so they fall only
      // in even months. 2024-05 takes the i ending in 4 and therefore holds 10,000 sales and no
      // purchase.
      sqlite3_bind_text(invoice, 2, i % 4 == 3 ? "purchase" : "sale", -1, SQLITE_STATIC);
      sqlite3_bind_text(invoice, 3, number, -1, SQLITE_TRANSIENT);
      sqlite3_bind_text(invoice, 4, date, -1, SQLITE_TRANSIENT);
      check(sqlite3_step(invoice), db, "invoice");
      sqlite3_reset(invoice);
      for (int k = 0; k < kLinesPerDocument; ++k) {
        // Neighbouring documents share item names, and the number wraps at 200: i = 199 with k = 1
        // is "Item 0". No item id is stored, so a line is tied to an item by its name alone.
        std::string line_id = new_uuid_v4(), name = "Item " + std::to_string((i + k) % 200);
        sqlite3_bind_text(line, 1, line_id.c_str(), -1, SQLITE_TRANSIENT);
        sqlite3_bind_text(line, 2, id.c_str(), -1, SQLITE_TRANSIENT);
        sqlite3_bind_text(line, 3, name.c_str(), -1, SQLITE_TRANSIENT);
        check(sqlite3_step(line), db, "line");
        sqlite3_reset(line);
      }
    }
    for (sqlite3_stmt* st : {party, item, invoice, line}) sqlite3_finalize(st);
    check(sqlite3_exec(db, "COMMIT", nullptr, nullptr, nullptr), db, "commit");
  }
};

// Built at the first call and used by all five benchmarks, so rows that one of them adds are there
// for those that run later.
Company& company() {
  static Company c;
  return c;
}

// Filled by keep_time() and read in main() after the run. The keys must match the ones main() asks
// for, or the ratio is silently left out.
std::map<std::string, double> seconds;  // mean seconds per iteration, by benchmark

// The check avoids a division by zero when no iteration was run. With repetitions each one
// overwrites the entry, so the last one's mean is what gets printed.
void keep_time(benchmark::State& state, const char* name, double total) {
  if (state.iterations() > 0) seconds[name] = total / static_cast<double>(state.iterations());
}

// Wall time of one call in seconds. The benchmarks add these up themselves so that main() can
// compute ratios from them.
template <class F>
double timed(F&& f) {
  auto start = std::chrono::steady_clock::now();
  f();
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

void BM_ExportTallyCsv(benchmark::State& state) {
  Company& c = company();
  double total = 0;
  size_t bytes = 0;
  for (auto _ : state) {
    // SkipWithError records the failure and ends the loop, so the remaining iterations are not
    // run.
    total += timed([&] {
      auto r = commands::export_tally_csv(c.state);
      if (!r.ok()) state.SkipWithError(r.error().display().c_str());
      else bytes = (*r)["lines"].get_ref<const std::string&>().size();
    });
  }
  // The size is that of the last successful export, not a sum over the iterations.
  state.counters["lines_MB"] = static_cast<double>(bytes) / 1e6;
  keep_time(state, "tally", total);
}

// One query over the documents and their lines, in export order, writing a
// voucher row at each new document and a row per line, %.2f for numbers.
void BM_PlainQueryToFile(benchmark::State& state) {
  Company& c = company();
  // The file lies in the company's own folder and is removed together with it.
  const std::string path = c.company.dir + "/plain.csv";
  double total = 0;
  for (auto _ : state) {
    total += timed([&] {
      // A connection of its own is opened in each iteration, so opening the file and preparing the
      // query are part of the baseline's time.
      sqlite3* db = nullptr;
      auto file = company_db_path("bench");
      if (!file.ok()) std::abort();
      check(sqlite3_open(file->c_str(), &db), db, "open");
      sqlite3_stmt* st = nullptr;
      // The loops below rely on this column order: 0 to 5 are the document's id and texts, 6 to 17
      // its amounts, 18 its status, 19 to 22 the line's name, code, quantity and unit, and 23 to
      // 32 its numbers. A column added in the middle shifts all of them.
      check(sqlite3_prepare_v2(
                db,
                "SELECT i.id, i.invoice_date, i.doc_type, i.invoice_number, i.party_name, i.party_gstin, i.subtotal, "
                "i.discount_amount, i.taxable_amount, i.cgst, i.sgst, i.igst, i.total_tax, i.round_off, "
                "i.grand_total, i.paid_amount, i.balance_amount, i.profit, i.status, l.item_name, l.hsn_sac, "
                "l.quantity, l.unit, l.price, l.discount_pct, l.discount_amount, l.gst_rate, l.taxable_amount, "
                "l.cgst, l.sgst, l.igst, l.line_total, l.cost_price FROM invoices i JOIN invoice_lines l ON "
                "l.invoice_id = i.id WHERE IFNULL(i.deleted_at,'') = '' ORDER BY i.invoice_date, i.invoice_number, "
                "l.rowid",
                -1, &st, nullptr),
            db, "select");
      FILE* out = std::fopen(path.c_str(), "w");
      std::string last;
      // A NULL column comes back as a null pointer, which %s must not be given, so it becomes an
      // empty text. The pointer holds only until the next step.
      auto txt = [&](int i) {
        const unsigned char* t = sqlite3_column_text(st, i);
        return t ? reinterpret_cast<const char*>(t) : "";
      };
      while (sqlite3_step(st) == SQLITE_ROW) {
        // A new id marks a new document. This writes each voucher row once because the filled
        // invoice numbers are unique, so the sort keeps a document's lines together.
        if (last != txt(0)) {
          last = txt(0);
          // Fields are written without quoting, which works because the names filled into the
          // documents and lines contain no commas.
          std::fprintf(out, "%s,%s,%s,%s,%s", txt(1), txt(2), txt(3), txt(4), txt(5));
          for (int i = 6; i < 18; ++i) std::fprintf(out, ",%.2f", sqlite3_column_double(st, i));
          std::fprintf(out, ",%s\n", txt(18));
        }
        std::fprintf(out, "%s,%s,%s,%s,%s,%.2f,%s", txt(1), txt(2), txt(3), txt(19), txt(20),
                     sqlite3_column_double(st, 21), txt(22));
        for (int i = 23; i < 33; ++i) std::fprintf(out, ",%.2f", sqlite3_column_double(st, i));
        std::fputc('\n', out);
      }
      // Closing is inside the timed part because it writes out what is still buffered.
      std::fclose(out);
      // The statement must be finalized first, as sqlite3_close refuses to close a connection that
      // still has one.
      sqlite3_finalize(st);
      sqlite3_close(db);
    });
  }
  keep_time(state, "plain", total);
}

void BM_ImportParties10k(benchmark::State& state) {
  Company& c = company();
  // The text is built once before the clock starts. Every iteration imports the same rows, so from
  // the second one on they have already been through the import, and the mean covers both cases.
  std::string csv = "Name,GSTIN,Phone,State,OpeningBalance\n";
  for (int i = 0; i < 10000; ++i) {
    csv += "Imported " + std::to_string(i) + ",29ABCDE1234F1Z5,98765" + std::to_string(i) + ",29,1250.50\n";
  }
  double total = 0;
  for (auto _ : state) {
    total += timed([&] {
      auto r = commands::import_tally_parties_csv(c.state, csv);
      if (!r.ok()) state.SkipWithError(r.error().display().c_str());
    });
  }
  keep_time(state, "import", total);
}

void BM_MonthWorkbook(benchmark::State& state) {
  Company& c = company();
  const std::string path = c.company.dir + "/month.xlsx";
  double total = 0;
  for (auto _ : state) {
    total += timed([&] {
      // Each iteration writes to the same path. The count in the answer is shown as a counter,
      // which lets a reader see that the month really held 10,000 documents.
      auto r = commands::export_month_workbook(c.state, path, std::string("2024-05"));
      if (!r.ok()) state.SkipWithError(r.error().display().c_str());
      else state.counters["invoices"] = static_cast<double>((*r)["invoiceCount"].get<int64_t>());
    });
  }
  keep_time(state, "workbook", total);
}

// The same cells, formats, widths and frames, written straight from data
// loaded before the clock starts.
void BM_XlsxwriterDirect(benchmark::State& state) {
  Company& c = company();
  commands::MonthExportData d;
  {
    // The block releases the connection's lock as soon as the rows are copied out, before the loop
    // begins.
    auto guard = c.state.conn.lock();
    // The range covers the same month that BM_MonthWorkbook exports. Its time includes reading the
    // rows while this one's does not, so the printed ratio charges the queries to the export.
    auto loaded = commands::load_month_export_data(***guard, "2024-05-01", "2024-06-01");
    if (!loaded.ok()) std::abort();
    d = std::move(loaded).value();
  }
  const std::string path = c.company.dir + "/direct.xlsx";
  double total = 0;
  for (auto _ : state) {
    total += timed([&] {
      // The workbook owns its formats and sheets, and workbook_close frees them, so they are made
      // anew in each iteration.
      lxw_workbook* wb = workbook_new(path.c_str());
      lxw_format* header = workbook_add_format(wb);
      format_set_bold(header);
      format_set_font_color(header, 0xFFFFFF);
      format_set_bg_color(header, 0x0F766E);
      lxw_format* money = workbook_add_format(wb);
      format_set_num_format(money, "#,##0.00");
      lxw_format* qty = workbook_add_format(wb);
      format_set_num_format(qty, "#,##0.##");
      lxw_worksheet* summary = workbook_add_worksheet(wb, "Summary");
      for (int r = 0; r < 18; ++r) worksheet_write_string(summary, r, 0, "Label", header);
      // Writes the header row, sets each column's width, and freezes the top row. The filter spans
      // the header and all data rows, with last row and column counted from 0, and is left out
      // when there are no rows.
      auto frame = [&](lxw_worksheet* ws, int cols, size_t rows) {
        for (int col = 0; col < cols; ++col) {
          worksheet_write_string(ws, 0, col, "Header", header);
          worksheet_set_column(ws, col, col, 14, nullptr);
        }
        if (rows) worksheet_autofilter(ws, 0, 0, static_cast<lxw_row_t>(rows), cols - 1);
        worksheet_freeze_panes(ws, 1, 0);
      };
      lxw_worksheet* inv = workbook_add_worksheet(wb, "Invoices");
      // 20 columns: five texts, 14 amounts in columns 5 to 18, and the status in 19. The count
      // given to frame() must follow any change to the list below.
      frame(inv, 20, d.invoices.size());
      // Row 0 holds the headers, so the data starts at 1; the same counter is set back for each
      // sheet.
      lxw_row_t row = 1;
      for (const auto& r : d.invoices) {
        worksheet_write_string(inv, row, 0, r.invoice_date.c_str(), nullptr);
        worksheet_write_string(inv, row, 1, r.doc_type.c_str(), nullptr);
        worksheet_write_string(inv, row, 2, r.invoice_number.c_str(), nullptr);
        worksheet_write_string(inv, row, 3, r.party_name.c_str(), nullptr);
        worksheet_write_string(inv, row, 4, r.party_gstin.c_str(), nullptr);
        lxw_col_t col = 5;
        for (double v : {r.subtotal, r.line_discount, r.bill_discount, r.discount_amount, r.taxable_amount, r.cgst,
                         r.sgst, r.igst, r.total_tax, r.round_off, r.grand_total, r.paid_amount, r.balance_amount,
                         r.profit}) {
          worksheet_write_number(inv, row, col++, v, money);
        }
        // The last cell of the row also moves on to the next row, so it must stay the final write
        // in the loop.
        worksheet_write_string(inv, row++, 19, r.status.c_str(), nullptr);
      }
      lxw_worksheet* lines = workbook_add_worksheet(wb, "Lines");
      // 17 columns: five texts, quantity, unit, and ten numbers in columns 7 to 16.
      frame(lines, 17, d.lines.size());
      row = 1;
      for (const auto& r : d.lines) {
        worksheet_write_string(lines, row, 0, r.invoice_date.c_str(), nullptr);
        worksheet_write_string(lines, row, 1, r.doc_type.c_str(), nullptr);
        worksheet_write_string(lines, row, 2, r.invoice_number.c_str(), nullptr);
        worksheet_write_string(lines, row, 3, r.item_name.c_str(), nullptr);
        worksheet_write_string(lines, row, 4, r.hsn_sac.c_str(), nullptr);
        worksheet_write_number(lines, row, 5, r.quantity, qty);
        worksheet_write_string(lines, row, 6, r.unit.c_str(), nullptr);
        lxw_col_t col = 7;
        for (double v : {r.price, r.discount_pct, r.discount_amount, r.gst_rate, r.taxable_amount, r.cgst, r.sgst,
                         r.igst, r.line_total, r.cost_price}) {
          worksheet_write_number(lines, row, col++, v, money);
        }
        ++row;
      }
      lxw_worksheet* parties = workbook_add_worksheet(wb, "Parties");
      frame(parties, 5, d.parties.size());
      row = 1;
      for (const auto& r : d.parties) {
        worksheet_write_string(parties, row, 0, r.name.c_str(), nullptr);
        worksheet_write_string(parties, row, 1, r.gstin.c_str(), nullptr);
        worksheet_write_string(parties, row, 2, r.phone.c_str(), nullptr);
        worksheet_write_string(parties, row, 3, r.state_code.c_str(), nullptr);
        worksheet_write_number(parties, row++, 4, r.opening_balance, money);
      }
      lxw_worksheet* items = workbook_add_worksheet(wb, "Items");
      frame(items, 8, d.items.size());
      row = 1;
      for (const auto& r : d.items) {
        worksheet_write_string(items, row, 0, r.name.c_str(), nullptr);
        worksheet_write_string(items, row, 1, r.hsn_sac.c_str(), nullptr);
        lxw_col_t col = 2;
        for (double v : {r.gst_rate, r.sale_price, r.purchase_price, r.wholesale_price, r.wholesale_min_qty,
                         r.stock_qty}) {
          worksheet_write_number(items, row, col++, v, money);
        }
        ++row;
      }
      // libxlsxwriter assembles and writes the file here, so the close has to be inside the timed
      // part to compare with a finished export.
      if (workbook_close(wb) != LXW_NO_ERROR) std::abort();
    });
  }
  keep_time(state, "direct", total);
}

// Benchmarks run in the order they are registered. The import stands before both workbook
// benchmarks, so these two see the same parties; moving it between them would give them different
// data. Iterations(3) fixes the count, as a single pass is already long.
BENCHMARK(BM_ExportTallyCsv)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_PlainQueryToFile)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_ImportParties10k)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_MonthWorkbook)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_XlsxwriterDirect)->Unit(benchmark::kMillisecond)->Iterations(3);

}  // namespace

// Written out in place of BENCHMARK_MAIN because the ratios can be printed only after all
// benchmarks have run. Initialize takes out the flags it knows, and whatever is left over ends the
// program with 1.
int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  auto print_ratio = [](const char* what, const char* a, const char* b, double target) {
    // A benchmark left out by a filter has no entry. The counts are checked first because
    // seconds[b] would otherwise insert a zero.
    if (!seconds.count(a) || !seconds.count(b) || seconds[b] <= 0) return;
    std::printf("%s: %.3f s against %.3f s, ratio %.2f (target at most %.1f)\n", what, seconds[a], seconds[b],
                seconds[a] / seconds[b], target);
  };
  print_ratio("export_tally_csv, 100,000 documents x 5 lines vs one plain query to a file", "tally", "plain", 2.0);
  print_ratio("export_month_workbook, 10,000 documents x 5 lines vs libxlsxwriter direct", "workbook", "direct", 1.5);
  if (seconds.count("workbook")) std::printf("export_month_workbook: %.3f s (target under 3 s)\n", seconds["workbook"]);
  if (seconds.count("import")) std::printf("import_tally_parties_csv, 10,000 rows: %.3f s (target under 1 s)\n",
                                           seconds["import"]);
  // A missed target shows only in the printed figures; the exit code stays 0.
  return 0;
}
