// URL helpers and the one address policy of every outgoing request.
//
// Policy: only http:// and https:// addresses are used. A request that carries
// a secret (a bearer token, a password, a PIN) goes only to an https://
// address, or to an http:// address whose host is this PC (localhost,
// 127.0.0.0/8, [::1]) or a private LAN address (10/8, 172.16/12, 192.168/16):
// a shop's server PC may serve the portal on its LAN. Hosts are judged as
// written in the URL (after libcurl's normalisation of numeric IPv4 forms);
// a host name other than localhost never counts as local.
//
// Thread-safety: every function may be called from any thread; the test
// switch is one atomic flag.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "base/result.h"

namespace ledgora::net {

// Percent-encodes every byte except A-Z a-z 0-9 - . _ ~ (upper-case hex),
// so the text fits into a URL path as one segment or into a query value:
// "a/b c" gives "a%2Fb%20c".
std::string percent_encode(std::string_view text);
inline std::string url_path_segment(std::string_view id) { return percent_encode(id); }

// The base address with every trailing "/" removed, followed by path
// ("/api/organizations"). Nothing else of the base is changed.
std::string join_api_url(std::string_view base, std::string_view path);

// scheme://host[:port]/path of a URL, without user info, query or fragment,
// for error texts (a query may hold a token). Unparsable text is cut at the
// first "?" or "#".
std::string redact_url(std::string_view url);

// Where an address goes: its scheme and host in lower case and its port
// (the scheme's own port when none is written). None when the text is not an
// absolute URL.
struct UrlOrigin {
  std::string scheme, host, port;
  bool has_user = false;  // user info before the host ("a@host")
  bool operator==(const UrlOrigin&) const = default;
};
std::optional<UrlOrigin> url_origin(std::string_view url);

enum class HostClass { Loopback, PrivateLan, Other };

// Classifies a host as it appears in a URL: "localhost", an IPv4 literal,
// or an IPv6 literal in brackets ("[::1]"). Host names are Other.
HostClass classify_host(std::string_view host);

// Checks a request address against the policy; the error (kind Network)
// says why the address is refused. Nothing has been sent when it fails.
Result<void> check_request_address(std::string_view url, bool carries_secret);

// Tests and fuzz targets: when on, every address whose host is not loopback
// is refused, so that nothing can ever reach the network.
void set_loopback_only_for_tests(bool on);
bool loopback_only_for_tests();

}  // namespace ledgora::net
