// The data folder, company file paths, and the connections of the back end:
// the shared company connection (opened by open_company_db, with migration),
// private company connections (one command or worker step) and the
// application database, which lists companies and keeps preferences.
#pragma once

#include <optional>
#include <string>

#include "base/result.h"
#include "records/db.h"

namespace ledgora {

inline constexpr int kSharedBusyMs = 5000;
inline constexpr int kPrivateBusyMs = 8000;

// LEDGORA_DATA_DIR (trimmed) when set and not blank, else
// $XDG_DATA_HOME (default ~/.local/share) + "/Ledgora/Ledgora/data".
// Created (mode 0700) when missing.
Result<std::string> resolve_data_dir();
// The "companies" folder of the data folder, created when missing.
Result<std::string> companies_dir();
// True when every character is A-Z, a-z, 0-9, '-' or '_'.
bool is_valid_company_id(const std::string& id);
// Path of a company's database file; refuses an id with other characters.
Result<std::string> company_db_path(const std::string& company_id);

// Private connection to an existing company database (no migration).
Result<db::Connection> open_company_connection(const std::string& company_id);
// The application database with its tables in place.
Result<db::Connection> open_app_db();

// Installation preferences (table app_prefs of the application database).
Result<std::optional<std::string>> app_pref_get(const std::string& key);
Result<void> app_pref_set(const std::string& key, const std::string& value);
// Removes a preference; absent keys are not an error.
Result<void> app_pref_delete(const std::string& key);

// "dev-" + a stable id of this machine, made and stored on first use.
Result<std::string> get_or_create_device_id();
// That stable id of this machine (device_uuid_from_machine_id of the
// system's machine id), or none when the system has none.
std::optional<std::string> machine_fingerprint();
// The stable part of a new device id: a UUID from an application-specific
// HMAC-SHA256 of the machine id text, or none when the text is blank.
std::optional<std::string> device_uuid_from_machine_id(const std::string& machine_id);

}  // namespace ledgora
