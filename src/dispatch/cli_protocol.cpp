/*
 * Translates between text lines and bridge calls. A line is parsed, checked for its shape and
 * passed to Bridge::call, which blocks, so the answer line is ready on return. Bad input becomes
 * an error line too, not an exception or silence.
 */
#include "dispatch/cli_protocol.h"

namespace ledgora::dispatch {
namespace {

constexpr const char* kShape = R"(a request line is a JSON object {"cmd": NAME, "args": VALUE})";

bool blank(std::string_view s) {
  for (char c : s) {
    if (c != ' ' && c != '\t' && c != '\r' && c != '\n') return false;
  }
  return true;
}

// JSON encoding escapes quotes and newlines, so free text cannot break the one-line format.
std::string quoted(const std::string& s) { return to_json_text(OutJson(s)); }

}  // namespace

std::optional<InJson> parse_payload(std::string_view text, std::string* err) { return parse_json_text(text, err); }

std::string answer_line(const Answer& answer) {
  // Success text is already JSON and goes in as it is; failure text is plain and needs quoting.
  if (answer.ok) return "{\"ok\":" + answer.text + "}";
  return "{\"err\":" + quoted(answer.text) + "}";
}

std::string event_line(const std::string& event, const OutJson& payload) {
  return "{\"event\":" + quoted(event) + ",\"payload\":" + to_json_text(payload) + "}";
}

std::optional<std::string> handle_line(Bridge& bridge, std::string_view line) {
  if (blank(line)) return std::nullopt;
  std::string err;
  auto request = parse_payload(line, &err);
  if (!request) return answer_line(Answer::failure("invalid request line: " + err));
  if (!request->is_object()) return answer_line(Answer::failure(std::string("invalid request line: ") + kShape));
  auto cmd = request->find("cmd");
  if (cmd == request->end() || !cmd->is_string()) {
    return answer_line(Answer::failure(std::string("invalid request line: ") + kShape));
  }
  // Missing args become an empty object rather than an absent payload, which would mean raw bytes.
  // Commands then see their keys as merely missing.
  InJson args = InJson::object();
  auto found = request->find("args");
  if (found != request->end()) args = std::move(*found);
  return answer_line(bridge.call(cmd->get<std::string>(), std::move(args)));
}

}  // namespace ledgora::dispatch
