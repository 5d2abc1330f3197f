/*
 * Passes events on to the hub as JSON text, and opens an address only after is_openable_url
 * accepts it.
 */
#include "shell/shell_app_handle.h"

#include "shell/external_open.h"
#include "shell/shell_actions.h"

namespace ledgora::shell {

void ShellAppHandle::emit(const std::string& event, const OutJson& payload) {
  hub_.publish(event, to_json_text(payload));
}

Result<void> ShellAppHandle::open_url(const std::string& url) {
  if (!is_openable_url(url)) return AppError::invalid(kCannotOpenAddress);
  // open_external answers an empty text on success.
  std::string failure = open_external(url);
  if (!failure.empty()) return AppError::io(failure);
  return {};
}

}  // namespace ledgora::shell
