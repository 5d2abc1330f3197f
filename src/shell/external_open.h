// Opening an address with the desktop's default handler (xdg-open, started
// with an argument vector). Only http:, https:, mailto: and tel: addresses
// are ever opened, and local files only by open_local_file.
#pragma once

#include <string>
#include <string_view>

namespace ledgora::shell {

// True for an address whose scheme is http, https, mailto or tel (any case).
bool is_openable_url(std::string_view url);

// Starts xdg-open for the address and does not wait for it. Returns an empty
// text on success, else why it failed. Refuses addresses that are not
// openable.
std::string open_external(const std::string& url);

// Starts xdg-open for an absolute path naming an existing regular file.
// Returns an empty text on success, else why it failed.
std::string open_local_file(const std::string& path);

}  // namespace ledgora::shell

namespace ledgora::shell {

// What the window does with a navigation of its page.
enum class NavigationChoice { Allow, OpenOutside, Block };

// uri: the address the page navigates to (or asks a new window for); port:
// the server's. The page's own origin stays in the window (a new window of
// it is refused); about:blank, about:srcdoc (a frame of the page's own
// text, as the invoice preview) and the page's blob: addresses stay too;
// http, https, mailto and tel addresses open with the desktop's handler;
// anything else is refused.
NavigationChoice navigation_choice(std::string_view uri, int port, bool new_window);

}  // namespace ledgora::shell
