// The `ledgora` executable as a child process: --serve with no display, the
// window under Xvfb (skipped when Xvfb is not installed), --version.
#include <fcntl.h>
#include <httplib.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <map>
#include <thread>

#include "shell/security.h"
#include "support/test_env.h"

// Spawns the built ledgora binary as a real child and checks what an outsider can observe: output
// lines, exit codes, HTTP answers and a screenshot file. A Child owns the process and the read
// ends of its two pipes. The serving tests take the first output line, let parse_url split it into
// port and token, and then call that port or signal the process. Reading to the end of a pipe
// blocks while the child lives, so tests that expect an exit wait for it before they collect the
// remaining text.
extern char** environ;

namespace ledgora {
namespace {

using namespace std::chrono_literals;

// A child with its standard output (and error) on pipes; killed if still
// running at the end.
class Child {
 public:
  // Starts from a copy of this process's environment; a change with a value sets that variable,
  // nullopt removes it, and the rest is inherited. args[0] must be a path, since posix_spawn does
  // not search PATH.
  Child(std::vector<std::string> args, const std::map<std::string, std::optional<std::string>>& env_changes) {
    std::map<std::string, std::string> env;
    for (char** e = environ; *e; ++e) {
      std::string kv = *e;
      size_t eq = kv.find('=');
      if (eq != std::string::npos) env[kv.substr(0, eq)] = kv.substr(eq + 1);
    }
    for (const auto& [k, v] : env_changes) {
      if (v) env[k] = *v;
      else env.erase(k);
    }
    // Both string lists must be complete before pointers into them are taken: a later push_back
    // could move the strings and leave envp dangling.
    std::vector<std::string> env_text;
    for (const auto& [k, v] : env) env_text.push_back(k + "=" + v);
    std::vector<char*> envp, argv;
    for (auto& s : env_text) envp.push_back(s.data());
    envp.push_back(nullptr);
    for (auto& s : args) argv.push_back(s.data());
    argv.push_back(nullptr);

    int out[2], err[2];
    // O_CLOEXEC keeps the original pipe ends out of the child; the copies that dup2 makes at 1 and
    // 2 do not carry the flag and survive the exec.
    EXPECT_EQ(pipe2(out, O_CLOEXEC), 0);
    EXPECT_EQ(pipe2(err, O_CLOEXEC), 0);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, out[1], 1);
    posix_spawn_file_actions_adddup2(&actions, err[1], 2);
    EXPECT_EQ(posix_spawn(&pid_, argv[0], &actions, nullptr, argv.data(), envp.data()), 0);
    posix_spawn_file_actions_destroy(&actions);
    // While the parent held a write end, reads would never reach end of file and read_rest would
    // hang.
    close(out[1]);
    close(err[1]);
    out_ = out[0];
    err_ = err[0];
  }
  // Once wait has reaped the child its pid may belong to another process, so exited_ must suppress
  // the kill. The waitpid here keeps a killed child from staying a zombie.
  ~Child() {
    if (pid_ > 0 && !exited_) {
      kill(pid_, SIGKILL);
      waitpid(pid_, nullptr, 0);
    }
    close(out_);
    close(err_);
  }

  // The next line of standard output, waiting up to timeout.
  std::optional<std::string> read_line(std::chrono::milliseconds timeout) {
    auto deadline = std::chrono::steady_clock::now() + timeout;
    for (;;) {
      // One read can bring several lines: "a\nb\n" returns "a" now and leaves "b\n" for the next
      // call, which then needs no read.
      size_t nl = out_buf_.find('\n');
      if (nl != std::string::npos) {
        std::string line = out_buf_.substr(0, nl);
        out_buf_.erase(0, nl + 1);
        return line;
      }
      auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
      if (left <= 0ms) return std::nullopt;
      pollfd p{out_, POLLIN, 0};
      // A timeout or an interrupted poll goes back to the top, where the fixed deadline decides
      // whether to give up.
      if (poll(&p, 1, static_cast<int>(left.count())) <= 0) continue;
      char buf[4096];
      ssize_t n = read(out_, buf, sizeof buf);
      if (n <= 0) return std::nullopt;
      out_buf_.append(buf, static_cast<size_t>(n));
    }
  }
  // Has no timeout: it returns at end of file or on a read error, so the writer should have ended
  // first.
  std::string read_rest(int fd) {
    std::string all;
    char buf[4096];
    ssize_t n;
    while ((n = read(fd, buf, sizeof buf)) > 0) all.append(buf, static_cast<size_t>(n));
    return all;
  }
  std::string rest_of_stdout() { return out_buf_ + read_rest(out_); }
  std::string stderr_text() { return read_rest(err_); }

  // The exit code, or -signal; nullopt when it did not end in time.
  std::optional<int> wait(std::chrono::milliseconds timeout) {
    // waitpid has no timeout of its own, so this polls with WNOHANG every 20 ms. A normal exit
    // with 3 gives 3, a death by SIGKILL gives -9.
    auto deadline = std::chrono::steady_clock::now() + timeout;
    while (std::chrono::steady_clock::now() < deadline) {
      int status = 0;
      if (waitpid(pid_, &status, WNOHANG) == pid_) {
        exited_ = true;
        return WIFEXITED(status) ? WEXITSTATUS(status) : -WTERMSIG(status);
      }
      std::this_thread::sleep_for(20ms);
    }
    return std::nullopt;
  }
  pid_t pid() const { return pid_; }

 private:
  pid_t pid_ = -1;
  int out_ = -1, err_ = -1;
  bool exited_ = false;
  // Bytes already read from the pipe but not yet returned as a line.
  std::string out_buf_;
};

const std::string kLedgora = LEDGORA_BIN_DIR "/ledgora";

struct PageUrl {
  int port = 0;
  std::string token;
};

// "http://127.0.0.1:PORT/#ledgora-token=TOKEN"
std::optional<PageUrl> parse_url(const std::string& line) {
  const std::string head = "http://127.0.0.1:", mark = "/#ledgora-token=";
  if (line.rfind(head, 0) != 0) return std::nullopt;
  size_t slash = line.find(mark);
  if (slash == std::string::npos) return std::nullopt;
  PageUrl url{std::stoi(line.substr(head.size(), slash - head.size())), line.substr(slash + mark.size())};
  if (url.token.size() != 64) return std::nullopt;
  return url;
}

// Removing both display variables keeps the desktop session of whoever runs the tests from
// reaching the child.
std::map<std::string, std::optional<std::string>> headless_env(const std::string& data_dir) {
  return {{"DISPLAY", std::nullopt}, {"WAYLAND_DISPLAY", std::nullopt}, {"LEDGORA_DATA_DIR", data_dir}};
}

TEST(LedgoraProcess, ServeWithoutADisplay) {
  testing::TempDir data;
  // Port 0 lets the system choose, so the printed URL is the only way to learn the real port.
  Child child({kLedgora, "--serve", "--port", "0"}, headless_env(data.path()));
  auto line = child.read_line(20s);
  ASSERT_TRUE(line) << child.stderr_text();
  auto url = parse_url(*line);
  ASSERT_TRUE(url) << *line;

  httplib::Client client("127.0.0.1", url->port);
  client.set_read_timeout(10, 0);
  auto page = client.Get("/");
  ASSERT_TRUE(page);
  EXPECT_EQ(page->status, 200);
  EXPECT_EQ(page->get_header_value("Content-Type"), "text/html; charset=utf-8");
  EXPECT_NE(page->body.find("<title>Ledgora</title>"), std::string::npos);
  EXPECT_EQ(page->get_header_value("Content-Security-Policy"), shell::kContentSecurityPolicy);

  const httplib::Headers token = {{shell::kTokenHeader, url->token}};
  auto role = client.Post("/api/invoke/get_install_role", token, "{}", "application/json");
  ASSERT_TRUE(role);
  EXPECT_EQ(role->body, R"({"ok":null})");
  auto version = client.Post("/api/shell/version", token, "{}", "application/json");
  ASSERT_TRUE(version);
  EXPECT_EQ(version->body, R"({"ok":{"name":"Ledgora","version":"0.2.0"}})");
  auto no_token = client.Post("/api/invoke/get_install_role", "{}", "application/json");
  ASSERT_TRUE(no_token);
  EXPECT_EQ(no_token->status, 401);

  // The page asks the process to end with a code of its own.
  auto bye = client.Post("/api/shell/exit", token, R"({"code":3})", "application/json");
  ASSERT_TRUE(bye);
  EXPECT_EQ(bye->body, R"({"ok":null})");
  EXPECT_EQ(child.wait(10s), 3);
}

TEST(LedgoraProcess, ServeEndsCleanlyOnSigterm) {
  testing::TempDir data;
  Child child({kLedgora, "--serve"}, headless_env(data.path()));
  auto line = child.read_line(20s);
  ASSERT_TRUE(line && parse_url(*line)) << child.stderr_text();
  // The URL line has arrived, so the server is up. An unhandled SIGTERM would make wait return -15
  // instead of 0.
  kill(child.pid(), SIGTERM);
  EXPECT_EQ(child.wait(15s), 0);
  EXPECT_EQ(child.rest_of_stdout(), "");  // the URL is the only line
}

TEST(LedgoraProcess, VersionAndBadArguments) {
  Child version({kLedgora, "--version"}, {{"DISPLAY", std::nullopt}});
  EXPECT_EQ(version.read_line(10s), "Ledgora 0.2.0");
  EXPECT_EQ(version.wait(10s), 0);

  Child bad({kLedgora, "--port", "80"}, {{"DISPLAY", std::nullopt}});
  EXPECT_EQ(bad.wait(10s), 2);
  EXPECT_EQ(bad.stderr_text(), "ledgora: --port goes with --serve\nusage: ledgora [--serve [--port N]] [--portal-url URL] "
                               "[--version] [--help]\n");

  // Help wins over --serve: the child prints the usage and ends instead of serving.
  Child help({kLedgora, "--help", "--serve"}, {{"DISPLAY", std::nullopt}});
  EXPECT_EQ(help.read_line(10s), "usage: ledgora [--serve [--port N]] [--portal-url URL] [--version] [--help]");
  EXPECT_EQ(help.wait(10s), 0);

  testing::TempDir data;
  // With neither a display nor --serve the program must fail and point the user to --serve.
  Child window({kLedgora}, headless_env(data.path()));
  EXPECT_EQ(window.wait(20s), 1);
  EXPECT_NE(window.stderr_text().find("ledgora --serve"), std::string::npos);
}

// Walks PATH piece by piece and skips empty entries, so "/usr/bin::/bin" tries two directories.
// The first executable match wins.
std::optional<std::string> find_program(const std::string& name) {
  const char* path = std::getenv("PATH");
  std::string dirs = path ? path : "/usr/bin:/bin";
  size_t pos = 0;
  while (pos <= dirs.size()) {
    size_t colon = dirs.find(':', pos);
    std::string dir = dirs.substr(pos, colon == std::string::npos ? std::string::npos : colon - pos);
    std::string full = dir + "/" + name;
    if (!dir.empty() && access(full.c_str(), X_OK) == 0) return full;
    if (colon == std::string::npos) break;
    pos = colon + 1;
  }
  return std::nullopt;
}

// Reads four bytes, highest first: 00 00 05 50 gives 1360. The uint8_t casts stop a signed char
// from spreading its sign into the upper bits. The caller must make sure at + 3 is inside the
// string.
uint32_t be32(const std::string& s, size_t at) {
  return (uint32_t(uint8_t(s[at])) << 24) | (uint32_t(uint8_t(s[at + 1])) << 16) |
         (uint32_t(uint8_t(s[at + 2])) << 8) | uint32_t(uint8_t(s[at + 3]));
}

TEST(LedgoraProcess, WindowUnderXvfbShowsThePageInsideTheShell) {
  auto xvfb = find_program("Xvfb");
  if (!xvfb) GTEST_SKIP() << "Xvfb is not installed";

  // Xvfb picks a free display and writes its number to the pipe.
  int fds[2];
  // Plain pipe, without O_CLOEXEC: Xvfb has to inherit the write end under the very number passed
  // in its arguments.
  ASSERT_EQ(pipe(fds), 0);
  Child server({*xvfb, "-displayfd", std::to_string(fds[1]), "-screen", "0", "1600x1000x24", "-nolisten", "tcp"},
               {});
  // With this copy closed, the read below sees end of file if Xvfb dies before writing a display
  // number.
  close(fds[1]);
  std::string display;
  char c;
  pollfd p{fds[0], POLLIN, 0};
  while (poll(&p, 1, 20000) > 0 && read(fds[0], &c, 1) == 1 && c != '\n') display.push_back(c);
  close(fds[0]);
  ASSERT_FALSE(display.empty()) << server.stderr_text();

  const std::string shot = LEDGORA_BIN_DIR "/shell-window.png";
  // A picture left by an earlier run would otherwise satisfy the checks below.
  std::filesystem::remove(shot);
  testing::TempDir data, home;
  // Declared after the server and the directories, so it is destroyed first, while its display and
  // files still exist.
  Child window({kLedgora, "--screenshot", shot},
               {{"DISPLAY", ":" + display},
                {"WAYLAND_DISPLAY", std::nullopt},
                {"LEDGORA_DATA_DIR", data.path()},
                {"HOME", home.path()},
                {"XDG_DATA_HOME", std::nullopt},
                {"XDG_CACHE_HOME", std::nullopt},
                {"ASAN_OPTIONS", "detect_leaks=0"}});  // GTK keeps its allocations until exit
  auto line = window.read_line(90s);
  auto code = window.wait(60s);
  std::string err = window.stderr_text();
  ASSERT_EQ(code, 0) << err;
  EXPECT_EQ(line, R"(shell object: {"host":"window"})") << err;

  std::ifstream in(shot, std::ios::binary);
  std::string png((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  // The signature takes 8 bytes, the chunk length 4 and the type 4; width and height follow at 16
  // and 20 and end at 24.
  ASSERT_GT(png.size(), 24u);
  EXPECT_EQ(png.substr(0, 8), "\x89PNG\r\n\x1a\n");
  EXPECT_EQ(png.substr(12, 4), "IHDR");
  EXPECT_EQ(be32(png, 16), 1360u);  // the window's width and height
  EXPECT_EQ(be32(png, 20), 860u);
}

}  // namespace
}  // namespace ledgora
