/*
 * Reads JSON text in one forward pass, with a single byte cursor that moves on and does not go
 * back. A caller peeks to choose by the next byte, eats an opening bracket, enters a level, loops
 * on next_key or next_element until it answers 0, and then leaves the level. parse_value runs this
 * same loop on itself for nested values, so the record decoders can hand over at any value and
 * carry on after it. A failure puts text and position in err and leaves cursor and depth as they
 * stood, so a reader is finished after its first error.
 */
#include "records/text_reader.h"

#include <charconv>
#include <cmath>
#include <cstdlib>
#include <system_error>

#include "base/utf8.h"

namespace ledgora {
namespace {

// Each level is one more recursive call of parse_value or a decoder, so this bounds the stack that
// deeply nested text can use.
constexpr int kMaxDepth = 128;

bool is_digit(char c) { return c >= '0' && c <= '9'; }

// Packs the code point six bits at a time behind a lead byte: 0x20AC gives E2 82 AC. Surrogates
// must not come in here; parse_escape refuses or joins them first.
void append_utf8(std::string& out, uint32_t cp) {
  if (cp < 0x80) {
    out.push_back(static_cast<char>(cp));
  } else if (cp < 0x800) {
    out.push_back(static_cast<char>(0xC0 | (cp >> 6)));
    out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
  } else if (cp < 0x10000) {
    out.push_back(static_cast<char>(0xE0 | (cp >> 12)));
    out.push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
  } else {
    out.push_back(static_cast<char>(0xF0 | (cp >> 18)));
    out.push_back(static_cast<char>(0x80 | ((cp >> 12) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
  }
}

}  // namespace

// The skipped white space is consumed for good, so at() called after a peek counts it in the
// column.
std::optional<char> TextReader::peek() {
  while (index_ < text_.size()) {
    char c = text_[index_];
    if (c != ' ' && c != '\n' && c != '\t' && c != '\r') return c;
    ++index_;
  }
  return std::nullopt;
}

std::string TextReader::position_of(size_t index) const {
  size_t start_of_line = 0;
  size_t line = 1;
  for (size_t i = 0; i < index; ++i) {
    if (text_[i] == '\n') {
      ++line;
      start_of_line = i + 1;
    }
  }
  return " at line " + std::to_string(line) + " column " + std::to_string(index - start_of_line);
}

std::string TextReader::at() const { return position_of(index_); }

// The clamp matters at the end of the text, where no next byte exists and position_of would read
// past the view.
std::string TextReader::at_peek() const { return position_of(std::min(text_.size(), index_ + 1)); }

bool TextReader::fail(std::string& err, const char* what) const {
  err = what + at();
  return false;
}

bool TextReader::fail_peek(std::string& err, const char* what) const {
  err = what + at_peek();
  return false;
}

bool TextReader::enter(std::string& err) {
  // Levels opened by the record decoders and by parse_value add up in the same counter: 128 open
  // brackets pass, the 129th fails. The bracket is already eaten, so the error names its column.
  if (++depth_ > kMaxDepth) return fail(err, "recursion limit exceeded");
  return true;
}

bool TextReader::finish(std::string& err) {
  if (peek()) return fail_peek(err, "trailing characters");
  return true;
}

// The caller has eaten the first letter. The wrong byte is consumed before the test, so "nulx"
// fails at column 4, on the x itself.
bool TextReader::parse_ident(const char* rest, std::string& err) {
  for (const char* p = rest; *p; ++p) {
    if (index_ >= text_.size()) return fail(err, "EOF while parsing a value");
    char c = text_[index_++];
    if (c != *p) return fail(err, "expected ident");
  }
  return true;
}

bool TextReader::parse_hex4(uint32_t& out, std::string& err) {
  out = 0;
  for (int k = 0; k < 4; ++k) {
    if (index_ >= text_.size()) return fail(err, "EOF while parsing a string");
    char c = text_[index_++];
    uint32_t d;
    if (c >= '0' && c <= '9') d = static_cast<uint32_t>(c - '0');
    else if (c >= 'a' && c <= 'f') d = static_cast<uint32_t>(c - 'a' + 10);
    else if (c >= 'A' && c <= 'F') d = static_cast<uint32_t>(c - 'A' + 10);
    else return fail(err, "invalid escape");
    out = out * 16 + d;
  }
  return true;
}

bool TextReader::parse_escape(std::string& out, std::string& err) {
  if (index_ >= text_.size()) return fail(err, "EOF while parsing a string");
  char c = text_[index_++];
  switch (c) {
    case '"': out.push_back('"'); return true;
    case '\\': out.push_back('\\'); return true;
    case '/': out.push_back('/'); return true;
    case 'b': out.push_back('\b'); return true;
    case 'f': out.push_back('\f'); return true;
    case 'n': out.push_back('\n'); return true;
    case 'r': out.push_back('\r'); return true;
    case 't': out.push_back('\t'); return true;
    case 'u': break;
    default: return fail(err, "invalid escape");
  }
  uint32_t cp;
  if (!parse_hex4(cp, err)) return false;
  // A low surrogate is valid only as the second half of a pair, which is read further down.
  if (cp >= 0xDC00 && cp <= 0xDFFF) return fail(err, "invalid unicode code point");
  if (cp >= 0xD800 && cp <= 0xDBFF) {
    // Both bytes must exist before they are read, so text that stops right after a high surrogate
    // gets this error and not the EOF one.
    if (index_ + 1 >= text_.size() || text_[index_] != '\\' || text_[index_ + 1] != 'u') {
      return fail(err, "lone leading surrogate in hex escape");
    }
    index_ += 2;
    uint32_t low;
    if (!parse_hex4(low, err)) return false;
    if (low < 0xDC00 || low > 0xDFFF) return fail(err, "lone leading surrogate in hex escape");
    // Each half carries ten bits: D83D and DE00 give 0x10000 + 0xF400 + 0x200 = 0x1F600. The
    // largest pair gives 0x10FFFF, which still fits four UTF-8 bytes.
    cp = 0x10000 + ((cp - 0xD800) << 10) + (low - 0xDC00);
  }
  append_utf8(out, cp);
  return true;
}

// The opening quote is consumed.
bool TextReader::parse_string(std::string& out, std::string& err) {
  out.clear();
  size_t raw_start = index_;
  bool escaped = false;
  for (;;) {
    if (index_ >= text_.size()) return fail(err, "EOF while parsing a string");
    char c = text_[index_];
    if (c == '"') {
      ++index_;
      // Escapes only produce valid UTF-8; raw bytes are checked here.
      std::string_view raw = text_.substr(raw_start, index_ - 1 - raw_start);
      // Without escapes the raw slice equals out. With them only out holds the final bytes, so
      // that is what gets checked.
      if (!escaped && utf8_error(raw)) return fail(err, "invalid unicode code point");
      if (escaped && utf8_error(out)) return fail(err, "invalid unicode code point");
      return true;
    }
    if (c == '\\') {
      ++index_;
      escaped = true;
      if (!parse_escape(out, err)) return false;
      continue;
    }
    ++index_;
    // The cast keeps bytes from 0x80 up out of this test; where char is signed they would be
    // negative and count as control characters.
    if (static_cast<unsigned char>(c) < 0x20) {
      return fail(err, "control character (\\u0000-\\u001F) found while parsing a string");
    }
    out.push_back(c);
  }
}

// Needs the cursor on a '-' or a digit, as parse_value ensures; the first read has no bounds
// check.
bool TextReader::parse_number(InJson& out, std::string& err) {
  size_t start = index_;
  bool integral = true;
  if (text_[index_] == '-') ++index_;
  if (index_ >= text_.size()) return fail(err, "EOF while parsing a value");
  char c = text_[index_++];
  if (c == '0') {
    // A leading zero must stand alone: "0" and "0.5" pass, "01" fails.
    if (index_ < text_.size() && is_digit(text_[index_])) return fail_peek(err, "invalid number");
  } else if (is_digit(c)) {
    while (index_ < text_.size() && is_digit(text_[index_])) ++index_;
  } else {
    return fail(err, "invalid number");
  }
  if (index_ < text_.size() && text_[index_] == '.') {
    integral = false;
    ++index_;
    if (index_ >= text_.size()) return fail_peek(err, "EOF while parsing a value");
    if (!is_digit(text_[index_])) return fail_peek(err, "invalid number");
    while (index_ < text_.size() && is_digit(text_[index_])) ++index_;
  }
  if (index_ < text_.size() && (text_[index_] == 'e' || text_[index_] == 'E')) {
    integral = false;
    ++index_;
    if (index_ < text_.size() && (text_[index_] == '+' || text_[index_] == '-')) ++index_;
    if (index_ >= text_.size()) return fail(err, "EOF while parsing a value");
    if (!is_digit(text_[index_++])) return fail(err, "invalid number");
    while (index_ < text_.size() && is_digit(text_[index_])) ++index_;
  }
  // Integers that fit 64 bits stay integers; the others become floating point.
  std::string_view lexeme = text_.substr(start, index_ - start);
  const char* first = lexeme.data();
  const char* last = lexeme.data() + lexeme.size();
  if (integral) {
    // The sign picks the type, so 18446744073709551615 stays an integer, while one more overflows
    // uint64_t and falls through to the double below.
    if (lexeme[0] == '-') {
      int64_t v = 0;
      if (std::from_chars(first, last, v).ec == std::errc()) {
        out = v;
        return true;
      }
    } else {
      uint64_t v = 0;
      if (std::from_chars(first, last, v).ec == std::errc()) {
        out = v;
        return true;
      }
    }
  }
  double d = 0;
  auto res = std::from_chars(first, last, d);
  // from_chars gives the same code for too large and too small; strtod tells them apart, being
  // infinite for 1e400 but not for 1e-400. It needs a terminated string, hence the copy.
  if (res.ec == std::errc::result_out_of_range) {
    // Underflow reads as zero; overflow is refused.
    if (!std::isinf(std::strtod(std::string(lexeme).c_str(), nullptr))) {
      out = 0.0;
      return true;
    }
    return fail(err, "number out of range");
  }
  out = d;
  return true;
}

bool TextReader::parse_value(InJson& out, std::string& err) {
  auto c = peek();
  if (!c) return fail_peek(err, "EOF while parsing a value");
  switch (*c) {
    case 'n':
      eat();
      if (!parse_ident("ull", err)) return false;
      out = nullptr;
      return true;
    case 't':
      eat();
      if (!parse_ident("rue", err)) return false;
      out = true;
      return true;
    case 'f':
      eat();
      if (!parse_ident("alse", err)) return false;
      out = false;
      return true;
    case '"': {
      eat();
      std::string s;
      if (!parse_string(s, err)) return false;
      out = std::move(s);
      return true;
    }
    case '[': {
      eat();
      if (!enter(err)) return false;
      out = InJson::array();
      for (bool first = true;; first = false) {
        int k = next_element(first, err);
        if (k < 0) return false;
        if (k == 0) break;
        InJson v;
        if (!parse_value(v, err)) return false;
        out.push_back(std::move(v));
      }
      leave();
      return true;
    }
    case '{': {
      eat();
      if (!enter(err)) return false;
      out = InJson::object();
      for (bool first = true;; first = false) {
        std::string key;
        int k = next_key(first, key, err);
        if (k < 0) return false;
        if (k == 0) break;
        if (!expect_colon(err)) return false;
        InJson v;
        if (!parse_value(v, err)) return false;
        // A repeated key overwrites the earlier value here, whereas decode_record_text refuses a
        // repeated field.
        out[key] = std::move(v);
      }
      leave();
      return true;
    }
    default:
      if (*c == '-' || is_digit(*c)) return parse_number(out, err);
      return fail_peek(err, "expected value");
  }
}

// Leaves the depth alone: after a 0 the caller must call leave(). The comma expressions set err
// first and then answer -1.
int TextReader::next_key(bool first, std::string& key, std::string& err) {
  auto c = peek();
  if (!c) return fail_peek(err, "EOF while parsing an object"), -1;
  if (*c == '}') {
    eat();
    return 0;
  }
  if (!first) {
    if (*c != ',') return fail_peek(err, "expected `,` or `}`"), -1;
    eat();
    c = peek();
    if (!c) return fail_peek(err, "EOF while parsing a value"), -1;
    // Only a '}' after a comma gets here; the one in "{}" was taken above.
    if (*c == '}') return fail_peek(err, "trailing comma"), -1;
  }
  if (*c != '"') return fail_peek(err, "key must be a string"), -1;
  eat();
  if (!parse_string(key, err)) return -1;
  return 1;
}

bool TextReader::expect_colon(std::string& err) {
  auto c = peek();
  if (!c) return fail_peek(err, "EOF while parsing an object");
  if (*c != ':') return fail_peek(err, "expected `:`");
  eat();
  return true;
}

int TextReader::next_element(bool first, std::string& err) {
  auto c = peek();
  if (!c) return fail_peek(err, "EOF while parsing a list"), -1;
  if (*c == ']') {
    eat();
    return 0;
  }
  if (!first) {
    if (*c != ',') return fail_peek(err, "expected `,` or `]`"), -1;
    eat();
    c = peek();
    if (!c) return fail_peek(err, "EOF while parsing a value"), -1;
    if (*c == ']') return fail_peek(err, "trailing comma"), -1;
  }
  // The element itself is not looked at, so in "[1,,2]" the second comma is refused by the value
  // parser that runs next.
  return 1;
}

}  // namespace ledgora
