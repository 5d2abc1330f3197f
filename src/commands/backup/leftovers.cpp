// The leftovers of backups, restores and uploads cut short (a killed
// process, a PC switched off): swept before a company is opened.
//
// Beside companies/<id>.db:
//   <id>.db.<uuid>.snapshot.tmp (+ .enc, -wal, -shm, -journal)  a backup's copy
//   <id>.db.restore.tmp.<uuid>.tmp                               a restore's decrypted file
//   <id>.db.restore.tmp (+ -wal, -shm)                           the file a restore checks
//   <id>.db.before-restore                                       the old file a swap keeps
// In the backup folder:
//   ledgora_<id>[_prerestore].ledgorabak.<uuid>[.copy].tmp       a backup file being written
// A file whose writer lives is marked in use (platform::InUseMark) and
// passed by.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <filesystem>
#include <string>
#include <vector>

#include "app/connections.h"
#include "commands/backup/backup_internal.h"
#include "platform/file_lock.h"
#include "platform/write_all.h"
#include "records/queries_backup.h"

namespace ledgora::commands::backup {
namespace fs = std::filesystem;
namespace {

std::vector<std::string> names_in(const std::string& folder) {
  std::vector<std::string> names;
  std::error_code ec;
  fs::directory_iterator it(folder, ec);
  for (; !ec && it != fs::directory_iterator(); it.increment(ec)) names.push_back(it->path().filename().string());
  return names;
}

bool is_uuid_text(std::string_view text) {
  if (text.size() != 36) return false;
  for (size_t i = 0; i < text.size(); ++i) {
    const char c = text[i];
    const bool dash = i == 8 || i == 13 || i == 18 || i == 23;
    if (dash ? c != '-' : !((c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'))) return false;
  }
  return true;
}

// name == prefix + <uuid> + one of the endings.
bool is_temporary_name(std::string_view name, std::string_view prefix, std::initializer_list<std::string_view> endings) {
  if (!name.starts_with(prefix) || name.size() < prefix.size() + 36) return false;
  if (!is_uuid_text(name.substr(prefix.size(), 36))) return false;
  const std::string_view rest = name.substr(prefix.size() + 36);
  for (std::string_view ending : endings) {
    if (rest == ending) return true;
  }
  return false;
}

void remove_side_files_of(const std::string& path) {
  for (const char* side : {"-wal", "-shm", "-journal"}) ::unlink((path + side).c_str());
}

// A file removed when unused, its database side files with it; the side
// files of a file already gone go too.
void sweep_file(const std::string& path) {
  struct stat st {};
  if (::lstat(path.c_str(), &st) != 0) {
    remove_side_files_of(path);
    return;
  }
  if (platform::remove_if_unused(path)) remove_side_files_of(path);
}

enum class Verdict { Sound, Damaged, Unknown };

// Whether the file at path holds a sound database: its header, then a
// quick check on a connection of its own. Unknown when it cannot be told
// (busy, unreadable).
Verdict judge_database(const std::string& path) {
  struct stat st {};
  if (::stat(path.c_str(), &st) != 0) return Verdict::Damaged;
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return Verdict::Unknown;
  char head[16];
  const bool has_header = st.st_size >= 512 && platform::read_exactly_at(fd, head, sizeof head, 0) == 0 &&
                          std::string_view(head, sizeof head) == kSqliteFileHeader;
  ::close(fd);
  if (!has_header) return Verdict::Damaged;
  auto conn = db::Connection::open(path, {.busy_timeout_ms = kSharedBusyMs, .create = false, .defensive = true});
  if (!conn.ok()) {
    const std::string& m = conn.error().message;
    return m.find("not a database") != std::string::npos || m.find("malformed") != std::string::npos ? Verdict::Damaged
                                                                                                      : Verdict::Unknown;
  }
  auto check = db::query_one_row(*conn, sql::query_backup_quick_check, {}, db::text0);
  if (!check.ok()) {
    const std::string& m = check.error().message;
    return m.find("malformed") != std::string::npos || m.find("not a database") != std::string::npos ? Verdict::Damaged
                                                                                                    : Verdict::Unknown;
  }
  return *check == "ok" ? Verdict::Sound : Verdict::Damaged;
}

// The old file a swap kept: gone once it is the company file itself (the
// swap stopped before the move) or the company file is the restored one and
// sound; put back when the company file is missing, or damaged while the
// kept one is sound (the damaged file then stays beside it as
// "<id>.db.damaged"). Never removed while it may be the only good copy.
void settle_kept_file(const std::string& path, const std::string& kept) {
  struct stat k {};
  if (::lstat(kept.c_str(), &k) != 0 || !S_ISREG(k.st_mode)) return;
  struct stat p {};
  const bool have_path = ::stat(path.c_str(), &p) == 0;
  if (!have_path && errno != ENOENT) return;
  // A second name of the company file: removed without opening it (a
  // descriptor closed on the company file would drop this process's locks
  // on it).
  if (have_path && p.st_dev == k.st_dev && p.st_ino == k.st_ino) {
    ::unlink(kept.c_str());
    return;
  }
  auto unused = platform::InUseMark::take_if_unused(kept);
  if (!unused) return;
  if (!have_path) {
    remove_side_files_of(path);
    (void)::rename(kept.c_str(), path.c_str());
    return;
  }
  switch (judge_database(path)) {
    case Verdict::Sound:
      ::unlink(kept.c_str());
      return;
    case Verdict::Unknown:
      return;
    case Verdict::Damaged:
      break;
  }
  if (judge_database(kept) != Verdict::Sound) return;
  remove_side_files_of(kept);
  const std::string damaged = path + ".damaged";
  ::unlink(damaged.c_str());
  if (::link(path.c_str(), damaged.c_str()) != 0) return;
  if (::rename(kept.c_str(), path.c_str()) == 0) {
    ::unlink((path + "-wal").c_str());
    ::unlink((path + "-shm").c_str());
  }
}

}  // namespace

void sweep_company_file_leftovers(const std::string& company_id) {
  auto db_path = company_db_path(company_id);
  if (!db_path.ok()) return;
  const fs::path path(*db_path);
  const std::string folder = path.parent_path().string();
  const std::string base = path.filename().string();
  const std::string restore_tmp = *db_path + ".restore.tmp";
  for (const std::string& name : names_in(folder)) {
    const std::string full = (fs::path(folder) / name).string();
    if (is_temporary_name(name, base + ".", {".snapshot.tmp", ".snapshot.tmp.enc"}) ||
        is_temporary_name(name, base + ".restore.tmp.", {".tmp"})) {
      sweep_file(full);
    } else if (is_temporary_name(name, base + ".", {".snapshot.tmp-wal", ".snapshot.tmp-shm", ".snapshot.tmp-journal"})) {
      // The side files of a snapshot whose file is gone.
      const std::string main = full.substr(0, full.rfind('-'));
      struct stat st {};
      if (::lstat(main.c_str(), &st) != 0) ::unlink(full.c_str());
    }
  }
  sweep_file(restore_tmp);
  settle_kept_file(*db_path, *db_path + ".before-restore");
}

void sweep_backup_folder_leftovers(db::Connection& conn, const std::string& company_id) {
  auto settings = load_backup_settings(conn);
  if (!settings.ok()) return;
  auto folder = backup_folder(settings->local_path);
  if (!folder.ok()) return;
  const std::string own = "ledgora_" + company_id + kBackupExt + ".";
  const std::string prerestore = "ledgora_" + company_id + "_prerestore" + kBackupExt + ".";
  for (const std::string& name : names_in(*folder)) {
    if (is_temporary_name(name, own, {".tmp", ".copy.tmp"}) || is_temporary_name(name, prerestore, {".tmp", ".copy.tmp"})) {
      (void)platform::remove_if_unused((fs::path(*folder) / name).string());
    }
  }
}

}  // namespace ledgora::commands::backup
