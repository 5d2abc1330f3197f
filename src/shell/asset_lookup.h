// Which embedded file answers a page request, and the content type of a file
// name. Pure functions over a path; the table itself is not read here.
//
// Lookup of a request path: remove one trailing "/", decode percent escapes;
// empty means "index.html", else the leading "/" is dropped; try the path,
// then path + ".html", then path + "/index.html". A path still missing falls
// back to "index.html" when its last segment has no extension (a route of the
// page, such as "/app/parties"); one with an extension is not found, so a
// missing script or data file fails plainly.
#pragma once

#include <functional>
#include <optional>
#include <string>
#include <string_view>

namespace ledgora::shell {

// Decodes %XX escapes ("+" stays "+"). Empty when an escape is malformed or
// decodes to a NUL byte.
std::optional<std::string> decode_percent(std::string_view text);

// The table key that answers raw_path (the request target's path, still
// percent-encoded, without the query), or empty for "not found".
std::optional<std::string> resolve_asset_path(std::string_view raw_path,
                                              const std::function<bool(std::string_view)>& exists);

// True when the last segment of the path has a "." in it.
bool has_extension(std::string_view path);

// The Content-Type header for a file name, by its extension.
std::string_view content_type_for(std::string_view path);

}  // namespace ledgora::shell
