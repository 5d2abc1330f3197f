// The bodies of the backup area's commands, one declaration each, grouped by
// the file that defines them; register.cpp adds them to the table.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "app/app_handle.h"
#include "app/db_state.h"
#include "base/result.h"
#include "records/backup_records.h"
#include "records/record.h"

namespace ledgora::commands {

// backup_settings.cpp
Result<BackupSettings> get_backup_settings(DbState& state);
Result<BackupSettings> save_backup_settings(DbState& state, BackupSettings settings);

// backup_history.cpp
Result<std::vector<BackupRecord>> list_backups(DbState& state);
Result<OkMessage> run_retention_cleanup(DbState& state);

// local_backup.cpp
Result<BackupRecord> create_local_backup(DbState& state);
// One local backup of the open company; the caller holds the backup lock.
Result<BackupRecord> write_local_backup(DbState& state);

// restore.cpp
Result<BackupRecord> restore_local_backup(DbState& state, std::string backup_id);
Result<BackupRecord> import_existing_backup(DbState& state, std::string path);

// cloud_backup.cpp
Result<BackupRecord> create_cloud_backup(DbState& state, std::string api_base_url);
Result<std::vector<CloudRemoteFile>> list_cloud_backups(std::string api_base_url);
Result<BackupRecord> restore_cloud_backup(DbState& state, std::string api_base_url, std::string backup_id);
// Uploads a cloud backup when the company holds any party, item, invoice or
// payment; answers whether it did. The caller (clearing a shop) holds the
// backup lock.
Result<bool> backup_to_cloud_before_clear(DbState& state, const std::string& api_base_url);

// drive_backup.cpp
Result<OkMessage> connect_gdrive(AppHandle& app, DbState& state, std::string recovery_password);
Result<OkMessage> cancel_gdrive_connect();
Result<OkMessage> disconnect_gdrive(DbState& state);
Result<BackupRecord> create_gdrive_backup(DbState& state);
Result<std::vector<GdriveBackupFile>> list_gdrive_backups(DbState& state);
Result<BackupRecord> restore_gdrive_backup(DbState& state, std::string file_id,
                                           std::optional<std::string> recovery_password);

}  // namespace ledgora::commands
