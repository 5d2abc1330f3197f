// Number texts of billing messages: two-decimal amounts (the C library's
// %.2f: the exact binary value rounded, ties to even, a minus sign kept on
// a negative zero result) and the shortest round-trip decimal without an
// exponent (3, 2.5, 0.30000000000000004).
#pragma once

#include <string>

namespace ledgora::commands {

std::string format_amount_2dp(double value);

std::string format_shortest_plain(double value);

}  // namespace ledgora::commands
