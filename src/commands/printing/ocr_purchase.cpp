// parse_ocr_purchase_text: the item lines of a supplier's bill as read by
// OCR, each as name, quantity and price; totals and headings are passed over.
#include <algorithm>
#include <array>
#include <string>
#include <string_view>
#include <vector>

#include "base/ascii.h"
#include "base/text.h"
#include "commands/printing/export_text.h"
#include "commands/printing/printing_commands.h"

namespace ledgora::commands {
namespace ocr_impl {

// Compared with the start of the line after lower-casing and joining its words with single spaces,
// so an entry has to be lower case with single spaces to match. "Sub   Total 450" becomes "sub
// total 450" and is dropped.
constexpr std::array<std::string_view, 13> kSummaryPrefixes = {
    "total", "sub total", "grand total", "net amount", "taxable", "cgst", "sgst",
    "igst",  "invoice",   "bill no",     "date",       "gstin",   "thank"};

// Unlike the summary prefixes, these are compared as whole words, so an item such as "Item Box 2
// 40" is not taken for a heading.
constexpr std::array<std::string_view, 14> kHeadingWords = {
    "#",     "qty",    "amt",      "hsn",         "gst",        "tax", "item", "rate",
    "items", "price",  "amount",   "quantity",    "particulars", "description"};

// True only when every word is a heading word. An empty list would also give true; item_line has
// returned on a blank line before it calls this.
bool is_heading(const std::vector<std::string>& words) {
  for (std::string word : words) {
    while (!word.empty() && word.back() == ':') word.pop_back();
    if (std::find(kHeadingWords.begin(), kHeadingWords.end(), word) == kHeadingWords.end()) return false;
  }
  return true;
}

// The pieces between runs of white space (a character is white space when
// trimming it leaves nothing).
std::vector<std::string> split_white_space(std::string_view text) {
  std::vector<std::string> out;
  std::string piece;
  size_t i = 0;
  while (i < text.size()) {
    const auto lead = static_cast<unsigned char>(text[i]);
    // The lead byte gives the length of the UTF-8 character, so that a multi-byte space reaches
    // trim_unicode whole.
    size_t len = lead < 0x80 ? 1 : lead < 0xE0 ? 2 : lead < 0xF0 ? 3 : 4;
    // A character cut off at the end of the text is shortened to the bytes that are left.
    len = std::min(len, text.size() - i);
    const std::string_view ch = text.substr(i, len);
    if (trim_unicode(ch).empty()) {
      if (!piece.empty()) out.push_back(std::move(piece));
      // A moved-from string has no guaranteed content, so it is cleared before the next piece is
      // built.
      piece.clear();
    } else {
      piece.append(ch);
    }
    i += len;
  }
  if (!piece.empty()) out.push_back(std::move(piece));
  return out;
}

// Empty parts are dropped, so the outer bars of "| Rice | 2 | 50 |" add nothing and three parts
// remain.
std::vector<std::string> split_trimmed(std::string_view text, char sep) {
  std::vector<std::string> out;
  size_t start = 0;
  for (;;) {
    size_t at = text.find(sep, start);
    std::string part = trim_unicode(text.substr(start, at == std::string_view::npos ? std::string_view::npos : at - start));
    if (!part.empty()) out.push_back(std::move(part));
    if (at == std::string_view::npos) return out;
    start = at + 1;
  }
}

// Tries bars first, then commas, then white space. Whichever applies, item_line relies on the last
// two tokens being quantity and price, in that order.
std::vector<std::string> line_tokens(const std::string& line) {
  std::vector<std::string> parts = split_trimmed(line, '|');
  if (parts.size() >= 3) return parts;
  parts = split_trimmed(line, ',');
  // Commas count as separators only if the last two parts are amounts. "Rice, basmati, 2, 50"
  // gives the name "Rice, basmati" with 2 and 50, while a comma inside a plain sentence leaves the
  // line to the white-space split.
  if (parts.size() >= 3 && parse_amount_token(parts.back()) && parse_amount_token(parts[parts.size() - 2])) {
    std::string name;
    for (size_t i = 0; i + 2 < parts.size(); ++i) {
      if (i) name += ", ";
      name += parts[i];
    }
    return {name, parts[parts.size() - 2], parts.back()};
  }
  return split_white_space(line);
}

std::optional<OcrLine> item_line(std::string_view raw) {
  const std::string line = trim_unicode(raw);
  if (line.empty()) return std::nullopt;
  // The lower-cased words serve only to recognise totals and headings; the tokens below come from
  // the original line, so the item name keeps its capitals.
  const std::vector<std::string> words = split_white_space(ascii_lower(line));
  std::string match;
  for (const std::string& w : words) {
    if (!match.empty()) match += ' ';
    match += w;
  }
  for (std::string_view prefix : kSummaryPrefixes) {
    if (std::string_view(match).substr(0, prefix.size()) == prefix) return std::nullopt;
  }
  if (is_heading(words)) return std::nullopt;
  const std::vector<std::string> tokens = line_tokens(line);
  // The least a line can be is one name token, a quantity and a price. This also keeps the index
  // size() - 2 in range.
  if (tokens.size() < 3) return std::nullopt;
  auto price = parse_amount_token(tokens.back());
  auto quantity = parse_amount_token(tokens[tokens.size() - 2]);
  if (!price || !quantity) return std::nullopt;
  OcrLine out;
  // Everything before the last two tokens is the name: "Basmati Rice 2 50" gives "Basmati Rice",
  // quantity 2 and price 50.
  for (size_t i = 0; i + 2 < tokens.size(); ++i) {
    if (i) out.item_name += ' ';
    out.item_name += tokens[i];
  }
  out.quantity = *quantity;
  out.price = *price;
  return out;
}

}  // namespace ocr_impl

Result<std::vector<OcrLine>> parse_ocr_purchase_text(std::string text) {
  std::vector<OcrLine> out;
  // A view into the by-value parameter, which lives until the function returns; the items own
  // their strings.
  std::string_view rest = text;
  for (;;) {
    size_t lf = rest.find('\n');
    std::string_view line = rest.substr(0, lf);
    if (!line.empty() && line.back() == '\r' && lf != std::string_view::npos) line.remove_suffix(1);
    if (auto item = ocr_impl::item_line(line)) out.push_back(std::move(*item));
    // The text after the last line feed is handled before the loop ends, so a final line without
    // one still counts.
    if (lf == std::string_view::npos) break;
    rest.remove_prefix(lf + 1);
  }
  // Lines that are not items are skipped without notice; it is an error only when no line at all
  // gave an item.
  if (out.empty()) {
    return AppError::invalid("could not parse any lines \xE2\x80\x94 paste OCR text as: ItemName Qty Price");
  }
  return out;
}

}  // namespace ledgora::commands
