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
// ASCII letters, digits and "-" kept, every other character as one "_".
std::string sanitize_file_stem_chars(std::string_view text);
// sanitize_file_stem_chars, or "invoice" for an empty text.
std::string safe_file_stem(std::string_view invoice_number);
// %.0f: nearest whole number, ties to even, no grouping.
std::string format_whole(double value);

}  // namespace ledgora::commands
