// Several ledgora-cli processes creating a shop of one business type at
// once: the one-shop-per-type rule holds across processes.
#include <sys/wait.h>

#include <array>
#include <cstdio>
#include <thread>
#include <vector>

#include "support/test_env.h"
#include "commands/company/shop_fixture.h"

namespace ledgora::testing {
namespace {

class ParallelCreate : public ShopFixture {};

TEST_F(ParallelCreate, AtMostOneOfEightProcessesCreatesTheType) {
  sign_in();
  // The handler builds its answer from the id in each request, so one setup serves all the
  // processes.
  accept_registrations();
  constexpr int kProcesses = 8;
  // Sized before the threads start: each one appends to its own element, so no lock is needed and
  // nothing is reallocated.
  std::vector<std::string> answers(kProcesses);
  std::vector<std::thread> runs;
  for (int i = 0; i < kProcesses; ++i) {
    // The index is captured by value because the loop changes it while the threads run.
    runs.emplace_back([&, i] {
      const std::string args = json{{"name", "Shop " + std::to_string(i)}, {"businessType", "retail"}, {"apiBaseUrl", base()}}.dump();
      // Single quotes keep the shell from touching the double quotes in the JSON.
      const std::string cmd = "LEDGORA_DATA_DIR='" + data_dir_.path() + "' " LEDGORA_BIN_DIR "/ledgora-cli create_company '" + args + "'";
      FILE* p = popen(cmd.c_str(), "r");
      std::array<char, 4096> buf;
      size_t n;
      while ((n = fread(buf.data(), 1, buf.size(), p)) > 0) answers[i].append(buf.data(), n);
      pclose(p);
    });
  }
  for (auto& t : runs) t.join();
  int made = 0, refused = 0;
  for (const std::string& a : answers) {
    if (a.rfind(R"({"ok":)", 0) == 0) ++made;
    if (a.find("this account already has a retail shop on this PC") != std::string::npos) ++refused;
  }
  EXPECT_EQ(made, 1);
  // One made and seven refused account for all eight, so a process that fails for another reason,
  // such as a busy database, fails the test.
  EXPECT_EQ(refused, kProcesses - 1);
  db::Connection app = app_db();
  EXPECT_EQ(count(app, "SELECT COUNT(*) FROM companies"), 1);
}

}  // namespace
}  // namespace ledgora::testing
