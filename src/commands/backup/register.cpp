// The backup area's commands, one line each: add(table, "name", {"argKey", ...},
// body[, dispatch::Mode::Async]).
#include "commands/backup/backup_commands.h"
#include "commands/program/program_table.h"

namespace ledgora::commands {

void register_backup_commands(dispatch::CommandTable& table) {
  using dispatch::add;
  add(table, "get_backup_settings", {}, get_backup_settings);
  add(table, "save_backup_settings", {"settings"}, save_backup_settings);
  add(table, "list_backups", {}, list_backups);
  add(table, "create_local_backup", {}, create_local_backup);
  // The body takes only a .ledgorabak file, in either letter case, that this PC's device id can
  // decrypt; a file already on record gives back its existing row.
  add(table, "import_existing_backup", {"path"}, import_existing_backup);
  // With no password key here, the body tries the stored passphrase, then the device id, then the
  // cloud passphrase; a row whose file is gone is refused.
  add(table, "restore_local_backup", {"backupId"}, restore_local_backup);
  add(table, "run_retention_cleanup", {}, run_retention_cleanup);
  add(table, "create_cloud_backup", {"apiBaseUrl"}, create_cloud_backup);
  add(table, "list_cloud_backups", {"apiBaseUrl"}, list_cloud_backups);
  add(table, "restore_cloud_backup", {"apiBaseUrl", "backupId"}, restore_cloud_backup);
  // The one entry that names a mode; the others leave add's last argument at its default.
  add(table, "connect_gdrive", {"recoveryPassword"}, connect_gdrive, dispatch::Mode::Async);
  add(table, "cancel_gdrive_connect", {}, cancel_gdrive_connect);
  add(table, "disconnect_gdrive", {}, disconnect_gdrive);
  add(table, "list_gdrive_backups", {}, list_gdrive_backups);
  add(table, "create_gdrive_backup", {}, create_gdrive_backup);
  add(table, "restore_gdrive_backup", {"fileId", "recoveryPassword"}, restore_gdrive_backup);
}

}  // namespace ledgora::commands
