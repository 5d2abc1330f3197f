// The automatic backup: a thread that, every period, checks whether the open
// company's schedule has come due and then writes a local and/or a Drive
// backup, telling the interface with "backup://auto".
//
// Timing: the tick reads the clock of base/clock.h (a test clock when set);
// the thread's first delay and period are given to it, and a stop wakes it
// at once, so that the process never waits for a sleeping thread at exit.
//
// Thread-safety: the tick takes the backup lock with a try-lock; the thread
// object is owned by one thread (started and stopped by its owner).
#pragma once

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <optional>
#include <string>
#include <thread>

#include "app/app_handle.h"
#include "app/db_state.h"

namespace ledgora::commands {

// Seconds between automatic backups of a schedule; none for "off" or anything unknown.
std::optional<int64_t> backup_schedule_seconds(const std::string& schedule);
// One check and, when due, one run (reported only through the event).
void auto_backup_tick(AppHandle& app, DbState& state);

class AutoBackupThread {
 public:
  AutoBackupThread(DbState& state, AppHandle& app, std::chrono::milliseconds first_delay = std::chrono::seconds(5),
                   std::chrono::milliseconds period = std::chrono::seconds(30));
  ~AutoBackupThread();  // stops and joins
  AutoBackupThread(const AutoBackupThread&) = delete;
  AutoBackupThread& operator=(const AutoBackupThread&) = delete;

  void stop();
  int64_t ticks() const;  // ticks run so far

 private:
  void run(std::chrono::milliseconds first_delay, std::chrono::milliseconds period);

  DbState& state_;
  AppHandle& app_;
  mutable std::mutex mu_;
  std::condition_variable cv_;
  bool stopping_ = false;  // guarded by mu_
  int64_t ticks_ = 0;      // guarded by mu_
  std::thread thread_;
};

}  // namespace ledgora::commands
