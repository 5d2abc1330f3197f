/*
 * Checks the pure address and status helpers, with no request being sent. The address policy
 * decides from the URL and a flag for secrets whether a request may go out, and it also obeys a
 * process-wide switch that limits everything to loopback. That switch is on in the test program,
 * so the policy tests hold a NetworkPolicyOff object while they run. The remaining tests cover
 * encoding, joining and redacting URLs, and the text for status codes.
 */
#include <gtest/gtest.h>

#include "net/http_status.h"
#include "net/url.h"

namespace ledgora::net {
namespace {

// The test program runs loopback-only; these cases judge real addresses.
class NetworkPolicyOff {
 public:
  // The old setting is saved before it is changed and put back by the destructor, so it is
  // restored even when an ASSERT leaves the test early.
  NetworkPolicyOff() : was_(loopback_only_for_tests()) { set_loopback_only_for_tests(false); }
  ~NetworkPolicyOff() { set_loopback_only_for_tests(was_); }

 private:
  bool was_;
};

// One address to judge: with_secret tells the policy whether the request carries credentials, and
// allowed is the expected verdict.
struct PolicyCase {
  const char* url;
  bool with_secret;
  bool allowed;
};

TEST(AddressPolicy, SecretsTravelOnlyOverHttpsOrToLocalHosts) {
  NetworkPolicyOff off;
  const PolicyCase cases[] = {
      {"https://portal.example.com/api/organizations", true, true},
      {"https://8.8.8.8/api", true, true},
      {"http://portal.example.com/api/organizations", true, false},
      {"http://portal.example.com/api/organizations", false, true},
      {"http://8.8.8.8/api", true, false},
      {"http://8.8.8.8/api", false, true},
      {"http://10.0.0.1:3000/api", true, true},
      {"http://10.255.255.255/api", true, true},
      {"http://172.16.0.1/api", true, true},
      {"http://172.31.255.255/api", true, true},
      {"http://172.15.255.255/api", true, false},
      {"http://172.32.0.1/api", true, false},
      {"http://192.168.1.5:3000/api", true, true},
      {"http://192.169.1.5/api", true, false},
      {"http://169.254.1.1/api", true, false},
      {"http://localhost:3000/api", true, true},
      {"http://LocalHost:3000/api", true, true},
      {"http://127.0.0.1:3000/api", true, true},
      {"http://127.8.9.10/api", true, true},
      {"http://[::1]:3000/api", true, true},
      {"http://[::ffff:192.168.1.5]/api", true, true},
      {"http://[2001:db8::1]/api", true, false},
      {"http://0x7f.1/api", true, true},  // numeric form of 127.0.0.1
      {"http://10.0.0.1.example.com/api", true, false},
      {"http://localhost.example.com/api", true, false},
      {"http://user:pw@portal.example.com/api", false, false},  // credentials in the address
      {"ftp://127.0.0.1/file", false, false},
      {"file:///etc/passwd", false, false},
      {"gopher://127.0.0.1/", false, false},
      {"", false, false},
      {"localhost:3000/api", false, false},
      {"/api/organizations", false, false},
  };
  for (const auto& c : cases) {
    auto r = check_request_address(c.url, c.with_secret);
    // The error text is added only when there is one, since a result that is ok has no error to
    // read.
    EXPECT_EQ(r.ok(), c.allowed) << c.url << (c.with_secret ? " with a secret" : " without a secret")
                                 << (r.ok() ? "" : ": " + r.error().message);
    if (!r.ok()) {
      // A refused address has the same kind as a failed connection, so callers can't tell the two
      // apart by kind.
      EXPECT_EQ(r.error().kind, ErrorKind::Network) << c.url;
    }
  }
}

TEST(AddressPolicy, RefusalsSayWhy) {
  NetworkPolicyOff off;
  // The message names only the host, so the token in the query does not end up in it. Comparing
  // the whole text proves that.
  auto plain = check_request_address("http://portal.example.com/api?access_token=abc", true);
  ASSERT_FALSE(plain.ok());
  EXPECT_EQ(plain.error().message,
            "refusing to send credentials over plain http to portal.example.com: use an https:// "
            "address (plain http is allowed only to this PC or a private LAN address)");
  auto ftp = check_request_address("ftp://127.0.0.1/x", false);
  ASSERT_FALSE(ftp.ok());
  EXPECT_EQ(ftp.error().message,
            "unsupported address ftp://127.0.0.1/x: only http:// and https:// addresses are allowed");
  auto empty = check_request_address("", false);
  ASSERT_FALSE(empty.ok());
  // Only the beginning is compared; the quotes make the empty address visible in the message.
  EXPECT_TRUE(empty.error().message.starts_with("invalid address \"\"")) << empty.error().message;
}

TEST(AddressPolicy, LoopbackOnlySwitchRefusesEveryOtherHost) {
  NetworkPolicyOff off;
  // The object above is still needed here, although the switch goes straight back on: its
  // destructor restores the setting found at the start.
  set_loopback_only_for_tests(true);
  EXPECT_TRUE(check_request_address("http://127.0.0.1:9/x", true).ok());
  EXPECT_TRUE(check_request_address("http://localhost:9/x", false).ok());
  EXPECT_TRUE(check_request_address("http://[::1]:9/x", false).ok());
  // Under the ordinary rules these four would all be allowed, so the switch must be what refuses
  // them. Private LAN hosts are no exception.
  for (const char* url : {"https://portal.example.com/x", "http://10.0.0.1/x", "http://192.168.1.5/x",
                          "https://8.8.8.8/x"}) {
    auto r = check_request_address(url, false);
    ASSERT_FALSE(r.ok()) << url;
    EXPECT_TRUE(r.error().message.starts_with("network access is off in tests: ")) << r.error().message;
  }
}

TEST(Url, PathSegmentsArePercentEncodedWhole) {
  // The slash is encoded too, so a value can't add a level to the path, and a blank becomes %20
  // and not a plus sign. Letters, digits and - _ . ~ stay as they are.
  EXPECT_EQ(url_path_segment("a/b c"), "a%2Fb%20c");
  EXPECT_EQ(url_path_segment("shop-1_A.b~"), "shop-1_A.b~");
  // A percent sign is encoded like other characters, so text that is already encoded gets encoded
  // a second time.
  EXPECT_EQ(url_path_segment("?#%+="), "%3F%23%25%2B%3D");
  // Encoding works byte by byte: the two UTF-8 bytes of one letter give two escapes.
  EXPECT_EQ(url_path_segment("\xC3\xBC"), "%C3%BC");  // ü
  EXPECT_EQ(url_path_segment(""), "");
}

TEST(Url, JoinRemovesEveryTrailingSlashAndNothingElse) {
  EXPECT_EQ(join_api_url("http://h:3000", "/api/organizations"), "http://h:3000/api/organizations");
  EXPECT_EQ(join_api_url("http://h:3000/", "/api/organizations"), "http://h:3000/api/organizations");
  // All three slashes go, and the one that begins the path remains as the separator. The function
  // adds no slash of its own.
  EXPECT_EQ(join_api_url("http://h:3000///", "/api/organizations"), "http://h:3000/api/organizations");
  EXPECT_EQ(join_api_url("http://h/portal/", "/api/x"), "http://h/portal/api/x");
  // The base ends in a blank here, so its slash is not a trailing one and stays. Nothing is
  // trimmed.
  EXPECT_EQ(join_api_url(" http://h/ ", "/api/x"), " http://h/ /api/x");
  EXPECT_EQ(join_api_url("", "/api/x"), "/api/x");
  EXPECT_EQ(join_api_url("///", "/api/x"), "/api/x");
}

TEST(Url, RedactionDropsQueryAndCredentials) {
  // User, password, query and fragment disappear, while scheme, host and path remain.
  EXPECT_EQ(redact_url("https://u:p@h.example/o/tokeninfo?access_token=secret#f"),
            "https://h.example/o/tokeninfo");
  // Port and path come through unchanged, and %20 is not decoded.
  EXPECT_EQ(redact_url("http://127.0.0.1:8080/a%20b"), "http://127.0.0.1:8080/a%20b");
  // Text that is no URL is still cut at the question mark, so a token behind it is dropped as
  // well.
  EXPECT_EQ(redact_url("not a url?token=x"), "not a url");
}

TEST(HttpStatus, CodesReadAsCodeBlankAndStandardPhrase) {
  // The last three codes have no standard phrase. They still produce text with the number in
  // front, so even 0 can be formatted.
  const std::pair<int, const char*> cases[] = {
      {200, "200 OK"},
      {201, "201 Created"},
      {204, "204 No Content"},
      {302, "302 Found"},
      {400, "400 Bad Request"},
      {401, "401 Unauthorized"},
      {403, "403 Forbidden"},
      {404, "404 Not Found"},
      {409, "409 Conflict"},
      {429, "429 Too Many Requests"},
      {500, "500 Internal Server Error"},
      {502, "502 Bad Gateway"},
      {503, "503 Service Unavailable"},
      {599, "599 <unknown status code>"},
      {299, "299 <unknown status code>"},
      {0, "0 <unknown status code>"},
  };
  for (const auto& [code, text] : cases) EXPECT_EQ(format_status(code), text);
  EXPECT_TRUE(is_success_status(200));
  // Success depends on the range 200 to 299 alone: 299 counts although its phrase is unknown.
  EXPECT_TRUE(is_success_status(299));
  EXPECT_FALSE(is_success_status(199));
  EXPECT_FALSE(is_success_status(300));
}

}  // namespace
}  // namespace ledgora::net
