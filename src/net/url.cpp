/*
 * Takes URLs apart with libcurl's parser and decides from the parts whether a request may go out.
 * check_request_address runs its tests in a fixed order: parse, scheme, the loopback switch, then
 * the rule on secrets, and the first one that fails supplies the error. The host is judged from
 * its text alone, with no name lookup. The one state shared between calls is the atomic switch,
 * which is read anew on every check.
 */
#include "net/url.h"

#include <arpa/inet.h>
#include <curl/curl.h>

#include <atomic>
#include <cstdint>
#include <cstring>
#include <memory>

#include "base/ascii.h"

namespace ledgora::net {
namespace {

std::atomic<bool> g_loopback_only{false};

bool is_unreserved(unsigned char c) {
  return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-' ||
         c == '.' || c == '_' || c == '~';
}

HostClass classify_ipv4(uint32_t a) {  // host byte order
  if ((a >> 24) == 127) return HostClass::Loopback;
  if ((a >> 24) == 10) return HostClass::PrivateLan;
  // Shifting by 20 keeps the first octet and the upper half of the second: 172.31.x.x gives 0xAC1
  // and matches, while 172.32.x.x gives 0xAC2 and does not.
  if ((a >> 20) == ((172u << 4) | 1u)) return HostClass::PrivateLan;  // 172.16.0.0/12
  if ((a >> 16) == ((192u << 8) | 168u)) return HostClass::PrivateLan;
  return HostClass::Other;
}

// The parts of a parsed URL that the policy reads.
struct UrlParts {
  // An empty part means that the URL did not write it. An IPv6 host keeps its brackets, which
  // classify_host looks for.
  std::string scheme, host, port, path;
  bool has_user = false;
};

struct CurlUrlDeleter {
  void operator()(CURLU* u) const { curl_url_cleanup(u); }
};

std::string take_part(CURLU* u, CURLUPart part) {
  char* value = nullptr;
  // With no flags a missing port is reported as an error and so reads as empty, rather than being
  // filled in from the scheme. Percent-encoding in the part is left as it is.
  if (curl_url_get(u, part, &value, 0) != CURLUE_OK || value == nullptr) return {};
  std::string out(value);
  curl_free(value);
  return out;
}

// Parses with libcurl's URL parser (the one the request itself will use).
CURLUcode parse_url(std::string_view url, UrlParts* parts) {
  // c_str() below would end at the first NUL, so libcurl would judge a shorter address than the
  // one the caller passed.
  if (url.find('\0') != std::string_view::npos) return CURLUE_MALFORMED_INPUT;
  std::unique_ptr<CURLU, CurlUrlDeleter> u(curl_url());
  if (!u) return CURLUE_OUT_OF_MEMORY;
  std::string text(url);
  // The flag lets a scheme that this libcurl cannot fetch still parse, so that
  // check_request_address can refuse it with its own message.
  CURLUcode rc = curl_url_set(u.get(), CURLUPART_URL, text.c_str(), CURLU_NON_SUPPORT_SCHEME);
  if (rc != CURLUE_OK) return rc;
  parts->scheme = take_part(u.get(), CURLUPART_SCHEME);
  parts->host = take_part(u.get(), CURLUPART_HOST);
  parts->port = take_part(u.get(), CURLUPART_PORT);
  parts->path = take_part(u.get(), CURLUPART_PATH);
  // Either half is enough: a password with an empty user name counts as user info too.
  parts->has_user = !take_part(u.get(), CURLUPART_USER).empty() ||
                    !take_part(u.get(), CURLUPART_PASSWORD).empty();
  return CURLUE_OK;
}

std::string cut_query(std::string_view url) {
  size_t cut = url.find_first_of("?#");
  return std::string(url.substr(0, cut));
}

}  // namespace

std::string percent_encode(std::string_view text) {
  static constexpr char kHex[] = "0123456789ABCDEF";
  std::string out;
  out.reserve(text.size());
  // The unsigned type keeps bytes above 127 positive, so both table indexes stay within 0 to 15:
  // byte 0xE9 gives "%E9".
  for (unsigned char c : text) {
    if (is_unreserved(c)) {
      out += char(c);
    } else {
      out += '%';
      out += kHex[c >> 4];
      out += kHex[c & 15];
    }
  }
  return out;
}

std::string join_api_url(std::string_view base, std::string_view path) {
  while (!base.empty() && base.back() == '/') base.remove_suffix(1);
  // The path brings its own leading slash; none is added here when it lacks one.
  std::string out(base);
  out += path;
  return out;
}

std::string redact_url(std::string_view url) {
  UrlParts parts;
  if (parse_url(url, &parts) != CURLUE_OK) return cut_query(url);
  std::string out = parts.scheme + "://" + parts.host;
  if (!parts.port.empty()) out += ":" + parts.port;
  return out + parts.path;
}

std::optional<UrlOrigin> url_origin(std::string_view url) {
  UrlParts parts;
  if (parse_url(url, &parts) != CURLUE_OK || parts.host.empty()) return std::nullopt;
  UrlOrigin o{ascii_lower(parts.scheme), ascii_lower(parts.host), parts.port, parts.has_user};
  // Filling in the default makes an https address without a port equal to the same one with :443.
  // Any other scheme without a port keeps an empty one.
  if (o.port.empty()) o.port = o.scheme == "https" ? "443" : o.scheme == "http" ? "80" : "";
  return o;
}

HostClass classify_host(std::string_view host) {
  if (ascii_iequals(host, "localhost")) return HostClass::Loopback;
  std::string text(host);
  in_addr v4{};
  // The shifts in classify_ipv4 need host byte order, while inet_pton stores network order.
  if (inet_pton(AF_INET, text.c_str(), &v4) == 1) return classify_ipv4(ntohl(v4.s_addr));
  if (text.size() >= 2 && text.front() == '[' && text.back() == ']') {
    text = text.substr(1, text.size() - 2);
    in6_addr v6{};
    if (inet_pton(AF_INET6, text.c_str(), &v6) != 1) return HostClass::Other;  // zone ids too
    if (IN6_IS_ADDR_LOOPBACK(&v6)) return HostClass::Loopback;
    if (IN6_IS_ADDR_V4MAPPED(&v6)) {
      uint32_t a;
      std::memcpy(&a, v6.s6_addr + 12, 4);
      return classify_ipv4(ntohl(a));
    }
  }
  return HostClass::Other;
}

Result<void> check_request_address(std::string_view url, bool carries_secret) {
  UrlParts parts;
  CURLUcode rc = parse_url(url, &parts);
  if (rc != CURLUE_OK) {
    return AppError::network("invalid address \"" + cut_query(url) + "\": " + curl_url_strerror(rc));
  }
  if (parts.scheme != "http" && parts.scheme != "https") {
    return AppError::network("unsupported address " + redact_url(url) +
                             ": only http:// and https:// addresses are allowed");
  }
  HostClass host = classify_host(parts.host);
  if (g_loopback_only.load() && host != HostClass::Loopback) {
    return AppError::network("network access is off in tests: " + parts.host +
                             " is not a loopback address");
  }
  // User info in the URL is a credential in itself, so it counts even when the caller reports no
  // secret.
  bool secret = carries_secret || parts.has_user;
  if (secret && parts.scheme == "http" && host == HostClass::Other) {
    return AppError::network("refusing to send credentials over plain http to " + parts.host +
                             ": use an https:// address (plain http is allowed only to this PC "
                             "or a private LAN address)");
  }
  return ok_result();
}

void set_loopback_only_for_tests(bool on) { g_loopback_only.store(on); }
bool loopback_only_for_tests() { return g_loopback_only.load(); }

}  // namespace ledgora::net
