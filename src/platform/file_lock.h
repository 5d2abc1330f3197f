// FileLock: an exclusive lock on a file, held across processes (flock) and
// across threads of one process (each lock opens the file afresh). Released
// when the FileLock goes, or when its process ends however it ends.
#pragma once

#include <optional>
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

// A mark that a file is in use, held by the process that writes it (flock on
// a descriptor of the file) and gone when that process ends however it
// ends: what a sweep of leftovers finds unmarked belongs to no live writer.
class InUseMark {
 public:
  // Marks the file open on fd (a descriptor of the caller's, kept open by
  // the caller as long as the mark is wanted; the mark does not close it).
  static bool mark(int fd);
  // Takes the mark of the regular file at path when no one holds it (no
  // wait, links not followed); empty when it is in use or not there.
  static std::optional<InUseMark> take_if_unused(const std::string& path);

  InUseMark(InUseMark&& other) noexcept : fd_(other.fd_) { other.fd_ = -1; }
  InUseMark& operator=(InUseMark&&) = delete;
  InUseMark(const InUseMark&) = delete;
  ~InUseMark();
  int fd() const { return fd_; }

 private:
  explicit InUseMark(int fd) : fd_(fd) {}
  int fd_ = -1;
};

// Removes the regular file at path when no live writer marks it in use;
// true when it was removed.
bool remove_if_unused(const std::string& path);

}  // namespace ledgora::platform
