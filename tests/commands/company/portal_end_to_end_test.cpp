// The built ledgora-portal and ledgora-cli together: sign in, create a shop,
// list it, adopt it on a second PC (data folder) and delete it.
#include <gtest/gtest.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <array>
#include <chrono>
#include <cstdio>
#include <fstream>
#include <nlohmann/json.hpp>
#include <sstream>
#include <string>
#include <vector>

#include "support/test_env.h"

// POSIX leaves this declaration to the program; posix_spawn needs it to hand the child the current
// environment.
extern char** environ;

namespace ledgora::testing {
namespace {

using nlohmann::json;

// ledgora-portal on a free loopback port, stopped with SIGTERM at the end.
class PortalProcess {
 public:
  // Starts the portal with its standard output on a pipe and waits for the line that gives its
  // address. The port is known only from that line, because port 0 lets the system choose a free
  // one.
  explicit PortalProcess(const std::string& db) {
    int out[2];
    EXPECT_EQ(pipe(out), 0);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, out[1], 1);
    posix_spawn_file_actions_addclose(&actions, out[0]);
    std::vector<std::string> args = {LEDGORA_BIN_DIR "/ledgora-portal", "--db", db, "--listen", "127.0.0.1:0",
                                     "--open-signup"};
    std::vector<char*> argv;
    // The pointers refer to the strings in args, so args must be complete before this loop and
    // stay alive until the spawn returns.
    for (auto& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);
    EXPECT_EQ(posix_spawn(&pid_, argv[0], &actions, nullptr, argv.data(), environ), 0);
    posix_spawn_file_actions_destroy(&actions);
    // The parent must drop its write end, or a portal that exits early would never show up as end
    // of file on the read end.
    close(out[1]);
    std::string line;
    auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (std::chrono::steady_clock::now() < deadline) {
      pollfd p{out[0], POLLIN, 0};
      // Waiting at most 100 ms at a time lets the ten-second deadline be checked even when the
      // portal prints nothing.
      if (poll(&p, 1, 100) <= 0) continue;
      char c;
      // One byte per read stops exactly at the newline; end of file or a read error ends the wait
      // as well.
      if (read(out[0], &c, 1) != 1 || c == '\n') break;
      line += c;
    }
    close(out[0]);
    const std::string prefix = "listening on ";
    EXPECT_EQ(line.rfind(prefix, 0), 0u) << line;
    // What follows the 13 characters of the prefix is passed on unchanged as apiBaseUrl.
    url_ = line.substr(prefix.size());
  }
  ~PortalProcess() {
    // The check matters because kill with -1 would signal every process the user is allowed to
    // signal.
    if (pid_ > 0) {
      kill(pid_, SIGTERM);
      // Waiting reaps the child and makes sure it has ended before its data folder is removed.
      waitpid(pid_, nullptr, 0);
    }
  }
  const std::string& url() const { return url_; }

 private:
  pid_t pid_ = -1;
  std::string url_;
};

// Runs ledgora-cli over one data folder with the given request lines;
// answers one parsed answer per line.
std::vector<json> run_cli(const std::string& data_dir, const std::vector<json>& requests) {
  TempDir tmp;
  // Requests go through a file because popen gives a pipe in one direction only, and that one is
  // used for the answers.
  const std::string in_path = tmp.path() + "/in.txt";
  {
    // The inner block closes the stream, so all requests are on disk before the shell opens the
    // file.
    std::ofstream in(in_path);
    for (const json& r : requests) in << r.dump() << "\n";
  }
  const std::string cmd = "LEDGORA_DATA_DIR='" + data_dir + "' " LEDGORA_BIN_DIR "/ledgora-cli < '" + in_path + "'";
  std::string out;
  FILE* p = popen(cmd.c_str(), "r");
  std::array<char, 4096> buf;
  size_t n;
  while ((n = fread(buf.data(), 1, buf.size(), p)) > 0) out.append(buf.data(), n);
  EXPECT_EQ(pclose(p), 0);
  std::vector<json> answers;
  std::istringstream lines(out);
  for (std::string line; std::getline(lines, line);) answers.push_back(json::parse(line));
  EXPECT_EQ(answers.size(), requests.size()) << out;
  return answers;
}

json req(const char* cmd, json args = json::object()) { return {{"cmd", cmd}, {"args", std::move(args)}}; }

TEST(PortalEndToEnd, SignInCreateListAdoptDelete) {
  TempDir portal_dir, first_pc, second_pc;
  // Declared after the folders and so destroyed before them: the portal stops while its database
  // folder still exists.
  PortalProcess portal(portal_dir.path() + "/portal.db");
  const std::string url = portal.url();
  // Both PCs send the same credentials, which is what makes the first PC's shop appear in the
  // second one's list.
  const json sign_in = req("sign_in_account", {{"email", "asha@example.com"}, {"password", "correct horse"}, {"apiBaseUrl", url}});

  auto first = run_cli(first_pc.path(), {
      sign_in,
      req("create_company", {{"name", "Asha Stores"}, {"businessType", "clothing"}, {"apiBaseUrl", url + "/"}}),
      req("list_account_shops", {{"apiBaseUrl", url}}),
  });
  // A fatal check, since the lines below index into the answers.
  ASSERT_EQ(first.size(), 3u);
  EXPECT_EQ(first[0], (json{{"ok", {{"email", "asha@example.com"}}}}));
  ASSERT_TRUE(first[1].contains("ok")) << first[1].dump();
  // The id is made during creation, so the later runs have to take it from this answer.
  const std::string id = first[1]["ok"]["id"];
  EXPECT_EQ(first[2], json::parse(R"({"ok":{"shops":[{"id":")" + id +
                                  R"(","name":"Asha Stores","gstin":null,"state_code":null,"on_this_pc":true,)"
                                  R"("from_cloud":true,"business_type":"clothing"}]}})"));

  auto second = run_cli(second_pc.path(), {
      sign_in,
      req("list_account_shops", {{"apiBaseUrl", url}}),
      req("adopt_account_shop", {{"apiBaseUrl", url}, {"organizationId", id}}),
      req("open_company", {{"companyId", id}, {"apiBaseUrl", url}}),
  });
  ASSERT_EQ(second.size(), 4u);
  // The account already lists the shop, but this data folder holds no copy until the adopt request
  // that follows.
  EXPECT_EQ(second[1]["ok"]["shops"][0]["on_this_pc"], false) << second[1].dump();
  EXPECT_EQ(second[2]["ok"]["id"], id) << second[2].dump();
  EXPECT_EQ(second[2]["ok"]["account_email"], "asha@example.com");
  EXPECT_EQ(second[3]["ok"]["name"], "Asha Stores") << second[3].dump();
  EXPECT_EQ(second[3]["ok"]["business_type"], "clothing");

  // No sign-in is sent: the session was kept in the data folder by the first run. The shop must be
  // opened in this same run, because delete_shop acts on the open one.
  auto removal = run_cli(first_pc.path(), {
      req("open_company", {{"companyId", id}, {"apiBaseUrl", url}}),
      req("delete_shop", {{"confirmName", "asha stores"}, {"apiBaseUrl", url}}),
      req("list_companies"),
  });
  ASSERT_EQ(removal.size(), 3u);
  EXPECT_EQ(removal[1]["ok"]["message"],
            "Shop deleted. Cloud shop removed. You can create a new company on the welcome screen.")
      << removal[1].dump();
  EXPECT_EQ(removal[2], (json{{"ok", json::array()}}));

  // The second PC's copy goes once the portal no longer lists it.
  auto after = run_cli(second_pc.path(), {req("list_account_shops", {{"apiBaseUrl", url}}), req("list_companies")});
  ASSERT_EQ(after.size(), 2u);
  EXPECT_EQ(after[0], (json{{"ok", {{"shops", json::array()}}}}));
  // Depends on the order of the requests: listing the account's shops drops the local copy, and
  // only then does list_companies come back empty.
  EXPECT_EQ(after[1], (json{{"ok", json::array()}}));
}

}  // namespace
}  // namespace ledgora::testing
