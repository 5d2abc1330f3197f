// Text helpers of the exports: CSV fields, amount tokens of OCR text and the
// WhatsApp click-to-chat link. Plain functions without side effects; the
// two-decimal amount form is format_amount_2dp (commands/billing/billing_text.h).
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace ledgora::commands {

// The text as one CSV field: quoted, inner quotes doubled, only when it holds
// a comma, a double quote, a carriage return or a line feed.
std::string csv_field(std::string_view text);
// Appends csv_field(text) to out.
void append_csv_field(std::string& out, std::string_view text);

// The ASCII digits, "-" and "." of the text, in order.
std::string keep_number_chars(std::string_view text);

// One price or quantity token ("₹45", "Rs. 99", "5kg") as a positive amount;
// none for anything else (0, negative, "120/-", "1.2.3").
std::optional<double> parse_amount_token(std::string_view token);

// The UTF-8 bytes for a link's query: letters, digits and "-._~" stay, a
// space becomes "+", every other byte "%XX" (upper-case hex).
std::string encode_share_text(std::string_view text);

// The default of the preference below.
inline constexpr const char* kDefaultWhatsappBase = "https://wa.me";
// Per-installation preference holding the click-to-chat address.
inline constexpr const char* kWhatsappBasePref = "whatsapp_share_base_url";

// base + "/" + the phone's ASCII digits ("91" put in front of exactly ten)
// + "?text=" + the encoded message. Trailing "/" of base are dropped first.
std::string whatsapp_link(std::string_view base, std::string_view phone, std::string_view message);

// The click-to-chat address of this installation: the preference when it is
// an https address, else the default.
std::string whatsapp_share_base();

}  // namespace ledgora::commands
