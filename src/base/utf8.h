// UTF-8 validation with the error wording the database layer reports.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace ledgora {

// None when bytes are valid UTF-8; otherwise "invalid utf-8 sequence of {n}
// bytes from index {i}" or "incomplete utf-8 byte sequence from index {i}".
std::optional<std::string> utf8_error(std::string_view bytes);

// Replaces every invalid sequence with U+FFFD.
std::string utf8_lossy(std::string_view bytes);

}  // namespace ledgora
