#include "commands/printing/page_text.h"

#include <unicode/uchar.h>
#include <unicode/ustring.h>
#include <unicode/utf8.h>

#include <array>
#include <cstdio>
#include <utility>

#include "base/utf8.h"

namespace ledgora::commands {

namespace {

constexpr std::array<std::pair<std::string_view, std::string_view>, 38> kStates{{
    {"01", "Jammu and Kashmir"},
    {"02", "Himachal Pradesh"},
    {"03", "Punjab"},
    {"04", "Chandigarh"},
    {"05", "Uttarakhand"},
    {"06", "Haryana"},
    {"07", "Delhi"},
    {"08", "Rajasthan"},
    {"09", "Uttar Pradesh"},
    {"10", "Bihar"},
    {"11", "Sikkim"},
    {"12", "Arunachal Pradesh"},
    {"13", "Nagaland"},
    {"14", "Manipur"},
    {"15", "Mizoram"},
    {"16", "Tripura"},
    {"17", "Meghalaya"},
    {"18", "Assam"},
    {"19", "West Bengal"},
    {"20", "Jharkhand"},
    {"21", "Odisha"},
    {"22", "Chhattisgarh"},
    {"23", "Madhya Pradesh"},
    {"24", "Gujarat"},
    {"26", "Dadra and Nagar Haveli and Daman and Diu"},
    {"27", "Maharashtra"},
    {"29", "Karnataka"},
    {"30", "Goa"},
    {"31", "Lakshadweep"},
    {"32", "Kerala"},
    {"33", "Tamil Nadu"},
    {"34", "Puducherry"},
    {"35", "Andaman and Nicobar Islands"},
    {"36", "Telangana"},
    {"37", "Andhra Pradesh"},
    {"38", "Ladakh"},
    {"97", "Other Territory"},
    {"99", "Centre Jurisdiction"},
}};

bool is_letter_or_digit(UChar32 c) {
  if (u_isUAlphabetic(c)) return true;
  const int8_t type = u_charType(c);
  return type == U_DECIMAL_DIGIT_NUMBER || type == U_LETTER_NUMBER || type == U_OTHER_NUMBER;
}

void append_utf8(std::string& out, UChar32 c) {
  char buf[4];
  int32_t n = 0;
  UBool failed = false;
  U8_APPEND(reinterpret_cast<uint8_t*>(buf), n, 4, c, failed);
  if (!failed) out.append(buf, static_cast<size_t>(n));
}

// Full upper-case mapping of one code point (ß gives SS).
void append_upper(std::string& out, UChar32 c) {
  UChar in[2];
  int32_t in_len = 0;
  UBool failed = false;
  U16_APPEND(in, in_len, 2, c, failed);
  if (failed) {
    append_utf8(out, c);
    return;
  }
  UChar up[8];
  UErrorCode status = U_ZERO_ERROR;
  const int32_t n = u_strToUpper(up, 8, in, in_len, "", &status);
  if (U_FAILURE(status)) {
    append_utf8(out, c);
    return;
  }
  for (int32_t i = 0; i < n;) {
    UChar32 u;
    U16_NEXT(up, i, n, u);
    append_utf8(out, u);
  }
}

}  // namespace

std::string escape_html(std::string_view text) {
  std::string out;
  out.reserve(text.size() + 16);
  for (char c : text) {
    switch (c) {
      case '&': out += "&amp;"; break;
      case '<': out += "&lt;"; break;
      case '>': out += "&gt;"; break;
      case '"': out += "&quot;"; break;
      default: out += c;
    }
  }
  return out;
}

std::string escape_html_lines(std::string_view text) {
  std::string escaped = escape_html(text);
  std::string out;
  out.reserve(escaped.size());
  for (char c : escaped) {
    if (c == '\n') out += "<br>";
    else out += c;
  }
  return out;
}

std::string capitalize_words(std::string_view text) {
  const std::string valid = utf8_lossy(text);
  std::string out;
  out.reserve(valid.size());
  bool word_start = true;
  const auto* bytes = reinterpret_cast<const uint8_t*>(valid.data());
  const int32_t length = static_cast<int32_t>(valid.size());
  for (int32_t i = 0; i < length;) {
    const int32_t begin = i;
    UChar32 c;
    U8_NEXT(bytes, i, length, c);
    const bool word_char = c >= 0 && is_letter_or_digit(c);
    if (word_start && word_char) {
      append_upper(out, c);
      word_start = false;
      continue;
    }
    out.append(valid, static_cast<size_t>(begin), static_cast<size_t>(i - begin));
    if (!word_start && !word_char) word_start = true;
  }
  return out;
}

std::optional<std::string> gst_state_name(std::string_view code) {
  for (const auto& [key, name] : kStates) {
    if (key == code) return std::string(name);
  }
  return std::nullopt;
}

std::string sanitize_file_stem_chars(std::string_view text) {
  const std::string valid = utf8_lossy(text);
  std::string out;
  out.reserve(valid.size());
  const auto* bytes = reinterpret_cast<const uint8_t*>(valid.data());
  const int32_t length = static_cast<int32_t>(valid.size());
  for (int32_t i = 0; i < length;) {
    UChar32 c;
    U8_NEXT(bytes, i, length, c);
    const bool keep = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-';
    out += keep ? static_cast<char>(c) : '_';
  }
  return out;
}

std::string safe_file_stem(std::string_view invoice_number) {
  std::string stem = sanitize_file_stem_chars(invoice_number);
  return stem.empty() ? std::string("invoice") : stem;
}

std::string format_whole(double value) {
  char buf[400];
  int n = std::snprintf(buf, sizeof buf, "%.0f", value);
  return n > 0 ? std::string(buf, static_cast<size_t>(n)) : std::string();
}

}  // namespace ledgora::commands
