// A cursor over JSON text for the records read straight from text (web
// replies, JSON kept in the database). Unlike InJson it keeps the object's
// keys in text order and knows where it is, so every error can end with
// " at line <l> column <c>".
//
// Positions: line counts from 1; column is the number of bytes consumed on
// that line, so it names the last byte read (0 before the first). Errors
// about the byte that comes next use that byte's own column (peek position).
//
// Not thread-safe; one reader per decode.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "records/json.h"

namespace ledgora {

class TextReader {
 public:
  explicit TextReader(std::string_view text) : text_(text) {}

  // Skips white space and answers the next byte without consuming it.
  std::optional<char> peek();
  void eat() { ++index_; }

  // " at line l column c" after the last consumed byte / of the next byte.
  std::string at() const;
  std::string at_peek() const;

  // Parses one whole value (any kind) at the cursor.
  bool parse_value(InJson& out, std::string& err);

  // Inside an object whose '{' is consumed: reads the next key (1), or
  // consumes the closing '}' (0); -1 with err set on a syntax error.
  int next_key(bool first, std::string& key, std::string& err);
  // After a key: consumes the ':'.
  bool expect_colon(std::string& err);
  // Inside an array whose '[' is consumed: 1 when an element follows, 0
  // when the closing ']' was consumed, -1 with err set.
  int next_element(bool first, std::string& err);

  // Nesting guard for objects and arrays (128 levels).
  bool enter(std::string& err);
  void leave() { --depth_; }

  // Succeeds when only white space remains.
  bool finish(std::string& err);

 private:
  std::string position_of(size_t index) const;
  bool fail(std::string& err, const char* what) const;
  bool fail_peek(std::string& err, const char* what) const;
  bool parse_string(std::string& out, std::string& err);
  bool parse_escape(std::string& out, std::string& err);
  bool parse_hex4(uint32_t& out, std::string& err);
  bool parse_number(InJson& out, std::string& err);
  bool parse_ident(const char* rest, std::string& err);

  std::string_view text_;
  size_t index_ = 0;
  int depth_ = 0;
};

}  // namespace ledgora
