// Wall-clock time as the back end stamps it: RFC 3339 text in UTC.
// Tests may replace the clock (set_clock_for_tests); the product never does.
#pragma once

#include <chrono>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

namespace ledgora {

using TimePoint = std::chrono::system_clock::time_point;

// Current time (the test clock when one is set).
TimePoint now();

// "2026-12-15T04:00:46.123+00:00": offset +00:00, a fraction of 3, 6 or 9
// digits only when it is not zero.
std::string format_rfc3339(TimePoint t);

// The stamp of a write made now: format_rfc3339(now()), but later than
// every stamp observed (a hybrid logical clock): when the clock is not past
// the newest stamp seen, that stamp plus a millisecond.
std::string now_rfc3339();

// How far ahead of the clock a received stamp may move the stamps of this
// process.
inline constexpr std::chrono::minutes kStampLeadBound{5};

// A stamp received from another PC (RFC 3339; any other text is ignored):
// later stamps of this process come after it, or after the clock plus
// kStampLeadBound when it is further ahead than that.
void observe_stamp(std::string_view stamp);

// The newest stamp observed (as bounded), or empty for none.
std::string newest_observed_stamp();

// Forgets the stamps observed (tests).
void reset_observed_stamps_for_tests();

// An RFC 3339 date-time ("2024-05-01T10:00:00.5+05:30", "...Z", any offset,
// any number of fraction digits) as an instant; none for anything else, and
// for an instant the clock's nanoseconds cannot hold (outside about 1677
// to 2262).
std::optional<TimePoint> parse_rfc3339(std::string_view text);

// The same reading in whole seconds (the fraction dropped), for any year
// RFC 3339 can write.
std::optional<std::chrono::sys_seconds> parse_rfc3339_seconds(std::string_view text);

// The current date in UTC, "YYYY-MM-DD".
std::string utc_date_today();

// The current date in the PC's local time zone (TZ), "YYYY-MM-DD".
std::string local_date_today();

// Replaces the clock; an empty function restores the system clock.
void set_clock_for_tests(std::function<TimePoint()> clock);

}  // namespace ledgora
