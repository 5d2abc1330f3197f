/*
 * Trims and lower-cases UTF-8 text by Unicode rules. Both operations first make sure of valid
 * UTF-8, replacing malformed bytes, because the decoder here does not check its input. trim_lower
 * trims before it lowers.
 */
#include "base/text.h"

#include <unicode/ustring.h>
#include <unicode/utypes.h>

#include <cstdint>
#include <vector>

#include "base/utf8.h"

namespace ledgora {
namespace {

bool is_white_space(uint32_t c) {
  return (c >= 0x09 && c <= 0x0D) || c == 0x20 || c == 0x85 || c == 0xA0 || c == 0x1680 ||
         (c >= 0x2000 && c <= 0x200A) || c == 0x2028 || c == 0x2029 || c == 0x202F || c == 0x205F ||
         c == 0x3000;
}

// Decodes the code point starting at i of valid UTF-8; sets its length.
uint32_t decode_at(std::string_view s, size_t i, size_t* len) {
  // The first byte gives the length and the top bits, later bytes six bits apiece: E3 80 80 yields
  // 0x3000. Input must be valid, since continuation bytes are not checked.
  auto b = [&](size_t k) { return static_cast<uint8_t>(s[k]); };
  uint8_t c = b(i);
  if (c < 0x80) { *len = 1; return c; }
  if (c < 0xE0 && i + 1 < s.size()) { *len = 2; return ((c & 0x1Fu) << 6) | (b(i + 1) & 0x3Fu); }
  if (c < 0xF0 && i + 2 < s.size()) {
    *len = 3;
    return ((c & 0x0Fu) << 12) | ((b(i + 1) & 0x3Fu) << 6) | (b(i + 2) & 0x3Fu);
  }
  if (i + 3 < s.size()) {
    *len = 4;
    return ((c & 0x07u) << 18) | ((b(i + 1) & 0x3Fu) << 12) | ((b(i + 2) & 0x3Fu) << 6) | (b(i + 3) & 0x3Fu);
  }
  *len = 1;
  return 0xFFFD;
}

}  // namespace

bool utf8_valid(std::string_view s) { return !utf8_error(s).has_value(); }

std::string trim_unicode(std::string_view s) {
  std::string valid = utf8_valid(s) ? std::string(s) : utf8_lossy(s);
  std::string_view v = valid;
  size_t start = 0;
  while (start < v.size()) {
    size_t len = 1;
    uint32_t c = decode_at(v, start, &len);
    if (!is_white_space(c)) break;
    start += len;
  }
  size_t end = start;  // one past the last non-space character
  size_t i = start;
  // Scans forward because characters vary in width. For " a b " start is 1, end goes to 2 after a
  // and 4 after b, leaving "a b"; blank text leaves end at start, an empty result.
  while (i < v.size()) {
    size_t len = 1;
    uint32_t c = decode_at(v, i, &len);
    i += len;
    if (!is_white_space(c)) end = i;
  }
  return std::string(v.substr(start, end - start));
}

std::string to_lower_unicode(std::string_view s) {
  bool ascii = true;
  for (char c : s) ascii = ascii && static_cast<unsigned char>(c) < 0x80;
  // ASCII letters need no ICU, and pure ASCII is already valid UTF-8.
  if (ascii) {
    std::string out(s);
    for (char& c : out) if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    return out;
  }
  std::string valid = utf8_valid(s) ? std::string(s) : utf8_lossy(s);
  UErrorCode status = U_ZERO_ERROR;
  int32_t ulen = 0;
  // With no buffer ICU just reports the length needed, flagged as an overflow error; status is
  // reset because ICU functions return at once on a failed status.
  u_strFromUTF8(nullptr, 0, &ulen, valid.data(), static_cast<int32_t>(valid.size()), &status);
  status = U_ZERO_ERROR;
  std::vector<UChar> src(static_cast<size_t>(ulen) + 1);
  u_strFromUTF8(src.data(), ulen + 1, &ulen, valid.data(), static_cast<int32_t>(valid.size()), &status);
  // On failure the text comes back valid but not lower-cased.
  if (U_FAILURE(status)) return valid;
  status = U_ZERO_ERROR;
  // Measured again, since lower case can differ in length.
  int32_t lower_len = u_strToLower(nullptr, 0, src.data(), ulen, "", &status);
  status = U_ZERO_ERROR;
  std::vector<UChar> lower(static_cast<size_t>(lower_len) + 1);
  u_strToLower(lower.data(), lower_len + 1, src.data(), ulen, "", &status);
  if (U_FAILURE(status)) return valid;
  status = U_ZERO_ERROR;
  int32_t out_len = 0;
  u_strToUTF8(nullptr, 0, &out_len, lower.data(), lower_len, &status);
  status = U_ZERO_ERROR;
  std::string out(static_cast<size_t>(out_len) + 1, '\0');
  u_strToUTF8(out.data(), out_len + 1, &out_len, lower.data(), lower_len, &status);
  if (U_FAILURE(status)) return valid;
  // Drops the place kept for the terminating NUL.
  out.resize(static_cast<size_t>(out_len));
  return out;
}

std::string trim_lower(std::string_view s) { return to_lower_unicode(trim_unicode(s)); }

}  // namespace ledgora
