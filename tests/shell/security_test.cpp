// The server's guards: Host, Origin, the token.
#include "shell/security.h"

#include <gtest/gtest.h>

namespace ledgora::shell {
namespace {

// Feeds the request checks good and bad values: Host headers and origins against port 4100, then a
// launch token in exact, altered and empty form. The checks are called directly, with no server
// running.
TEST(Security, HostHeader) {
  struct Case {
    const char* host;
    bool ok;
  } cases[] = {
      {"127.0.0.1:4100", true},
      {"localhost:4100", true},
      {"LocalHost:4100", true},
      {"127.0.0.1:4101", false},      // another port
      {"127.0.0.1", false},           // no port
      {"localhost", false},
      {"evil.example:4100", false},   // DNS rebinding
      {"127.0.0.2:4100", false},
      {"localhost.:4100", false},
      {"[::1]:4100", false},
      {"127.0.0.1:4100:4100", false},
      {"x127.0.0.1:4100", false},
      {"", false},
  };
  for (const Case& c : cases) EXPECT_EQ(host_allowed(c.host, 4100), c.ok) << c.host;
}

TEST(Security, OriginHeader) {
  // A missing Origin passes, while the empty string in the list below is refused, so absent and
  // empty must stay distinct.
  EXPECT_TRUE(origin_allowed(std::nullopt, 4100));
  EXPECT_TRUE(origin_allowed("http://127.0.0.1:4100", 4100));
  EXPECT_TRUE(origin_allowed("http://localhost:4100", 4100));
  // Scheme, host and port must all fit; even a trailing slash after the right origin is refused.
  for (const char* o : {"http://127.0.0.1:4101", "https://127.0.0.1:4100", "http://evil.example", "null", "",
                        "http://127.0.0.1:4100/", "http://127.0.0.1", "file://"}) {
    EXPECT_FALSE(origin_allowed(std::string_view(o), 4100)) << o;
  }
}

TEST(Security, Token) {
  std::string a = make_launch_token(), b = make_launch_token();
  ASSERT_EQ(a.size(), 64u);
  EXPECT_EQ(a.find_first_not_of("0123456789abcdef"), std::string::npos);
  EXPECT_NE(a, b);
  EXPECT_TRUE(token_matches(a, a));
  EXPECT_FALSE(token_matches(b, a));
  // One character short and one too many: neither a prefix nor an extension of the token may pass.
  EXPECT_FALSE(token_matches(a.substr(0, 63), a));
  EXPECT_FALSE(token_matches(a + "0", a));
  EXPECT_FALSE(token_matches("", a));
  EXPECT_FALSE(token_matches("", ""));  // no token configured: nothing matches
}

}  // namespace
}  // namespace ledgora::shell
