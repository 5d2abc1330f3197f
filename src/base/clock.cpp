#include "base/clock.h"

#include <cstdio>
#include <ctime>
#include <mutex>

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

}  // namespace

TimePoint now() {
  std::lock_guard<std::mutex> lock(clock_mutex());
  if (test_clock()) return test_clock()();
  return std::chrono::system_clock::now();
}

void set_clock_for_tests(std::function<TimePoint()> clock) {
  std::lock_guard<std::mutex> lock(clock_mutex());
  test_clock() = std::move(clock);
}

std::string format_rfc3339(TimePoint t) {
  using namespace std::chrono;
  auto ns_total = duration_cast<nanoseconds>(t.time_since_epoch()).count();
  long long secs = ns_total / 1'000'000'000;
  long long nanos = ns_total % 1'000'000'000;
  if (nanos < 0) { nanos += 1'000'000'000; secs -= 1; }
  std::time_t tt = static_cast<std::time_t>(secs);
  std::tm tm{};
  gmtime_r(&tt, &tm);
  char buf[64];
  int n = std::snprintf(buf, sizeof buf, "%04d-%02d-%02dT%02d:%02d:%02d", tm.tm_year + 1900,
                        tm.tm_mon + 1, tm.tm_mday, tm.tm_hour, tm.tm_min, tm.tm_sec);
  std::string out(buf, static_cast<size_t>(n));
  if (nanos != 0) {
    char frac[16];
    if (nanos % 1'000'000 == 0) {
      std::snprintf(frac, sizeof frac, ".%03lld", nanos / 1'000'000);
    } else if (nanos % 1'000 == 0) {
      std::snprintf(frac, sizeof frac, ".%06lld", nanos / 1'000);
    } else {
      std::snprintf(frac, sizeof frac, ".%09lld", nanos);
    }
    out += frac;
  }
  out += "+00:00";
  return out;
}

std::string now_rfc3339() { return format_rfc3339(now()); }

}  // namespace ledgora
