/*
 * Turns time stamps from text to instants and back, and makes new stamps that rise even when the
 * clock does not. One strict reader serves both RFC 3339 parsers; SQLite's form is rewritten into
 * RFC 3339 and goes the same way, so stamps are compared as instants where they can be read. Two
 * pieces of shared state have a mutex apiece: the replaceable clock, and the newest stamp with the
 * node part. now_rfc3339 reads the first, then advances the second, while observe_stamp pushes the
 * second forward from received text.
 */
#include "base/clock.h"

#include <cstdio>
#include <ctime>
#include <mutex>
#include <optional>
#include <string_view>

#include "base/siphash.h"

namespace ledgora {
namespace {

std::mutex& clock_mutex() {
  static std::mutex mu;
  return mu;
}
std::function<TimePoint()>& test_clock() {
  static std::function<TimePoint()> clock;
  return clock;
}

// Digits alone count, so a sign or blank fails. On failure out may hold a partial number, so
// callers drop it.
bool read_digits(std::string_view s, size_t pos, size_t count, int& out) {
  if (pos + count > s.size()) return false;
  out = 0;
  for (size_t i = pos; i < pos + count; ++i) {
    if (s[i] < '0' || s[i] > '9') return false;
    out = out * 10 + (s[i] - '0');
  }
  return true;
}

}  // namespace

namespace {

// An RFC 3339 date-time as whole seconds since the epoch (any year 0000 to
// 9999, so never out of range) and the fraction left over.
struct Rfc3339Reading {
  std::chrono::sys_seconds seconds;
  std::chrono::nanoseconds fraction;
};

std::optional<Rfc3339Reading> read_rfc3339(std::string_view s) {
  using namespace std::chrono;
  int year = 0, month = 0, day = 0, hour = 0, minute = 0, second = 0;
  // The first call proves four characters and the size check the other sixteen, so the direct
  // indexing stays in bounds. Twenty is the 19 of date and time plus at least one for the zone.
  if (!read_digits(s, 0, 4, year) || s.size() < 20 || s[4] != '-' || !read_digits(s, 5, 2, month) ||
      s[7] != '-' || !read_digits(s, 8, 2, day) || (s[10] != 'T' && s[10] != 't') || !read_digits(s, 11, 2, hour) ||
      s[13] != ':' || !read_digits(s, 14, 2, minute) || s[16] != ':' || !read_digits(s, 17, 2, second)) {
    return std::nullopt;
  }
  size_t i = 19;
  nanoseconds fraction{0};
  if (s[i] == '.') {
    const size_t start = ++i;
    // The first digit is worth 100,000,000 ns, so .5 adds 500,000,000. After nine digits scale is
    // 0 and further ones are consumed without effect.
    int64_t scale = 100000000;
    while (i < s.size() && s[i] >= '0' && s[i] <= '9') {
      fraction += nanoseconds((s[i] - '0') * scale);
      scale /= 10;
      ++i;
    }
    if (i == start) return std::nullopt;
  }
  if (i >= s.size()) return std::nullopt;
  minutes offset{0};
  if (s[i] == 'Z' || s[i] == 'z') {
    ++i;
  } else if (s[i] == '+' || s[i] == '-') {
    int oh = 0, om = 0;
    if (!read_digits(s, i + 1, 2, oh) || i + 3 >= s.size() || s[i + 3] != ':' || !read_digits(s, i + 4, 2, om) ||
        oh > 23 || om > 59) {
      return std::nullopt;
    }
    // The text gives local time, so the offset is subtracted at the end: 10:00 with +05:30 is 330
    // minutes ahead and reads as 04:30 UTC.
    offset = hours(oh) + minutes(om);
    if (s[i] == '-') offset = -offset;
    i += 6;
  } else {
    return std::nullopt;
  }
  if (i != s.size()) return std::nullopt;
  const year_month_day date{std::chrono::year(year), std::chrono::month(static_cast<unsigned>(month)),
                            std::chrono::day(static_cast<unsigned>(day))};
  // Second 60, a leap second, is let through and rolls over: 23:59:60 becomes 00:00:00 of the next
  // day. date.ok() refuses days such as 30 February.
  if (!date.ok() || hour > 23 || minute > 59 || second > 60) return std::nullopt;
  return Rfc3339Reading{sys_days(date) + hours(hour) + minutes(minute) + seconds(second) - offset, fraction};
}

}  // namespace

// The range is tested in whole seconds, before converting to the clock's finer unit, because a
// year such as 9999 could overflow in that conversion.
std::optional<TimePoint> parse_rfc3339(std::string_view s) {
  using namespace std::chrono;
  const std::optional<Rfc3339Reading> r = read_rfc3339(s);
  if (!r) return std::nullopt;
  // Whole seconds strictly inside the clock's range leave room for the fraction.
  const auto first = ceil<seconds>(TimePoint::min().time_since_epoch());
  const auto last = floor<seconds>(TimePoint::max().time_since_epoch());
  const seconds at = r->seconds.time_since_epoch();
  if (at <= first || at >= last) return std::nullopt;
  return TimePoint(duration_cast<TimePoint::duration>(at) + duration_cast<TimePoint::duration>(r->fraction));
}

std::optional<std::chrono::sys_seconds> parse_rfc3339_seconds(std::string_view text) {
  const std::optional<Rfc3339Reading> r = read_rfc3339(text);
  if (!r) return std::nullopt;
  return r->seconds;
}

TimePoint now() {
  std::lock_guard<std::mutex> lock(clock_mutex());
  // The test clock runs with the mutex held, so it must not call now() or set_clock_for_tests
  // itself.
  if (test_clock()) return test_clock()();
  return std::chrono::system_clock::now();
}

void reset_observed_stamps_for_tests();
void set_stamp_node_for_tests(int64_t node);

void set_clock_for_tests(std::function<TimePoint()> clock) {
  {
    std::lock_guard<std::mutex> lock(clock_mutex());
    test_clock() = std::move(clock);
  }
  // Stamps seen under another clock say nothing about this one, and the
  // node part waits for the next shop opened.
  reset_observed_stamps_for_tests();
  set_stamp_node_for_tests(0);
}

std::string format_rfc3339(TimePoint t) {
  using namespace std::chrono;
  // Written digit by digit: every stamp an apply compares or stores passes
  // through here.
  const auto ns_total = duration_cast<nanoseconds>(t.time_since_epoch()).count();
  long long secs = ns_total / 1'000'000'000;
  long long nanos = ns_total % 1'000'000'000;
  // Division truncates toward zero, so times before 1970 need a borrow: -1 ns gives nanos
  // 999,999,999 and secs -1, then in_day 86,399 and day -1, which is
  // 1969-12-31T23:59:59.999999999.
  if (nanos < 0) { nanos += 1'000'000'000; secs -= 1; }
  long long day = secs / 86400, in_day = secs % 86400;
  if (in_day < 0) { in_day += 86400; day -= 1; }
  const year_month_day date{sys_days{days{day}}};
  char buf[48];
  char* p = buf;
  auto put = [&p](long long v, int width) {
    for (int i = width - 1; i >= 0; --i, v /= 10) p[i] = static_cast<char>('0' + v % 10);
    p += width;
  };
  const int year = static_cast<int>(date.year());
  if (year >= 0 && year <= 9999) {
    put(year, 4);
  } else {
    p += std::snprintf(p, 16, "%04d", year);
  }
  *p++ = '-';
  put(static_cast<unsigned>(date.month()), 2);
  *p++ = '-';
  put(static_cast<unsigned>(date.day()), 2);
  *p++ = 'T';
  put(in_day / 3600, 2);
  *p++ = ':';
  put(in_day / 60 % 60, 2);
  *p++ = ':';
  put(in_day % 60, 2);
  if (nanos != 0) {
    *p++ = '.';
    // The shortest group of three that loses nothing: 120,000,000 ns prints as .120 and
    // 123,456,000 as .123456.
    if (nanos % 1'000'000 == 0) {
      put(nanos / 1'000'000, 3);
    } else if (nanos % 1'000 == 0) {
      put(nanos / 1'000, 6);
    } else {
      put(nanos, 9);
    }
  }
  for (char c : std::string_view("+00:00")) *p++ = c;
  return std::string(buf, static_cast<size_t>(p - buf));
}

namespace {

using std::chrono::microseconds;
using std::chrono::nanoseconds;

// The last three of a stamp's nine fraction digits.
constexpr int64_t kNodeParts = 1'000;

struct StampFloor {
  std::mutex mu;
  std::optional<TimePoint> floor;  // guarded by mu: the newest stamp made or observed
  int64_t node = 0;                // guarded by mu: this PC's node part
};
StampFloor& stamp_floor() {
  static StampFloor f;
  return f;
}

// Cuts off the node part. floor rounds down before 1970 too, where a cast would round toward zero.
TimePoint whole_microseconds(TimePoint t) { return std::chrono::floor<microseconds>(t); }

// "YYYY-MM-DD HH:MM:SS[.fff]" (SQLite's datetime('now') and friends) as the
// same instant in RFC 3339, UTC.
std::optional<TimePoint> parse_sqlite_time(std::string_view s) {
  if (s.size() < 19 || s[10] != ' ') return std::nullopt;
  std::string t(s);
  t[10] = 'T';
  t += 'Z';
  return parse_rfc3339(t);
}

std::optional<TimePoint> parse_stamp(std::string_view text) {
  if (auto t = parse_rfc3339(text)) return t;
  return parse_sqlite_time(text);
}

}  // namespace

void set_stamp_node_for_tests(int64_t node) {
  StampFloor& f = stamp_floor();
  std::lock_guard<std::mutex> lock(f.mu);
  f.node = node;
}

void set_stamp_node(std::string_view peer_name) {
  // The key is fixed, so a peer name gives the same node part on each run.
  SipHasher h(2, 4, 0x6c6564676f7261ULL, 0x7374616d70ULL);
  h.write(peer_name);
  StampFloor& f = stamp_floor();
  std::lock_guard<std::mutex> lock(f.mu);
  f.node = static_cast<int64_t>(h.finish() % static_cast<uint64_t>(kNodeParts));
}

std::string canonical_stamp(std::string_view text) {
  const std::optional<TimePoint> t = parse_stamp(text);
  return t ? format_rfc3339(*t) : std::string();
}

// "2024-05-01T10:00:00+05:30" and "2024-05-01 04:30:00" compare equal, since both become one
// instant first.
int compare_stamps(std::string_view a, std::string_view b) {
  const std::optional<TimePoint> ta = parse_stamp(a), tb = parse_stamp(b);
  if (ta && tb) {
    if (*ta == *tb) return 0;
    return *ta < *tb ? -1 : 1;
  }
  if (ta || tb) return ta ? 1 : -1;
  const int c = a.compare(b);
  return c < 0 ? -1 : (c > 0 ? 1 : 0);
}

std::string now_rfc3339() {
  // Read before f.mu is taken, so clock_mutex is not locked inside it.
  const TimePoint clock = whole_microseconds(now());
  StampFloor& f = stamp_floor();
  std::lock_guard<std::mutex> lock(f.mu);
  TimePoint us = clock;
  // With the floor at microsecond 123 plus node 456 and the clock at 123 or earlier, the stamp
  // gets microsecond 124. Dropping the floor's node part first still gives a later stamp, as a
  // node part is under one microsecond.
  if (f.floor && whole_microseconds(*f.floor) >= us) us = whole_microseconds(*f.floor) + microseconds(1);
  const TimePoint stamp = us + std::chrono::duration_cast<TimePoint::duration>(nanoseconds(f.node));
  // Stored under the same lock as the comparison; otherwise two threads could make the same stamp.
  f.floor = stamp;
  return format_rfc3339(stamp);
}

void observe_stamp(std::string_view stamp) {
  const std::optional<TimePoint> seen = parse_stamp(stamp);
  if (!seen) return;
  StampFloor& f = stamp_floor();
  std::lock_guard<std::mutex> lock(f.mu);
  if (!f.floor || *seen > *f.floor) f.floor = *seen;
}

std::string newest_observed_stamp() {
  StampFloor& f = stamp_floor();
  std::lock_guard<std::mutex> lock(f.mu);
  return f.floor ? format_rfc3339(*f.floor) : std::string();
}

void reset_observed_stamps_for_tests() {
  StampFloor& f = stamp_floor();
  std::lock_guard<std::mutex> lock(f.mu);
  f.floor.reset();
}

std::string clock_lead_text(std::chrono::minutes lead) {
  const long long m = lead.count() > 0 ? lead.count() : 0, days = m / 1440, hours = m % 1440 / 60, mins = m % 60;
  std::string out;
  if (days) out += std::to_string(days) + (days == 1 ? " day" : " days");
  if (hours) out += (out.empty() ? "" : " ") + std::to_string(hours) + " h";
  // Minutes are left out once there is a day: 1,565 gives "1 day 2 h", 95 gives "1 h 35 min".
  if (mins && !days) out += (out.empty() ? "" : " ") + std::to_string(mins) + " min";
  return out.empty() ? "a few minutes" : out;
}

std::string utc_date_today() {
  std::time_t t = std::chrono::system_clock::to_time_t(now());
  std::tm tm{};
  gmtime_r(&t, &tm);
  char buf[16];
  std::strftime(buf, sizeof buf, "%Y-%m-%d", &tm);
  return buf;
}

std::string local_date_today() {
  std::time_t t = std::chrono::system_clock::to_time_t(now());
  std::tm tm{};
  // localtime_r, unlike localtime, need not read TZ itself, so tzset does it first.
  tzset();
  localtime_r(&t, &tm);
  char buf[16];
  std::strftime(buf, sizeof buf, "%Y-%m-%d", &tm);
  return buf;
}

}  // namespace ledgora
