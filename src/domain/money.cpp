// Exact decimals for the tax arithmetic; see money.h.
#include "domain/money.h"

#include <charconv>

namespace ledgora::money {

// An n of 0 skips the loop and gives 1. 10^38 is the last power below the __int128 maximum of
// about 1.7 x 10^38, and the loop does not check for more.
__int128 power_of_ten(int n) {
  __int128 p = 1;
  for (int i = 0; i < n; ++i) p *= 10;
  return p;
}

__int128 divide_rounded(__int128 num, __int128 den) {
  if (den < 0) {
    num = -num;
    den = -den;
  }
  const bool negative = num < 0;
  const __int128 magnitude = negative ? -num : num;
  __int128 q = magnitude / den;
  const __int128 r = magnitude % den;
  // Works on magnitudes, so halves move away from zero on both sides: -5 / 2 has q 2 and r 1, 2 >=
  // 2 raises q to 3, and the answer is -3.
  if (r * 2 >= den) ++q;
  return negative ? -q : q;
}

namespace {

// The largest magnitude the exact arithmetic keeps, 10^36: sums and
// products of figures below it stay inside __int128 without a library call.
constexpr __int128 kLargest = static_cast<__int128>(1000000000000000000LL) * 1000000000000000000LL;

__int128 magnitude(__int128 x) { return x < 0 ? -x : x; }

}  // namespace

std::optional<__int128> checked_multiply(__int128 a, __int128 b) {
  if (magnitude(a) > kLargest || magnitude(b) > kLargest) return std::nullopt;
  // Dividing the limit tests the product before it is formed; a zero a would divide by zero and is
  // let through. With a = 10^20, b may reach 10^16.
  if (a != 0 && magnitude(b) > kLargest / magnitude(a)) return std::nullopt;
  return a * b;
}

std::optional<__int128> checked_add(__int128 a, __int128 b) {
  if (magnitude(a) > kLargest || magnitude(b) > kLargest) return std::nullopt;
  const __int128 sum = a + b;  // below 2 x 10^36: no overflow
  if (magnitude(sum) > kLargest) return std::nullopt;
  return sum;
}

std::optional<Decimal> exact_decimal(double x) {
  if (!std::isfinite(x) || std::fabs(x) >= 1e15) return std::nullopt;
  // The fixed text of the tiniest doubles runs past 300 characters, which this size holds.
  char buf[512];
  const auto [end, ec] = std::to_chars(buf, buf + sizeof buf, x, std::chars_format::fixed);
  if (ec != std::errc()) return std::nullopt;
  const char* p = buf;
  const bool negative = p < end && *p == '-';
  if (negative) ++p;
  __int128 units = 0;
  int scale = 0;
  bool in_fraction = false;
  int next_digit = -1;  // the first digit past the places kept
  for (; p < end; ++p) {
    if (*p == '.') {
      in_fraction = true;
      continue;
    }
    const int digit = *p - '0';
    // The tenth fraction digit alone decides the rounding: 0.1234567895 keeps units 123456789,
    // then the 5 makes them 123456790 at scale 9.
    if (in_fraction && scale == kMaxDecimalPlaces) {
      next_digit = digit;
      break;
    }
    units = units * 10 + digit;
    if (in_fraction) ++scale;
  }
  if (next_digit >= 5) ++units;
  return Decimal{negative ? -units : units, scale};
}

std::optional<int64_t> to_paise(double x) {
  const std::optional<Decimal> d = exact_decimal(x);
  if (!d) return std::nullopt;
  if (d->scale <= 2) return static_cast<int64_t>(d->units * power_of_ten(2 - d->scale));
  // 1.005 is 1005 at scale 3, so 1005 / 10 rounds to 101 paise; multiplying the double by 100
  // would fall just below 100.5 and give 100.
  return static_cast<int64_t>(divide_rounded(d->units, power_of_ten(d->scale - 2)));
}

}  // namespace ledgora::money
