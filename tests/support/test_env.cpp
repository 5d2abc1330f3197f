/*
 * Gives tests temporary folders and runs commands through the dispatcher inside the test process.
 * TempDataDir redirects LEDGORA_DATA_DIR for its lifetime, and CommandFixture declares one before
 * its DbState, so the folder is in place before the state is built and outlives it. call produces
 * the answer line, which ok and err parse and check.
 */
#include "support/test_env.h"

#include <cstdlib>
#include <filesystem>

#include "base/clock.h"

#include "commands/program/program_table.h"
#include "commands/sync/sync_service.h"
#include "dispatch/cli_protocol.h"
#include "dispatch/command_table.h"

namespace ledgora::testing {

std::string stamp_second(const std::string& stamp) {
  const std::optional<TimePoint> t = parse_rfc3339(stamp);
  // Floor drops the fraction, so a time at 05.9 seconds becomes 05, not 06.
  return t ? format_rfc3339(std::chrono::floor<std::chrono::seconds>(*t)) : stamp;
}

namespace fs = std::filesystem;

namespace {
// Every answer a test receives is checked against the text of its encoded value.
const bool answers_checked = (dispatch::check_answer_texts(true), true);

std::string make_temp(const char* prefix) {
  std::string tmpl = (fs::temp_directory_path() / (std::string(prefix) + "XXXXXX")).string();
  // mkdtemp replaces the six X characters in place, so it needs a writable string.
  char* made = mkdtemp(tmpl.data());
  if (!made) throw std::runtime_error("mkdtemp failed");
  return made;
}
}  // namespace

TempDataDir::TempDataDir() : path_(make_temp("ledgora-test-")) {
  if (const char* prev = std::getenv("LEDGORA_DATA_DIR")) {
    // Copied before setenv, which may invalidate the pointer getenv returned.
    previous_ = prev;
    had_previous_ = true;
  }
  setenv("LEDGORA_DATA_DIR", path_.c_str(), 1);
}

TempDataDir::~TempDataDir() {
  if (had_previous_) setenv("LEDGORA_DATA_DIR", previous_.c_str(), 1);
  else unsetenv("LEDGORA_DATA_DIR");
  std::error_code ec;
  // The error_code form does not throw on a failed removal, which matters in a destructor.
  fs::remove_all(path_, ec);
}

TempDir::TempDir() : path_(make_temp("ledgora-tmp-")) {}
TempDir::~TempDir() {
  std::error_code ec;
  fs::remove_all(path_, ec);
}

std::string CommandFixture::call(const std::string& name, const std::string& args_json) {
  auto args = dispatch::parse_payload(args_json);
  // Malformed arguments are a mistake in the test itself, so they throw instead of becoming an
  // "err" answer.
  if (!args) throw std::runtime_error("test passed bad JSON: " + args_json);
  dispatch::CallContext ctx{&state_, &app_};
  dispatch::Payload payload{&*args};
  return dispatch::answer_line(dispatch::run_command(commands::program_table(), ctx, name, payload));
}

nlohmann::json CommandFixture::ok(const std::string& name, const std::string& args_json) {
  auto line = nlohmann::json::parse(call(name, args_json));
  EXPECT_TRUE(line.contains("ok")) << name << " " << args_json << " -> " << line.dump();
  return line.contains("ok") ? line["ok"] : nlohmann::json();
}

std::string CommandFixture::err(const std::string& name, const std::string& args_json) {
  auto line = nlohmann::json::parse(call(name, args_json));
  EXPECT_TRUE(line.contains("err")) << name << " " << args_json << " -> " << line.dump();
  return line.contains("err") ? line["err"].get<std::string>() : std::string();
}

// A destructor's body runs before its members are destroyed, so the services stop while state_ and
// the data folder still exist.
CommandFixture::~CommandFixture() { commands::stop_sync_services(); }

}  // namespace ledgora::testing
