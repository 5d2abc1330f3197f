// The command line of `ledgora`:
//
//   ledgora                      the window
//   ledgora --serve [--port N]   headless: prints the page's URL, serves until
//                                SIGINT or SIGTERM
//   ... --portal-url URL         the portal the page talks to (in place of the
//                                interface's built-in address), window or --serve
//   ledgora --version            prints the version
//   ledgora --help               prints the options
//   ledgora --screenshot PATH    (diagnostics) the window; once the page has
//                                loaded, writes a PNG of it to PATH, prints
//                                the page's shell object and exits; its
//                                requests reach only this PC
//   ledgora --automation         (tests) the window, open to WebKit's own
//                                WebDriver (WebKitWebDriver launches it so);
//                                its requests reach only this PC
#pragma once

#include <optional>
#include <string>
#include <vector>

namespace ledgora::shell {

struct LaunchOptions {
  enum class Mode { Window, Serve, Version, Help };
  Mode mode = Mode::Window;
  int port = 0;  // 0: a free port
  std::optional<std::string> screenshot_path;
  std::optional<std::string> portal_url;  // an http:// or https:// address
  bool automation = false;                // the window may be driven by WebKitWebDriver
};

// The options, or why the arguments are wrong (in *error).
std::optional<LaunchOptions> parse_launch_args(const std::vector<std::string>& args, std::string* error);

// True for an http:// or https:// address (scheme in any letter case) with a
// host, and without blanks or control characters.
bool is_portal_url(const std::string& url);

// The page's launch URL: page_url ("http://127.0.0.1:PORT/#ledgora-token=T"),
// followed by "&ledgora-portal=" and the percent-encoded portal address when
// one is given.
std::string launch_url(const std::string& page_url, const std::optional<std::string>& portal_url);

inline constexpr const char* kUsage = "usage: ledgora [--serve [--port N]] [--portal-url URL] [--version] [--help]";

// What --help prints: the usage line and each option.
inline constexpr const char* kHelp =
    "usage: ledgora [--serve [--port N]] [--portal-url URL] [--version] [--help]\n"
    "\n"
    "Ledgora, GST billing for small shops: opens its window.\n"
    "\n"
    "  --serve           no window: serve the interface on 127.0.0.1 and print its address\n"
    "  --port N          with --serve, the port (0, the default, takes a free one)\n"
    "  --portal-url URL  the maker's portal the interface talks to (http:// or https://)\n"
    "  --version         print the version and exit\n"
    "  --help            print this help and exit\n"
    "\n"
    "LEDGORA_DATA_DIR moves the data folder (default: $XDG_DATA_HOME/Ledgora/Ledgora/data,\n"
    "$XDG_DATA_HOME being ~/.local/share when unset).\n";

}  // namespace ledgora::shell
