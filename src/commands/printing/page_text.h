// Text pieces of printed documents: HTML escaping, word capitals for place
// names, GST state names, file-name stems and whole-number amounts.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace ledgora::commands {

// "&", "<", ">" and the double quote as entities; the apostrophe stays.
std::string escape_html(std::string_view text);
// escape_html, then every line feed as "<br>".
std::string escape_html_lines(std::string_view text);
// The first letter or digit of every word in full Unicode upper case.
std::string capitalize_words(std::string_view text);
// The state of a two-character GST code; none for any other text.
std::optional<std::string> gst_state_name(std::string_view code);
// The state code of a buyer: the party's own (trimmed), else the first two
// characters of its GSTIN when they are digits; empty when neither.
std::string buyer_state_code(const std::optional<std::string>& party_state,
                             const std::optional<std::string>& gstin);
// "Maharashtra (27)" for a known code, the code alone for any other.
std::string state_with_code(std::string_view code);
// The last group of exactly six digits in an address, not starting with 0;
// none when it has none.
std::optional<std::string> pin_in_address(std::string_view address);
// The amount in words the Indian way (thousand, lakh, crore), rounded to
// paise: "Rupees One Lakh Twenty Three and Fifty Paise Only".
std::string amount_in_words(double amount);
// ASCII letters, digits and "-" kept, every other character as one "_".
std::string sanitize_file_stem_chars(std::string_view text);
// sanitize_file_stem_chars, or "invoice" for an empty text.
std::string safe_file_stem(std::string_view invoice_number);
// Two decimals grouped the Indian way, as the screens write amounts:
// 1,86,56,816.00 and -1,234.50.
std::string indian_amount(double value);
// A "YYYY-MM-DD" date as the screens show it, "14 Aug 2026" ("04 Sept 2026");
// any other text as it is, trimmed.
std::string display_date(std::string_view date);
// %.0f: nearest whole number, ties to even, no grouping.
std::string format_whole(double value);

}  // namespace ledgora::commands
