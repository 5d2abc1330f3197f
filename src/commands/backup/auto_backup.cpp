#include "commands/backup/auto_backup.h"

#include <ctime>

#include "app/connections.h"
#include "app/events.h"
#include "app/process_locks.h"
#include "base/clock.h"
#include "commands/backup/backup_commands.h"
#include "commands/backup/backup_internal.h"

namespace ledgora::commands {
namespace {

// "%Y-%m-%d %H:%M:%S" read as UTC, in whole seconds (any year).
std::optional<std::chrono::sys_seconds> parse_plain_utc(const std::string& text) {
  std::tm tm{};
  const char* end = strptime(text.c_str(), "%Y-%m-%d %H:%M:%S", &tm);
  if (!end || *end != '\0') return std::nullopt;
  return std::chrono::sys_seconds(std::chrono::seconds(timegm(&tm)));
}

// Due once now is at or past the stamp plus the interval. The interval is
// taken off now (always in the clock's range) rather than added to the
// stamp, and a stamp the clock's nanoseconds cannot hold (a year past 2262)
// is compared in whole seconds: a stamp far ahead is never due, however the
// sum would overflow.
bool due(const std::optional<std::string>& last, int64_t interval) {
  using namespace std::chrono;
  if (!last) return true;
  const TimePoint current = now();
  if (std::optional<TimePoint> stamp = parse_rfc3339(*last)) return current - seconds(interval) >= *stamp;
  std::optional<sys_seconds> wide = parse_rfc3339_seconds(*last);
  if (!wide) wide = parse_plain_utc(*last);
  if (!wide) return true;
  return floor<seconds>(current) - seconds(interval) >= *wide;
}

std::string joined(const std::vector<std::string>& parts, const char* sep) {
  std::string out;
  for (const auto& p : parts) out += (out.empty() ? "" : sep) + p;
  return out;
}

Result<void> stamp_last_auto_backup(DbState& state) {
  // A time on the schedule, not a version of a row: the clock's own.
  const std::string stamp = format_rfc3339(now());
  LG_TRY(app_pref_set("backup_last_auto_at", stamp));
  return with_company_conn(state, [&](db::Connection& conn) { return backup::write_setting(conn, "backup_last_auto_at", stamp); });
}

}  // namespace

std::optional<int64_t> backup_schedule_seconds(const std::string& schedule) {
  if (schedule == "1m") return 60;
  if (schedule == "1h") return 3600;
  if (schedule == "12h") return 43200;
  if (schedule == "1d") return 86400;
  if (schedule == "7d") return 604800;
  return std::nullopt;
}

void auto_backup_tick(AppHandle& app, DbState& state) {
  if (!require_open_company_id(state).ok()) return;
  auto settings = backup::backup_settings_of(state);
  if (!settings.ok()) return;
  auto interval = backup_schedule_seconds(settings->schedule);
  if (!interval || !due(settings->last_auto_at, *interval)) return;
  const bool local = settings->local_enabled;
  auto token = app_pref_get(backup::kGdriveRefreshToken);
  const bool drive = settings->gdrive_enabled && token.ok() && *token && !(*token)->empty();
  if (!local && !drive) return;
  ProcessLock::TryState why{};
  auto lock = backup_lock().try_lock(&why);
  if (!lock) return;
  std::vector<std::string> saved, errors;
  if (local) {
    auto r = write_local_backup(state);
    if (r.ok()) saved.push_back("local");
    else errors.push_back("local: " + r.error().display());
  }
  if (drive) {
    auto r = backup::write_drive_backup(state);
    if (r.ok()) saved.push_back("Drive");
    else errors.push_back("Drive: " + r.error().display());
  }
  if (!saved.empty()) (void)stamp_last_auto_backup(state);
  OutJson event = OutJson::object();
  if (errors.empty()) {
    event["status"] = "ok";
    event["message"] = "Auto backup saved (" + joined(saved, ", ") + ")";
  } else if (saved.empty()) {
    event["status"] = "error";
    event["message"] = "Auto backup failed: " + joined(errors, "; ");
  } else {
    event["status"] = "partial";
    event["message"] = "Auto backup partial (" + joined(saved, ", ") + "); " + joined(errors, "; ");
  }
  lock->unlock();
  app.emit(events::kAutoBackup, event);
}

AutoBackupThread::AutoBackupThread(DbState& state, AppHandle& app, std::chrono::milliseconds first_delay,
                                   std::chrono::milliseconds period)
    : state_(state), app_(app) {
  thread_ = std::thread([this, first_delay, period] { run(first_delay, period); });
}

AutoBackupThread::~AutoBackupThread() { stop(); }

void AutoBackupThread::stop() {
  {
    std::lock_guard<std::mutex> lock(mu_);
    stopping_ = true;
  }
  cv_.notify_all();
  if (thread_.joinable()) thread_.join();
}

int64_t AutoBackupThread::ticks() const {
  std::lock_guard<std::mutex> lock(mu_);
  return ticks_;
}

void AutoBackupThread::run(std::chrono::milliseconds first_delay, std::chrono::milliseconds period) {
  std::chrono::milliseconds wait = first_delay;
  for (;;) {
    {
      std::unique_lock<std::mutex> lock(mu_);
      if (cv_.wait_for(lock, wait, [this] { return stopping_; })) return;
    }
    auto_backup_tick(app_, state_);
    {
      std::lock_guard<std::mutex> lock(mu_);
      ++ticks_;
    }
    wait = period;  // counted from the end of the tick
  }
}

}  // namespace ledgora::commands
