// The server PC's LAN address: found from the network adapters (or the
// routing fallback), kept for 45 seconds, shown to the user and registered
// with the portal under the owner's account so that client PCs can find it.
#include <pthread.h>

#include <mutex>
#include <thread>

#include "base/clock.h"
#include "base/poison_mutex.h"
#include "commands/settings/settings_commands.h"
#include "commands/settings/shop_users.h"
#include "commands/sync/lan_keys.h"
#include "net/url.h"

namespace ledgora::commands {
namespace {

constexpr std::chrono::seconds kCacheFor{45};

struct CachedAddress {
  std::optional<std::string> address;
  TimePoint found_at{};
};

PoisonMutex<CachedAddress>& address_cache() {
  static PoisonMutex<CachedAddress> cache;
  return cache;
}

std::mutex sources_mu;
LanSources sources_for_tests;  // guarded by sources_mu

LanSources current_sources() {
  std::lock_guard<std::mutex> lock(sources_mu);
  LanSources s = sources_for_tests;
  if (!s.adapters) s.adapters = platform::list_interface_addresses;
  if (!s.fallback) s.fallback = platform::routed_local_ipv4;
  return s;
}

std::optional<std::string> detect_uncached() {
  LanSources sources = current_sources();
  if (auto adapters = sources.adapters(); adapters.ok()) {
    if (auto chosen = platform::choose_lan_ipv4(*adapters)) return chosen;
  }
  return sources.fallback();
}

// Four dot-separated groups of one to three digits, each at most 255, and
// not a loopback address.
bool is_registrable(const std::string& address) {
  return !address.starts_with("127.") && platform::parse_ipv4(address).has_value();
}

// The portal's reason in a refusal: its `error` text, else the whole body.
std::string refusal_reason(const std::string& body) {
  InJson parsed = parse_json_or_discarded(body);
  if (parsed.is_object()) {
    auto error = parsed.find("error");
    if (error != parsed.end() && error->is_string()) return error->get<std::string>();
  }
  return body;
}

}  // namespace

Result<std::optional<std::string>> get_server_lan_ip() {
  try {
    return detect_lan_ipv4();
  } catch (const std::exception&) {
    return std::optional<std::string>();
  }
}

Result<std::string> register_server_lan_ip(DbState& state, std::string api_base_url) {
  try {
    auto open = require_open_company_id(state);
    return push_server_lan_ip(api_base_url, open.ok() ? std::optional<std::string>(*open) : std::nullopt);
  } catch (const std::exception& e) {
    return AppError::network(e.what());
  }
}

std::optional<std::string> detect_lan_ipv4() {
  const TimePoint start = now();
  if (auto cache = address_cache().lock()) {
    CachedAddress& c = **cache;
    if (c.address && start >= c.found_at && start - c.found_at < kCacheFor) return c.address;
  }
  std::optional<std::string> found = detect_uncached();
  if (!found) return std::nullopt;
  if (auto cache = address_cache().lock()) **cache = CachedAddress{found, now()};
  return found;
}

Result<std::string> push_server_lan_ip(const std::string& api_base_url, const std::optional<std::string>& shop_id) {
  auto token = LG_TRY(server_account_token());
  if (!token) {
    return AppError::account(
        "only the shop's server PC, signed in with the owner's account, can register its LAN address");
  }
  // The shop's LAN key goes with the address, for that shop alone: the
  // portal hands it to the shop's users and client PCs, which present it to
  // this PC's LAN sync server. It is there before the address is known, so
  // that this PC serves its client PCs whatever the address.
  std::optional<std::string> lan_key;
  if (shop_id) lan_key = LG_TRY(ensure_shop_lan_key(*shop_id, api_base_url));
  std::optional<std::string> address = detect_lan_ipv4();
  if (!address) return AppError::invalid("could not detect LAN IPv4");
  if (!is_registrable(*address)) return AppError::invalid("valid LAN IPv4 required");
  InJson request = {{"lan_ip", *address}};
  if (shop_id) {
    request["lan_key"] = *lan_key;
    request["organization_id"] = *shop_id;
  }
  net::HttpClient client = LG_TRY(shop_api_client());
  auto sent = client.send(net::Request::post(net::join_api_url(api_base_url, "/api/shop-users/server-ip"))
                              .bearer(*token)
                              .json(request));
  if (!sent.ok()) return http_error_to_text(sent.error());
  if (sent->is_success()) return *address;
  const std::string body = sent->text();
  if (body.find("no organization") != std::string::npos) return *address;
  return AppError::network("register server IP failed: " + refusal_reason(body));
}

void spawn_lan_ip_registration(std::string api_base_url) {
  try {
    std::thread worker([url = std::move(api_base_url)] {
      pthread_setname_np(pthread_self(), "ledgora-lan-ip");
      try {
        (void)push_server_lan_ip(url, std::nullopt);
      } catch (...) {
        // The background registration reports nothing.
      }
    });
    worker.detach();
  } catch (const std::system_error&) {
    // No thread: nothing is registered, and nothing is reported.
  }
}

void set_lan_sources_for_tests(LanSources sources) {
  std::lock_guard<std::mutex> lock(sources_mu);
  sources_for_tests = std::move(sources);
}

void reset_lan_address_cache_for_tests() {
  if (auto cache = address_cache().lock()) **cache = CachedAddress{};
}

}  // namespace ledgora::commands
