// Money and quantity arithmetic: the one rounding rule of the back end and
// the tolerances that go with it. Amounts are rupees in 64-bit doubles at
// the edges (records, columns); every tax is worked out in exact decimals
// (integer paise), and every other rounding to paise goes through
// round_paise, never a local variant.
#pragma once

#include <cmath>
#include <cstdint>
#include <optional>

namespace ledgora::money {

// round(x * 100) / 100, halves away from zero (std::round).
inline double round_paise(double x) { return std::round(x * 100.0) / 100.0; }

// The same rounding to whole rupees.
inline double round_rupees(double x) { return std::round(x); }

// A balance below this counts as settled.
inline constexpr double kSettledBelow = 0.005;

// Allocations must add up to their payment within this.
inline constexpr double kAllocationTolerance = 0.01;

// Quantities compare within this (stock checks, batch consumption).
inline constexpr double kQuantityTolerance = 1e-9;

// An exact decimal number: units x 10^-scale.
struct Decimal {
  __int128 units = 0;
  int scale = 0;
};

// The most decimal places an input keeps; more are rounded off, halves away.
inline constexpr int kMaxDecimalPlaces = 9;

// The decimal a double stands for: its shortest text that reads back as the
// same double (99.99 is 9999 x 10^-2, not the binary value just below it),
// cut to kMaxDecimalPlaces. None for NaN, infinities and magnitudes of 1e15
// or more, which the exact arithmetic does not take.
std::optional<Decimal> exact_decimal(double x);

// 10^n for 0 <= n <= 38.
__int128 power_of_ten(int n);

// num / den to the nearest integer, halves away from zero; den is not 0.
__int128 divide_rounded(__int128 num, __int128 den);

// a * b and a + b, or none when an operand or the result is beyond 10^36.
std::optional<__int128> checked_multiply(__int128 a, __int128 b);
std::optional<__int128> checked_add(__int128 a, __int128 b);

// The paise of an amount: its decimal (exact_decimal) rounded to paise,
// halves away from zero; none where exact_decimal has none.
std::optional<int64_t> to_paise(double x);

// The double nearest to paise / 100, the form amounts are stored in.
inline double from_paise(int64_t paise) { return static_cast<double>(paise) / 100.0; }

}  // namespace ledgora::money
