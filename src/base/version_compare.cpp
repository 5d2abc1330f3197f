/*
 * Decides which of two version texts is newer. Each text is cut into a list of numbers, and the
 * lists are compared from the left until two parts differ. Malformed text raises no error, as a
 * part that is not a plain number counts 0.
 */
#include "base/version_compare.h"

#include <algorithm>
#include <string>
#include <vector>

namespace ledgora {
namespace {

std::string_view trim_blanks(std::string_view s) {
  const char* ws = " \t\r\n";
  size_t b = s.find_first_not_of(ws);
  if (b == std::string_view::npos) return {};
  return s.substr(b, s.find_last_not_of(ws) - b + 1);
}

long long version_part(std::string_view part) {
  part = trim_blanks(part);
  // Fifteen digits always fit a long long, so stoll cannot throw; a longer part counts 0.
  if (part.empty() || part.size() > 15 || part.find_first_not_of("0123456789") != std::string_view::npos) return 0;
  return std::stoll(std::string(part));
}

std::vector<long long> version_parts(std::string_view v) {
  v = trim_blanks(v);
  if (!v.empty() && (v.front() == 'v' || v.front() == 'V')) v.remove_prefix(1);
  // Without a "-", find gives npos and the whole text stays.
  v = v.substr(0, v.find('-'));
  std::vector<long long> parts;
  size_t pos = 0;
  while (true) {
    size_t dot = v.find('.', pos);
    parts.push_back(version_part(v.substr(pos, dot == std::string_view::npos ? std::string_view::npos : dot - pos)));
    if (dot == std::string_view::npos) break;
    pos = dot + 1;
  }
  return parts;
}

}  // namespace

bool version_newer(std::string_view candidate, std::string_view installed) {
  auto a = version_parts(candidate), b = version_parts(installed);
  for (size_t i = 0; i < std::max(a.size(), b.size()); ++i) {
    long long x = i < a.size() ? a[i] : 0, y = i < b.size() ? b[i] : 0;
    if (x != y) return x > y;
  }
  return false;
}

}  // namespace ledgora
