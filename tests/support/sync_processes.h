// Processes for the sync tests: ledgora-portal on a free loopback port and
// ledgora-cli PCs, each with its own data folder, driven line by line.
#pragma once

#include <gtest/gtest.h>
#include <sys/types.h>

#include <chrono>
#include <deque>
#include <memory>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <vector>

#include "support/test_env.h"

namespace ledgora::testing {

// ledgora-portal over a fresh file, stopped with SIGTERM at the end.
class PortalProcess {
 public:
  explicit PortalProcess(const std::string& db);
  ~PortalProcess();
  const std::string& url() const { return url_; }

 private:
  pid_t pid_ = -1;
  std::string url_;
};

// ledgora-cli in line mode over one data folder.
class CliProcess {
 public:
  // `extra_env`: "NAME=value" entries for this process only (for example
  // LEDGORA_TEST_HOOKS=1 with LEDGORA_TEST_CLOCK_OFFSET_MS for a PC whose
  // clock is apart).
  explicit CliProcess(const std::string& data_dir, const std::vector<std::string>& extra_env = {});
  ~CliProcess();
  CliProcess(const CliProcess&) = delete;
  CliProcess& operator=(const CliProcess&) = delete;

  // The answer line of one request ({"ok": ...} or {"err": ...}).
  nlohmann::json call(const std::string& cmd, const nlohmann::json& args = nlohmann::json::object());
  // The ok value; an error answer fails the test and gives null.
  nlohmann::json ok(const std::string& cmd, const nlohmann::json& args = nlohmann::json::object());
  // sync_now, then the payload of its "sync://push-finished" (null on a time-out).
  nlohmann::json sync_now(const std::string& api_base_url);
  // The next event's payload of that name within the time.
  std::optional<nlohmann::json> wait_event(const std::string& name, std::chrono::seconds within);
  // Sends a request without waiting for its answer.
  void send(const std::string& cmd, const nlohmann::json& args);
  void kill_now();  // SIGKILL, and reaped
  pid_t pid() const { return pid_; }

 private:
  std::optional<std::string> read_line(std::chrono::milliseconds within);
  pid_t pid_ = -1;
  int in_ = -1, out_ = -1;
  std::string buffer_;
  std::deque<nlohmann::json> events_;
};

// Sets app preferences in a data folder's application database (no
// process may be running on it).
void set_app_prefs(const std::string& data_dir, const std::vector<std::pair<std::string, std::string>>& prefs);

// A port free on 127.0.0.1 right now.
int free_loopback_port();
// Polls the LAN server's health route until it reports the company ready.
bool wait_for_health(int port, const std::string& company_id);

// One shop on three PCs: the server PC (owner signed in, role "server"), a
// client PC (role "client", the server at 127.0.0.1 on lan_port, the shop's
// LAN key) and a PC that syncs through the portal only.
struct ShopPcs {
  std::string company_id;
  std::string lan_key;
};
ShopPcs make_shop(const std::string& url, const std::string& server_dir, const std::string& client_dir,
                  const std::string& cloud_dir, int lan_port);

// A shop made by make_shop on a ledgora-portal of its own, with the data
// folders of its three PCs; each test starts the PCs it needs.
class ShopOnThreePcs : public ::testing::Test {
 protected:
  void make_the_shop();
  // A PC on one of the folders with the shop open (`env` as CliProcess takes it).
  std::unique_ptr<CliProcess> open_pc(const std::string& dir, const std::vector<std::string>& env = {});
  // sync_now, expected to go well; its "sync://push-finished" payload.
  nlohmann::json sync(CliProcess& pc);
  // A token of the owner's account on the portal.
  std::string portal_token();

  TempDir portal_dir_, server_dir_, client_dir_, cloud_dir_;
  std::unique_ptr<PortalProcess> portal_;
  std::string url_;
  int lan_port_ = 0;
  ShopPcs shop_;
};

}  // namespace ledgora::testing
