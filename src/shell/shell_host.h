// ShellHost: what the host of the page offers to the shell actions of
// POST /api/shell/{action}: native dialogs, control of the window, opening
// addresses, and ending or restarting the process. The window host does the
// native work on the GTK main thread; the headless host (--serve) answers the
// window-only actions with an error.
//
// Thread-safety: every method is called on a server thread and may block
// until the user answers a dialog.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "records/json.h"

namespace ledgora::shell {

// The answer of one action: ok with a JSON value, or an error text.
struct ShellReply {
  bool ok = true;
  OutJson value;  // null when nothing is answered
  std::string error;
  static ShellReply success(OutJson v = nullptr) { return {true, std::move(v), {}}; }
  static ShellReply failure(std::string text) { return {false, nullptr, std::move(text)}; }
};

struct FileFilter {
  std::string name;
  std::vector<std::string> extensions;  // without the dot; "*" for any
};

struct OpenDialogOptions {
  std::optional<std::string> title;
  std::optional<std::string> default_path;
  bool directory = false;
  bool multiple = false;
  std::vector<FileFilter> filters;
};

struct SaveDialogOptions {
  std::optional<std::string> title;
  std::optional<std::string> default_path;
  std::vector<FileFilter> filters;
};

// Ending the process (code) or starting it again.
struct QuitRequest {
  int code = 0;
  bool restart = false;
};

enum class MessageKind { Info, Warning, Error };

enum class WindowAction { Minimize, ToggleMaximize, Maximize, Unmaximize, Close, StartDragging, IsMaximized };

class ShellHost {
 public:
  virtual ~ShellHost() = default;
  // A path, a list of paths (multiple), or null when cancelled.
  virtual ShellReply open_dialog(const OpenDialogOptions& options) = 0;
  // A path, or null when cancelled.
  virtual ShellReply save_dialog(const SaveDialogOptions& options) = 0;
  virtual ShellReply message(const std::optional<std::string>& title, const std::string& text, MessageKind kind) = 0;
  // true or false.
  virtual ShellReply confirm(const std::optional<std::string>& title, const std::string& text) = 0;
  // null, or a boolean for IsMaximized.
  virtual ShellReply window(WindowAction action) = 0;
  // Prints an HTML page (a bill as the back end renders it) through the
  // window's print dialog: {printed: true} once the print job has gone to
  // the printer or file, {printed: false} when the dialog was cancelled;
  // a print that failed answers its error text.
  virtual ShellReply print_page(const std::string& html) = 0;
  // Opens an address already checked by is_openable_url.
  virtual ShellReply open_url(const std::string& url) = 0;
  // Opens a saved local file with the desktop's default application; only
  // the path the save dialog answered last ever reaches it.
  virtual ShellReply open_path(const std::string& path) = 0;
  // Ends the host's loop soon (after the current answer is sent); the
  // process then exits with code, or starts itself again.
  virtual void request_quit(int code, bool restart) = 0;
};

}  // namespace ledgora::shell
