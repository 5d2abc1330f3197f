// Restoring a backup over the open company, and importing a backup file.
//
// The swap: the decrypted database is written to a temporary file beside the
// company's file and checked there (opened defensively, quick_check, the
// migrations) and made a new writer among the shop's PCs; only then, holding the backup and sync locks and DbState.conn, is the
// shared connection closed and the temporary file moved over the company's
// file. The old file stays under a second name until the new one has opened,
// and is put back when it does not.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstring>
#include <filesystem>
#include <functional>

#include "app/connections.h"
#include "app/process_locks.h"
#include "base/ascii.h"
#include "base/clock.h"
#include "base/test_pause.h"
#include "base/text.h"
#include "base/uuid.h"
#include "commands/backup/backup_commands.h"
#include "commands/backup/backup_internal.h"
#include "commands/company/account.h"
#include "commands/sync/pc_identity.h"
#include "crypto/backup_crypto.h"
#include "platform/file_lock.h"
#include "platform/write_all.h"
#include "records/queries_backup.h"
#include "schema/company_db.h"

namespace ledgora::commands {
namespace backup {
namespace fs = std::filesystem;
namespace {

// How long a restore waits for the reports reading the file to finish.
constexpr std::chrono::milliseconds kWaitForPrivateConnections{2000};

void remove_quietly(const std::string& path) { ::unlink(path.c_str()); }

void remove_side_files(const std::string& path) {
  remove_quietly(path + "-wal");
  remove_quietly(path + "-shm");
}

AppError os_error() { return AppError::io(std::strerror(errno)); }

// Opens the candidate file defensively and brings it to the current schema.
Result<void> check_candidate(const std::string& tmp, const std::string& company_id) {
  db::Connection conn =
      LG_TRY(db::Connection::open(tmp, {.busy_timeout_ms = kSharedBusyMs, .create = false, .defensive = true}));
  auto check = db::query_one_row(conn, sql::query_backup_quick_check, {}, db::text0);
  if (!check.ok() || *check != "ok") {
    return AppError::backup("the backup's database is damaged (" + (check.ok() ? *check : check.error().message) +
                            "): nothing was restored");
  }
  LG_TRY(migrate_company_db(conn, company_id));
  test_pause_point("restore-checking");
  // The file goes back to a past state: among the shop's PCs this one is a
  // new writer from here on. The installation takes its new peer name only
  // once the file has taken the shop's place.
  LG_TRY(prepare_new_writer(conn));
  (void)db::query_one_row(conn, sql::query_backup_checkpoint, {}, db::i64_0);
  return ok_result();
}

}  // namespace

namespace {

std::vector<std::string> passphrase_candidates(const std::optional<std::string>& recovery_password,
                                               const std::vector<std::string>& extra) {
  std::vector<std::string> candidates;
  auto add = [&](const std::string& c) {
    if (!c.empty() && std::find(candidates.begin(), candidates.end(), c) == candidates.end()) candidates.push_back(c);
  };
  if (recovery_password) add(trim_unicode(*recovery_password));
  if (auto stored = app_pref_get(kGdrivePassphrase); stored.ok() && *stored) add(**stored);
  if (auto device = get_or_create_device_id(); device.ok()) add(*device);
  for (const std::string& c : extra) add(c);
  return candidates;
}

AppError no_passphrase_fits(const AppError& last) {
  return AppError::crypto("decrypt failed — check recovery password. (" + last.display() + ")");
}

AppError damaged_file() { return AppError::backup("this file is damaged or is not a Ledgora backup"); }

// The smallest file that can hold a shop: the format's bytes around one
// database page.
constexpr size_t kSmallestBackup = crypto::kBackupOverhead + 512;

bool is_tag_mismatch(const AppError& err) {
  return err.kind == ErrorKind::Crypto && err.message.rfind("decrypt failed", 0) == 0;
}

// Why a file no candidate opens is refused: damaged when it is not of the
// format, too small for a shop, or when a candidate is the key it was made
// with (its plaintext starts as a database) but its tag fails; only a file
// that no candidate's key made asks for the password.
AppError refusal(const AppError& last, bool too_small, bool made_by_a_candidate) {
  if (too_small || made_by_a_candidate || (last.kind == ErrorKind::Crypto && !is_tag_mismatch(last) &&
                                           last.message != "unable to decrypt backup")) {
    return damaged_file();
  }
  return no_passphrase_fits(last);
}

// A descriptor for reading, closed when the object goes.
struct ReadFd {
  int fd = -1;
  ~ReadFd() {
    if (fd >= 0) ::close(fd);
  }
};

Result<void> open_for_reading(const std::string& path, ReadFd& out) {
  out.fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (out.fd < 0) return os_error();
  return ok_result();
}

bool holds_a_database(const std::string& path) {
  ReadFd in;
  if (!open_for_reading(path, in).ok()) return false;
  char head[16];
  struct stat st {};
  return ::fstat(in.fd, &st) == 0 && st.st_size >= 512 && platform::read_exactly_at(in.fd, head, sizeof head, 0) == 0 &&
         std::string_view(head, sizeof head) == kSqliteFileHeader;
}

// The swap itself; fill writes the candidate database into the temporary
// file it is given.
Result<void> replace_company_database_with(DbState& state, const std::string& company_id,
                                           const std::function<Result<void>(int fd)>& fill);

}  // namespace

Result<std::string> try_decrypt_backup(std::string_view file, const std::optional<std::string>& recovery_password,
                                       const std::vector<std::string>& extra) {
  AppError last = AppError::crypto("unable to decrypt backup");
  bool made_by_a_candidate = false;
  for (const std::string& c : passphrase_candidates(recovery_password, extra)) {
    auto plain = crypto::decrypt_backup(file, c);
    if (plain.ok()) return plain;
    last = plain.error();
    // A file that is not a backup fails the same way for every passphrase.
    if (!is_tag_mismatch(last)) break;
    made_by_a_candidate = made_by_a_candidate || crypto::backup_plain_begins_with(file, c, kSqliteFileHeader);
  }
  return refusal(last, file.size() < kSmallestBackup, made_by_a_candidate);
}

Result<std::string> find_backup_passphrase(const std::string& path, const std::optional<std::string>& recovery_password,
                                           const std::vector<std::string>& extra) {
  ReadFd in;
  LG_TRY(open_for_reading(path, in));
  AppError last = AppError::crypto("unable to decrypt backup");
  bool made_by_a_candidate = false;
  for (const std::string& c : passphrase_candidates(recovery_password, extra)) {
    auto checked = crypto::check_backup_stream(in.fd, c);
    if (checked.ok()) return c;
    last = checked.error();
    // A file that is not a backup fails the same way for every passphrase.
    if (!is_tag_mismatch(last)) break;
    made_by_a_candidate = made_by_a_candidate || crypto::backup_stream_plain_begins_with(in.fd, c, kSqliteFileHeader);
  }
  // An error reading the file (Io) is the file system's, told as it is.
  if (last.kind != ErrorKind::Crypto) return last;
  struct stat st {};
  const bool too_small = ::fstat(in.fd, &st) == 0 && static_cast<size_t>(st.st_size) < kSmallestBackup;
  return refusal(last, too_small, made_by_a_candidate);
}

Result<void> replace_company_database_from_backup(DbState& state, const std::string& company_id,
                                                  const std::string& backup_path, const std::string& passphrase) {
  ReadFd in;
  LG_TRY(open_for_reading(backup_path, in));
  ProcessLockGuard backup = LG_TRY(try_lock_backup());
  return replace_company_database_with(state, company_id, [&](int fd) -> Result<void> {
    return crypto::decrypt_backup_stream(in.fd, fd, passphrase);
  });
}

Result<void> replace_company_database(DbState& state, const std::string& company_id, const std::string& plain) {
  ProcessLockGuard backup = LG_TRY(try_lock_backup());
  return replace_company_database(state, company_id, plain, backup);
}

Result<void> replace_company_database(DbState& state, const std::string& company_id, const std::string& plain,
                                      const ProcessLockGuard& backup_lock_held) {
  (void)backup_lock_held;
  if (plain.size() < 512 || std::string_view(plain).substr(0, kSqliteFileHeader.size()) != kSqliteFileHeader) {
    return AppError::backup("the backup does not hold a shop database: nothing was restored");
  }
  return replace_company_database_with(state, company_id, [&](int fd) -> Result<void> {
    if (const int err = platform::write_all(fd, plain)) return AppError::io(std::strerror(err));
    return ok_result();
  });
}

namespace {

Result<void> replace_company_database_with(DbState& state, const std::string& company_id,
                                           const std::function<Result<void>(int fd)>& fill) {
  const std::string path = LG_TRY(company_db_path(company_id));
  // Every other connection to the file in this process is held by a backup
  // (the backup lock, held by now) or a sync step (the sync lock): with both
  // taken, the shared connection is the last one.
  std::optional<ProcessLockGuard> sync = try_lock_sync();
  if (!sync) return AppError::backup("a sync is running: nothing was restored — try again when it has finished");

  const std::string tmp = path + ".restore.tmp";
  const std::string kept = path + ".before-restore";
  remove_side_files(tmp);
  if (auto w = write_file_replacing_with(tmp, fill); !w.ok()) {
    remove_quietly(tmp);
    return w;
  }
  if (!holds_a_database(tmp)) {
    remove_quietly(tmp);
    return AppError::backup("the backup does not hold a shop database: nothing was restored");
  }
  {
    // In use while it is checked: a sweep of leftovers passes it by. The
    // descriptor closes with no connection open on the file.
    ReadFd in_use;
    if (open_for_reading(tmp, in_use).ok()) (void)platform::InUseMark::mark(in_use.fd);
    if (auto checked = check_candidate(tmp, company_id); !checked.ok()) {
      remove_quietly(tmp);
      remove_side_files(tmp);
      return checked;
    }
  }

  // A private connection (a report on the pool) still open on the old file
  // would take the new file's log for its own as it closes.
  if (!state.private_connections.begin_replacing(kWaitForPrivateConnections)) {
    remove_quietly(tmp);
    return AppError::backup("a report is reading the shop's file: nothing was restored — try again");
  }
  struct Replaced {
    PrivateConnections& all;
    ~Replaced() { all.end_replacing(); }
  } replaced{state.private_connections};
  auto guard = state.conn.lock();
  if (!guard) {
    remove_quietly(tmp);
    return AppError::database(kLockPoisoned);
  }
  std::unique_ptr<db::Connection>& slot = **guard;
  auto reopen_old = [&]() {
    auto old = open_company_db(company_id);
    if (old.ok()) slot = std::make_unique<db::Connection>(std::move(old).value());
  };
  if (slot) {
    (void)db::query_one_row(*slot, sql::query_backup_checkpoint, {}, db::i64_0);
    slot.reset();
  }
  struct stat wal {};
  if (::stat((path + "-wal").c_str(), &wal) == 0 && wal.st_size > 0) {
    // Another connection still has changes in the log: the file is in use.
    remove_quietly(tmp);
    reopen_old();
    return AppError::backup("the shop's file is still in use: nothing was restored — try again");
  }
  remove_side_files(path);
  remove_quietly(kept);
  if (::link(path.c_str(), kept.c_str()) != 0) {
    std::error_code ec;
    fs::copy_file(path, kept, fs::copy_options::overwrite_existing, ec);
  }
  test_pause_point("restore-old-kept");
  if (::rename(tmp.c_str(), path.c_str()) != 0) {
    AppError err = os_error();
    remove_quietly(tmp);
    remove_quietly(kept);
    reopen_old();
    return err;
  }
  test_pause_point("restore-swapped");
  auto fresh = open_company_db(company_id);
  if (!fresh.ok()) {
    if (::rename(kept.c_str(), path.c_str()) == 0) {
      remove_side_files(path);
      reopen_old();
    }
    return std::move(fresh).error();
  }
  remove_quietly(kept);
  // The swap is done: the PC's new name goes with it (should this fail or
  // the process end first, the next opening of the shop takes it).
  (void)take_pending_peer_name(*fresh);
  slot = std::make_unique<db::Connection>(std::move(fresh).value());
  return ok_result();
}

}  // namespace

void write_prerestore_copy(DbState& state, const std::string& company_id, const std::string& folder) {
  (void)state;
  auto snapshot = write_company_snapshot_file(company_id);
  if (snapshot.ok()) (void)write_encrypted_backup_file(prerestore_path(folder, company_id), snapshot->path());
}

}  // namespace backup

Result<BackupRecord> restore_local_backup(DbState& state, std::string backup_id) {
  const std::string company_id = LG_TRY(require_open_company_id(state));
  auto row = LG_TRY(with_company_conn(state, [&](db::Connection& conn) {
    return db::query_optional_row(conn, sql::query_backup_record_row_by_id, {backup_id},
                                  [](const db::Row& r) { return read_record<BackupRecord>(r); });
  }));
  if (!row) return AppError::not_found("backup '" + backup_id + "' not found");
  std::error_code ec;
  const bool present = std::filesystem::exists(row->path_or_file_id, ec);
  if (row->destination != "local" && row->status != "pending" && !present) {
    return AppError::backup("backup is not a local file that can be restored");
  }
  if (!present) return AppError::not_found("backup file missing: " + row->path_or_file_id);
  std::vector<std::string> extra;
  if (auto cloud = backup::cloud_backup_passphrase(); cloud.ok()) extra.push_back(*cloud);
  const std::string passphrase = LG_TRY(backup::find_backup_passphrase(row->path_or_file_id, std::nullopt, extra));
  LG_TRY(backup::replace_company_database_from_backup(state, company_id, row->path_or_file_id, passphrase));
  return *row;
}

Result<BackupRecord> import_existing_backup(DbState& state, std::string path) {
  namespace fs = std::filesystem;
  const std::string picked = trim_unicode(path);
  std::error_code ec;
  if (!fs::is_regular_file(picked, ec)) return AppError::not_found("backup file not found: " + picked);
  if (ascii_lower(fs::path(picked).extension().string()) != backup::kBackupExt) {
    return AppError::invalid("choose a .ledgorabak backup file");
  }
  const std::string device = LG_TRY(get_or_create_device_id());
  int64_t file_bytes = 0;
  {
    const int fd = ::open(picked.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return AppError::io(std::strerror(errno));
    struct stat st {};
    if (::fstat(fd, &st) == 0) file_bytes = static_cast<int64_t>(st.st_size);
    auto checked = crypto::check_backup_stream(fd, device);
    ::close(fd);
    LG_TRY(std::move(checked));
  }

  const std::string company_id = LG_TRY(require_open_company_id(state));
  BackupSettings settings = LG_TRY(backup::backup_settings_of(state));
  const std::string folder = LG_TRY(backup::backup_folder(settings.local_path));
  fs::path canonical_folder = fs::canonical(folder, ec);
  if (ec) canonical_folder = folder;
  fs::path canonical_file = fs::canonical(picked, ec);
  if (ec) canonical_file = picked;

  auto find_by = [&](const char* query, db::Params params) {
    return with_company_conn(state, [&](db::Connection& conn) {
      return db::query_optional_row(conn, query, params, [](const db::Row& r) { return read_record<BackupRecord>(r); });
    });
  };
  if (auto known = LG_TRY(find_by(sql::query_backup_record_row_by_either_path, {canonical_file.string(), picked}))) {
    return *known;
  }
  std::string target;
  if (canonical_file.has_parent_path() && backup::is_same_path(canonical_folder.string(), canonical_file.parent_path().string())) {
    target = canonical_file.string();
  } else {
    std::string name = fs::path(picked).filename().string();
    if (name.empty()) name = "imported.ledgorabak";
    target = (fs::path(folder) / name).string();
    if (fs::exists(target, ec)) {
      const std::string slug = LG_TRY(backup::company_backup_slug(state));
      target = (fs::path(folder) / ("ledgora_" + slug + "_" + backup::backup_timestamp_text() + "_imported.ledgorabak")).string();
    }
    fs::copy_file(picked, target, fs::copy_options::overwrite_existing, ec);
    if (ec) return AppError::io(ec.message());
  }
  if (auto known = LG_TRY(find_by(sql::query_backup_record_row_by_path, {target}))) return *known;

  std::string created = now_rfc3339();
  struct stat st {};
  if (::stat(picked.c_str(), &st) == 0) {
    created = format_rfc3339(TimePoint(std::chrono::duration_cast<TimePoint::duration>(
        std::chrono::seconds(st.st_mtim.tv_sec) + std::chrono::nanoseconds(st.st_mtim.tv_nsec))));
  }
  BackupRecord record{new_uuid_v4(), company_id, created, "local", target, file_bytes, "ok"};
  // The slot's row keeps its id: the answer names it, so that the record
  // restores with restore_local_backup.
  record.id = LG_TRY(backup::record_backup_history(state, record));
  return record;
}

}  // namespace ledgora::commands
