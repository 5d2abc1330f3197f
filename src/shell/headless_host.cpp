/*
 * Passes addresses and files to the desktop's opener, turning an empty failure text into success,
 * and carries a quit request from the thread that makes it to the one blocked in wait.
 */
#include "shell/headless_host.h"

#include "shell/external_open.h"

namespace ledgora::shell {

ShellReply HeadlessHost::open_url(const std::string& url) {
  std::string failure = open_external(url);
  return failure.empty() ? ShellReply::success() : ShellReply::failure(failure);
}

ShellReply HeadlessHost::open_path(const std::string& path) {
  std::string failure = open_local_file(path);
  return failure.empty() ? ShellReply::success() : ShellReply::failure(failure);
}

void HeadlessHost::request_quit(int code, bool restart) {
  {
    std::lock_guard<std::mutex> lock(mu_);
    if (quitting_) return;
    quitting_ = true;
    request_ = QuitRequest{code, restart};
  }
  cv_.notify_all();
}

QuitRequest HeadlessHost::wait() {
  std::unique_lock<std::mutex> lock(mu_);
  // quitting_ is never reset, so a request made before wait is called still ends it at once.
  cv_.wait(lock, [&] { return quitting_; });
  return request_;
}

}  // namespace ledgora::shell
