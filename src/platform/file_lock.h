// FileLock: an exclusive lock on a file, held across processes (flock) and
// across threads of one process (each lock opens the file afresh). Released
// when the FileLock goes, or when its process ends however it ends.
#pragma once

#include <string>

#include "base/result.h"

namespace ledgora::platform {

class FileLock {
 public:
  // Waits for the lock on path, creating the file (mode 0600) when missing.
  static Result<FileLock> acquire(const std::string& path);

  FileLock(FileLock&& other) noexcept : fd_(other.fd_) { other.fd_ = -1; }
  FileLock& operator=(FileLock&& other) noexcept;
  FileLock(const FileLock&) = delete;
  FileLock& operator=(const FileLock&) = delete;
  ~FileLock();

 private:
  explicit FileLock(int fd) : fd_(fd) {}
  int fd_ = -1;
};

}  // namespace ledgora::platform
