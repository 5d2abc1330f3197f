// Release numbers ("0.2.0") compared part by part as numbers: a missing
// part counts 0, a part that is not a number counts 0, and anything from the
// first "-" on is left out.
#pragma once

#include <cstdint>
#include <string_view>

namespace ledgora {

inline int compare_releases(std::string_view a, std::string_view b) {
  auto cut = [](std::string_view v) {
    if (!v.empty() && (v.front() == 'v' || v.front() == 'V')) v.remove_prefix(1);
    if (size_t dash = v.find('-'); dash != std::string_view::npos) v = v.substr(0, dash);
    return v;
  };
  a = cut(a);
  b = cut(b);
  auto next = [](std::string_view& v) -> uint64_t {
    const size_t dot = v.find('.');
    std::string_view part = v.substr(0, dot);
    v = dot == std::string_view::npos ? std::string_view() : v.substr(dot + 1);
    uint64_t n = 0;
    for (char c : part) {
      if (c < '0' || c > '9' || n > 1'000'000'000) return 0;
      n = n * 10 + static_cast<uint64_t>(c - '0');
    }
    return n;
  };
  while (!a.empty() || !b.empty()) {
    const uint64_t x = next(a), y = next(b);
    if (x != y) return x < y ? -1 : 1;
  }
  return 0;
}

}  // namespace ledgora
