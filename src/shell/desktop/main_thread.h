// MainThreadCalls: how a server thread gets work done on the GTK main
// thread. The task runs there and answers through its reply function exactly
// once, at once or later (a dialog answers when the user closes it); the
// caller waits for that answer. After shut_down (the main loop has ended)
// waiting and later callers get an error instead of waiting forever.
//
// Thread-safety: call from any thread but the GTK main thread.
#pragma once

#include <atomic>
#include <functional>

#include "shell/shell_host.h"

namespace ledgora::shell {

class MainThreadCalls {
 public:
  using Reply = std::function<void(ShellReply)>;
  ShellReply call(std::function<void(Reply)> task);
  void shut_down() { down_ = true; }

 private:
  std::atomic<bool> down_{false};
};

}  // namespace ledgora::shell
