// What the backup commands share: settings reads, the history slot, the
// backup folder and its file names, the consistent copy of a company
// database, the safe write of a backup file, decryption with the passphrases
// this installation knows, and the swap of a restored database.
//
// Locks: the backup lock (process_locks.h) is taken by the commands that
// create a backup, by the Drive and cloud restores before they write the
// local backup file, and by replace_company_database when its caller does not
// hold it already; no other helper takes it. DbState's two locks are
// taken one at a time, only around their own statements.
#pragma once

#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "app/db_state.h"
#include "app/process_locks.h"
#include "base/result.h"
#include "records/backup_records.h"
#include "records/db.h"

namespace ledgora::commands::backup {

inline constexpr const char* kBackupExt = ".ledgorabak";
// The first 16 bytes of every SQLite database file.
inline constexpr std::string_view kSqliteFileHeader{"SQLite format 3\0", 16};
inline constexpr const char* kGdriveRefreshToken = "gdrive_refresh_token";
inline constexpr const char* kGdrivePassphrase = "gdrive_backup_passphrase";
inline constexpr const char* kGdriveEmail = "gdrive_email";

// --- settings -------------------------------------------------------------
Result<std::optional<std::string>> read_setting(db::Connection& conn, const std::string& key);
Result<void> write_setting(db::Connection& conn, const std::string& key, const std::string& value);
std::string normalize_backup_schedule(std::string_view schedule);
Result<BackupSettings> load_backup_settings(db::Connection& conn);
// load_backup_settings on the shared connection.
Result<BackupSettings> backup_settings_of(DbState& state);

// --- history --------------------------------------------------------------
// Fills the record's slot (its company and destination): an earlier row of
// the slot is updated and keeps its id, else the record is inserted with its
// own. Answers the id the slot's row now has.
Result<std::string> upsert_backup_history(db::Connection& conn, const BackupRecord& record);
Result<std::string> record_backup_history(DbState& state, const BackupRecord& record);
Result<void> compact_backup_history(db::Connection& conn, const std::string& company_id);

// --- folder and files -----------------------------------------------------
// sanitize_alnum: every scalar but A-Z a-z 0-9 becomes one "_".
std::string sanitize_alnum(std::string_view text);
// a-z 0-9 kept, A-Z lowered, every other scalar one "_".
std::string sanitize_lower_alnum(std::string_view text);
// The folder (created) for local_path and the signed-in account.
Result<std::string> backup_folder(const std::string& local_path);
std::string backup_file_path(const std::string& folder, const std::string& company_id);
std::string prerestore_path(const std::string& folder, const std::string& company_id);
Result<std::string> company_backup_slug(DbState& state);
// "%Y%m%d_%H%M%S" of now in UTC.
std::string backup_timestamp_text();
bool is_same_path(const std::string& a, const std::string& b);

// A file of this process's own, made new (never one that was there) and
// marked in use while the object lives (platform::InUseMark), removed when
// the object goes: a sweep of leftovers passes it by.
class TemporaryFile {
 public:
  static Result<TemporaryFile> make(std::string path);
  TemporaryFile(TemporaryFile&& other) noexcept
      : path_(std::exchange(other.path_, {})), fd_(std::exchange(other.fd_, -1)) {}
  TemporaryFile& operator=(TemporaryFile&&) = delete;
  ~TemporaryFile();
  const std::string& path() const { return path_; }
  // Open for reading and writing at offset 0.
  int fd() const { return fd_; }

 private:
  TemporaryFile(std::string path, int fd) : path_(std::move(path)), fd_(fd) {}
  std::string path_;
  int fd_ = -1;
};

// The leftovers of a backup, restore or upload that was cut short (the
// process killed, the PC switched off) beside the company's file: the
// snapshot and its encrypted copy, the restore's decrypted file and its
// database's side files, and the old file a swap kept when the swap is
// judged done (the company file sound) or put back in place when the new
// one is not a sound database and the old one is. Files a live process
// still marks in use are left alone. Called before the company is opened.
void sweep_company_file_leftovers(const std::string& company_id);
// The same in the backup folder the shop's settings name: the temporary
// files of a backup file being written (the local backup, the pre-restore
// copy, a downloaded backup kept there).
void sweep_backup_folder_leftovers(db::Connection& conn, const std::string& company_id);

// The company database as one consistent image (committed data only,
// never torn), taken on a private connection into a temporary file beside
// the company's file, so memory stays small whatever the shop's size.
// Backup "failed to read company db: ..." when it cannot be read.
Result<TemporaryFile> write_company_snapshot_file(const std::string& company_id);

// Writes bytes to a temporary file beside target, then moves it over target
// (a copy through a second temporary name when the move fails). Every call
// has temporary names of its own, made exclusively, so writers of one target
// that meet each leave a whole file and the last move wins.
Result<void> write_file_replacing(const std::string& target, std::string_view bytes);
// The same, the temporary file's content written by fill.
Result<void> write_file_replacing_with(const std::string& target, const std::function<Result<void>(int fd)>& fill);
// Tests only: called by write_file_replacing once its temporary file is
// made, before anything is written into it (empty: none).
void set_backup_write_pause_for_tests(std::function<void()> pause);
// Encrypts the database file at plain_path with the device id, in chunks,
// and writes it as target; answers the backup file's length.
Result<int64_t> write_encrypted_backup_file(const std::string& target, const std::string& plain_path);

// The backup file's bytes for an upload (Drive, the cloud portal): the
// snapshot encrypted through temporary files, so that only the encrypted
// file is ever held in memory.
Result<std::string> encrypted_company_backup(const std::string& company_id, std::string_view passphrase);

// --- restore --------------------------------------------------------------
// Tries the typed password (trimmed), the stored Drive password, the device
// id; extra candidates (the cloud key when signed in) come last.
Result<std::string> try_decrypt_backup(std::string_view file, const std::optional<std::string>& recovery_password,
                                       const std::vector<std::string>& extra = {});
// The same candidates, tried on the backup file at path without reading it
// into memory: the passphrase whose tag matches.
Result<std::string> find_backup_passphrase(const std::string& path, const std::optional<std::string>& recovery_password,
                                           const std::vector<std::string>& extra = {});
// replace_company_database for the backup file at path, decrypted in chunks
// into the temporary file that is checked and swapped in.
Result<void> replace_company_database_from_backup(DbState& state, const std::string& company_id,
                                                  const std::string& backup_path, const std::string& passphrase);
// Puts plain (a company database) in place of the open company's file:
// checked on a temporary copy first (defensive open, quick_check,
// migrations), swapped in under the backup and sync locks (each tried; busy:
// nothing changes) with every connection of the company closed, the old
// file kept until the new one has opened.
Result<void> replace_company_database(DbState& state, const std::string& company_id, const std::string& plain);
// The same, for a restore that took the backup lock itself before it wrote
// the company's local backup file.
Result<void> replace_company_database(DbState& state, const std::string& company_id, const std::string& plain,
                                      const ProcessLockGuard& backup_lock_held);
// The safety copy before a Drive or cloud restore; never fails.
void write_prerestore_copy(DbState& state, const std::string& company_id, const std::string& folder);

// --- cloud ----------------------------------------------------------------
// The cloud passphrase of the signed-in account: the key text (app_prefs
// "backup.cloud_key_text", default the built-in text) + the token.
Result<std::string> cloud_backup_passphrase();
Result<std::string> cloud_account_token();
Result<BackupRecord> write_cloud_backup(DbState& state, const std::string& api_base_url, bool mark_enabled);

// --- Drive ----------------------------------------------------------------
Result<BackupRecord> write_drive_backup(DbState& state);

}  // namespace ledgora::commands::backup
