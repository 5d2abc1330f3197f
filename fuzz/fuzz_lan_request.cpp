// Feeds arbitrary bytes to the LAN sync server's request handling: the first
// byte picks the method and route, the next picks the headers (none, the
// right key, a wrong one, a lower-case scheme), the rest is the body. Every
// request gets a JSON object, an "error" text unless it succeeded, and a
// status the server is meant to answer.
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <string>

#include "app/connections.h"
#include "commands/sync/lan_server_testing.h"
#include "commands/sync/sync_service.h"
#include "net/url.h"

namespace {

const std::string kKey(64, 'f');

ledgora::DbState& state() {
  static ledgora::DbState s;
  static bool ready = [] {
    std::string dir = (std::filesystem::temp_directory_path() / "ledgora-fuzz-lan-XXXXXX").string();
    if (!mkdtemp(dir.data())) std::abort();
    ledgora::net::set_loopback_only_for_tests(true);
    setenv("LEDGORA_DATA_DIR", dir.c_str(), 1);
    if (!ledgora::app_pref_set(ledgora::commands::kLanServerKeyPref, kKey).ok()) std::abort();
    return true;
  }();
  (void)ready;
  return s;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 2) return 0;
  static const char* const routes[][2] = {{"GET", "/lan/v1/health"},     {"POST", "/lan/v1/sync/pull"},
                                          {"POST", "/lan/v1/sync/push"}, {"GET", "/lan/v1/sync/pull"},
                                          {"POST", "/lan/v1/sync/push/"}, {"HEAD", "/lan/v1/health"}};
  ledgora::net::HttpRequest req;
  req.method = routes[data[0] % 6][0];
  req.target = req.path = routes[data[0] % 6][1];
  req.remote_addr = (data[1] & 0x80) ? "8.8.8.8" : "127.0.0.1";
  switch (data[1] & 3) {
    case 1: req.headers.emplace_back("Authorization", "Bearer " + kKey); break;
    case 2: req.headers.emplace_back("authorization", "Bearer " + std::string(64, 'a')); break;
    case 3: req.headers.emplace_back("Authorization", "bearer " + kKey); break;
    default: break;
  }
  req.body.assign(reinterpret_cast<const char*>(data + 2), size - 2);
  ledgora::net::HttpResponse res;
  ledgora::commands::answer_lan_request(state(), req, res);
  auto body = ledgora::InJson::parse(res.body, nullptr, false);
  if (!body.is_object()) std::abort();
  static const int allowed[] = {200, 400, 401, 403, 404, 500, 503};
  bool known = false;
  for (int s : allowed) known |= res.status == s;
  if (!known) std::abort();
  if (res.status != 200 && !(body.contains("error") && body["error"].is_string())) std::abort();
  return 0;
}
