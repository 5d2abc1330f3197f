// The automatic backup: when a tick is due (on a test clock), which legs it
// runs, the event it sends, and a thread that starts, ticks and stops at once.
#include "commands/backup/auto_backup.h"

#include <chrono>
#include <mutex>
#include <thread>

#include "app/connections.h"
#include "app/process_locks.h"
#include "base/clock.h"
#include "commands/backup/backup_fixture.h"

namespace ledgora::testing {
namespace {

class EventLog : public NullAppHandle {
 public:
  void emit(const std::string& event, const OutJson& payload) override {
    std::lock_guard<std::mutex> lock(mu_);
    events_.push_back(event + " " + payload.dump());
  }
  std::vector<std::string> take() {
    std::lock_guard<std::mutex> lock(mu_);
    return std::exchange(events_, {});
  }

 private:
  std::mutex mu_;
  std::vector<std::string> events_;
};

class AutoBackupTest : public BackupFixture {
 protected:
  void SetUp() override {
    BackupFixture::SetUp();
    set_clock_for_tests([this] { return clock_; });
  }
  void TearDown() override { set_clock_for_tests({}); }
  void schedule(const std::string& s) { ASSERT_TRUE(app_pref_set("backup_schedule", s).ok()); }
  std::vector<std::string> tick() {
    commands::auto_backup_tick(events_, state_);
    return events_.take();
  }

  TimePoint clock_ = std::chrono::system_clock::from_time_t(1'800'000'000);
  EventLog events_;
};

const std::string kSaved = R"x(backup://auto {"status":"ok","message":"Auto backup saved (local)"})x";

TEST_F(AutoBackupTest, RunsWhenTheScheduleComesDue) {
  EXPECT_EQ(commands::backup_schedule_seconds("1m"), 60);
  EXPECT_EQ(commands::backup_schedule_seconds("7d"), 604800);
  for (const char* off : {"off", "daily", "2h", "1H", ""}) EXPECT_EQ(commands::backup_schedule_seconds(off), std::nullopt);

  EXPECT_TRUE(tick().empty());  // schedule off
  schedule("1h");
  EXPECT_EQ(tick(), std::vector<std::string>{kSaved});  // never run: due
  const std::string stamp = app_pref_get("backup_last_auto_at").value().value();
  EXPECT_EQ(stamp, format_rfc3339(clock_));
  EXPECT_EQ(setting("shop1", "backup_last_auto_at"), stamp);
  clock_ += std::chrono::seconds(3599);
  EXPECT_TRUE(tick().empty());
  clock_ += std::chrono::seconds(1);
  EXPECT_EQ(tick(), std::vector<std::string>{kSaved});

  // A stamp in the future waits for stamp + interval.
  ASSERT_TRUE(app_pref_set("backup_last_auto_at", format_rfc3339(clock_ + std::chrono::hours(5))).ok());
  clock_ += std::chrono::hours(5);
  EXPECT_TRUE(tick().empty());

  // The clock reads 2027-01-15; the schedule is "1h". A stamp that is no time
  // runs at once; one far ahead never comes due, where stamp + interval would
  // overflow the clock (regression: it ran at once and replaced the stamp).
  const struct {
    const char* stamp;
    bool runs;
  } stamps[] = {
      {"2026-01-01 10:00:00", true},
      {"soon", true},
      {"1600-01-01T00:00:00Z", true},
      {"2300-01-01T00:00:00+00:00", false},
      {"2300-01-01 00:00:00", false},
      {"2262-04-11T23:47:16.854775807Z", false},
      {"9999-12-31T23:59:59Z", false},
  };
  for (const auto& c : stamps) {
    ASSERT_TRUE(app_pref_set("backup_last_auto_at", c.stamp).ok());
    EXPECT_EQ(tick(), c.runs ? std::vector<std::string>{kSaved} : std::vector<std::string>{}) << c.stamp;
    if (!c.runs) {
      EXPECT_EQ(app_pref_get("backup_last_auto_at").value().value(), c.stamp);  // not replaced
    }
  }
}

TEST_F(AutoBackupTest, LegsLockAndFailures) {
  schedule("1m");
  {
    auto held = try_lock_backup();
    ASSERT_TRUE(held.ok());
    EXPECT_TRUE(tick().empty());  // a manual backup runs: skipped silently
  }
  // Drive switched on in the settings but not connected: only the local leg.
  auto conn = company_db("shop1");
  ASSERT_TRUE(db::execute(conn, "INSERT OR REPLACE INTO settings (key, value) VALUES ('backup_gdrive_enabled', '1')").ok());
  EXPECT_EQ(tick(), std::vector<std::string>{kSaved});

  // Connected, but the Drive leg fails: partial.
  ASSERT_TRUE(app_pref_set("gdrive_refresh_token", "r1").ok());
  clock_ += std::chrono::minutes(1);
  EXPECT_EQ(tick(), std::vector<std::string>{
                        R"x(backup://auto {"status":"partial","message":"Auto backup partial (local); Drive: backup error: )x"
                        R"(Drive recovery password missing. Disconnect and connect Google Drive again."})"});

  // Both legs fail: an error, no stamp, tried again at the next tick.
  ASSERT_TRUE(db::execute(conn, "INSERT OR REPLACE INTO settings (key, value) VALUES ('backup_local_path', ?1)",
                          {"/proc/no-such-place"}).ok());
  clock_ += std::chrono::minutes(1);
  const std::string stamp = app_pref_get("backup_last_auto_at").value().value();
  auto failed = tick();
  ASSERT_EQ(failed.size(), 1u);
  EXPECT_TRUE(failed[0].starts_with(R"(backup://auto {"status":"error","message":"Auto backup failed: local: io error: )"))
      << failed[0];
  EXPECT_EQ(app_pref_get("backup_last_auto_at").value().value(), stamp);
  EXPECT_EQ(tick().size(), 1u);

  // Nothing to do: no event at all.
  ASSERT_TRUE(app_pref_delete("gdrive_refresh_token").ok());
  ASSERT_TRUE(db::execute(conn, "INSERT OR REPLACE INTO settings (key, value) VALUES ('backup_local_enabled', '0')").ok());
  EXPECT_TRUE(tick().empty());
  ok("close_company");
  EXPECT_TRUE(tick().empty());
}

TEST_F(AutoBackupTest, TheThreadTicksAndStopsAtOnce) {
  schedule("1m");
  const auto started = std::chrono::steady_clock::now();
  {
    commands::AutoBackupThread thread(state_, events_, std::chrono::milliseconds(1), std::chrono::milliseconds(1));
    while (thread.ticks() < 3) std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  // The first tick backed up; the later ones found it not yet due.
  EXPECT_EQ(events_.take(), std::vector<std::string>{kSaved});
  {
    // Stopped long before its first tick would come.
    commands::AutoBackupThread idle(state_, events_);
    EXPECT_EQ(idle.ticks(), 0);
  }
  EXPECT_LT(std::chrono::steady_clock::now() - started, std::chrono::seconds(4));
}

}  // namespace
}  // namespace ledgora::testing
