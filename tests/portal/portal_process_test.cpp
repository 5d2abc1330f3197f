// Drives the ledgora-portal program itself: its flags, its first output
// line and its shutdown on SIGTERM.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "net/http_client.h"
#include "support/test_env.h"
#include "support/tls_cert.h"

// POSIX leaves it to the program to declare environ; Child hands it to posix_spawn so that the
// portal runs with the test's own environment.
extern char** environ;

namespace ledgora::portal {
namespace {

// A child process with its stdin and stdout on pipes.
class Child {
 public:
  // The arguments are taken by value because the program path goes in front of them, and because
  // argv only points into these strings, which must stay alive and unmoved until posix_spawn
  // returns.
  explicit Child(std::vector<std::string> args) {
    args.insert(args.begin(), std::string(LEDGORA_BIN_DIR) + "/ledgora-portal");
    int in[2], out[2];
    EXPECT_EQ(pipe(in), 0);
    EXPECT_EQ(pipe(out), 0);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, in[0], 0);
    posix_spawn_file_actions_adddup2(&actions, out[1], 1);
    posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);  // usage texts
    // The child drops the parent's ends of both pipes. If it kept in[1], it would hold a writer on
    // its own stdin and would never see end of input there.
    posix_spawn_file_actions_addclose(&actions, in[1]);
    posix_spawn_file_actions_addclose(&actions, out[0]);
    std::vector<char*> argv;
    for (auto& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);
    EXPECT_EQ(posix_spawn(&pid_, argv[0], &actions, nullptr, argv.data(), environ), 0);
    posix_spawn_file_actions_destroy(&actions);
    // The parent drops the child's ends in turn. With out[1] still open here, first_line would not
    // see end of file when the child exits and would wait out its full 10 s.
    close(in[0]);
    close(out[1]);
    stdin_ = in[1];
    stdout_ = out[0];
  }
  ~Child() {
    // A test that stops early at an ASSERT still leaves no portal running. Both conditions matter:
    // kill with pid -1 signals every process it may reach, and a pid that was already waited for
    // may belong to another process.
    if (pid_ > 0 && !exited_) {
      kill(pid_, SIGKILL);
      waitpid(pid_, nullptr, 0);
    }
    close(stdin_);
    close(stdout_);
  }

  // Can be used once per child: closing the pipe after the text gives the child end of input, and
  // -1 keeps the destructor from closing a descriptor number that has since been reused.
  void write_stdin(const std::string& text) {
    EXPECT_EQ(write(stdin_, text.data(), text.size()), ssize_t(text.size()));
    close(stdin_);
    stdin_ = -1;
  }

  // The first line of output, waiting at most 10 s.
  std::string first_line() {
    std::string line;
    auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (std::chrono::steady_clock::now() < deadline) {
      pollfd p{stdout_, POLLIN, 0};
      // Waiting in slices of 100 ms brings the loop back to the deadline check; a poll interrupted
      // by a signal is simply tried again.
      if (poll(&p, 1, 100) <= 0) continue;
      char c;
      // Reading byte by byte leaves everything after the newline in the pipe, so a second call
      // returns the second line. At end of file or at the deadline the caller gets what came so
      // far, possibly an empty string.
      if (read(stdout_, &c, 1) != 1) break;
      if (c == '\n') return line;
      line += c;
    }
    return line;
  }

  void signal(int sig) { kill(pid_, sig); }

  // The exit code, waiting at most 10 s; -1 when it did not end normally.
  int wait_exit() {
    auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    int status = 0;
    while (std::chrono::steady_clock::now() < deadline) {
      // WNOHANG returns at once while the child runs, so the loop can give up at its deadline. In
      // that case exited_ stays false and the destructor kills the child.
      if (waitpid(pid_, &status, WNOHANG) == pid_) {
        exited_ = true;
        // A child killed by a signal it does not handle gives -1, so expecting 0 after SIGTERM
        // also shows that the portal caught the signal and ended by itself.
        return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
      }
      usleep(10000);
    }
    return -1;
  }

 private:
  pid_t pid_ = -1;
  int stdin_ = -1, stdout_ = -1;
  // True once wait_exit has collected the child; from then on pid_ must not be signalled or waited
  // for.
  bool exited_ = false;
};

TEST(PortalProcess, PortZeroPrintsTheAddressServesAndStopsOnSigterm) {
  testing::TempDir dir;
  // Port 0 lets the system choose a free port, so the test has to learn it from the printed line.
  Child portal({"--db", dir.path() + "/p.db", "--listen", "127.0.0.1:0", "--open-signup"});
  std::string line = portal.first_line();
  const std::string prefix = "listening on http://127.0.0.1:";
  ASSERT_TRUE(line.starts_with(prefix)) << line;
  int port = std::stoi(line.substr(prefix.size()));
  EXPECT_GT(port, 0);

  auto client = net::HttpClient::with_timeout(std::chrono::seconds(10));
  ASSERT_TRUE(client.ok());
  auto r = client->send(net::Request::post(line.substr(13) + "/api/auth/login")
                            .json(InJson{{"email", "owner@shop.in"}, {"password", "correct horse"}}));
  ASSERT_TRUE(r.ok()) << r.error().message;
  // The store is new and holds no account, so a 200 here comes from --open-signup; the next test
  // gets 401 for an unknown address without that flag.
  EXPECT_EQ(r->status, 200) << r->body;

  portal.signal(SIGTERM);
  EXPECT_EQ(portal.wait_exit(), 0);
}

TEST(PortalProcess, AddedAccountSignsInWithoutOpenSignUp) {
  testing::TempDir dir;
  const std::string db = dir.path() + "/p.db";
  {
    // The password goes in through stdin, not on the command line. The block ends this child
    // before the portal opens the same store.
    Child add({"--db", db, "--add-account", "Owner@Shop.in"});
    add.write_stdin("correct horse\n");
    EXPECT_EQ(add.first_line(), "account added");
    EXPECT_EQ(add.wait_exit(), 0);
  }
  Child portal({"--db", db, "--listen", "127.0.0.1:0"});
  std::string line = portal.first_line();
  ASSERT_TRUE(line.starts_with("listening on ")) << line;
  auto client = net::HttpClient::with_timeout(std::chrono::seconds(10));
  ASSERT_TRUE(client.ok());
  const std::string base = line.substr(13);
  auto right = client->send(net::Request::post(base + "/api/auth/login")
                                .json(InJson{{"email", "owner@shop.in"}, {"password", "correct horse"}}));
  ASSERT_TRUE(right.ok());
  EXPECT_EQ(right->status, 200);
  auto other = client->send(net::Request::post(base + "/api/auth/login")
                                .json(InJson{{"email", "new@shop.in"}, {"password", "correct horse"}}));
  ASSERT_TRUE(other.ok());
  EXPECT_EQ(other->status, 401);
  // SIGINT must end the portal as SIGTERM does, with exit code 0.
  portal.signal(SIGINT);
  EXPECT_EQ(portal.wait_exit(), 0);
}

TEST(PortalProcess, UnusableCommandLinesExitWithTwo) {
  testing::TempDir dir;
  // Each case has one thing wrong, such as a port of 70000, above the highest possible 65535. The
  // last has all the update flags, but its HTTPS address is not loopback.
  const std::vector<std::vector<std::string>> cases = {
      {"--listen", "127.0.0.1:0"},                                 // no --db
      {"--db", dir.path() + "/p.db", "--listen", "0.0.0.0:0"},     // not loopback
      {"--db", dir.path() + "/p.db", "--listen", "127.0.0.1"},     // no port
      {"--db", dir.path() + "/p.db", "--listen", "127.0.0.1:70000"},
      {"--db", dir.path() + "/p.db", "--bogus"},
      {"--db", dir.path() + "/p.db", "--updates", dir.path()},  // no certificate
      {"--db", dir.path() + "/p.db", "--tls-cert", "c.pem", "--tls-key", "k.pem"},  // nothing to serve
      {"--db", dir.path() + "/p.db", "--updates", dir.path(), "--tls-cert", "c.pem", "--tls-key", "k.pem",
       "--tls-listen", "0.0.0.0:0"},
  };
  for (const auto& args : cases) {
    Child child(args);
    EXPECT_EQ(child.wait_exit(), 2) << args.back();
  }
}

// The HTTPS listener: its line, the endpoint answering from the folder, and a
// certificate that does not load ending the program.
TEST(PortalProcess, UpdatesFolderIsServedOverHttps) {
  testing::TempDir dir;
  // The same certificate serves the portal and, as ca_file below, is what the client trusts, so
  // the HTTPS requests can be verified without a public authority.
  const auto cert = testing::make_test_certificate(dir.path());
  std::filesystem::create_directories(dir.path() + "/updates/downloads");
  std::ofstream(dir.path() + "/updates/update.json") << R"({"version":"0.2.0","url":"u","signature":"s"})";
  Child portal({"--db", dir.path() + "/p.db", "--listen", "127.0.0.1:0", "--updates", dir.path() + "/updates",
                "--tls-cert", cert.cert_file, "--tls-key", cert.key_file, "--tls-listen", "127.0.0.1:0"});
  ASSERT_TRUE(portal.first_line().starts_with("listening on http://127.0.0.1:"));
  // The HTTP line comes first and the HTTPS line second; the two first_line calls rely on that
  // order.
  std::string line = portal.first_line();
  const std::string prefix = "listening on https://127.0.0.1:";
  ASSERT_TRUE(line.starts_with(prefix)) << line;

  net::ClientOptions o;
  o.ca_file = cert.cert_file;
  auto client = net::HttpClient::create(o);
  ASSERT_TRUE(client.ok());
  const std::string base = line.substr(13) + "/api/desktop/updater/linux/x86_64/";
  // The last part of the path is the version the caller runs: 0.1.12 is behind the 0.2.0 of
  // update.json and gets its content, while 0.2.0 itself gets 204, nothing newer.
  auto older = client->send(net::Request::get(base + "0.1.12"));
  ASSERT_TRUE(older.ok()) << older.error().message;
  EXPECT_EQ(older->status, 200);
  EXPECT_EQ(older->json().value()["version"], "0.2.0");
  auto same = client->send(net::Request::get(base + "0.2.0"));
  ASSERT_TRUE(same.ok());
  EXPECT_EQ(same->status, 204);
  // The path climbs out of downloads to update.json, a file that does exist, so a 200 would mean
  // that the folder's limit was not kept.
  auto outside = client->send(net::Request::get(line.substr(13) + "/downloads/../update.json"));
  ASSERT_TRUE(outside.ok());
  EXPECT_NE(outside->status, 200);
  portal.signal(SIGTERM);
  EXPECT_EQ(portal.wait_exit(), 0);

  std::ofstream(dir.path() + "/broken.pem") << "not a certificate";
  // The flags are complete here, so the exit code is 1 for a certificate that fails to load, not
  // the 2 of an unusable command line. The first portal has already ended, which leaves the store
  // free.
  Child broken({"--db", dir.path() + "/p.db", "--listen", "127.0.0.1:0", "--updates", dir.path() + "/updates",
                "--tls-cert", dir.path() + "/broken.pem", "--tls-key", cert.key_file, "--tls-listen", "127.0.0.1:0"});
  EXPECT_EQ(broken.wait_exit(), 1);
}

}  // namespace
}  // namespace ledgora::portal
