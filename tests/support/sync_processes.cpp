/*
 * Runs ledgora-portal and ledgora-cli as child processes and talks to the latter in JSON lines
 * over pipes. Requests go to the child's stdin; answers and events come back mixed on its stdout,
 * where read_line cuts them into lines, call takes the answers and wait_event the events.
 * make_shop uses these processes, direct writes to the preferences databases and portal requests
 * to set up one company in three data folders, in an order its later steps depend on.
 * ShopOnThreePcs keeps the portal and folders alive for a test.
 */
#include "support/sync_processes.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <thread>

#include "net/http_client.h"
#include "base/uuid.h"
#include "records/db.h"

extern char** environ;

namespace ledgora::testing {

using nlohmann::json;

namespace {

// Starts args[0] with its stdout on a pipe, and its stdin too when in_fd is given; otherwise the
// child shares the test's stdin. The caller owns the descriptors handed back and must reap the
// pid.
pid_t spawn(const std::vector<std::string>& args, const std::vector<std::string>& extra_env, int* in_fd,
            int* out_fd) {
  // Close-on-exec: a PC started later must not hold an earlier PC's stdin
  // open (closing it would then not end that PC).
  int in[2] = {-1, -1}, out[2];
  if (in_fd) {
    EXPECT_EQ(pipe2(in, O_CLOEXEC), 0);
  }
  EXPECT_EQ(pipe2(out, O_CLOEXEC), 0);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  if (in_fd) {
    // A descriptor made by dup2 does not inherit close-on-exec, so the copies at 0 and 1 survive
    // in the child while the original pipe ends close. Stderr is left as the test's own.
    posix_spawn_file_actions_adddup2(&actions, in[0], 0);
    posix_spawn_file_actions_addclose(&actions, in[1]);
  }
  posix_spawn_file_actions_adddup2(&actions, out[1], 1);
  posix_spawn_file_actions_addclose(&actions, out[0]);
  std::vector<std::string> env_text = extra_env;
  for (char** e = environ; *e; ++e) {
    std::string entry = *e;
    bool overridden = false;
    // Names are compared up to the '=': with "A=1" in extra_env, an inherited "A=2" is dropped and
    // the child sees a single A.
    for (const auto& x : extra_env) overridden |= entry.substr(0, entry.find('=')) == x.substr(0, x.find('='));
    if (!overridden) env_text.push_back(entry);
  }
  std::vector<char*> envp;
  // These pointers lead into env_text's strings, so the vector must be complete first; a later
  // push_back could move the strings and leave the pointers dangling.
  for (auto& e : env_text) envp.push_back(e.data());
  envp.push_back(nullptr);
  std::vector<std::string> argv_text = args;
  std::vector<char*> argv;
  for (auto& a : argv_text) argv.push_back(a.data());
  argv.push_back(nullptr);
  pid_t pid = -1;
  EXPECT_EQ(posix_spawn(&pid, argv[0], &actions, nullptr, argv.data(), envp.data()), 0);
  posix_spawn_file_actions_destroy(&actions);
  // While the parent held this write end, reading out[0] would not reach end of file after the
  // child exits.
  close(out[1]);
  *out_fd = out[0];
  if (in_fd) {
    close(in[0]);
    *in_fd = in[1];
  }
  return pid;
}

}  // namespace

PortalProcess::PortalProcess(const std::string& db) {
  int out = -1;
  // Port 0 lets the system choose a free port; the portal's first output line tells which address
  // it got.
  pid_ = spawn({LEDGORA_BIN_DIR "/ledgora-portal", "--db", db, "--listen", "127.0.0.1:0", "--open-signup"}, {},
               nullptr, &out);
  std::string line;
  auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
  // Reads a byte at a time up to the first newline. The 100 ms poll lets the 10 second deadline be
  // checked while the portal is silent, and end of file also ends the loop, leaving a short line
  // for the check below to report.
  while (std::chrono::steady_clock::now() < deadline) {
    pollfd p{out, POLLIN, 0};
    if (poll(&p, 1, 100) <= 0) continue;
    char c;
    if (read(out, &c, 1) != 1 || c == '\n') break;
    line += c;
  }
  close(out);
  const std::string prefix = "listening on ";
  EXPECT_EQ(line.rfind(prefix, 0), 0u) << line;
  // The min keeps substr from throwing on a line shorter than the prefix; url_ is then empty.
  url_ = line.substr(std::min(prefix.size(), line.size()));
}

PortalProcess::~PortalProcess() {
  if (pid_ > 0) {
    kill(pid_, SIGTERM);
    waitpid(pid_, nullptr, 0);
  }
}

CliProcess::CliProcess(const std::string& data_dir, const std::vector<std::string>& extra_env) {
  std::vector<std::string> env = extra_env;
  // The test process may have its own LEDGORA_DATA_DIR, as TempDataDir sets it; spawn drops that
  // inherited entry in favour of this one.
  env.push_back("LEDGORA_DATA_DIR=" + data_dir);
  pid_ = spawn({LEDGORA_BIN_DIR "/ledgora-cli"}, env, &in_, &out_);
}

CliProcess::~CliProcess() {
  if (in_ >= 0) close(in_);
  if (pid_ > 0) {
    // Closing stdin ends the process once its syncs have ended.
    for (int i = 0; i < 300; ++i) {
      if (waitpid(pid_, nullptr, WNOHANG) == pid_) {
        pid_ = -1;
        break;
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
    if (pid_ > 0) {
      kill(pid_, SIGKILL);
      waitpid(pid_, nullptr, 0);
    }
  }
  if (out_ >= 0) close(out_);
}

void CliProcess::kill_now() {
  if (pid_ > 0) {
    kill(pid_, SIGKILL);
    waitpid(pid_, nullptr, 0);
    // Once reaped, the number may be given to another process, so the destructor must not signal
    // or wait for it. The pipes stay open until then, and output already written can still be
    // read.
    pid_ = -1;
  }
}

// Gives the next full line without its newline, or nothing on a time-out or end of file. One read
// may bring several lines or part of one; the rest waits in buffer_ for the next call. The buffer
// is searched before the clock is checked, so a line already received is returned even with no
// time left.
std::optional<std::string> CliProcess::read_line(std::chrono::milliseconds within) {
  auto deadline = std::chrono::steady_clock::now() + within;
  for (;;) {
    if (auto nl = buffer_.find('\n'); nl != std::string::npos) {
      std::string line = buffer_.substr(0, nl);
      buffer_.erase(0, nl + 1);
      return line;
    }
    auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
    if (left.count() <= 0) return std::nullopt;
    pollfd p{out_, POLLIN, 0};
    if (poll(&p, 1, static_cast<int>(left.count())) <= 0) continue;
    char chunk[65536];
    ssize_t n = read(out_, chunk, sizeof chunk);
    if (n <= 0) return std::nullopt;
    buffer_.append(chunk, static_cast<size_t>(n));
  }
}

void CliProcess::send(const std::string& cmd, const json& args) {
  // dump() escapes a newline inside a string as \n, so a request stays on one line whatever its
  // arguments hold.
  std::string line = json{{"cmd", cmd}, {"args", args}}.dump() + "\n";
  EXPECT_EQ(write(in_, line.data(), line.size()), static_cast<ssize_t>(line.size()));
}

// Answers carry no request id here, so the next line that is not an event is taken as the answer.
// After a bare send, the next call could therefore receive that earlier request's answer. Events
// met on the way are kept for wait_event. The 120 seconds apply to one line, so an arriving event
// starts the wait anew.
json CliProcess::call(const std::string& cmd, const json& args) {
  send(cmd, args);
  for (;;) {
    auto line = read_line(std::chrono::seconds(120));
    if (!line) {
      ADD_FAILURE() << cmd << ": no answer";
      return json{{"err", "no answer"}};
    }
    // With exceptions off, a line that is not JSON becomes a discarded value and is returned as
    // the answer; ok() then reports it because it contains no "ok".
    json parsed = json::parse(*line, nullptr, false);
    if (parsed.is_object() && parsed.contains("event")) {
      events_.push_back(parsed);
      continue;
    }
    return parsed;
  }
}

json CliProcess::ok(const std::string& cmd, const json& args) {
  json answer = call(cmd, args);
  if (!answer.contains("ok")) {
    ADD_FAILURE() << cmd << " " << args.dump() << ": " << answer.dump();
    return nullptr;
  }
  return answer["ok"];
}

// Looks through the kept events, oldest first, before reading more. The one returned is removed,
// while events of other names stay for later calls. A line read here that is not an event is
// dropped, so do not wait here while the answer to a send is still needed.
std::optional<json> CliProcess::wait_event(const std::string& name, std::chrono::seconds within) {
  auto deadline = std::chrono::steady_clock::now() + within;
  for (;;) {
    for (auto it = events_.begin(); it != events_.end(); ++it) {
      if ((*it)["event"] == name) {
        json payload = (*it)["payload"];
        events_.erase(it);
        return payload;
      }
    }
    auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
    if (left.count() <= 0) return std::nullopt;
    auto line = read_line(left);
    if (!line) return std::nullopt;
    json parsed = json::parse(*line, nullptr, false);
    if (parsed.is_object() && parsed.contains("event")) events_.push_back(parsed);
  }
}

// The answer to the command only says that the sync has started; its outcome comes later as the
// event, which is why both are awaited.
json CliProcess::sync_now(const std::string& api_base_url) {
  json started = ok("sync_now", {{"apiBaseUrl", api_base_url}});
  EXPECT_EQ(started["message"], "sync started") << started.dump();
  auto finished = wait_event("sync://push-finished", std::chrono::seconds(120));
  if (!finished) {
    ADD_FAILURE() << "no sync://push-finished";
    return nullptr;
  }
  return *finished;
}

void set_app_prefs(const std::string& data_dir, const std::vector<std::pair<std::string, std::string>>& prefs) {
  auto conn = db::Connection::open(data_dir + "/ledgora_app.db", db::OpenOptions{});
  // An ASSERT returns from this function only: the caller carries on, with the failure recorded.
  ASSERT_TRUE(conn.ok()) << conn.error().message;
  // The folder may be new: the table as the application makes it.
  ASSERT_TRUE(db::execute(*conn, "CREATE TABLE IF NOT EXISTS app_prefs (key TEXT PRIMARY KEY, value TEXT)", {}).ok());
  for (const auto& [key, value] : prefs) {
    // Replaces the value of an existing key and leaves other keys alone, so make_shop can write
    // device_id first and the role later to the same folder.
    auto done = db::execute(*conn, "INSERT INTO app_prefs (key, value) VALUES (?1, ?2) "
                                   "ON CONFLICT(key) DO UPDATE SET value = excluded.value",
                            {key, value});
    ASSERT_TRUE(done.ok()) << done.error().message;
  }
}

int free_loopback_port() {
  int fd = socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in addr{};
  addr.sin_family = AF_INET;
  addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  // Binding to port 0 makes the kernel pick a port, which getsockname reads back. The socket is
  // closed before returning because the server PC has to bind that port itself.
  addr.sin_port = 0;
  EXPECT_EQ(bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr), 0);
  socklen_t len = sizeof addr;
  getsockname(fd, reinterpret_cast<sockaddr*>(&addr), &len);
  int port = ntohs(addr.sin_port);
  close(fd);
  return port;
}

bool wait_for_health(int port, const std::string& company_id) {
  auto client = net::HttpClient::with_timeout(std::chrono::milliseconds(2000));
  if (!client.ok()) return false;
  // Makes up to 100 tries with 100 ms between them: about 10 seconds when connections are refused
  // at once, longer when requests run into their 2 second limit.
  for (int i = 0; i < 100; ++i) {
    auto r = client->send(net::Request::get("http://127.0.0.1:" + std::to_string(port) + "/lan/v1/health"));
    if (r.ok() && r->status == 200) {
      json body = json::parse(r->body, nullptr, false);
      // The company id is compared as well, so a server answering for another company on this port
      // does not count as ready.
      if (body.is_object() && body["ready"] == true && body["organization_id"] == company_id) return true;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
  }
  return false;
}

ShopPcs make_shop(const std::string& url, const std::string& server_dir, const std::string& client_dir,
                  const std::string& cloud_dir, int lan_port) {
  const json sign_in = {{"email", "owner@shop.in"}, {"password", "correct horse"}, {"apiBaseUrl", url}};
  ShopPcs shop;
  shop.lan_key = std::string(64, 'a');
  // Three PCs on one machine would share the device id made from its
  // machine id; each real PC has its own.
  for (const std::string* dir : {&server_dir, &client_dir, &cloud_dir}) {
    set_app_prefs(*dir, {{"device_id", "dev-" + new_uuid_v4()}});
  }
  {
    // The braces matter: leaving the block ends the process, and only then may set_app_prefs write
    // to the same folder.
    CliProcess server(server_dir);
    server.ok("sign_in_account", sign_in);
    json created = server.ok("create_company", {{"name", "Asha Stores"}, {"businessType", "retail"}, {"apiBaseUrl", url}});
    // value() throws on anything but an object, and ok() gives null after a failure; the id is
    // then left empty.
    shop.company_id = created.is_object() ? created.value("id", "") : "";
  }
  set_app_prefs(server_dir,
                {{"install_role", "server"}, {"lan_sync_port", std::to_string(lan_port)}, {"lan_sync_key", shop.lan_key}});
  // The server PC registers its address and LAN key; the PCs that adopt the
  // shop get the key from the account's shop list.
  {
    auto client = net::HttpClient::with_timeout(std::chrono::seconds(10));
    auto login = client->send(net::Request::post(url + "/api/auth/login")
                                  .json(json{{"email", "owner@shop.in"}, {"password", "correct horse"}}));
    EXPECT_TRUE(login.ok() && login->status == 200);
    const std::string token = login.ok() ? json::parse(login->body).value("token", "") : "";
    auto registered = client->send(net::Request::post(url + "/api/shop-users/server-ip")
                                       .bearer(token)
                                       .json(json{{"lan_ip", "192.168.1.20"}, {"lan_key", shop.lan_key}}));
    EXPECT_TRUE(registered.ok() && registered->status == 200) << (registered.ok() ? registered->body : "");
  }
  for (const std::string* dir : {&client_dir, &cloud_dir}) {
    // One PC runs at a time, and the loop's scope ends it before the next begins. Adoption needs
    // the company id and comes after the key is registered, or the shop list would have no key to
    // give.
    CliProcess pc(*dir);
    pc.ok("sign_in_account", sign_in);
    pc.ok("adopt_account_shop", {{"apiBaseUrl", url}, {"organizationId", shop.company_id}});
  }
  // The port must equal the one given to the server's folder. The cloud folder gets neither role
  // nor server address.
  set_app_prefs(client_dir, {{"install_role", "client"},
                             {"shop_server_ip", "127.0.0.1"},
                             {"lan_sync_port", std::to_string(lan_port)}});
  return shop;
}

void ShopOnThreePcs::make_the_shop() {
  // The portal comes first because its address, known only once it runs, goes into the requests
  // make_shop sends.
  portal_ = std::make_unique<PortalProcess>(portal_dir_.path() + "/portal.db");
  url_ = portal_->url();
  lan_port_ = free_loopback_port();
  shop_ = make_shop(url_, server_dir_.path(), client_dir_.path(), cloud_dir_.path(), lan_port_);
}

std::unique_ptr<CliProcess> ShopOnThreePcs::open_pc(const std::string& dir, const std::vector<std::string>& env) {
  auto pc = std::make_unique<CliProcess>(dir, env);
  // A failed open is recorded as a test failure, but the process is still returned.
  pc->ok("open_company", {{"companyId", shop_.company_id}, {"apiBaseUrl", url_}});
  return pc;
}

json ShopOnThreePcs::sync(CliProcess& pc) {
  json finished = pc.sync_now(url_);
  EXPECT_TRUE(finished.is_object() && finished["ok"] == true) << finished.dump();
  return finished;
}

std::string ShopOnThreePcs::portal_token() {
  auto http = net::HttpClient::with_timeout(std::chrono::seconds(10));
  auto login = http->send(net::Request::post(url_ + "/api/auth/login")
                              .json(json{{"email", "owner@shop.in"}, {"password", "correct horse"}}));
  EXPECT_TRUE(login.ok() && login->status == 200);
  return login.ok() ? json::parse(login->body).value("token", "") : "";
}

}  // namespace ledgora::testing
