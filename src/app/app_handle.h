// AppHandle: what command bodies may ask of the host that runs them (the
// desktop shell, the headless server, ledgora-cli or a test): emitting events
// to the interface and the shell's own facilities.
//
// Thread-safety: every method may be called from any thread.
#pragma once

#include <string>

#include "base/result.h"
#include "records/json.h"

namespace ledgora {

class AppHandle {
 public:
  virtual ~AppHandle() = default;
  // Sends an event ("sync://push-finished", "backup://auto") to listeners.
  virtual void emit(const std::string& event, const OutJson& payload) = 0;
  // Opens a URL with the desktop's default handler.
  virtual Result<void> open_url(const std::string& url) {
    (void)url;
    return AppError::io("opening links is not available here");
  }
};

// A host without a window: events are dropped.
class NullAppHandle : public AppHandle {
 public:
  void emit(const std::string&, const OutJson&) override {}
};

}  // namespace ledgora
