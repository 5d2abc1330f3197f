// HTTP status codes as error texts show them: the code, a blank and the
// standard reason phrase ("404 Not Found"), or "<unknown status code>" in
// place of the phrase for a code that has none.
#pragma once

#include <string>
#include <string_view>

namespace ledgora::net {

// The standard reason phrase of a code; empty when the code has none.
std::string_view reason_phrase(int status);

// "404 Not Found", "599 <unknown status code>".
std::string format_status(int status);

inline bool is_success_status(int status) { return status >= 200 && status <= 299; }

}  // namespace ledgora::net
