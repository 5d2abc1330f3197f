#include "commands/billing/billing_text.h"

#include <charconv>
#include <cstdio>
#include <system_error>

namespace ledgora::commands {

std::string format_amount_2dp(double value) {
  char buf[400];  // %.2f of the largest double has 309 digits before the point
  int n = std::snprintf(buf, sizeof buf, "%.2f", value);
  return n > 0 ? std::string(buf, static_cast<size_t>(n)) : std::string();
}

std::string format_shortest_plain(double value) {
  char buf[400];
  auto [end, ec] = std::to_chars(buf, buf + sizeof buf, value, std::chars_format::fixed);
  if (ec != std::errc()) return format_amount_2dp(value);
  return std::string(buf, end);
}

}  // namespace ledgora::commands
