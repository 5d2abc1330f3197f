/*
 * Makes the per-launch token and decides whether a request's token, Host and Origin fit this
 * server. The checks keep no state: the caller passes in the expected token and the port the page
 * is served on.
 */
#include "shell/security.h"

#include <sys/random.h>

#include <cerrno>
#include <stdexcept>

namespace ledgora::shell {
namespace {

// Folds only the ASCII letters A to Z, so the result does not depend on the locale.
bool equals_ignore_case(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i) {
    char x = a[i], y = b[i];
    if (x >= 'A' && x <= 'Z') x = static_cast<char>(x - 'A' + 'a');
    if (y >= 'A' && y <= 'Z') y = static_cast<char>(y - 'A' + 'a');
    if (x != y) return false;
  }
  return true;
}

}  // namespace

std::string make_launch_token() {
  unsigned char bytes[32];
  size_t got = 0;
  while (got < sizeof bytes) {
    // getrandom may give fewer bytes than asked or be interrupted by a signal, so the loop goes on
    // until all 32 are filled.
    ssize_t n = getrandom(bytes + got, sizeof bytes - got, 0);
    if (n < 0) {
      if (errno == EINTR) continue;
      throw std::runtime_error("the system's random source failed");
    }
    got += static_cast<size_t>(n);
  }
  static constexpr char kHex[] = "0123456789abcdef";
  std::string out;
  out.reserve(64);
  for (unsigned char b : bytes) {
    out.push_back(kHex[b >> 4]);
    out.push_back(kHex[b & 15]);
  }
  return out;
}

bool token_matches(std::string_view given, std::string_view expected) {
  if (expected.empty()) return false;
  // A length difference is recorded here and the loop still runs over all of expected: "ab"
  // against "abc" starts with diff 1 and ends false.
  unsigned char diff = given.size() == expected.size() ? 0 : 1;
  for (size_t i = 0; i < expected.size(); ++i) {
    unsigned char g = i < given.size() ? static_cast<unsigned char>(given[i]) : 0;
    diff |= static_cast<unsigned char>(g ^ static_cast<unsigned char>(expected[i]));
  }
  return diff == 0;
}

bool host_allowed(std::string_view host, int port) {
  const std::string suffix = ":" + std::to_string(port);
  // Also refuses a Host that is only ":PORT", and keeps the subtraction from going below zero.
  if (host.size() <= suffix.size() || host.substr(host.size() - suffix.size()) != suffix) return false;
  std::string_view name = host.substr(0, host.size() - suffix.size());
  return name == "127.0.0.1" || equals_ignore_case(name, "localhost");
}

bool origin_allowed(std::optional<std::string_view> origin, int port) {
  if (!origin) return true;
  const std::string p = std::to_string(port);
  return equals_ignore_case(*origin, "http://127.0.0.1:" + p) || equals_ignore_case(*origin, "http://localhost:" + p);
}

}  // namespace ledgora::shell
