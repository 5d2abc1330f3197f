// Cost of one bridge call for a small command: find, decode a small record,
// run a trivial body, encode the answer. Also a round trip through the
// command thread.
#include <benchmark/benchmark.h>

#include "dispatch/bridge.h"
#include "dispatch/cli_protocol.h"

namespace {
using namespace ledgora;

// Measures the dispatch layer alone, with a command body that hands its argument straight back.
// The JSON text is parsed in each iteration, decoded into Mode through its RecordSpec, passed to
// echo_mode and encoded again. One benchmark calls run_command directly and the other sends the
// same call through a Bridge, so the gap between them is the price of the round trip.
struct Mode {
  std::string id, code, name;
  bool is_active = true;
  int64_t sort_order = 0;
  static const RecordSpec<Mode>& spec() {
    static const RecordSpec<Mode> s{"PaymentMode",
                                    {field("id", &Mode::id, std::string()), field("code", &Mode::code),
                                     field("name", &Mode::name), field("is_active", &Mode::is_active, true),
                                     field("sort_order", &Mode::sort_order, int64_t{0})}};
    return s;
  }
};

// Touches neither the state nor the note, so no company has to be open.
Result<Mode> echo_mode(DbState&, Mode m, std::optional<std::string>) { return m; }

const dispatch::CommandTable& table() {
  static const dispatch::CommandTable t = [] {
    dispatch::CommandTable t;
    // The names follow the order of echo_mode's parameters after the state.
    dispatch::add(t, "save_payment_mode", {"mode", "note"}, echo_mode);
    return t;
  }();
  return t;
}

// Leaves out "id", which has a default in the spec, and the optional "note".
const char* kArgs = R"({"mode":{"code":"upi","name":"UPI","is_active":true,"sort_order":3}})";

void BM_BridgeCallSmallCommand(benchmark::State& s) {
  DbState state;
  dispatch::CallContext ctx{&state, nullptr};
  for (auto _ : s) {
    auto args = dispatch::parse_payload(kArgs);
    dispatch::Payload payload{&*args};
    auto answer = dispatch::run_command(table(), ctx, "save_payment_mode", payload);
    benchmark::DoNotOptimize(answer);
  }
}
BENCHMARK(BM_BridgeCallSmallCommand)->Unit(benchmark::kMicrosecond);

void BM_BridgeRoundTripCommandThread(benchmark::State& s) {
  DbState state;
  NullAppHandle app;
  dispatch::Bridge bridge(table(), state, app, 1);
  for (auto _ : s) {
    auto answer = bridge.call("save_payment_mode", dispatch::parse_payload(kArgs));
    benchmark::DoNotOptimize(answer);
  }
}
BENCHMARK(BM_BridgeRoundTripCommandThread)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
