// Test seams of the LAN sync server: the caller's address as the server
// judges it, where it listens, and shorter limits. Empty members keep the
// real behaviour. Read when the server starts (limits) or per request (the
// caller, a pull page's bound). A test's ledgora-cli process sets the pull
// page's bound with LEDGORA_TEST_HOOKS=1 and LEDGORA_TEST_LAN_PAGE_BYTES.
#pragma once

#include <chrono>
#include <cstddef>
#include <functional>
#include <string>

#include "app/db_state.h"
#include "net/http_server.h"

namespace ledgora::commands {

struct LanServerTesting {
  std::function<std::string(const net::HttpRequest&)> caller_address;
  std::string host;  // empty: every IPv4 interface
  std::chrono::seconds read_timeout{0};
  std::size_t max_body = 0;
  std::size_t pull_page_bytes = 0;  // 0: kLanPullPageBytes
};

void set_lan_server_testing(LanServerTesting hooks);
// Stops the running LAN server so that a test can start another.
void stop_lan_server();
// Answers one request as the server would, its refusals before the body
// included, without a socket (the fuzz target). Uses the stored LAN key.
void answer_lan_request(DbState& state, const net::HttpRequest& req, net::HttpResponse& res);

}  // namespace ledgora::commands
