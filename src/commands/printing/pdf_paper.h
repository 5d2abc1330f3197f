// The paper of an invoice PDF. It is set only on the copy of the invoice
// page handed to the browser, never on the page render_invoice_html answers:
//   - the A4 layout: an A4 page with a 6 mm margin, the layout at full size;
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
// roll, the measuring script before its last "</body>".
std::string page_on_paper(std::string_view page, bool thermal, int roll_mm);

}  // namespace ledgora::commands
