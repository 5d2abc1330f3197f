// The paper of an invoice PDF. It is set only on the copy of the invoice
// page handed to the browser, never on the page render_invoice_html answers:
//   - the A4 layout: A4 sheets with a 6 mm margin, the layout at full size;
//     the browser cuts the page where its content does, repeats the item
//     table's head, heads every sheet after the first with the running head
//     (shop, number, date) and numbers every sheet "Page N of M" at its foot;
//   - the thermal layout: one page the width of the roll, the layout zoomed
//     down when the roll is narrower than it, and as tall as the bill plus
//     4 mm. The browser measures the bill once the page (its logo included)
//     has loaded, and sets the page's height before it prints; until then the
//     page is 297 mm tall, so a browser that runs no script still prints the
//     whole bill, on as many pages as it needs.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "records/settings_records.h"

namespace ledgora::commands {

// The roll's width in millimetres: 58 when the profile's paper is
// "thermal_58", else 80 (no profile, "thermal_80" or any other paper).
int roll_width_mm(const std::optional<PrinterProfile>& profile);

// The page with its paper: a style sheet before its "</head>" and, for a
// roll, the measuring script before its last "</body>". `running_head` is
// plain text (it is escaped for the style sheet).
std::string page_on_paper(std::string_view page, bool thermal, int roll_mm, std::string_view running_head = {});

// A text as the body of a CSS string: backslash, quotes, "<" and line breaks
// as CSS escapes, so that it can neither end the string nor the style sheet.
std::string css_string_text(std::string_view text);

}  // namespace ledgora::commands
