/*
 * Takes flock locks whose lifetime is that of an open descriptor. FileLock and InUseMark own
 * theirs, hold -1 once moved from, and close it in the destructor, which gives up the lock.
 */
#include "platform/file_lock.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace ledgora::platform {

Result<FileLock> FileLock::acquire(const std::string& path) {
  int fd = ::open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
  if (fd < 0) return AppError::io("could not open the lock file " + path + ": " + std::strerror(errno));
  while (::flock(fd, LOCK_EX) != 0) {
    if (errno == EINTR) continue;
    // Saved first because close may overwrite errno.
    int err = errno;
    ::close(fd);
    return AppError::io("could not lock " + path + ": " + std::strerror(err));
  }
  return FileLock(fd);
}

FileLock& FileLock::operator=(FileLock&& other) noexcept {
  if (this != &other) {
    // The lock held so far is given up before the other one is taken over.
    if (fd_ >= 0) ::close(fd_);
    fd_ = other.fd_;
    other.fd_ = -1;
  }
  return *this;
}

FileLock::~FileLock() {
  if (fd_ >= 0) ::close(fd_);
}

bool InUseMark::mark(int fd) {
  while (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
    if (errno != EINTR) return false;
  }
  return true;
}

std::optional<InUseMark> InUseMark::take_if_unused(const std::string& path) {
  const int fd = ::open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) return std::nullopt;
  struct stat st {};
  // The type is checked on the open descriptor, so the file tested is the very one that gets
  // marked.
  if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode) || !mark(fd)) {
    ::close(fd);
    return std::nullopt;
  }
  return InUseMark(fd);
}

InUseMark::~InUseMark() {
  if (fd_ >= 0) ::close(fd_);
}

bool remove_if_unused(const std::string& path) {
  auto unused = InUseMark::take_if_unused(path);
  // The mark lives until the function returns, so it is still held while unlink runs.
  return unused && ::unlink(path.c_str()) == 0;
}

}  // namespace ledgora::platform
