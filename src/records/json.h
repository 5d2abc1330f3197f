// JSON value types of the command boundary and the words of decoding errors.
//
// InJson: a parsed argument value; objects keep their keys in ascending byte
// order. OutJson: an encoded result; objects keep their keys in the order in
// which they were written (a record's declared field order).
#pragma once

#include <cstdint>
#include <memory>
#include <optional>

#include <nlohmann/json.hpp>
#include <string>
#include <string_view>

namespace ledgora {

using InJson = nlohmann::json;
using OutJson = nlohmann::ordered_json;

// Names a JSON value in an error: "null", "boolean `true`", "integer `7`",
// "floating point `2.5`", "string \"x\"", "sequence", "map".
std::string found_word(const InJson& value);

// "invalid type: {found}, expected {expected}".
std::string invalid_type(const InJson& value, std::string_view expected);

// A float as the error words show it: shortest round-trip digits, no
// exponent, ".0" added to a whole number.
std::string float_word(double value);

// Compact JSON text.
std::string to_json_text(const OutJson& value);

// The deepest nesting of arrays and objects taken from JSON text that comes
// from outside this process (requests, replies, files, rows a peer sent).
// The parser itself keeps no stack, but copying, comparing and writing a
// value recurse once per level: text nested far deeper would end the program.
inline constexpr int kMaxJsonDepth = 256;

// "JSON nests deeper than 256 levels".
std::string json_too_deep_message();

// Whether the text opens more than kMaxJsonDepth arrays and objects inside
// each other (brackets within strings do not count). Exact for valid JSON.
bool json_nests_too_deep(std::string_view text);

// Parses JSON text from outside this process; empty when it is not JSON or
// nests deeper than kMaxJsonDepth, with err (when given) saying why.
std::optional<InJson> parse_json_text(std::string_view text, std::string* err = nullptr);

// The same, with a discarded value (is_discarded()) for text it refuses.
InJson parse_json_or_discarded(std::string_view text);

// Writes JSON text straight into a string, byte for byte as to_json_text
// would write the same values (numbers and strings go through the same
// serializer), without building the value tree first.
class JsonWriter {
 public:
  explicit JsonWriter(std::string& out);
  ~JsonWriter();
  JsonWriter(const JsonWriter&) = delete;
  JsonWriter& operator=(const JsonWriter&) = delete;

  void raw(char c) { out_.push_back(c); }
  void raw(std::string_view text) { out_.append(text); }
  void null() { out_.append("null"); }
  void boolean(bool v) { out_.append(v ? "true" : "false"); }
  void integer(int64_t v);
  void number(double v);  // null when not finite
  void string(const std::string& v);
  void value(const OutJson& v);

 private:
  struct Impl;
  std::string& out_;
  std::unique_ptr<Impl> impl_;
};

}  // namespace ledgora
