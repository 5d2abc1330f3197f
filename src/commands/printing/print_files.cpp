/*
 * Provides the private folder, the short-lived files a helper program reads, the helper's time
 * limit and the URL form of a path. A file passes through the folder check, exclusive creation,
 * writing and closing, and reaches the caller only if each step succeeds. The object holding the
 * path owns the file: a non-empty path is unlinked by the destructor, an empty one means there is
 * nothing to remove.
 */
#include "commands/printing/print_files.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>

#include "base/uuid.h"
#include "platform/write_all.h"

namespace ledgora::commands {

namespace {

// The error number comes in as a value, so it is read before the string building here can change
// errno.
AppError os_error(std::string_view what, int err) { return AppError::io(std::string(what) + ": " + std::strerror(err)); }

}  // namespace

Result<std::string> private_print_folder() {
  const char* tmp = std::getenv("TMPDIR");
  std::string base = tmp && *tmp ? tmp : "/tmp";
  while (base.size() > 1 && base.back() == '/') base.pop_back();
  const std::string folder = base + "/ledgora-print-" + std::to_string(::geteuid());
  if (::mkdir(folder.c_str(), 0700) != 0 && errno != EEXIST) return os_error("could not make print folder", errno);
  struct stat st {};
  if (::lstat(folder.c_str(), &st) != 0) return os_error("could not make print folder", errno);
  // lstat does not follow a link, so a link fails the S_ISDIR test. Mode 0755 & 077 gives 055 and
  // is refused; 0700 gives 0 and passes.
  if (!S_ISDIR(st.st_mode) || st.st_uid != ::geteuid() || (st.st_mode & 077) != 0) {
    return AppError::io("print folder " + folder + " is not a private folder of this user");
  }
  return folder;
}

std::chrono::milliseconds helper_timeout() {
  if (const char* env = std::getenv("LEDGORA_PRINT_TIMEOUT_MS"); env && *env) {
    char* end = nullptr;
    const long ms = std::strtol(env, &end, 10);
    // The whole text must be a positive number: "1500" gives 1500 ms, while "1500ms" stops at the
    // "m" and falls back to 60 s, as "0" does.
    if (end && *end == '\0' && ms > 0) return std::chrono::milliseconds(ms);
  }
  return std::chrono::seconds(60);
}

std::string uuid_hex32() {
  std::string hex;
  for (char c : new_uuid_v4()) {
    if (c != '-') hex += c;
  }
  return hex;
}

Result<TempPrintFile> TempPrintFile::write(std::string_view prefix, std::string_view suffix,
                                           std::string_view contents, std::string_view what) {
  return write_named(std::string(prefix) + uuid_hex32() + std::string(suffix), contents, what);
}

Result<TempPrintFile> TempPrintFile::write_named(std::string_view name, std::string_view contents,
                                                 std::string_view what) {
  auto folder = private_print_folder();
  if (!folder.ok()) return AppError::io(std::string(what) + ": " + folder.error().message);
  TempPrintFile file(folder.value() + "/" + std::string(name));
  const int fd = ::open(file.path_.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
  if (fd < 0) {
    const int err = errno;
    file.path_.clear();  // not ours: never remove it
    return os_error(what, err);
  }
  if (const int err = platform::write_all(fd, contents)) {
    ::close(fd);
    return os_error(what, err);  // the destructor removes the partial file
  }
  if (::close(fd) != 0) return os_error(what, errno);
  // Moving into the result clears this object's path, so its destructor leaves the file for the
  // new owner.
  return file;
}

TempPrintFile::~TempPrintFile() {
  if (!path_.empty()) ::unlink(path_.c_str());
}

std::string file_url(std::string_view absolute_path) {
  static constexpr char kHex[] = "0123456789ABCDEF";
  std::string url = "file://";
  // Unsigned, so that bytes above 127 shift to an index of 0 to 15: 0xC3 gives 12 and 3, written
  // "%C3".
  for (unsigned char c : absolute_path) {
    const bool plain = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-' ||
                       c == '.' || c == '_' || c == '~' || c == '/';
    if (plain) {
      url += static_cast<char>(c);
    } else {
      url += '%';
      url += kHex[c >> 4];
      url += kHex[c & 15];
    }
  }
  return url;
}

}  // namespace ledgora::commands
