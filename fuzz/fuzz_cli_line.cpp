// Feeds arbitrary bytes to the command line protocol as one input line.
// Every non-blank line must get exactly one answer line that is a JSON object
// with "ok" or "err".
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <string>

#include "commands/program/program_table.h"
#include "dispatch/cli_protocol.h"
#include "net/url.h"

namespace {

ledgora::dispatch::Bridge& bridge() {
  static ledgora::DbState state;
  static ledgora::NullAppHandle app;
  static ledgora::dispatch::Bridge* b = [] {
    std::string dir = (std::filesystem::temp_directory_path() / "ledgora-fuzz-XXXXXX").string();
    if (!mkdtemp(dir.data())) std::abort();
    ledgora::net::set_loopback_only_for_tests(true);  // nothing may reach the network
    setenv("LEDGORA_DATA_DIR", dir.c_str(), 1);
    return new ledgora::dispatch::Bridge(ledgora::commands::program_table(), state, app, 1);
  }();
  return *b;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::string line(reinterpret_cast<const char*>(data), size);
  if (line.find('\n') != std::string::npos) return 0;  // one line per input
  auto out = ledgora::dispatch::handle_line(bridge(), line);
  if (!out) return 0;
  auto parsed = ledgora::InJson::parse(*out, nullptr, false);
  if (parsed.is_discarded() || !parsed.is_object() || parsed.size() != 1 ||
      !(parsed.contains("ok") || (parsed.contains("err") && parsed["err"].is_string()))) {
    std::abort();
  }
  if (out->find('\n') != std::string::npos) std::abort();
  return 0;
}
