// Text helpers with Unicode rules: trimming (White_Space property), lower
// case (full Unicode mapping through ICU), validity of UTF-8.
#pragma once

#include <string>
#include <string_view>

namespace ledgora {

// Removes Unicode white space from both ends.
std::string trim_unicode(std::string_view s);
// Unicode lower case of UTF-8 text (invalid bytes are replaced first).
std::string to_lower_unicode(std::string_view s);
bool utf8_valid(std::string_view s);
// Both of the above: trimmed, then lower-cased.
std::string trim_lower(std::string_view s);

}  // namespace ledgora
