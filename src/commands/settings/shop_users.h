// Local users and their PINs, the organization administrator's check, the
// shop user's session on a client PC, and the server PC's LAN address: the
// routines other areas call.
//
//   verify_org_admin        revoking a sale invoice asks it first
//   http_error_to_text      sync and backup report a failed portal request
//   shop_api_client         the short-time-out client of shop-user calls
//   server_account_token    the owner's token on the shop's server PC
//
// Secrets: a PIN is kept only as its unsalted SHA-256 digest (the form every
// PC of a shop and the portal compare), and compared in constant time. The
// administrator's password is kept on this PC only, as a salted PBKDF2 hash.
// Neither a PIN, a digest nor a password is ever answered or logged; they go
// out only through the HTTP client, whose address policy keeps secrets to
// https or this PC's own network.
//
// Thread-safety: every routine may run on any thread; each preference read
// or write opens the application database for that access.
#pragma once

#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/result.h"
#include "net/http_client.h"
#include "platform/network.h"

namespace ledgora::commands {

// The preferences that hold a shop user's session (shop_server_ip is kept
// apart: it outlives the session).
inline constexpr const char* kShopSessionPrefKeys[] = {"shop_user_id",     "shop_user_name", "shop_user_role",
                                                       "shop_user_org_id", "shop_org_name",  "shop_business_type"};

// SHA-256 of the bytes as 64 lower-case hexadecimal digits, unsalted: the
// PIN digest of users_local, the sync change sets and the portal.
std::string sha256_hex(std::string_view bytes);
// Equality of two digests in constant time (CRYPTO_memcmp); false when the
// lengths differ.
bool digests_equal(std::string_view a, std::string_view b);

// Shop-user calls to the portal: 2 s to connect, 4 s in all.
Result<net::HttpClient> shop_api_client();
// Account calls to the portal: 3 s to connect, 12 s in all.
Result<net::HttpClient> maker_api_client();
// A failed request (no reply) as the Network error the interface shows:
// "network error: " and the client's own description.
AppError http_error_to_text(const AppError& failure);

// The signed-in account's bearer token when this PC's role is exactly
// "server" and the token is not empty; none otherwise. Fails only when the
// preferences or the account cannot be read.
Result<std::optional<std::string>> server_account_token();

// The administrator's e-mail: the remembered one, else the signed-in
// account's (lower case), else none.
Result<std::optional<std::string>> get_org_admin_email();
// Checks the organization administrator's e-mail and password: against the
// hash remembered on this PC, else at the portal's sign-in (which is then
// remembered). Answers true or fails (InvalidInput "incorrect organization
// password", a wrong user name, no account known; Network when the portal
// cannot be asked); never false.
Result<bool> verify_org_admin(std::string username, std::string password, std::string api_base_url);
// Remembers the administrator: the e-mail trimmed and lower-cased, and a
// salted hash of the password as given.
Result<void> store_org_admin_credentials(std::string_view email, std::string_view password);

// This PC's LAN IPv4 address as dotted text, or none; reused for 45 s.
std::optional<std::string> detect_lan_ipv4();
// Detects the address and registers it with the portal under the server
// PC's account, with the LAN key of `shop_id` (made when it has none) for
// that shop; answers the address.
Result<std::string> push_server_lan_ip(const std::string& api_base_url, const std::optional<std::string>& shop_id);
// Runs push_server_lan_ip once on the detached thread "ledgora-lan-ip".
void spawn_lan_ip_registration(std::string api_base_url);


// Tests: PBKDF2 iterations of newly stored administrator hashes (0 restores
// the default); stored hashes name their own count.
void set_org_admin_hash_iterations_for_tests(int iterations);

// Tests: where detect_lan_ipv4 looks (an empty function: the system's), and
// emptying its 45-second cache.
struct LanSources {
  std::function<Result<std::vector<platform::InterfaceAddress>>()> adapters;
  std::function<std::optional<std::string>()> fallback;
};
void set_lan_sources_for_tests(LanSources sources);
void reset_lan_address_cache_for_tests();

}  // namespace ledgora::commands
