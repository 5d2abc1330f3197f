// The command line of `ledgora`:
//
//   ledgora                      the window
//   ledgora --serve [--port N]   headless: prints the page's URL, serves until
//                                SIGINT or SIGTERM
//   ledgora --version            prints the version
//   ledgora --screenshot PATH    (diagnostics) the window; once the page has
//                                loaded, writes a PNG of it to PATH, prints
//                                the page's shell object and exits
#pragma once

#include <optional>
#include <string>
#include <vector>

namespace ledgora::shell {

struct LaunchOptions {
  enum class Mode { Window, Serve, Version };
  Mode mode = Mode::Window;
  int port = 0;  // 0: a free port
  std::optional<std::string> screenshot_path;
};

// The options, or why the arguments are wrong (in *error).
std::optional<LaunchOptions> parse_launch_args(const std::vector<std::string>& args, std::string* error);

inline constexpr const char* kUsage = "usage: ledgora [--serve [--port N]] [--version]";

}  // namespace ledgora::shell
