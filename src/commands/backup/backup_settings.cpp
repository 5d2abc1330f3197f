// Backup settings: one record over the company's settings and the
// installation's preferences (schedule and last automatic run are per PC).
#include <charconv>

#include "app/connections.h"
#include "base/text.h"
#include "commands/backup/backup_commands.h"
#include "commands/backup/backup_internal.h"
#include "records/queries_backup.h"

namespace ledgora::commands {
namespace backup {
namespace {

// Builds one settings record from two stores: the installation's preferences, which hold the
// schedule and the last automatic run, and the company database, which holds the rest. Loading
// asks the preference first and falls back to the company's row, copying what it finds there into
// the preference. Saving puts schedule and retention into their stored form, writes both stores
// and loads again. Flags and numbers that cannot be read give a default, not an error; a failing
// store ends the call with its error.
bool parse_flag_setting(const std::optional<std::string>& v, bool fallback) {
  if (!v) return fallback;
  if (*v == "1" || *v == "yes" || *v == "true" || *v == "TRUE") return true;
  if (*v == "0" || *v == "no" || *v == "false" || *v == "FALSE") return false;
  return fallback;
}

// Text that is missing, not a plain number or too large for 64 bits gives 30; a readable number
// below 2 gives 1. So "+45" gives 45, "-5" gives 1 and "12 days" gives 30.
int64_t parse_retention(const std::optional<std::string>& v) {
  int64_t out = 30;
  if (v) {
    std::string_view s = *v;
    bool negative = false;
    if (!s.empty() && (s[0] == '+' || s[0] == '-')) {
      negative = s[0] == '-';
      // std::from_chars accepts no leading plus, so the sign is cut off here and only a minus is
      // put back.
      s.remove_prefix(1);
    }
    if (!s.empty() && s.find_first_not_of("0123456789") == std::string_view::npos) {
      const std::string t = (negative ? "-" : "") + std::string(s);
      int64_t parsed = 0;
      auto [p, ec] = std::from_chars(t.data(), t.data() + t.size(), parsed);
      if (ec == std::errc() && p == t.data() + t.size()) out = parsed;
    }
  }
  return out < 2 ? 1 : out;
}

bool blank(const std::string& s) { return trim_unicode(s).empty(); }

}  // namespace

Result<std::optional<std::string>> read_setting(db::Connection& conn, const std::string& key) {
  return db::query_optional_row(conn, sql::query_backup_setting, {key}, db::text0);
}

Result<void> write_setting(db::Connection& conn, const std::string& key, const std::string& value) {
  LG_TRY(db::execute(conn, sql::query_upsert_backup_setting, {key, value}));
  return ok_result();
}

// The match is exact once the spaces around the text are trimmed: " 12h " gives "12h", "daily"
// gives "1d", but "Daily" gives "off", as does any other unknown text.
std::string normalize_backup_schedule(std::string_view schedule) {
  const std::string s = trim_unicode(schedule);
  for (const char* known : {"off", "1m", "1h", "12h", "1d", "7d"}) {
    if (s == known) return s;
  }
  return s == "daily" ? "1d" : "off";
}

Result<BackupSettings> load_backup_settings(db::Connection& conn) {
  BackupSettings out;
  // A preference that is present decides even when its text is unknown and ends up as "off"; the
  // company's row counts only when there is none.
  if (auto pref = LG_TRY(app_pref_get("backup_schedule"))) {
    out.schedule = normalize_backup_schedule(*pref);
  } else {
    out.schedule = normalize_backup_schedule(LG_TRY(read_setting(conn, "backup_schedule")).value_or("off"));
    LG_TRY(app_pref_set("backup_schedule", out.schedule));
  }
  auto last = LG_TRY(app_pref_get("backup_last_auto_at"));
  // A blank time counts as absent. When both stores have none, the field keeps its default and
  // nothing is written.
  if (last && !blank(*last)) {
    out.last_auto_at = *last;
  } else {
    auto company_last = LG_TRY(read_setting(conn, "backup_last_auto_at"));
    if (company_last && !blank(*company_last)) {
      LG_TRY(app_pref_set("backup_last_auto_at", *company_last));
      out.last_auto_at = *company_last;
    }
  }
  out.gdrive_email = LG_TRY(read_setting(conn, "backup_gdrive_email")).value_or("");
  auto token = app_pref_get(kGdriveRefreshToken);
  // The stored token decides whether Drive is on, not the row "backup_gdrive_enabled". A token
  // that cannot be read means off and does not fail the load.
  out.gdrive_enabled = token.ok() && *token && !(*token)->empty();
  if (out.gdrive_enabled) {
    auto email = app_pref_get(kGdriveEmail);
    if (email.ok() && *email && !(*email)->empty()) out.gdrive_email = **email;
  }
  // Without a readable row local backups are on, while cloud backups below are off.
  out.local_enabled = parse_flag_setting(LG_TRY(read_setting(conn, "backup_local_enabled")), true);
  out.local_path = LG_TRY(read_setting(conn, "backup_local_path")).value_or("");
  out.cloud_enabled = parse_flag_setting(LG_TRY(read_setting(conn, "backup_cloud_enabled")), false);
  out.retention_days = parse_retention(LG_TRY(read_setting(conn, "backup_retention_days")));
  return out;
}

Result<BackupSettings> backup_settings_of(DbState& state) {
  return with_company_conn(state, [](db::Connection& conn) { return load_backup_settings(conn); });
}

}  // namespace backup

Result<BackupSettings> get_backup_settings(DbState& state) { return backup::backup_settings_of(state); }

Result<BackupSettings> save_backup_settings(DbState& state, BackupSettings settings) {
  const std::string schedule = backup::normalize_backup_schedule(settings.schedule);
  // The same lower limit as in parse_retention: 0 or -3 is stored as 1.
  const int64_t retention = settings.retention_days < 2 ? 1 : settings.retention_days;
  // This has to come before the load at the end, which takes the schedule from the preference and
  // not from the company's row.
  LG_TRY(app_pref_set("backup_schedule", schedule));
  return with_company_conn(state, [&](db::Connection& conn) -> Result<BackupSettings> {
    LG_TRY(db::in_transaction(conn, [&]() -> Result<void> {
      using backup::write_setting;
      LG_TRY(write_setting(conn, "backup_local_enabled", settings.local_enabled ? "1" : "0"));
      LG_TRY(write_setting(conn, "backup_local_path", settings.local_path));
      LG_TRY(write_setting(conn, "backup_gdrive_enabled", settings.gdrive_enabled ? "1" : "0"));
      LG_TRY(write_setting(conn, "backup_gdrive_email", settings.gdrive_email));
      LG_TRY(write_setting(conn, "backup_cloud_enabled", settings.cloud_enabled ? "1" : "0"));
      LG_TRY(write_setting(conn, "backup_retention_days", std::to_string(retention)));
      return write_setting(conn, "backup_schedule", schedule);
    }));
    // The answer can differ from what was passed in: gdrive_enabled follows the token, and
    // last_auto_at comes from the stores because saving does not write it.
    return backup::load_backup_settings(conn);
  });
}

}  // namespace ledgora::commands
