// The loopback server's guards: the per-launch token, the Host and Origin
// checks against DNS rebinding and foreign pages, and the page's content
// security policy. Pure functions except make_launch_token.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace ledgora::shell {

// The header that carries the token on every /api/ request.
inline constexpr const char* kTokenHeader = "X-Ledgora-Token";

// Allows only the page's own origin; pdf.js and tesseract.js are served from it.
inline constexpr const char* kContentSecurityPolicy =
    "default-src 'self'; script-src 'self' 'wasm-unsafe-eval'; worker-src 'self' blob:; "
    "style-src 'self' 'unsafe-inline'; img-src 'self' data: blob:; font-src 'self' data:; "
    "connect-src 'self'; object-src 'none'; base-uri 'none'; frame-ancestors 'none'";

// 32 bytes from the system's random source, as 64 lower-case hex digits.
std::string make_launch_token();

// Compares in time independent of where the texts differ.
bool token_matches(std::string_view given, std::string_view expected);

// Host must be "127.0.0.1:PORT" or "localhost:PORT" (the name in any case).
bool host_allowed(std::string_view host, int port);

// An absent Origin is allowed; a present one must be "http://127.0.0.1:PORT"
// or "http://localhost:PORT".
bool origin_allowed(std::optional<std::string_view> origin, int port);

}  // namespace ledgora::shell
