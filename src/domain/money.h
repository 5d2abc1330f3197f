// Money and quantity arithmetic: the one rounding rule of the back end and
// the tolerances that go with it. Amounts are rupees in 64-bit doubles;
// every rounding to paise goes through round_paise, never a local variant.
#pragma once

#include <cmath>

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

}  // namespace ledgora::money
