// ledgora-cli as a process: the line protocol end to end.
#include <gtest/gtest.h>

#include <sys/wait.h>

#include <array>
#include <cstdio>
#include <cstdlib>
#include <fstream>

#include "support/test_env.h"

namespace ledgora {
namespace {

// Starts the built ledgora-cli through a shell and checks what it prints and how it exits. run_cli
// writes the request lines to a temporary file, redirects that to standard input and returns the
// whole output, expecting exit status 0. State lives in the data directory the caller passes, so
// two runs given the same directory share it. The last test needs a failing exit status and so
// builds its own command lines.
std::string run_cli(const std::string& data_dir, const std::string& input, const std::string& args = "") {
  testing::TempDir tmp;
  std::string in_path = tmp.path() + "/in.txt";
  // The unnamed stream is closed at the end of this statement, so the input is on disk before the
  // command reads it.
  std::ofstream(in_path) << input;
  // args is appended as it stands and must bring its own leading space, as " get_device_id" does.
  std::string cmd = "LEDGORA_DATA_DIR='" + data_dir + "' " LEDGORA_BIN_DIR "/ledgora-cli" + args + " < '" + in_path + "'";
  std::string out;
  FILE* p = popen(cmd.c_str(), "r");
  std::array<char, 4096> buf;
  size_t n;
  while ((n = fread(buf.data(), 1, buf.size(), p)) > 0) out.append(buf.data(), n);
  EXPECT_EQ(pclose(p), 0);
  return out;
}

TEST(Cli, LineProtocol) {
  testing::TempDir data;
  std::string out = run_cli(data.path(),
                            "{\"cmd\":\"get_install_role\"}\n"
                            "{\"cmd\":\"List_Companies\"}\n"
                            "\n"
                            "   \n"
                            "not json\n"
                            "[\"get_install_role\"]\n"
                            "{\"cmd\":5}\n"
                            "{\"cmd\":\"get_install_role\",\"args\":[]}\n");
  std::vector<std::string> lines;
  size_t pos = 0;
  while (pos < out.size()) {
    size_t nl = out.find('\n', pos);
    lines.push_back(out.substr(pos, nl - pos));
    pos = nl + 1;
  }
  // Eight lines go in and six answers come out: the empty line and the one of spaces get none.
  ASSERT_EQ(lines.size(), 6u) << out;
  EXPECT_EQ(lines[0], R"({"ok":null})");
  EXPECT_EQ(lines[1], R"({"err":"Command List_Companies not found"})");
  // Only the start is compared, as the rest is the JSON parser's own wording.
  EXPECT_EQ(lines[2].rfind(R"({"err":"invalid request line: )", 0), 0u);
  EXPECT_EQ(lines[3], R"({"err":"invalid request line: a request line is a JSON object {\"cmd\": NAME, \"args\": VALUE}"})");
  EXPECT_EQ(lines[4], lines[3]);
  EXPECT_EQ(lines[5], R"({"ok":null})");
}

TEST(Cli, ADeeplyNestedLineIsRefusedAndTheNextOneAnswered) {
  testing::TempDir data;
  // The brackets balance and the three braces close party, args and the request, so depth is the
  // one thing wrong with this line.
  const std::string deep = R"({"cmd":"save_party","args":{"party":{"party_type":"customer","name":"Deep","notes":)" +
                           std::string(200000, '[') + std::string(200000, ']') + "}}}";
  std::string out = run_cli(data.path(), deep + "\n{\"cmd\":\"get_install_role\"}\n");
  EXPECT_EQ(out, "{\"err\":\"invalid request line: JSON nests deeper than 256 levels\"}\n{\"ok\":null}\n");
}

TEST(Cli, DeviceIdIsStableAcrossProcesses) {
  testing::TempDir data;
  std::string first = run_cli(data.path(), "{\"cmd\":\"get_device_id\"}\n");
  // Passes the command as an argument this time, so the comparison also shows that both ways of
  // calling print the same line.
  std::string second = run_cli(data.path(), "", " get_device_id");
  EXPECT_EQ(first, second);
  EXPECT_EQ(first.rfind(R"({"ok":"dev-)", 0), 0u) << first;
}

TEST(Cli, AnAnswerThatCannotBeWrittenFailsTheRun) {
  testing::TempDir data;
  const std::string env = "LEDGORA_DATA_DIR='" + data.path() + "' ";
  // Writing to /dev/full fails as on a full disk. In the piped case the variable stands after the
  // pipe, because it applies just to the command it precedes; the shell then reports the status of
  // the last command, the CLI.
  struct Case {
    const char* what;
    std::string command;
  } cases[] = {
      {"one command", env + LEDGORA_BIN_DIR "/ledgora-cli get_install_role > /dev/full 2> /dev/null"},
      {"the line protocol",
       "echo '{\"cmd\":\"get_install_role\"}' | " + env + LEDGORA_BIN_DIR "/ledgora-cli > /dev/full 2> /dev/null"},
  };
  for (const Case& c : cases) {
    int status = std::system(c.command.c_str());
    // A process killed by a signal has no exit status to compare, so that is ruled out first.
    ASSERT_TRUE(WIFEXITED(status)) << c.what;
    EXPECT_EQ(WEXITSTATUS(status), 3) << c.what;
  }
}

}  // namespace
}  // namespace ledgora
