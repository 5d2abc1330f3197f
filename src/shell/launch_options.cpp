/*
 * Turns the argument list into a LaunchOptions with one mode, or into nullopt with a message in
 * *error. The loop stops at the first bad argument; combinations are checked after it, once all
 * flags are known, so they do not depend on argument order. launch_url is a separate step that
 * adds the portal address to the page's URL.
 */
#include "shell/launch_options.h"

#include <charconv>

#include "net/url.h"

namespace ledgora::shell {

std::optional<LaunchOptions> parse_launch_args(const std::vector<std::string>& args, std::string* error) {
  LaunchOptions o;
  bool serve = false, version = false, help = false, port_given = false;
  for (size_t i = 0; i < args.size(); ++i) {
    const std::string& a = args[i];
    if (a == "--serve") {
      serve = true;
    } else if (a == "--version") {
      version = true;
    } else if (a == "--help") {
      help = true;
    } else if (a == "--automation") {
      o.automation = true;
    } else if (a == "--port" || a == "--screenshot" || a == "--portal-url") {
      if (i + 1 >= args.size()) {
        *error = a + " needs a value";
        return std::nullopt;
      }
      // The next argument is taken as the value whatever it looks like, so "--port --serve" fails
      // on the value "--serve".
      const std::string& v = args[++i];
      if (a == "--screenshot") {
        o.screenshot_path = v;
        continue;
      }
      if (a == "--portal-url") {
        if (!is_portal_url(v)) {
          *error = "--portal-url needs an http:// or https:// address, not " + v;
          return std::nullopt;
        }
        o.portal_url = v;
        continue;
      }
      int port = -1;
      auto [end, ec] = std::from_chars(v.data(), v.data() + v.size(), port);
      // from_chars stops at the first character that is no digit, so "80x" is caught by the end
      // check; "70000" parses and is caught by the range.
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
  // Help wins over version, and both skip the combination checks below, but a bad argument has
  // already failed in the loop.
  if (help) {
    o.mode = LaunchOptions::Mode::Help;
    return o;
  }
  if (version) {
    o.mode = LaunchOptions::Mode::Version;
    return o;
  }
  if (serve && o.screenshot_path) {
    *error = "--screenshot needs the window, not --serve";
    return std::nullopt;
  }
  if (serve && o.automation) {
    *error = "--automation needs the window, not --serve";
    return std::nullopt;
  }
  // The flag is tested and not the number, so "--port 0" without --serve is refused too.
  if (port_given && !serve) {
    *error = "--port goes with --serve";
    return std::nullopt;
  }
  o.mode = serve ? LaunchOptions::Mode::Serve : LaunchOptions::Mode::Window;
  return o;
}

bool is_portal_url(const std::string& url) {
  for (unsigned char c : url) {
    if (c <= 0x20 || c == 0x7f) return false;
  }
  std::string lower;
  // Only the copy is lowered, for the scheme test; its length is unchanged, so start also fits
  // url.
  for (char c : url) lower.push_back(c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c);
  size_t start;
  if (lower.rfind("http://", 0) == 0) start = 7;
  else if (lower.rfind("https://", 0) == 0) start = 8;
  else return false;
  size_t end = url.find_first_of("/?#", start);
  std::string authority = url.substr(start, end == std::string::npos ? std::string::npos : end - start);
  size_t at = authority.rfind('@');
  std::string host_port = at == std::string::npos ? authority : authority.substr(at + 1);
  return !host_port.empty() && host_port[0] != ':';
}

std::string launch_url(const std::string& page_url, const std::optional<std::string>& portal_url) {
  if (!portal_url) return page_url;
  // Joined with & because page_url is expected to end in the fragment's token parameter already.
  return page_url + "&ledgora-portal=" + net::percent_encode(*portal_url);
}

}  // namespace ledgora::shell
