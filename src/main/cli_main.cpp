// ledgora-cli: the headless host of the command bridge.
//
//   ledgora-cli                 one request per stdin line, one answer per line
//   ledgora-cli NAME [ARGS]     runs one command and prints its answer line
//   ledgora-cli --describe      prints the command manifest (dispatch/manifest.h)
//   ledgora-cli --help          prints the above
//
// Exit status: 0 ok, 1 the command failed, 2 arguments not JSON, 3 an answer
// could not be written (stdout closed or full).
#include <atomic>
#include <iostream>
#include <mutex>
#include <string>

#include "commands/program/program_table.h"
#include "commands/sync/sync_service.h"
#include "dispatch/cli_protocol.h"
#include "dispatch/manifest.h"

namespace {

constexpr int kWriteFailed = 3;

constexpr const char* kHelp =
    "usage: ledgora-cli [NAME [ARGS] | --describe | --help]\n"
    "\n"
    "Ledgora's commands without a window, on this PC's shops.\n"
    "\n"
    "  (nothing)    read one request per line on standard input, answer one line each\n"
    "  NAME [ARGS]  run command NAME with ARGS, a JSON object (default {}), and print its answer\n"
    "  --describe   print the manifest of every command and event as JSON\n"
    "  --help       print this help\n"
    "\n"
    "Exit status: 0 ok, 1 the command failed, 2 ARGS not JSON, 3 an answer could not be written.\n"
    "LEDGORA_DATA_DIR moves the data folder.\n";
std::mutex out_mu;
std::atomic<bool> write_failed{false};

void write_line(const std::string& line) {
  std::lock_guard<std::mutex> lock(out_mu);
  std::cout << line << '\n' << std::flush;
  if (!std::cout && !write_failed.exchange(true)) std::cerr << "ledgora-cli: could not write the answer\n";
}

class CliAppHandle : public ledgora::AppHandle {
 public:
  void emit(const std::string& event, const ledgora::OutJson& payload) override {
    write_line(ledgora::dispatch::event_line(event, payload));
  }
};

}  // namespace

int main(int argc, char** argv) {
  using namespace ledgora;
  std::ios::sync_with_stdio(false);
  if (argc == 2 && std::string(argv[1]) == "--help") {
    std::cout << kHelp << std::flush;
    return 0;
  }
  if (argc == 2 && std::string(argv[1]) == "--describe") {
    std::cout << dispatch::describe(commands::program_table()) << std::flush;
    return 0;
  }
  commands::apply_test_clock_offset();
  DbState state;
  CliAppHandle app;
  dispatch::Bridge bridge(commands::program_table(), state, app);

  if (argc >= 2) {
    std::string name = argv[1];
    std::optional<InJson> args = InJson::object();
    if (argc >= 3) {
      std::string err;
      args = dispatch::parse_payload(argv[2], &err);
      if (!args) {
        write_line(dispatch::answer_line(dispatch::Answer::failure("invalid arguments: " + err)));
        return 2;
      }
    }
    dispatch::Answer answer = bridge.call(name, std::move(args));
    write_line(dispatch::answer_line(answer));
    commands::stop_sync_services();  // a started sync ends, with its event, before the state goes
    if (write_failed) return kWriteFailed;
    return answer.ok ? 0 : 1;
  }

  std::string line;
  while (!write_failed && std::getline(std::cin, line)) {
    if (auto out = dispatch::handle_line(bridge, line)) write_line(*out);
  }
  commands::stop_sync_services();
  return write_failed ? kWriteFailed : 0;
}
