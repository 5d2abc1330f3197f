// HeadlessHost: the host of `ledgora --serve`, for a browser. There is no
// window: dialogs and window control answer an error; addresses still open
// with the desktop's handler; exit and restart end wait().
//
// Thread-safety: every method may be called from any thread.
#pragma once

#include <condition_variable>
#include <mutex>

#include "shell/shell_host.h"

namespace ledgora::shell {

inline constexpr const char* kNoWindowDialogs = "dialogs are only available in the Ledgora window";
inline constexpr const char* kNoWindowControl = "window control is only available in the Ledgora window";
inline constexpr const char* kNoWindowPrint = "printing is only available in the Ledgora window";

class HeadlessHost : public ShellHost {
 public:
  ShellReply open_dialog(const OpenDialogOptions&) override { return ShellReply::failure(kNoWindowDialogs); }
  ShellReply save_dialog(const SaveDialogOptions&) override { return ShellReply::failure(kNoWindowDialogs); }
  ShellReply message(const std::optional<std::string>&, const std::string&, MessageKind) override {
    return ShellReply::failure(kNoWindowDialogs);
  }
  ShellReply confirm(const std::optional<std::string>&, const std::string&) override {
    return ShellReply::failure(kNoWindowDialogs);
  }
  ShellReply window(WindowAction) override { return ShellReply::failure(kNoWindowControl); }
  ShellReply print_page(const std::string&) override { return ShellReply::failure(kNoWindowPrint); }
  ShellReply open_url(const std::string& url) override;
  ShellReply open_path(const std::string& path) override;
  void request_quit(int code, bool restart) override;

  // Blocks until request_quit; the first request wins.
  QuitRequest wait();

 private:
  std::mutex mu_;
  std::condition_variable cv_;
  bool quitting_ = false;  // guarded by mu_
  QuitRequest request_;    // guarded by mu_
};

}  // namespace ledgora::shell
