// Wall-clock time as the back end stamps it: RFC 3339 text in UTC.
// Tests may replace the clock (set_clock_for_tests); the product never does.
#pragma once

#include <chrono>
#include <functional>
#include <string>

namespace ledgora {

using TimePoint = std::chrono::system_clock::time_point;

// Current time (the test clock when one is set).
TimePoint now();

// "2026-12-15T04:00:46.123+00:00": offset +00:00, a fraction of 3, 6 or 9
// digits only when it is not zero.
std::string format_rfc3339(TimePoint t);

// format_rfc3339(now()).
std::string now_rfc3339();

// Replaces the clock; an empty function restores the system clock.
void set_clock_for_tests(std::function<TimePoint()> clock);

}  // namespace ledgora
