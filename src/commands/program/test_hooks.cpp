// Commands for the browser tests only. They are registered when the
// environment has LEDGORA_TEST_HOOKS=1, which only the tests set; a user's
// program never has them.
//
//   test_emit_auto_backup {status, message}  emits "backup://auto" with that
//                                            payload, as the automatic
//                                            backup would
//
// and LEDGORA_TEST_CLOCK_OFFSET_MS moves the process's clock.
#include <cstdlib>
#include <cstring>

#include "app/events.h"
#include "base/clock.h"
#include "commands/program/program_table.h"

namespace ledgora::commands {
namespace {

Result<void> test_emit_auto_backup(AppHandle& app, std::string status, std::string message) {
  OutJson payload = OutJson::object();
  payload["status"] = status;
  payload["message"] = message;
  app.emit(events::kAutoBackup, payload);
  return {};
}

}  // namespace

bool test_hooks_enabled() {
  const char* value = std::getenv("LEDGORA_TEST_HOOKS");
  return value && std::strcmp(value, "1") == 0;
}

void apply_test_clock_offset() {
  if (!test_hooks_enabled()) return;
  const char* text = std::getenv("LEDGORA_TEST_CLOCK_OFFSET_MS");
  if (!text || !*text) return;
  char* end = nullptr;
  const long long offset = std::strtoll(text, &end, 10);
  if (*end != '\0' || offset == 0) return;
  set_clock_for_tests([offset] {
    return std::chrono::system_clock::now() + std::chrono::milliseconds(offset);
  });
}

void register_test_hook_commands(dispatch::CommandTable& table) {
  add(table, "test_emit_auto_backup", {"status", "message"}, test_emit_auto_backup);
}

}  // namespace ledgora::commands
