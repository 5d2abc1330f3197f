/*
 * Finds malformed UTF-8 and either describes the first fault or replaces the faults. Both
 * functions step through the text with check_at, whose width moves them on and whose fault says
 * where the bad part starts and how long it is.
 */
#include "base/utf8.h"

#include <cstdint>

namespace ledgora {
namespace {

struct Utf8Fault {
  size_t valid_up_to;
  int error_len;  // 0: the input ends inside a sequence
};

// 0 marks a byte that cannot start a character: a continuation byte, C0 or C1 (overlong forms), or
// F5 and above (past U+10FFFF).
int char_width(uint8_t b) {
  if (b < 0x80) return 1;
  if (b >= 0xC2 && b <= 0xDF) return 2;
  if (b >= 0xE0 && b <= 0xEF) return 3;
  if (b >= 0xF0 && b <= 0xF4) return 4;
  return 0;
}

bool is_cont(uint8_t b) { return (b & 0xC0) == 0x80; }

// Checks the sequence at i; answers its width, or fills fault.
int check_at(std::string_view s, size_t i, Utf8Fault* fault) {
  auto byte = [&](size_t k) { return static_cast<uint8_t>(s[k]); };
  uint8_t first = byte(i);
  int width = char_width(first);
  auto fail = [&](int len) {
    *fault = {i, len};
    return 0;
  };
  if (width == 0) return fail(1);
  if (width == 1) return 1;
  if (i + 1 >= s.size()) return fail(0);
  uint8_t second = byte(i + 1);
  bool second_ok = false;
  if (width == 2) {
    second_ok = is_cont(second);
  } else if (width == 3) {
    // E0 needs A0 or more to rule out overlong forms; ED stops at 9F to keep out the surrogates
    // U+D800 to U+DFFF.
    if (first == 0xE0) second_ok = second >= 0xA0 && second <= 0xBF;
    else if (first == 0xED) second_ok = second >= 0x80 && second <= 0x9F;
    else second_ok = is_cont(second);
  } else {
    // F0 starts at 90 against overlong forms, and F4 ends at 8F, the second byte of U+10FFFF.
    if (first == 0xF0) second_ok = second >= 0x90 && second <= 0xBF;
    else if (first == 0xF4) second_ok = second >= 0x80 && second <= 0x8F;
    else second_ok = is_cont(second);
  }
  // Length 1 leaves the second byte to be checked afresh as a possible start.
  if (!second_ok) return fail(1);
  if (width == 2) return 2;
  if (i + 2 >= s.size()) return fail(0);
  if (!is_cont(byte(i + 2))) return fail(2);
  if (width == 3) return 3;
  if (i + 3 >= s.size()) return fail(0);
  if (!is_cont(byte(i + 3))) return fail(3);
  return 4;
}

}  // namespace

std::optional<std::string> utf8_error(std::string_view s) {
  size_t i = 0;
  while (i < s.size()) {
    Utf8Fault fault{};
    int w = check_at(s, i, &fault);
    if (w == 0) {
      if (fault.error_len == 0) {
        return "incomplete utf-8 byte sequence from index " + std::to_string(fault.valid_up_to);
      }
      return "invalid utf-8 sequence of " + std::to_string(fault.error_len) + " bytes from index " +
             std::to_string(fault.valid_up_to);
    }
    i += static_cast<size_t>(w);
  }
  return std::nullopt;
}

std::string utf8_lossy(std::string_view s) {
  // Valid text, the usual case, is copied whole.
  size_t i = 0;
  while (i < s.size()) {
    if (static_cast<uint8_t>(s[i]) < 0x80) {
      ++i;
      continue;
    }
    Utf8Fault fault{};
    int w = check_at(s, i, &fault);
    if (w == 0) break;
    i += static_cast<size_t>(w);
  }
  if (i == s.size()) return std::string(s);
  std::string out;
  out.reserve(s.size() + 2);
  out.append(s.substr(0, i));
  while (i < s.size()) {
    Utf8Fault fault{};
    int w = check_at(s, i, &fault);
    if (w == 0) {
      out += "\xEF\xBF\xBD";
      // E2 82 followed by b is a fault of 2: one U+FFFD, and b is kept. E2 82 at the end has
      // length 0, so one U+FFFD takes the rest.
      i += fault.error_len == 0 ? s.size() - i : static_cast<size_t>(fault.error_len);
      continue;
    }
    out.append(s.substr(i, static_cast<size_t>(w)));
    i += static_cast<size_t>(w);
  }
  return out;
}

}  // namespace ledgora
