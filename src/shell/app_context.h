// The application context: the identity of the application, its one window
// and the embedded interface files, built once at start (on a thread with an
// 8 MiB stack) and read by the hosts for the rest of the process's life.
#pragma once

#include <cstddef>
#include <functional>
#include <string>

#include "base/result.h"
#include "shell/asset_table.h"

namespace ledgora::shell {

struct AppIdentity {
  std::string product_name;
  std::string version;
  std::string description;
  std::string author;
  std::string package_name;
  std::string identifier;
};

struct WindowConfig {
  std::string label;
  std::string page;  // the embedded file the window shows first
  std::string title;
  int width = 0;
  int height = 0;
  int min_width = 0;
  int min_height = 0;
  bool centred = true;
  bool decorations = false;  // the page draws its own title bar
  bool shadow = true;
  bool resizable = true;
};

// The window's size on a screen: the configured size and minimum, each made
// smaller where the whole window (its content and a frame of frame_width by
// frame_height, the shadow and resize edges) would not fit the work area. An
// unknown work area (0 or less) leaves the configuration as it is.
struct WindowSize {
  int width = 0;
  int height = 0;
  int min_width = 0;
  int min_height = 0;
};
WindowSize fit_window(const WindowConfig& config, int area_width, int area_height, int frame_width, int frame_height);

struct AppContext {
  AppIdentity identity;
  WindowConfig window;
  const AssetTable* assets = nullptr;
};

// Ledgora's identity (name "Ledgora", the program's version).
AppIdentity app_identity();

// Fails when the table has no page for the window.
Result<AppContext> create_app_context(const AssetTable& assets);

inline constexpr std::size_t kContextStackBytes = 8 * 1024 * 1024;

// Runs work on a new thread with a stack of stack_bytes and waits for it.
// False when the thread could not be created. work must not throw.
bool run_on_sized_stack(std::size_t stack_bytes, const std::function<void()>& work);

}  // namespace ledgora::shell
