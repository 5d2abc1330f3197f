// Cost of render_invoice_html for a 100-line invoice (the command: four
// reads of the company, then the page; and the page alone), and of one PDF
// through the installed Chromium (a figure, not a target).
#include <benchmark/benchmark.h>
#include <stdlib.h>

#include <cstdio>
#include <filesystem>
#include <string>

#include "app/db_state.h"
#include "commands/printing/invoice_page.h"
#include "commands/program/program_table.h"
#include "dispatch/command_table.h"
#include "records/json.h"
#include "schema/company_db.h"

namespace {
using namespace ledgora;

// Builds a throwaway company with one long invoice through the same commands that are then timed,
// and measures the invoice as a page and as a PDF. The company is made on first use and shared by
// the benchmarks. Failures while it is being built abort the program, since nothing could be
// measured without the invoice; later ones only skip the benchmark they occur in.
constexpr int kLines = 100;

struct Company {
  std::string dir;
  DbState state;
  std::string invoice_id;

  Company() {
    // mkdtemp overwrites the six X characters in place, so the template has to be a writable
    // string.
    std::string tmpl = (std::filesystem::temp_directory_path() / "ledgora-bench-XXXXXX").string();
    dir = mkdtemp(tmpl.data());
    setenv("LEDGORA_DATA_DIR", dir.c_str(), 1);
    auto conn = open_company_db("bench");
    if (!conn.ok()) {
      std::fprintf(stderr, "%s\n", conn.error().display().c_str());
      std::abort();
    }
    **state.conn.lock() = std::make_unique<db::Connection>(std::move(conn).value());
    **state.company_id.lock() = "bench";
    InJson profile = {{"name", "Sharma Kirana"}, {"legal_name", "Sharma Traders"}, {"gstin", "27ABCDE1234F1Z5"},
                      {"state_code", "27"},      {"address", "Station Road"},    {"city", "navi mumbai"},
                      {"pincode", "400703"},     {"phone", "98200 12345"},       {"email", "s@example.in"},
                      {"invoice_prefix", "INV"}, {"business_type", ""}};
    expect_ok(call("save_business_profile", {{"profile", profile}}));
    InJson lines = InJson::array();
    for (int i = 0; i < kLines; ++i) {
      lines.push_back({{"item_name", "Item <" + std::to_string(i) + "> & co"},
                       {"hsn_sac", "0902"},
                       {"price", 10.5 + i},
                       {"quantity", 1 + i % 4},
                       {"gst_rate", 18}});
    }
    InJson input = {{"doc_type", "sale"},   {"invoice_date", "2024-03-05"}, {"party_name", "Meena Stores"},
                    {"party_gstin", "27P"}, {"notes", "Deliver\nby noon"},  {"lines", lines}};
    dispatch::Answer saved = expect_ok(call("save_invoice", {{"input", input}}));
    invoice_id = InJson::parse(saved.text)["id"];
  }
  // The connection is dropped first, so that the database is closed before its directory is
  // removed. The error_code form of remove_all reports a failure without throwing, as a throw from
  // a destructor would end the program.
  ~Company() {
    **state.conn.lock() = nullptr;
    std::error_code ec;
    std::filesystem::remove_all(dir, ec);
  }

  dispatch::Answer call(const std::string& name, const InJson& args) {
    dispatch::CallContext ctx{&state, nullptr};
    dispatch::Payload payload{&args};
    return dispatch::run_command(commands::program_table(), ctx, name, payload);
  }
  static dispatch::Answer expect_ok(dispatch::Answer a) {
    if (!a.ok) {
      std::fprintf(stderr, "%s\n", a.text.c_str());
      std::abort();
    }
    return a;
  }
};

Company& company() {
  static Company c;
  return c;
}

void BM_RenderInvoiceHtml100Lines(benchmark::State& state) {
  Company& c = company();
  const InJson args = {{"invoiceId", c.invoice_id}, {"thermal", false}};
  size_t bytes = 0;
  for (auto _ : state) {
    dispatch::Answer answer = c.call("render_invoice_html", args);
    if (!answer.ok) return state.SkipWithError(answer.text.c_str());
    bytes = answer.text.size();
  }
  state.counters["page_bytes"] = static_cast<double>(bytes);
}
BENCHMARK(BM_RenderInvoiceHtml100Lines)->Unit(benchmark::kMicrosecond);

void BM_BuildPageOnly100Lines(benchmark::State& state) {
  Company& c = company();
  dispatch::Answer got = c.call("get_invoice", {{"id", c.invoice_id}});
  // The invoice is read and decoded once, ahead of the loop, so the timed part has neither
  // database reads nor decoding in it.
  const Invoice invoice = decode_from_text<Invoice>(got.text).value();
  BusinessProfile shop;
  shop.name = "Sharma Kirana";
  shop.city = "navi mumbai";
  for (auto _ : state) {
    std::string page = commands::build_invoice_page(invoice, shop, BillLookConfig{}, false, true);
    // Keeps the compiler from dropping a page that nothing reads.
    benchmark::DoNotOptimize(page);
  }
}
BENCHMARK(BM_BuildPageOnly100Lines)->Unit(benchmark::kMicrosecond);

void BM_OnePdfThroughChromium(benchmark::State& state) {
  Company& c = company();
  if (!std::filesystem::exists("/usr/bin/chromium")) return state.SkipWithError("no /usr/bin/chromium");
  // The file lies in the company's directory and goes away with it. Each round uses the same path,
  // so the size read after the loop is that of the last PDF.
  const std::string path = c.dir + "/bench.pdf";
  for (auto _ : state) {
    dispatch::Answer answer = c.call("save_invoice_pdf_to", {{"invoiceId", c.invoice_id}, {"path", path}});
    if (!answer.ok) return state.SkipWithError(answer.text.c_str());
  }
  state.counters["pdf_bytes"] = static_cast<double>(std::filesystem::file_size(path));
}
// A fixed count replaces the library's own search for a number of rounds, which keeps this slow
// case short.
BENCHMARK(BM_OnePdfThroughChromium)->Unit(benchmark::kMillisecond)->Iterations(3);

}  // namespace

BENCHMARK_MAIN();
