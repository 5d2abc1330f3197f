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

// The stamp of a write made now, in the canonical form of stamps
// (canonical_stamp): a hybrid logical clock. Its microseconds are the
// clock's, or one past the newest stamp this process made or observed when
// the clock is not past it (so it never goes back when the clock does); its
// last three fraction digits are this PC's node part, so two PCs never make
// the same stamp. Older releases read it as the instant it is.
std::string now_rfc3339();

// How far ahead of this PC's clock a received stamp may be. A row stamped
// further ahead is not taken: it waits until the clocks agree.
inline constexpr std::chrono::minutes kStampLeadBound{10};

// This PC's node part of a stamp (0 to 999), from its sync peer name.
void set_stamp_node(std::string_view peer_name);

// A stamp in its one stored form, format_rfc3339's (UTC, "+00:00", a
// fraction of 3, 6 or 9 digits only when not zero), which sorts as text in
// the order of the instants:
// any RFC 3339 date-time (any offset or fraction) or SQLite's own
// "YYYY-MM-DD HH:MM:SS[.fff]" (UTC). Empty for any other text.
std::string canonical_stamp(std::string_view text);

// Orders two stamps as instants (two texts of one instant are equal); an
// empty or unreadable stamp comes before every readable one, two of them by
// their text.
int compare_stamps(std::string_view a, std::string_view b);

// A stamp received from another PC (any form canonical_stamp reads; other
// text is ignored): later stamps of this process come after it. Stamps
// further ahead than kStampLeadBound are refused before they get here.
void observe_stamp(std::string_view stamp);

// The newest stamp this process made or observed, or empty for none.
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

// How far one clock is ahead of another, as a shopkeeper reads it: "1 day
// 2 h", "1 h 35 min", "7 min"; "a few minutes" for none.
std::string clock_lead_text(std::chrono::minutes lead);

// The current date in UTC, "YYYY-MM-DD".
std::string utc_date_today();

// The current date in the PC's local time zone (TZ), "YYYY-MM-DD".
std::string local_date_today();

// Replaces the clock; an empty function restores the system clock. Forgets
// the stamps observed and the node part (set again when a shop opens).
void set_clock_for_tests(std::function<TimePoint()> clock);

}  // namespace ledgora
