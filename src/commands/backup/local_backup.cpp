// Local backups: the backup folder and its names, the consistent copy of a
// company database, the safe write of an encrypted file, and the command.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <functional>
#include <mutex>

#include "app/connections.h"
#include "app/process_locks.h"
#include "base/clock.h"
#include "base/test_pause.h"
#include "base/text.h"
#include "base/uuid.h"
#include "commands/backup/backup_commands.h"
#include "commands/backup/backup_internal.h"
#include "commands/company/account.h"
#include "crypto/backup_crypto.h"
#include "platform/file_lock.h"
#include "platform/write_all.h"
#include "records/queries_backup.h"

namespace ledgora::commands {
namespace backup {
namespace fs = std::filesystem;
namespace {

// Replaces each character (a UTF-8 sequence) by keep(c) or one "_".
template <class Keep>
std::string sanitize(std::string_view text, Keep keep) {
  std::string out;
  for (unsigned char c : text) {
    if (c >= 0x80 && c < 0xC0) continue;  // continuation byte of a character already replaced
    // keep returns 0 for a character it rejects. The first byte of a longer UTF-8 sequence fails
    // its ranges too and its other bytes are skipped above, so "Zoë" becomes "Zo_" with a single
    // underscore.
    char k = keep(static_cast<char>(c));
    out += k ? k : '_';
  }
  return out;
}

// Reads errno, so it has to be called right after the failing call, before another one can change
// it.
AppError os_error(const std::string& what) { return AppError::io(what + std::strerror(errno)); }

}  // namespace

// Keeps the case and does not merge underscores: "Shop No. 5" becomes "Shop_No__5".
std::string sanitize_alnum(std::string_view text) {
  return sanitize(text, [](char c) -> char {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ? c : 0;
  });
}

// Like sanitize_alnum but with A to Z lowered: "Café 24" becomes "caf__24".
std::string sanitize_lower_alnum(std::string_view text) {
  return sanitize(text, [](char c) -> char {
    if (c >= 'A' && c <= 'Z') return static_cast<char>(c - 'A' + 'a');
    return (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') ? c : 0;
  });
}

// The signed-in account adds a subfolder of its own under the chosen or default base, so the same
// company has another folder after a change of account. The folder is created here, which means
// that merely asking for the path can write to the disk or fail.
Result<std::string> backup_folder(const std::string& local_path) {
  std::string base = trim_unicode(local_path);
  if (base.empty()) base = (fs::path(LG_TRY(resolve_data_dir())) / "backups").string();
  auto email = LG_TRY(signed_in_account_email());
  const std::string folder = (fs::path(base) / (email ? sanitize_alnum(*email) : "unsigned")).string();
  std::error_code ec;
  fs::create_directories(folder, ec);
  if (ec) return AppError::io(ec.message());
  return folder;
}

// The name holds no time, so a company has one such file in a folder and each local backup
// replaces the last.
std::string backup_file_path(const std::string& folder, const std::string& company_id) {
  return (fs::path(folder) / ("ledgora_" + company_id + kBackupExt)).string();
}

// A name apart from backup_file_path, so an ordinary backup does not overwrite the copy made
// before a restore.
std::string prerestore_path(const std::string& folder, const std::string& company_id) {
  return (fs::path(folder) / ("ledgora_" + company_id + "_prerestore" + kBackupExt)).string();
}

// Made from the company's name, or from its id when the name cannot be read. A name with no letter
// or digit from ASCII leaves only underscores, and the id is returned unchanged.
Result<std::string> company_backup_slug(DbState& state) {
  const std::string id = LG_TRY(require_open_company_id(state));
  auto name = with_company_conn(state, [](db::Connection& conn) {
    return db::query_one_row(conn, sql::query_backup_company_name, {}, db::text0);
  });
  std::string slug = sanitize_lower_alnum(name.ok() ? *name : id);
  const size_t first = slug.find_first_not_of('_');
  if (first == std::string::npos) return id;
  // Cuts the underscores at both ends: "Acme Ltd." is "acme_ltd_" here, with first 0 and the last
  // other character at 7, so 8 characters remain, "acme_ltd".
  slug = slug.substr(first, slug.find_last_not_of('_') - first + 1);
  return slug;
}

// Uses UTC with the year first and fixed widths, so the order of the texts is the order of the
// times whatever the PC's time zone. The result has 15 characters.
std::string backup_timestamp_text() {
  const std::time_t t = std::chrono::system_clock::to_time_t(now());
  std::tm tm{};
  gmtime_r(&t, &tm);
  char buf[32];
  std::strftime(buf, sizeof buf, "%Y%m%d_%H%M%S", &tm);
  return buf;
}

// The two sides are not treated alike: only b is resolved through links, so a should already be a
// resolved path. When b does not exist, only equal paths match.
bool is_same_path(const std::string& a, const std::string& b) {
  if (fs::path(a) == fs::path(b)) return true;
  std::error_code ec;
  fs::path canonical = fs::canonical(b, ec);
  return !ec && canonical == fs::path(a);
}

Result<TemporaryFile> TemporaryFile::make(std::string path) {
  // O_EXCL and O_NOFOLLOW make the call fail when the name exists, even as a link, so no other
  // file is opened or emptied. Mode 0600 keeps the contents, which may be a plain database, to the
  // owner.
  const int fd = ::open(path.c_str(), O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
  if (fd < 0) return os_error("could not make a temporary file: ");
  // The object owns the file before it is marked, so a failed mark removes and closes it through
  // the destructor.
  TemporaryFile file(std::move(path), fd);
  if (!platform::InUseMark::mark(fd)) return os_error("could not mark a temporary file in use: ");
  return file;
}

TemporaryFile::~TemporaryFile() {
  // The name goes while the descriptor is still open, so the file is not left under its name after
  // its writer has let go of it.
  if (!path_.empty()) ::unlink(path_.c_str());
  if (fd_ >= 0) ::close(fd_);
}

// The copy is a plain, unencrypted database beside the original, and it lives only as long as the
// returned object. Callers must keep that object until they have finished reading the path or the
// descriptor.
Result<TemporaryFile> write_company_snapshot_file(const std::string& company_id) {
  const std::string path = LG_TRY(company_db_path(company_id));
  // sweep_company_file_leftovers finds abandoned copies by this exact pattern, so a change of the
  // name has to be made there too.
  auto made = TemporaryFile::make(path + "." + new_uuid_v4() + ".snapshot.tmp");
  if (!made.ok()) return AppError::backup("failed to read company db: " + made.error().message);
  TemporaryFile snapshot = std::move(made).value();
  auto conn = open_company_connection(company_id);
  if (!conn.ok()) return AppError::backup("failed to read company db: " + conn.error().message);
  if (auto copied = db::copy_database_to_file(*conn, snapshot.path()); !copied.ok()) {
    return AppError::backup("failed to read company db: " + copied.error().message);
  }
  test_pause_point("snapshot-made");
  return snapshot;
}

namespace {

std::mutex& write_pause_mutex() {
  // A static inside the function is built on first use, so the order in which files are
  // initialized does not matter.
  static std::mutex mu;
  return mu;
}
std::function<void()>& write_pause() {
  static std::function<void()> pause;
  return pause;
}

// Makes a new file of this writer's own (never one another writer has
// open), has fill write it, and syncs it; a failure after the file was made
// removes it.
Result<void> write_all_synced(const std::string& path, const std::function<Result<void>(int fd)>& fill) {
  int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
  if (fd < 0) return os_error("");
  // A sweep of leftovers passes by a file whose writer lives.
  (void)platform::InUseMark::mark(fd);
  std::function<void()> pause;
  {
    // The pause is copied under the mutex and run without it, so a pause that blocks holds up
    // neither the setter nor another writer.
    std::lock_guard<std::mutex> lock(write_pause_mutex());
    pause = write_pause();
  }
  if (pause) pause();
  // The caller builds the error before this runs, because close and unlink may change errno.
  auto failed = [&](AppError err) -> Result<void> {
    ::close(fd);
    ::unlink(path.c_str());
    return err;
  };
  if (auto filled = fill(fd); !filled.ok()) return failed(std::move(filled).error());
  // The bytes must be on the disk before the caller moves the file to its final name; otherwise a
  // power cut could leave that name on an incomplete file.
  if (::fsync(fd) != 0) return failed(os_error(""));
  test_pause_point("file-written");
  // Does not go through failed, which would close the same descriptor a second time. The number
  // may by then belong to another file of this process.
  if (::close(fd) != 0) {
    AppError err = os_error("");
    ::unlink(path.c_str());
    return err;
  }
  return ok_result();
}

// A rename is sure to outlast a power cut only once the folder itself is synced. This is a best
// effort: the new file is already in place, so a failure is not reported.
void sync_folder(const std::string& file) {
  int fd = ::open(fs::path(file).parent_path().c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd >= 0) {
    (void)::fsync(fd);
    ::close(fd);
  }
}

}  // namespace

// An empty function takes the pause away again.
void set_backup_write_pause_for_tests(std::function<void()> pause) {
  std::lock_guard<std::mutex> lock(write_pause_mutex());
  write_pause() = std::move(pause);
}

Result<void> write_file_replacing(const std::string& target, std::string_view bytes) {
  return write_file_replacing_with(target, [&](int fd) -> Result<void> {
    // write_all hands back the error number itself, with 0 for success, so errno is not read here.
    if (const int err = platform::write_all(fd, bytes)) return AppError::io(std::strerror(err));
    return ok_result();
  });
}

// Has fill write a temporary file in the target's folder and then moves it over the target. When
// fill or the sync fails, the old target is untouched.
Result<void> write_file_replacing_with(const std::string& target, const std::function<Result<void>(int fd)>& fill) {
  std::error_code ec;
  fs::create_directories(fs::path(target).parent_path(), ec);
  if (ec) return AppError::io(ec.message());
  // Each writer has a temporary name of its own: two writers of one target
  // (a backup and a restore's download) never write into one file, and the
  // last move leaves one whole file.
  const std::string unique = "." + new_uuid_v4();
  const std::string tmp = target + unique + ".tmp";
  LG_TRY(write_all_synced(tmp, fill));
  if (::rename(tmp.c_str(), target.c_str()) != 0) {
    // A second temporary name in the target's folder, so a copy cut short
    // never leaves half a file under the target's name.
    const std::string copy = target + unique + ".copy.tmp";
    fs::copy_file(tmp, copy, fs::copy_options::overwrite_existing, ec);
    // Moved only when the copy is complete; ec then tells whether the copy or the move failed.
    if (!ec) fs::rename(copy, target, ec);
    std::error_code rm;
    // Uses an error code of its own, so that removing the temporary file does not wipe the result
    // kept in ec.
    fs::remove(tmp, rm);
    if (ec) {
      fs::remove(copy, rm);
      return AppError::io(ec.message());
    }
  }
  sync_folder(target);
  return ok_result();
}

// Locks the file with this PC's device id, so opening it elsewhere takes that id. Returns the size
// of the encrypted file, not of the database.
Result<int64_t> write_encrypted_backup_file(const std::string& target, const std::string& plain_path) {
  const std::string device = LG_TRY(get_or_create_device_id());
  const int plain = ::open(plain_path.c_str(), O_RDONLY | O_CLOEXEC);
  if (plain < 0) return AppError::backup("failed to read company db: " + std::string(std::strerror(errno)));
  uint64_t written = 0;
  auto wrote = write_file_replacing_with(target, [&](int fd) -> Result<void> {
    // fill can report only success or failure, so the size leaves through the captured variable.
    written = LG_TRY(crypto::encrypt_backup_stream(plain, fd, device));
    return ok_result();
  });
  ::close(plain);
  // Looked at only after the descriptor is closed, so a failed write does not leave it open.
  LG_TRY(std::move(wrote));
  return static_cast<int64_t>(written);
}

// Returns the encrypted bytes in memory for an upload. Both temporary files belong to local
// objects and go away on every return, also after an error.
Result<std::string> encrypted_company_backup(const std::string& company_id, std::string_view passphrase) {
  const TemporaryFile snapshot = LG_TRY(write_company_snapshot_file(company_id));
  const TemporaryFile encrypted = LG_TRY(TemporaryFile::make(snapshot.path() + ".enc"));
  auto written = crypto::encrypt_backup_stream(snapshot.fd(), encrypted.fd(), passphrase);
  std::string bytes;
  if (written.ok()) {
    test_pause_point("upload-encrypted");
    bytes.resize(static_cast<size_t>(*written));
    // Reads from offset 0 whatever the position that writing left the descriptor at.
    if (platform::read_exactly_at(encrypted.fd(), bytes.data(), bytes.size(), 0) != 0) {
      written = AppError::io("could not read the encrypted backup back");
    }
  }
  // One check for both steps, since a failed read back was put into written as an error.
  LG_TRY(std::move(written));
  return bytes;
}

}  // namespace backup

// Takes no lock; a caller that may run beside other backups has to hold the backup lock, as
// create_local_backup does.
Result<BackupRecord> write_local_backup(DbState& state) {
  const std::string company_id = LG_TRY(require_open_company_id(state));
  BackupSettings settings = LG_TRY(backup::backup_settings_of(state));
  const std::string folder = LG_TRY(backup::backup_folder(settings.local_path));
  const std::string target = backup::backup_file_path(folder, company_id);
  std::error_code ec;
  // When the company has no file under its id yet, one named after its slug is taken over, such as
  // "ledgora_acme_ltd_auto" with the backup extension. A failure here is ignored, because the
  // backup below writes the target anyway.
  if (!std::filesystem::exists(target, ec)) {
    if (auto slug = backup::company_backup_slug(state); slug.ok()) {
      const auto old = std::filesystem::path(folder) / ("ledgora_" + *slug + "_auto" + backup::kBackupExt);
      if (std::filesystem::exists(old, ec)) std::filesystem::rename(old, target, ec);
    }
  }
  const backup::TemporaryFile snapshot = LG_TRY(backup::write_company_snapshot_file(company_id));
  // The snapshot object must still be alive here, as the file is read again by its path.
  const int64_t size = LG_TRY(backup::write_encrypted_backup_file(target, snapshot.path()));
  BackupRecord record{new_uuid_v4(), company_id, now_rfc3339(), "local", target, size, "ok"};
  // The answer names the row restore_local_backup finds.
  record.id = LG_TRY(backup::record_backup_history(state, record));
  return record;
}

Result<BackupRecord> create_local_backup(DbState& state) {
  ProcessLockGuard lock = LG_TRY(try_lock_backup());
  return write_local_backup(state);
}

}  // namespace ledgora::commands
