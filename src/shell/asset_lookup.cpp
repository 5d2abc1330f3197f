/*
 * Turns a request path into the key of an embedded file, and a file name into its content type.
 * The path is trimmed and decoded first, then candidates are offered to the caller's exists
 * function in a fixed order. The fallback to the index page depends on whether the last segment
 * has a dot.
 */
#include "shell/asset_lookup.h"

#include <array>
#include <utility>

#include "base/ascii.h"

namespace ledgora::shell {
namespace {

int hex_value(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

std::string_view last_segment(std::string_view path) {
  size_t slash = path.rfind('/');
  return slash == std::string_view::npos ? path : path.substr(slash + 1);
}

}  // namespace

std::optional<std::string> decode_percent(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (size_t i = 0; i < text.size(); ++i) {
    char c = text[i];
    if (c == '%') {
      // An escape needs two more characters: "%4" has size 2, so 0 + 2 >= 2 rejects it, while
      // "%41" passes and gives 4 * 16 + 1 = 65, "A".
      if (i + 2 >= text.size()) return std::nullopt;
      int hi = hex_value(text[i + 1]);
      int lo = hex_value(text[i + 2]);
      if (hi < 0 || lo < 0) return std::nullopt;
      c = static_cast<char>(hi * 16 + lo);
      i += 2;
    }
    // Catches a raw NUL as well as "%00".
    if (c == '\0') return std::nullopt;
    out.push_back(c);
  }
  return out;
}

bool has_extension(std::string_view path) { return last_segment(path).find('.') != std::string_view::npos; }

std::optional<std::string> resolve_asset_path(std::string_view raw_path,
                                              const std::function<bool(std::string_view)>& exists) {
  // Done before decoding, so only a literal slash is trimmed; an encoded "%2F" at the end stays
  // part of the path.
  if (!raw_path.empty() && raw_path.back() == '/') raw_path.remove_suffix(1);
  std::optional<std::string> decoded = decode_percent(raw_path);
  if (!decoded) return std::nullopt;
  std::string path = decoded->empty() ? std::string("index.html")
                     : decoded->front() == '/' ? decoded->substr(1)
                                               : *decoded;
  for (const char* suffix : {"", ".html", "/index.html"}) {
    std::string candidate = path + suffix;
    if (exists(candidate)) return candidate;
  }
  // Returned without asking exists. Only the last segment counts, so "v1.2/parties" still falls
  // back to the page.
  if (!has_extension(path)) return std::string("index.html");
  return std::nullopt;
}

std::string_view content_type_for(std::string_view path) {
  static constexpr std::array<std::pair<std::string_view, std::string_view>, 14> kTypes{{
      {"html", "text/html; charset=utf-8"},
      {"js", "text/javascript; charset=utf-8"},
      {"mjs", "text/javascript; charset=utf-8"},
      {"css", "text/css; charset=utf-8"},
      {"svg", "image/svg+xml"},
      {"jpg", "image/jpeg"},
      {"jpeg", "image/jpeg"},
      {"png", "image/png"},
      {"woff2", "font/woff2"},
      {"woff", "font/woff"},
      {"wasm", "application/wasm"},
      {"json", "application/json"},
      {"traineddata", "application/octet-stream"},
      {"gz", "application/octet-stream"},
  }};
  std::string_view name = last_segment(path);
  // The last dot decides, and case is ignored: "eng.traineddata.GZ" is looked up as "gz".
  size_t dot = name.rfind('.');
  if (dot == std::string_view::npos) return "application/octet-stream";
  std::string ext = ascii_lower(name.substr(dot + 1));
  for (const auto& [e, type] : kTypes) {
    if (e == ext) return type;
  }
  return "application/octet-stream";
}

}  // namespace ledgora::shell
