// The line protocol of ledgora-cli: one request object per input line,
// {"cmd": NAME, "args": VALUE}, answered by one line {"ok": RESULT} or
// {"err": TEXT}; events as {"event": NAME, "payload": VALUE}.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "dispatch/bridge.h"

namespace ledgora::dispatch {

// Parses a JSON text into an argument value; empty when it is not JSON or
// nests deeper than kMaxJsonDepth. err says why.
std::optional<InJson> parse_payload(std::string_view text, std::string* err = nullptr);

// The answer line of one call.
std::string answer_line(const Answer& answer);
// An event line.
std::string event_line(const std::string& event, const OutJson& payload);

// Handles one input line; empty when the line is blank (no output).
std::optional<std::string> handle_line(Bridge& bridge, std::string_view line);

}  // namespace ledgora::dispatch
