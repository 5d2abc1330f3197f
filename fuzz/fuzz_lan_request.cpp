// Feeds arbitrary bytes to the LAN sync server's request handling on a PC
// that holds two shops, one of them open. The first byte picks the method
// and route; the second the caller (a LAN address or not) and the key (none,
// the open shop's, the other shop's, a wrong one, a lower-case scheme); a
// third byte other than 0 wraps the body in nested arrays (up to 510 levels)
// under one of the two shops' ids; the fourth the peer header (none, a plain
// name, one with other characters, one too long, an empty one, one not
// ASCII) and, by its high bit, no release header (an older PC); the rest is
// the body. Every request gets
// a JSON object, an "error" text unless it succeeded, and a status the server
// is meant to answer; no key but the open shop's is ever served, and a body
// nested beyond the limit is refused.
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>

#include "app/connections.h"
#include "app/version.h"
#include "commands/sync/lan_server_testing.h"
#include "commands/sync/releases.h"
#include "commands/sync/sync_service.h"
#include "net/url.h"
#include "records/json.h"
#include "schema/company_db.h"

namespace {

const std::string kOpenShop = "fuzz-shop-open";
const std::string kOtherShop = "fuzz-shop-other";
const std::string kOpenKey(64, 'f');
const std::string kOtherKey(64, '0');

ledgora::DbState& state() {
  static ledgora::DbState s;
  static bool ready = [] {
    std::string dir = (std::filesystem::temp_directory_path() / "ledgora-fuzz-lan-XXXXXX").string();
    if (!mkdtemp(dir.data())) std::abort();
    ledgora::net::set_loopback_only_for_tests(true);
    setenv("LEDGORA_DATA_DIR", dir.c_str(), 1);
    const std::string prefix = std::string(ledgora::commands::kLanServerKeyPref) + ".";
    if (!ledgora::app_pref_set(prefix + kOpenShop, kOpenKey).ok()) std::abort();
    if (!ledgora::app_pref_set(prefix + kOtherShop, kOtherKey).ok()) std::abort();
    if (!ledgora::open_company_db(kOtherShop).ok()) std::abort();
    auto conn = ledgora::open_company_db(kOpenShop);
    if (!conn.ok()) std::abort();
    **s.conn.lock() = std::make_unique<ledgora::db::Connection>(std::move(*conn));
    **s.company_id.lock() = kOpenShop;
    return true;
  }();
  (void)ready;
  return s;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 4) return 0;
  static const char* const routes[][2] = {{"GET", "/lan/v1/health"},     {"POST", "/lan/v1/sync/pull"},
                                          {"POST", "/lan/v1/sync/push"}, {"GET", "/lan/v1/sync/pull"},
                                          {"POST", "/lan/v1/sync/push/"}, {"HEAD", "/lan/v1/health"},
                                          {"POST", "/lan/v1/sync/claim"}};
  const int route = data[0] % 7;
  ledgora::net::HttpRequest req;
  req.method = routes[route][0];
  req.target = req.path = routes[route][1];
  const bool lan_caller = !(data[1] & 0x80);
  req.remote_addr = lan_caller ? "127.0.0.1" : "8.8.8.8";
  enum { kNone, kOpen, kOther, kWrong, kLowerScheme } key = static_cast<decltype(kNone)>((data[1] & 7) % 5);
  switch (key) {
    case kOpen: req.headers.emplace_back("Authorization", "Bearer " + kOpenKey); break;
    case kOther: req.headers.emplace_back("authorization", "Bearer " + kOtherKey); break;
    case kWrong: req.headers.emplace_back("Authorization", "Bearer " + std::string(64, 'a')); break;
    case kLowerScheme: req.headers.emplace_back("Authorization", "bearer " + kOpenKey); break;
    case kNone: break;
  }
  static const char* const peers[] = {nullptr, "peer1", "PEER-two_3", nullptr, "", "p\xc3\xa9" "er"};
  const int peer = data[3] % 6;
  if (peer == 3) {
    req.headers.emplace_back(ledgora::commands::kLanPeerHeader, std::string(65, 'a'));
  } else if (peers[peer]) {
    req.headers.emplace_back(ledgora::commands::kLanPeerHeader, peers[peer]);
  }
  // This release, unless the fourth byte's high bit says none (an older PC).
  if (!(data[3] & 0x80)) req.headers.emplace_back(ledgora::commands::kReleaseHeader, ledgora::kVersion);
  std::string rest(reinterpret_cast<const char*>(data + 4), size - 4);
  const int levels = data[2] * 2;
  if (levels > 0) {
    const std::string& org = (data[2] & 1) ? kOtherShop : kOpenShop;
    req.body = R"({"organization_id":")" + org + R"(","changes":)" + std::string(levels, '[') + rest +
               std::string(levels, ']') + "}";
  } else {
    req.body = std::move(rest);
  }
  ledgora::net::HttpResponse res;
  ledgora::commands::answer_lan_request(state(), req, res);

  auto body = ledgora::InJson::parse(res.body, nullptr, false);
  if (!body.is_object()) std::abort();
  static const int allowed[] = {200, 400, 401, 403, 404, 409, 426, 500, 503};
  bool known = false;
  for (int s : allowed) known |= res.status == s;
  if (!known) std::abort();
  if (res.status != 200 && !(body.contains("error") && body["error"].is_string())) std::abort();

  const bool sync_route = route == 1 || route == 2 || route == 6;
  if (!lan_caller || !sync_route) return 0;
  // Without the open shop's key nothing is served.
  if ((key == kNone || key == kLowerScheme || key == kWrong) && res.status != 401) std::abort();
  if (key == kOther && res.status == 200) std::abort();
  // A body nested beyond the limit (the wrapper adds one level) is refused.
  if ((key == kOpen || key == kOther) && levels + 1 > ledgora::kMaxJsonDepth && res.status != 400) std::abort();
  if (res.status == 200 && route == 1 && body["organization_id"] != kOpenShop) std::abort();
  return 0;
}
