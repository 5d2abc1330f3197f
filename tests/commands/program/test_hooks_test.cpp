// The browser tests' hook: present only with LEDGORA_TEST_HOOKS=1, and it
// emits "backup://auto" with the payload it is given.
#include <gtest/gtest.h>

#include <cstdlib>
#include <utility>
#include <vector>

#include "commands/program/program_table.h"

namespace ledgora {
namespace {

// Builds command tables under different values of LEDGORA_TEST_HOOKS, and runs the hook command
// against an app handle that keeps each event in memory as its name and payload text. The first
// test looks only at which commands a table holds. The second registers the hook directly, so the
// environment plays no part in it.
class RecordingApp : public AppHandle {
 public:
  void emit(const std::string& event, const OutJson& payload) override { events.emplace_back(event, payload.dump()); }
  std::vector<std::pair<std::string, std::string>> events;
};

// The variable must be set before register_all and is cleared before the table is returned, so the
// callers' lookups show that the choice was fixed while registering. Clearing it also keeps the
// value from reaching the next table. A null value means unset.
dispatch::CommandTable table_with_env(const char* value) {
  if (value) setenv("LEDGORA_TEST_HOOKS", value, 1);
  else unsetenv("LEDGORA_TEST_HOOKS");
  dispatch::CommandTable table;
  commands::register_all(table);
  unsetenv("LEDGORA_TEST_HOOKS");
  return table;
}

TEST(TestHooks, RegisteredOnlyWhenTheEnvironmentAsks) {
  EXPECT_TRUE(table_with_env("1").find("test_emit_auto_backup"));
  EXPECT_FALSE(table_with_env(nullptr).find("test_emit_auto_backup"));
  EXPECT_FALSE(table_with_env("0").find("test_emit_auto_backup"));
  EXPECT_FALSE(table_with_env("yes").find("test_emit_auto_backup"));
  EXPECT_FALSE(commands::program_table().find("test_emit_auto_backup"));
}

TEST(TestHooks, EmitsTheAutoBackupEvent) {
  dispatch::CommandTable table;
  commands::register_test_hook_commands(table);
  RecordingApp app;
  // The context points at app, so app has to outlive each run that uses it.
  dispatch::CallContext ctx{nullptr, &app};
  InJson args = InJson::parse(R"({"status":"error","message":"Disk full"})");
  dispatch::Answer answer = dispatch::run_command(table, ctx, "test_emit_auto_backup", dispatch::Payload{&args});
  EXPECT_TRUE(answer.ok);
  EXPECT_EQ(answer.text, "null");
  ASSERT_EQ(app.events.size(), 1u);
  EXPECT_EQ(app.events[0].first, "backup://auto");
  // The payload is compared as text, so the order of its keys counts too.
  EXPECT_EQ(app.events[0].second, R"({"status":"error","message":"Disk full"})");

  InJson missing = InJson::parse(R"({"status":"error"})");
  answer = dispatch::run_command(table, ctx, "test_emit_auto_backup", dispatch::Payload{&missing});
  EXPECT_FALSE(answer.ok);
  EXPECT_EQ(answer.text,
            "invalid args `message` for command `test_emit_auto_backup`: command test_emit_auto_backup missing "
            "required key message");
  // Still one event: the missing argument is found before anything is emitted.
  EXPECT_EQ(app.events.size(), 1u);
}

}  // namespace
}  // namespace ledgora
