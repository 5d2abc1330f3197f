// Running helper programs: output, exit codes, input, the environment and
// the time-out.
#include "platform/process.h"

#include <gtest/gtest.h>

namespace ledgora::platform {
namespace {

using namespace std::chrono_literals;

TEST(Process, CollectsBothStreamsAndTheExitCode) {
  auto r = run_process({"sh", "-c", "printf 'out'; printf 'err' >&2; exit 3"});
  ASSERT_TRUE(r.ok()) << r.error().message;
  EXPECT_EQ(r->out, "out");
  EXPECT_EQ(r->err, "err");
  EXPECT_EQ(r->exit_code, 3);
  EXPECT_FALSE(r->succeeded());
}

TEST(Process, ArgumentsAreNeverParsedByAShell) {
  auto r = run_process({"printf", "%s|", "a b", "$(echo no)", ";", "*"});
  ASSERT_TRUE(r.ok());
  EXPECT_EQ(r->out, "a b|$(echo no)|;|*|");
  EXPECT_TRUE(r->succeeded());
}

TEST(Process, InputEnvironmentAndAnEmptyStdin) {
  ProcessOptions options;
  options.input = std::string(200000, 'x') + "\n";  // more than a pipe holds at once
  auto r = run_process({"wc", "-c"}, options);
  ASSERT_TRUE(r.ok());
  EXPECT_EQ(std::stoi(r->out), 200001);

  ProcessOptions env;
  env.env = {{"LC_ALL", "C"}, {"LEDGORA_PROCESS_TEST", "seen"}};
  r = run_process({"sh", "-c", "echo \"$LC_ALL/$LEDGORA_PROCESS_TEST\"; cat"}, env);
  ASSERT_TRUE(r.ok());
  EXPECT_EQ(r->out, "C/seen\n");  // cat read /dev/null
}

TEST(Process, AChildThatReadsNoInputDoesNotBlockTheWriter) {
  ProcessOptions options;
  options.input = std::string(1 << 20, 'y');
  auto r = run_process({"true"}, options);
  ASSERT_TRUE(r.ok());
  EXPECT_TRUE(r->succeeded());
}

TEST(Process, TheTimeOutKillsTheWholeGroup) {
  ProcessOptions options;
  options.timeout = 300ms;
  auto start = std::chrono::steady_clock::now();
  auto r = run_process({"sh", "-c", "sleep 30 & sleep 30"}, options);
  ASSERT_TRUE(r.ok());
  EXPECT_TRUE(r->timed_out);
  EXPECT_FALSE(r->succeeded());
  EXPECT_LT(std::chrono::steady_clock::now() - start, 5s);
}

TEST(Process, AMissingProgramIsAnIoError) {
  auto r = run_process({"ledgora-no-such-program"});
  ASSERT_FALSE(r.ok());
  EXPECT_EQ(r.error().display(), "io error: No such file or directory");
  EXPECT_FALSE(run_process({}).ok());
}

}  // namespace
}  // namespace ledgora::platform
