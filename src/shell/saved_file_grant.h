// SavedFileGrant: the one local file the page may have opened with the
// desktop's default application: the path the save dialog answered last.
// Any other answer of the save dialog (cancelled, failed) withdraws it, and
// opening the file uses it up.
//
// Thread-safety: every method may be called from any thread.
#pragma once

#include <mutex>
#include <optional>
#include <string>

namespace ledgora::shell {

class SavedFileGrant {
 public:
  void grant(std::string path) {
    std::lock_guard<std::mutex> lock(mu_);
    path_ = std::move(path);
  }
  void withdraw() {
    std::lock_guard<std::mutex> lock(mu_);
    path_.reset();
  }
  // True, and the grant is gone, when path is exactly the granted path.
  bool take(const std::string& path) {
    std::lock_guard<std::mutex> lock(mu_);
    if (!path_ || *path_ != path) return false;
    path_.reset();
    return true;
  }

 private:
  std::mutex mu_;
  std::optional<std::string> path_;  // guarded by mu_
};

}  // namespace ledgora::shell
