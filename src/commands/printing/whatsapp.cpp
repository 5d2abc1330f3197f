// WhatsApp click-to-chat: the link (whatsapp_share_url) and opening it with
// the desktop's handler (open_whatsapp, run on the async pool).
#include <chrono>
#include <string>

#include "base/text.h"
#include "commands/printing/export_text.h"
#include "commands/printing/printing_commands.h"
#include "platform/process.h"

namespace ledgora::commands {

Result<std::string> whatsapp_share_url(std::string phone, std::string message) {
  return whatsapp_link(whatsapp_share_base(), phone, message);
}

Result<void> open_whatsapp(AppHandle& app, std::string phone, std::string message) {
  (void)app;  // the link goes to xdg-open directly, so its exit and stderr are seen
  const std::string link = whatsapp_link(whatsapp_share_base(), phone, message);
  platform::ProcessOptions options;
  options.timeout = std::chrono::seconds(5);
  // A browser started by the opener may stay in its process group: past the
  // time-out the link counts as handed over and nothing is killed.
  options.kill_on_timeout = false;
  auto ran = platform::run_process({"xdg-open", link}, options);
  if (!ran.ok()) return AppError::io("could not start xdg-open: " + ran.error().message);
  if (ran->timed_out || ran->succeeded()) return {};
  std::string why = trim_unicode(ran->err);
  if (why.empty()) {
    why = ran->signal ? "xdg-open was ended by signal " + std::to_string(ran->signal)
                      : "xdg-open exited with code " + std::to_string(ran->exit_code);
  }
  return AppError::io(why);
}

}  // namespace ledgora::commands
