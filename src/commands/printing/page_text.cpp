/*
 * Turns values into the text pieces a printed page needs: escaped HTML, capitalised words, state
 * names, dates, file-name stems, and amounts in words or with Indian grouping. The functions keep
 * no state and share only constant tables, so they can be called in any order. Where characters
 * matter, the text goes through utf8_lossy and is then decoded one code point at a time with ICU.
 * buyer_state_code yields a code in the form state_with_code looks up through gst_state_name.
 * amount_in_words splits an amount into rupees and paise and hands them to helpers that each cover
 * a limited range.
 */
#include "commands/printing/page_text.h"

#include <unicode/uchar.h>
#include <unicode/ustring.h>
#include <unicode/utf8.h>

#include <array>
#include <cctype>
#include <cmath>
#include <cstdio>
#include <utility>

#include "base/text.h"
#include "base/utf8.h"
#include "commands/billing/billing_text.h"

namespace ledgora::commands {

namespace {

// The size has to match the number of entries: a larger one would add pairs with empty keys, and
// an empty code would then be found. Codes missing from the list, such as 25, have no name.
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

// The Alphabetic property covers scripts without capitals too; the three number categories add
// digits, letter-like numbers and others such as fractions.
bool is_letter_or_digit(UChar32 c) {
  if (u_isUAlphabetic(c)) return true;
  const int8_t type = u_charType(c);
  return type == U_DECIMAL_DIGIT_NUMBER || type == U_LETTER_NUMBER || type == U_OTHER_NUMBER;
}

// A code point that UTF-8 cannot hold, such as a surrogate, sets `failed` and adds nothing.
void append_utf8(std::string& out, UChar32 c) {
  char buf[4];
  int32_t n = 0;
  UBool failed = false;
  U8_APPEND(reinterpret_cast<uint8_t*>(buf), n, 4, c, failed);
  if (!failed) out.append(buf, static_cast<size_t>(n));
}

// Full upper-case mapping of one code point (ß gives SS).
void append_upper(std::string& out, UChar32 c) {
  // ICU's string upper-casing works on UTF-16, so the code point is converted to it and the result
  // back to UTF-8. If either step fails, the character goes out unchanged.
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
  // The empty locale is ICU's root locale, so the result does not depend on the machine's
  // language: "i" gives "I" even under a Turkish one.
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
  // Going byte by byte is enough, since the bytes of a multi-byte UTF-8 character never equal
  // these ASCII signs. One pass also keeps the "&" of an inserted entity from being escaped again.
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
  // Escaping has to come first; the other way round the inserted "<br>" would itself be turned
  // into entities.
  std::string escaped = escape_html(text);
  std::string out;
  out.reserve(escaped.size());
  for (char c : escaped) {
    if (c == '\n') out += "<br>";
    else out += c;
  }
  return out;
}

// Only the first character of a word changes, the rest stays as typed: "new DELHI" gives "New
// DELHI". Any character that is neither letter nor digit ends a word, so "north-east" gives
// "North-East".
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
    // U8_NEXT gives a negative value for ill-formed bytes, which must not reach the character
    // tests.
    const bool word_char = c >= 0 && is_letter_or_digit(c);
    if (word_start && word_char) {
      append_upper(out, c);
      // A digit uses up the start of the word as well, so "2nd floor" gives "2nd Floor" and not
      // "2Nd Floor".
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

std::string buyer_state_code(const std::optional<std::string>& party_state,
                             const std::optional<std::string>& gstin) {
  // The party's own code wins whenever it is not blank, and it is not checked against the table;
  // state_with_code prints an unknown one as it stands.
  const std::string own = party_state ? trim_unicode(*party_state) : std::string();
  if (!own.empty()) return own;
  const std::string id = gstin ? trim_unicode(*gstin) : std::string();
  if (id.size() >= 2 && std::isdigit(static_cast<unsigned char>(id[0])) &&
      std::isdigit(static_cast<unsigned char>(id[1]))) {
    return id.substr(0, 2);
  }
  return {};
}

std::string state_with_code(std::string_view code) {
  if (auto name = gst_state_name(code)) return *name + " (" + std::string(code) + ")";
  return std::string(code);
}

std::optional<std::string> pin_in_address(std::string_view address) {
  std::optional<std::string> found;
  size_t i = 0;
  while (i < address.size()) {
    if (!std::isdigit(static_cast<unsigned char>(address[i]))) {
      ++i;
      continue;
    }
    size_t end = i;
    while (end < address.size() && std::isdigit(static_cast<unsigned char>(address[end]))) ++end;
    if (end - i == 6 && address[i] != '0') found = std::string(address.substr(i, 6));
    // Jumps past the whole run of digits, so six digits inside a ten-digit phone number are never
    // taken for a PIN. The scan goes on to the end, and a later match replaces an earlier one.
    i = end;
  }
  return found;
}

namespace {

constexpr std::array<std::string_view, 20> kOnes{
    "",        "One",     "Two",       "Three",    "Four",     "Five",    "Six",
    "Seven",   "Eight",   "Nine",      "Ten",      "Eleven",   "Twelve",  "Thirteen",
    "Fourteen", "Fifteen", "Sixteen",  "Seventeen", "Eighteen", "Nineteen"};
constexpr std::array<std::string_view, 10> kTens{"",      "",      "Twenty",  "Thirty", "Forty",
                                                 "Fifty", "Sixty", "Seventy", "Eighty", "Ninety"};

// 1..99.
std::string two_digits(int64_t n) {
  // Below 20 each number has its own word. 0 would give an empty text, so callers pass 1 or more.
  if (n < 20) return std::string(kOnes[static_cast<size_t>(n)]);
  std::string out(kTens[static_cast<size_t>(n / 10)]);
  if (n % 10) out += " " + std::string(kOnes[static_cast<size_t>(n % 10)]);
  return out;
}

// 1..999.
std::string three_digits(int64_t n) {
  std::string out;
  if (n >= 100) out = std::string(kOnes[static_cast<size_t>(n / 100)]) + " Hundred";
  if (n % 100) out += (out.empty() ? "" : " ") + two_digits(n % 100);
  return out;
}

// A whole number of 1 or more: crores (themselves in words, so a hundred
// crore reads "One Hundred Crore"), lakhs, thousands, the rest.
std::string whole_in_words(int64_t n) {
  // For 123456789 the parts are 12 crore, 34 lakh, 56 thousand and 789: "Twelve Crore Thirty Four
  // Lakh Fifty Six Thousand Seven Hundred Eighty Nine".
  std::string out;
  auto add = [&out](const std::string& part) {
    if (part.empty()) return;
    if (!out.empty()) out += ' ';
    out += part;
  };
  if (n >= 10000000) {
    // The recursion ends because each step divides by ten million.
    add(whole_in_words(n / 10000000) + " Crore");
    n %= 10000000;
  }
  if (n >= 100000) {
    // The remainder is below one crore here, so this quotient is at most 99, as two_digits
    // requires; the same holds for the thousands below.
    add(two_digits(n / 100000) + " Lakh");
    n %= 100000;
  }
  if (n >= 1000) {
    add(two_digits(n / 1000) + " Thousand");
    n %= 1000;
  }
  if (n > 0) add(three_digits(n));
  return out;
}

}  // namespace

std::string amount_in_words(double amount) {
  if (!std::isfinite(amount)) return {};
  const bool negative = amount < 0;
  // Rounding to whole paise comes before the split, so 1.999 becomes 200 paise and reads as two
  // rupees, not as one rupee and a hundred paise.
  const double paise_total = std::round(std::fabs(amount) * 100);
  // Keeps the cast to int64_t in range; an amount this large gives an empty text, as an infinite
  // one or NaN does.
  if (paise_total >= 9e17) return {};
  const int64_t all = static_cast<int64_t>(paise_total);
  const int64_t rupees = all / 100, paise = all % 100;
  std::string out = negative ? "Minus Rupees " : "Rupees ";
  out += rupees > 0 ? whole_in_words(rupees) : std::string("Zero");
  if (paise > 0) out += " and " + two_digits(paise) + " Paise";
  return out + " Only";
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
    // Decoding by code point makes a multi-byte character one "_" rather than one for each byte.
    // The cast loses nothing, since kept characters are ASCII.
    out += keep ? static_cast<char>(c) : '_';
  }
  return out;
}

std::string safe_file_stem(std::string_view invoice_number) {
  std::string stem = sanitize_file_stem_chars(invoice_number);
  return stem.empty() ? std::string("invoice") : stem;
}

std::string format_whole(double value) {
  // The largest double has 309 digits, so with sign and terminator it fits the buffer.
  char buf[400];
  int n = std::snprintf(buf, sizeof buf, "%.0f", value);
  return n > 0 ? std::string(buf, static_cast<size_t>(n)) : std::string();
}

}  // namespace ledgora::commands

namespace ledgora::commands {

// Works on the text of format_amount_2dp: the sign and decimals are set aside, the digits grouped,
// and both put back.
std::string indian_amount(double value) {
  const std::string plain = format_amount_2dp(value);
  const bool negative = !plain.empty() && plain[0] == '-';
  const size_t dot = plain.find('.');
  const std::string digits = plain.substr(negative ? 1 : 0, dot == std::string::npos ? std::string::npos
                                                                                     : dot - (negative ? 1 : 0));
  std::string grouped;
  const size_t n = digits.size();
  for (size_t i = 0; i < n; ++i) {
    grouped += digits[i];
    const size_t left = n - i - 1;  // digits still to come
    if (left == 0) break;
    // A comma goes where three digits are left, then at every second digit before that. For
    // 18656816 it falls with 7, 5 and 3 left: 1,86,56,816.
    if (left == 3 || (left > 3 && (left - 3) % 2 == 0)) grouped += ',';
  }
  return (negative ? "-" : "") + grouped + (dot == std::string::npos ? std::string() : plain.substr(dot));
}

std::string display_date(std::string_view date) {
  static constexpr const char* kMonths[] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                            "Jul", "Aug", "Sept", "Oct", "Nov", "Dec"};
  const std::string text = trim_unicode(date);
  auto digits = [&](size_t from, size_t count) {
    for (size_t i = from; i < from + count; ++i) {
      if (text[i] < '0' || text[i] > '9') return false;
    }
    return true;
  };
  // The length is tested first, so the fixed positions read after it, here and in the lambda, are
  // inside the text.
  if (text.size() != 10 || text[4] != '-' || text[7] != '-' || !digits(0, 4) || !digits(5, 2) || !digits(8, 2)) {
    return text;
  }
  const int month = (text[5] - '0') * 10 + (text[6] - '0');
  const int day = (text[8] - '0') * 10 + (text[9] - '0');
  // A month outside 1 to 12 would read beyond kMonths.
  if (month < 1 || month > 12 || day < 1 || day > 31) return text;
  return text.substr(8, 2) + " " + kMonths[month - 1] + " " + text.substr(0, 4);
}

}  // namespace ledgora::commands
