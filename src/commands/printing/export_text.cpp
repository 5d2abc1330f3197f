/*
 * Turns raw text into the forms the exports need: CSV fields, positive amounts from loosely
 * written price tokens, and a chat link with its message percent-encoded. An amount is read in
 * steps (trim, drop the currency mark, keep number characters, check their shape), and the order
 * matters. Apart from the stored preference behind the link's base address, results depend on the
 * arguments alone.
 */
#include "commands/printing/export_text.h"

#include <cmath>
#include <cstdlib>

#include "app/connections.h"
#include "base/ascii.h"
#include "base/text.h"

namespace ledgora::commands {

std::string csv_field(std::string_view text) {
  std::string out;
  append_csv_field(out, text);
  return out;
}

void append_csv_field(std::string& out, std::string_view text) {
  if (text.find_first_of(",\"\r\n") == std::string_view::npos) {
    out.append(text);
    return;
  }
  out.push_back('"');
  for (char c : text) {
    if (c == '"') out.push_back('"');
    out.push_back(c);
  }
  out.push_back('"');
}

std::string keep_number_chars(std::string_view text) {
  std::string out;
  for (char c : text) {
    if ((c >= '0' && c <= '9') || c == '-' || c == '.') out.push_back(c);
  }
  return out;
}

namespace export_text_impl {

// An optional "-", then digits with at most one "." and at least one digit.
bool is_plain_decimal(std::string_view s) {
  // A lone "-" or "." has no digit and fails, as does the "120-" left over from "120/-".
  size_t i = s.empty() || s[0] != '-' ? 0 : 1;
  bool digit = false, point = false;
  for (; i < s.size(); ++i) {
    if (s[i] >= '0' && s[i] <= '9') digit = true;
    else if (s[i] == '.' && !point) point = true;
    else return false;
  }
  return digit;
}

}  // namespace export_text_impl

std::optional<double> parse_amount_token(std::string_view token) {
  std::string t = trim_unicode(token);
  if (t.empty()) return std::nullopt;
  static constexpr std::string_view kRupee = "\xE2\x82\xB9";
  if (std::string_view(t).substr(0, kRupee.size()) == kRupee) t = trim_unicode(std::string_view(t).substr(kRupee.size()));
  // The longer mark is tested first: with only "rs" removed, "Rs.99" would leave ".99" and be read
  // as 0.99.
  if (t.size() >= 3 && ascii_iequals(std::string_view(t).substr(0, 3), "rs.")) {
    t = trim_unicode(std::string_view(t).substr(3));
  } else if (t.size() >= 2 && ascii_iequals(std::string_view(t).substr(0, 2), "rs")) {
    t = trim_unicode(std::string_view(t).substr(2));
  }
  std::string digits = keep_number_chars(t);
  if (!export_text_impl::is_plain_decimal(digits)) return std::nullopt;
  double v = std::strtod(digits.c_str(), nullptr);
  // A very long run of digits can overflow to infinity, which is refused here along with zero and
  // negative values.
  if (!std::isfinite(v) || !(v > 0)) return std::nullopt;
  return v;
}

std::string encode_share_text(std::string_view text) {
  static constexpr char kHex[] = "0123456789ABCDEF";
  std::string out;
  out.reserve(text.size() * 3);
  for (char ch : text) {
    // Where char is signed, a byte above 0x7F would be negative without the cast and c >> 4 would
    // index outside kHex. The rupee sign becomes %E2%82%B9.
    auto c = static_cast<unsigned char>(ch);
    if ((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-' || c == '.' ||
        c == '_' || c == '~') {
      out.push_back(ch);
    } else if (c == ' ') {
      out.push_back('+');
    } else {
      out.push_back('%');
      out.push_back(kHex[c >> 4]);
      out.push_back(kHex[c & 0xF]);
    }
  }
  return out;
}

std::string whatsapp_link(std::string_view base, std::string_view phone, std::string_view message) {
  std::string digits;
  for (char c : phone) {
    if (c >= '0' && c <= '9') digits.push_back(c);
  }
  if (digits.size() == 10) digits.insert(0, "91");
  while (!base.empty() && base.back() == '/') base.remove_suffix(1);
  std::string link(base);
  link += '/';
  link += digits;
  link += "?text=";
  link += encode_share_text(message);
  return link;
}

std::string whatsapp_share_base() {
  auto pref = app_pref_get(kWhatsappBasePref);
  if (pref.ok() && *pref) {
    std::string value = trim_unicode(**pref);
    // More than 8 characters means something follows the scheme. A failed read, an unset value or
    // another scheme ends at the default.
    if (value.size() > 8 && ascii_iequals(std::string_view(value).substr(0, 8), "https://")) return value;
  }
  return kDefaultWhatsappBase;
}

}  // namespace ledgora::commands
