// ShellAppHandle: the AppHandle of both hosts. Events go to every connected
// event stream; addresses open with the desktop's handler.
#pragma once

#include "app/app_handle.h"
#include "shell/event_hub.h"

namespace ledgora::shell {

class ShellAppHandle : public AppHandle {
 public:
  explicit ShellAppHandle(EventHub& hub) : hub_(hub) {}
  void emit(const std::string& event, const OutJson& payload) override;
  Result<void> open_url(const std::string& url) override;

 private:
  EventHub& hub_;
};

}  // namespace ledgora::shell
