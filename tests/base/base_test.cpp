#include <gtest/gtest.h>

#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <ctime>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "base/ascii.h"
#include "base/clock.h"
#include "base/poison_mutex.h"
#include "base/release.h"
#include "base/text.h"
#include "base/utf8.h"
#include "base/uuid.h"

namespace ledgora {
namespace {

TEST(SeedIds, KnownVectors) {
  EXPECT_EQ(stable_seed_id("abc", "unit-pcs"), "4c4e4bb6-202b-56ba-9269-e4cc1734e320");
  EXPECT_EQ(stable_seed_id("abc", "pm-cash"), "cfe30e3e-2cc7-5171-bfbb-d815090ee150");
  // Scope and key are used as given: case matters, and scopes differ.
  EXPECT_NE(stable_seed_id("ABC", "unit-pcs"), stable_seed_id("abc", "unit-pcs"));
  EXPECT_NE(stable_seed_id("c1", "unit-pcs"), stable_seed_id("c2", "unit-pcs"));
  // Legacy ids hash the key alone, which is the scoped form without ":".
  EXPECT_EQ(legacy_seed_id("unit-pcs"), uuid_v5(kSeedNamespace, "unit-pcs"));
  EXPECT_NE(legacy_seed_id("unit-pcs"), stable_seed_id("", "unit-pcs"));
}

TEST(SeedIds, VersionAndVariantNibbles) {
  for (const char* key : {"", "a", "unit-pcs", "variant-formal-shirt-m-white"}) {
    std::string id = stable_seed_id("scope", key);
    ASSERT_EQ(id.size(), 36u);
    EXPECT_EQ(id[14], '5');
    EXPECT_NE(std::string("89ab").find(id[19]), std::string::npos) << id;
  }
  std::string v4 = new_uuid_v4();
  EXPECT_EQ(v4[14], '4');
  EXPECT_NE(v4, new_uuid_v4());
}

// The first twelve hex digits are the time in milliseconds; an id made a
// millisecond later sorts after.
TEST(TimeOrderedIds, TimeFirstThenVersionAndVariant) {
  using namespace std::chrono;
  const auto before = duration_cast<milliseconds>(system_clock::now().time_since_epoch()).count();
  const std::string first = new_uuid_v7();
  const auto after = duration_cast<milliseconds>(system_clock::now().time_since_epoch()).count();
  ASSERT_EQ(first.size(), 36u);
  EXPECT_EQ(first[14], '7');
  EXPECT_NE(std::string("89ab").find(first[19]), std::string::npos) << first;
  const long long at = std::stoll(first.substr(0, 8) + first.substr(9, 4), nullptr, 16);
  EXPECT_GE(at, before);
  EXPECT_LE(at, after);
  std::this_thread::sleep_for(milliseconds(2));
  const std::string second = new_uuid_v7();
  EXPECT_LT(first, second);
  EXPECT_NE(first.substr(14), new_uuid_v7().substr(14));
}

// Random ids come from blocks of the system's random bytes: thousands of
// them (many blocks, on two threads) are all different, and a forked child
// does not hand out the ids its parent goes on with.
TEST(RandomIds, NoneRepeatsAcrossBlocksThreadsOrAFork) {
  std::set<std::string> ids;
  std::vector<std::string> other;
  std::thread t([&other] {
    for (int i = 0; i < 3000; ++i) other.push_back(i % 2 ? new_uuid_v4() : new_uuid_v7());
  });
  for (int i = 0; i < 3000; ++i) ids.insert(i % 2 ? new_uuid_v4() : new_uuid_v7());
  t.join();
  ids.insert(other.begin(), other.end());
  EXPECT_EQ(ids.size(), 6000u);

  int fds[2];
  ASSERT_EQ(pipe(fds), 0);
  const pid_t child = fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    const std::string id = new_uuid_v4() + new_uuid_v4();
    const bool written = write(fds[1], id.data(), id.size()) == static_cast<ssize_t>(id.size());
    _exit(written ? 0 : 1);
  }
  close(fds[1]);
  const std::string parent = new_uuid_v4() + new_uuid_v4();
  std::string from_child(72, '\0');
  size_t got = 0;
  while (got < from_child.size()) {
    const ssize_t n = read(fds[0], from_child.data() + got, from_child.size() - got);
    if (n <= 0) break;
    got += static_cast<size_t>(n);
  }
  close(fds[0]);
  int status = 0;
  ASSERT_EQ(waitpid(child, &status, 0), child);
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
  ASSERT_EQ(got, from_child.size());
  EXPECT_NE(from_child.substr(0, 36), parent.substr(0, 36));
  EXPECT_NE(from_child.substr(36), parent.substr(36));
}

TEST(Rfc3339, FractionOnlyWhenNotZero) {
  using namespace std::chrono;
  struct Case {
    long long nanos;
    const char* want;
  } cases[] = {
      {0, "2026-12-15T04:00:46+00:00"},
      {123'000'000, "2026-12-15T04:00:46.123+00:00"},
      {123'456'000, "2026-12-15T04:00:46.123456+00:00"},
      {123'456'789, "2026-12-15T04:00:46.123456789+00:00"},
      {1'000'000, "2026-12-15T04:00:46.001+00:00"},
      {100, "2026-12-15T04:00:46.000000100+00:00"},
  };
  const TimePoint base{seconds{1797307246}};
  for (const auto& c : cases) {
    EXPECT_EQ(format_rfc3339(base + duration_cast<system_clock::duration>(nanoseconds{c.nanos})), c.want);
  }
  EXPECT_EQ(format_rfc3339(TimePoint{}), "1970-01-01T00:00:00+00:00");
}

// The date and time of instants from 1900 to 2200 (before 1970 too, leap
// days and year ends among them) as the C library's gmtime writes them.
TEST(Rfc3339, TheDateIsTheCalendarsOwn) {
  using namespace std::chrono;
  std::vector<long long> instants = {-1, -86400, 951782400, 951868799, 1703980800 - 1, 4107542400};
  for (long long s = -2208988800; s < 7258118400; s += 7'919'993) instants.push_back(s);
  for (const long long s : instants) {
    const std::time_t tt = static_cast<std::time_t>(s);
    std::tm tm{};
    ASSERT_NE(gmtime_r(&tt, &tm), nullptr);
    char want[40];
    ASSERT_GT(std::strftime(want, sizeof want, "%Y-%m-%dT%H:%M:%S", &tm), 0u);
    EXPECT_EQ(format_rfc3339(TimePoint{seconds{s}}), std::string(want) + "+00:00") << s;
    EXPECT_EQ(format_rfc3339(TimePoint{seconds{s}} + milliseconds{5}), std::string(want) + ".005+00:00") << s;
  }
}

TEST(Rfc3339, TestClockReplacesSystemClock) {
  set_clock_for_tests([] { return TimePoint{std::chrono::seconds{86400}}; });
  EXPECT_EQ(now_rfc3339(), "1970-01-02T00:00:00+00:00");
  set_clock_for_tests({});
  EXPECT_NE(now_rfc3339(), "1970-01-02T00:00:00+00:00");
}

// 1797307246 s after the epoch is 2026-12-15T04:00:46Z (the case above).
// A write's stamp comes after every stamp made or received: the clock's
// microsecond when it is past them, else one microsecond past the newest;
// the last three fraction digits are the PC's node part.
TEST(Stamps, ComeAfterWhatWasMadeOrSeenAndCarryTheNode) {
  TimePoint clock = *parse_rfc3339("2026-12-01T10:00:00Z");
  set_clock_for_tests([&] { return clock; });
  set_stamp_node("");  // the node part of an empty name, worked out below
  const std::string node_only = now_rfc3339();
  ASSERT_EQ(node_only.size(), std::string("2026-12-01T10:00:00.000000000+00:00").size()) << node_only;
  const std::string node = node_only.substr(26, 3);
  struct Case {
    const char* seen;
    std::string written;
  } cases[] = {
      {"2026-12-01T09:59:00Z", "2026-12-01T10:00:00.000000" + node + "+00:00"},       // behind the clock: the clock
      {"2026-12-01T10:02:00.5Z", "2026-12-01T10:02:00.500001" + node + "+00:00"},     // ahead: just after it
      {"2026-12-01T13:02:00.5+03:00", "2026-12-01T10:02:00.500001" + node + "+00:00"},  // any offset
      {"not a stamp", "2026-12-01T10:00:00.000000" + node + "+00:00"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.seen);
    reset_observed_stamps_for_tests();
    observe_stamp(c.seen);
    EXPECT_EQ(now_rfc3339(), c.written);
  }
  // Its own stamps never go back when the clock does.
  reset_observed_stamps_for_tests();
  clock = *parse_rfc3339("2026-12-02T10:00:00Z");
  const std::string ahead = now_rfc3339();
  clock = *parse_rfc3339("2026-12-01T10:00:00Z");
  const std::string after = now_rfc3339(), again = now_rfc3339();
  EXPECT_EQ(after, "2026-12-02T10:00:00.000001" + node + "+00:00");
  EXPECT_LT(ahead, after);
  EXPECT_LT(after, again);
  EXPECT_EQ(newest_observed_stamp(), again);
  // Two PCs that saw the same stamp make two different stamps after it.
  reset_observed_stamps_for_tests();
  observe_stamp(ahead);
  set_stamp_node("pc-one");
  const std::string one = now_rfc3339();
  reset_observed_stamps_for_tests();
  observe_stamp(ahead);
  set_stamp_node("pc-two");
  const std::string two = now_rfc3339();
  EXPECT_NE(one, two);
  EXPECT_GT(compare_stamps(one, ahead), 0);
  EXPECT_GT(compare_stamps(two, ahead), 0);
  set_stamp_node("");
  set_clock_for_tests({});
}

// Stamps are instants: any offset and fraction reads as its UTC form, and
// they order by instant, not by text.
TEST(Stamps, ReadAsInstantsInOneForm) {
  EXPECT_EQ(canonical_stamp("2026-12-01T15:30:00+05:30"), "2026-12-01T10:00:00+00:00");
  EXPECT_EQ(canonical_stamp("2026-12-01T10:00:00.5Z"), "2026-12-01T10:00:00.500+00:00");
  EXPECT_EQ(canonical_stamp("2026-12-01 10:00:00"), "2026-12-01T10:00:00+00:00");
  EXPECT_EQ(canonical_stamp("yesterday"), "");
  EXPECT_LT(compare_stamps("2026-12-01T15:29:00+05:30", "2026-12-01T10:00:00Z"), 0);  // text says otherwise
  EXPECT_EQ(compare_stamps("2026-12-01T15:30:00+05:30", "2026-12-01T15:30:00+05:30"), 0);
  EXPECT_GT(compare_stamps("2026-12-01T10:00:00Z", ""), 0);
  EXPECT_GT(compare_stamps("2026-12-01T10:00:00Z", "zzz"), 0);  // unreadable text comes first
}

TEST(Rfc3339, ParsesAnyOffsetAndFractionElseNone) {
  using namespace std::chrono;
  const TimePoint at{seconds{1797307246}};
  struct Case {
    const char* text;
    std::optional<TimePoint> want;
  } cases[] = {
      {"2026-12-15T04:00:46+00:00", at},
      {"2026-12-15T04:00:46Z", at},
      {"2026-12-15t04:00:46z", at},
      {"2026-12-15T09:30:46+05:30", at},
      {"2026-12-14T23:00:46-05:00", at},
      {"2026-12-15T04:00:46.5Z", at + milliseconds{500}},
      {"2026-12-15T04:00:46.123456789+00:00", at + duration_cast<system_clock::duration>(nanoseconds{123456789})},
      {"2026-12-15 04:00:46Z", std::nullopt},
      {"2026-12-15T04:00:46", std::nullopt},
      {"2026-12-15T04:00:46.Z", std::nullopt},
      {"2026-12-15T04:00:46+24:00", std::nullopt},
      {"2026-02-30T04:00:46Z", std::nullopt},
      {"2026-12-15T04:00:46Z ", std::nullopt},
      {"", std::nullopt},
      // Instants past the clock's nanoseconds read as none, never as a wrapped time.
      {"2300-01-01T00:00:00+00:00", std::nullopt},
      {"9999-12-31T23:59:59Z", std::nullopt},
      {"1600-01-01T00:00:00Z", std::nullopt},
  };
  for (const auto& c : cases) EXPECT_EQ(parse_rfc3339(c.text), c.want) << c.text;

  // Whole seconds reach every year RFC 3339 can write.
  const struct {
    const char* text;
    std::optional<sys_seconds> want;
  } wide[] = {
      {"2026-12-15T04:00:46.999Z", sys_seconds{seconds{1797307246}}},
      {"2300-01-01T05:30:00+05:30", sys_seconds{sys_days{year{2300} / 1 / 1}}},
      {"9999-12-31T23:59:59Z", sys_seconds{sys_days{year{9999} / 12 / 31}} + seconds{86399}},
      {"0001-01-01T00:00:00Z", sys_seconds{sys_days{year{1} / 1 / 1}}},
      {"soon", std::nullopt},
  };
  for (const auto& c : wide) EXPECT_EQ(parse_rfc3339_seconds(c.text), c.want) << c.text;
}

TEST(Ascii, ChangesOnlyAsciiLetters) {
  EXPECT_EQ(ascii_lower("\xC3\x84" "Bc-Z9"), "\xC3\x84" "bc-z9");  // Ä stays as its two bytes
  EXPECT_EQ(ascii_upper("shirt-s-\xC3\xA9"), "SHIRT-S-\xC3\xA9");
  EXPECT_TRUE(ascii_iequals("Content-Type", "content-TYPE"));
  EXPECT_FALSE(ascii_iequals("\xC3\x89", "\xC3\xA9"));  // É and é differ outside ASCII
  EXPECT_FALSE(ascii_iequals("ab", "abc"));
}

TEST(Utf8, ErrorTexts) {
  EXPECT_EQ(utf8_error("plain ascii"), std::nullopt);
  EXPECT_EQ(utf8_error("\xE2\x82\xB9 rupee"), std::nullopt);
  EXPECT_EQ(utf8_error("ab\xFF"), "invalid utf-8 sequence of 1 bytes from index 2");
  EXPECT_EQ(utf8_error("a\xE2\x82"), "incomplete utf-8 byte sequence from index 1");
  EXPECT_EQ(utf8_error("a\xE2\x82Z"), "invalid utf-8 sequence of 2 bytes from index 1");
  EXPECT_EQ(utf8_error("\xED\xA0\x80"), "invalid utf-8 sequence of 1 bytes from index 0");  // surrogate
  EXPECT_EQ(utf8_error("\xF0\x9F\x98Z"), "invalid utf-8 sequence of 3 bytes from index 0");
  EXPECT_EQ(utf8_lossy("a\xFF" "b"), "a\xEF\xBF\xBD" "b");
  // Valid text comes back as it is; each fault, wherever it starts, becomes one U+FFFD.
  const std::pair<std::string, std::string> lossy[] = {
      {"", ""},
      {"Ch\xC4\x81y \xE2\x82\xB9 \xF0\x9F\x98\x80", "Ch\xC4\x81y \xE2\x82\xB9 \xF0\x9F\x98\x80"},
      {"\xE2\x82\xB9\xFF", "\xE2\x82\xB9\xEF\xBF\xBD"},
      {"ab\xE2\x82", "ab\xEF\xBF\xBD"},
      {"\xC0x\xED\xA0\x80y", "\xEF\xBF\xBDx\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBDy"},
  };
  for (const auto& [in, out] : lossy) EXPECT_EQ(utf8_lossy(in), out) << in;
}

TEST(Text, TrimAndLowerFollowUnicode) {
  EXPECT_EQ(trim_unicode("  \t shop \n"), "shop");
  EXPECT_EQ(trim_unicode("\xC2\xA0\xE3\x80\x80" "dukaan" "\xE2\x80\xA8"), "dukaan");  // NBSP, ideographic space, LS
  EXPECT_EQ(trim_unicode("   "), "");
  EXPECT_EQ(to_lower_unicode("Owner@Shop.IN"), "owner@shop.in");
  EXPECT_EQ(to_lower_unicode("\xC3\x89" "COLE"), "\xC3\xA9" "cole");  // ÉCOLE
  EXPECT_EQ(trim_lower("  A\xCE\xA3  "), "a\xCF\x82");  // final sigma at word end
}

TEST(PoisonMutex, ExceptionThroughGuardBreaksLockForGood) {
  PoisonMutex<int> m(1);
  try {
    auto g = m.lock();
    ASSERT_TRUE(g);
    throw std::runtime_error("boom");
  } catch (const std::runtime_error&) {
  }
  EXPECT_TRUE(m.poisoned());
  EXPECT_FALSE(m.lock());
  PoisonMutex<int>::TryState st;
  EXPECT_FALSE(m.try_lock(&st));
  EXPECT_EQ(st, PoisonMutex<int>::TryState::Poisoned);
}

TEST(PoisonMutex, NormalReleaseAndBusyTryLock) {
  PoisonMutex<int> m(1);
  {
    auto g = m.lock();
    **g = 2;
    PoisonMutex<int>::TryState st;
    std::thread t([&] { EXPECT_FALSE(m.try_lock(&st)); });
    t.join();
    EXPECT_EQ(st, PoisonMutex<int>::TryState::Busy);
  }
  auto g = m.lock();
  ASSERT_TRUE(g);
  EXPECT_EQ(**g, 2);
  EXPECT_FALSE(m.poisoned());
}

TEST(Releases, CompareAsNumbersPartByPart) {
  struct Case {
    const char *a, *b;
    int order;
  } cases[] = {
      {"0.2.0", "0.1.12", 1}, {"0.1.12", "0.2.0", -1}, {"0.1.12", "0.1.9", 1}, {"0.2", "0.2.0", 0},
      {"v0.2.0", "0.2.0", 0}, {"0.2.0-rc1", "0.2.0", 0}, {"", "0.0.0", 0},      {"0.x.1", "0.0.1", 0},
      {"1.0.0", "0.99.99", 1}, {"99999999999.1", "0.1", 0},
  };
  for (const Case& c : cases) EXPECT_EQ(compare_releases(c.a, c.b), c.order) << c.a << " vs " << c.b;
}

}  // namespace
}  // namespace ledgora
