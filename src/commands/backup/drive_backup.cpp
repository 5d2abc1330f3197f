// Google Drive: connecting and disconnecting the account, and backups of the
// open company in Drive's application-data folder.
#include "app/connections.h"
#include "app/process_locks.h"
#include "base/clock.h"
#include "base/text.h"
#include "base/uuid.h"
#include "commands/backup/backup_commands.h"
#include "commands/backup/backup_internal.h"
#include "crypto/backup_crypto.h"
#include "gdrive/drive_files.h"
#include "gdrive/google_oauth.h"
#include "gdrive/google_signin.h"

namespace ledgora::commands {
namespace backup {
namespace {

// Connects a Google account and keeps encrypted backups of the open company in Drive. The refresh
// token, the account's email and the recovery passphrase are preferences of the installation,
// while the company database gets a switch, the email and the history. A non-empty refresh token
// is what counts as connected; one that cannot be read counts as not connected. A restore
// downloads and decrypts first, takes the backup lock only to replace the local file and the
// database, and writes its history row last.
bool drive_connected() {
  auto token = app_pref_get(kGdriveRefreshToken);
  return token.ok() && *token && !(*token)->empty();
}

// Needs an open company. The rows written here do not make Drive connected: drive_connected looks
// at the token alone.
Result<void> store_drive_settings(DbState& state, const std::string& email, bool enabled) {
  return with_company_conn(state, [&](db::Connection& conn) -> Result<void> {
    LG_TRY(write_setting(conn, "backup_gdrive_email", email));
    return write_setting(conn, "backup_gdrive_enabled", enabled ? "1" : "0");
  });
}

}  // namespace

Result<BackupRecord> write_drive_backup(DbState& state) {
  if (!drive_connected()) return AppError::backup("Connect Google Drive first (Settings → Backup).");
  auto passphrase = LG_TRY(app_pref_get(kGdrivePassphrase));
  // A token alone is not enough, because the file is encrypted with this passphrase. The check
  // comes before the snapshot, so no work is done for a backup that could not be locked.
  if (!passphrase || passphrase->empty()) {
    return AppError::backup("Drive recovery password missing. Disconnect and connect Google Drive again.");
  }
  const std::string company_id = LG_TRY(require_open_company_id(state));
  const std::string name = "ledgora_" + company_id + kBackupExt;
  const std::string file = LG_TRY(encrypted_company_backup(company_id, *passphrase));
  // The upload comes before the pruning, which is given the new file's id; a failed upload returns
  // here and leaves the earlier backups alone. A failed pruning does not fail the backup.
  GdriveBackupFile uploaded = LG_TRY(gdrive::upload_drive_backup(name, file));
  (void)gdrive::prune_drive_backups(company_id, uploaded.id);
  BackupRecord record{new_uuid_v4(), company_id, now_rfc3339(), "gdrive", uploaded.id, static_cast<int64_t>(file.size()), "ok"};
  LG_TRY(with_company_conn(state, [&](db::Connection& conn) -> Result<void> {
    LG_TRY(write_setting(conn, "backup_gdrive_enabled", "1"));
    auto email = app_pref_get(kGdriveEmail);
    // Without a readable email the company's row keeps the one it has.
    if (email.ok() && *email && !(*email)->empty()) LG_TRY(write_setting(conn, "backup_gdrive_email", **email));
    LG_TRY(upsert_backup_history(conn, record));
    return ok_result();
  }));
  return record;
}

}  // namespace backup

Result<OkMessage> connect_gdrive(AppHandle& app, DbState& state, std::string recovery_password) {
  // Set before the sign-in starts, so a password that is refused ends the call before any account
  // is connected.
  LG_TRY(gdrive::set_drive_recovery_password(recovery_password));
  const std::string email = LG_TRY(gdrive::connect_drive_account(app));
  LG_TRY(backup::store_drive_settings(state, email, true));
  return OkMessage{true, "Google Drive connected as " + email +
                             ". Backups upload to hidden Drive app data. Remember your recovery password — you need it "
                             "to restore on another PC."};
}

Result<OkMessage> cancel_gdrive_connect() {
  // Only raises a flag and returns at once; it does not wait for a running sign-in to stop.
  gdrive::gdrive_connect_cancelled().exchange(true);
  return OkMessage{true, "Google Drive connect cancelled."};
}

Result<OkMessage> disconnect_gdrive(DbState& state) {
  // The tokens go first because they decide whether Drive is connected; when clearing them fails,
  // the company's rows stay as they were.
  LG_TRY(gdrive::clear_gdrive_tokens());
  LG_TRY(backup::store_drive_settings(state, "", false));
  return OkMessage{true, "Google Drive disconnected."};
}

Result<BackupRecord> create_gdrive_backup(DbState& state) {
  // write_drive_backup takes no lock, so the command holds it for the snapshot, the upload and the
  // pruning.
  ProcessLockGuard lock = LG_TRY(try_lock_backup());
  return backup::write_drive_backup(state);
}

Result<std::vector<GdriveBackupFile>> list_gdrive_backups(DbState& state) {
  if (!backup::drive_connected()) return AppError::backup("Google Drive is not connected");
  // Having no company open is no error here: the listing is then asked for without a company id.
  auto id = require_open_company_id(state);
  return gdrive::list_drive_backups(id.ok() ? std::optional<std::string>(*id) : std::nullopt);
}

Result<BackupRecord> restore_gdrive_backup(DbState& state, std::string file_id,
                                           std::optional<std::string> recovery_password) {
  if (!backup::drive_connected()) return AppError::backup("Google Drive is not connected");
  const std::string id = trim_unicode(file_id);
  if (id.empty()) return AppError::invalid("missing Drive file id");
  const std::string company_id = LG_TRY(require_open_company_id(state));
  BackupSettings settings = LG_TRY(backup::backup_settings_of(state));
  // The folder is settled before the swap, from the settings of the database being replaced.
  const std::string folder = LG_TRY(backup::backup_folder(settings.local_path));
  backup::write_prerestore_copy(state, company_id, folder);
  const std::string file = LG_TRY(gdrive::download_drive_file(id));
  // A wrong recovery password ends the restore here, with the local backup file and the database
  // not yet replaced.
  const std::string plain = LG_TRY(backup::try_decrypt_backup(file, recovery_password));
  {
    // Before the local backup file is touched: no backup writes it meanwhile.
    ProcessLockGuard lock = LG_TRY(try_lock_backup());
    LG_TRY(backup::write_file_replacing(backup::backup_file_path(folder, company_id), file));
    // The guard is passed along, so the swap runs under the same hold of the lock as the file
    // written just before.
    LG_TRY(backup::replace_company_database(state, company_id, plain, lock));
  }
  BackupRecord record{new_uuid_v4(), company_id, now_rfc3339(), "gdrive", id, static_cast<int64_t>(file.size()), "restored"};
  // Recorded after the swap, so that the row lands in the restored database and not in the one it
  // replaced.
  LG_TRY(backup::record_backup_history(state, record));
  return record;
}

}  // namespace ledgora::commands
