#include "shell/launch_options.h"

#include <charconv>

namespace ledgora::shell {

std::optional<LaunchOptions> parse_launch_args(const std::vector<std::string>& args, std::string* error) {
  LaunchOptions o;
  bool serve = false, version = false, port_given = false;
  for (size_t i = 0; i < args.size(); ++i) {
    const std::string& a = args[i];
    if (a == "--serve") {
      serve = true;
    } else if (a == "--version") {
      version = true;
    } else if (a == "--port" || a == "--screenshot") {
      if (i + 1 >= args.size()) {
        *error = a + " needs a value";
        return std::nullopt;
      }
      const std::string& v = args[++i];
      if (a == "--screenshot") {
        o.screenshot_path = v;
        continue;
      }
      int port = -1;
      auto [end, ec] = std::from_chars(v.data(), v.data() + v.size(), port);
      if (ec != std::errc() || end != v.data() + v.size() || port < 0 || port > 65535) {
        *error = "--port needs a number from 0 to 65535, not " + v;
        return std::nullopt;
      }
      o.port = port;
      port_given = true;
    } else {
      *error = "unknown argument " + a;
      return std::nullopt;
    }
  }
  if (version) {
    o.mode = LaunchOptions::Mode::Version;
    return o;
  }
  if (serve && o.screenshot_path) {
    *error = "--screenshot needs the window, not --serve";
    return std::nullopt;
  }
  if (port_given && !serve) {
    *error = "--port goes with --serve";
    return std::nullopt;
  }
  o.mode = serve ? LaunchOptions::Mode::Serve : LaunchOptions::Mode::Window;
  return o;
}

}  // namespace ledgora::shell
