/*
 * Signs a user in to Google through the system browser and stores the resulting Drive connection.
 * connect_drive_account drives it all: it opens a loopback listener, sends the browser to the
 * consent page, waits for the redirect, and parses the code out of that one HTTP request. It then
 * exchanges the code for tokens, stores them, checks the granted scope and looks up the account's
 * e-mail. The listener has to exist before the browser opens, and the state value must match
 * before the code is used. The cancel flag is the only state shared with other threads.
 */
#include "gdrive/google_signin.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <sys/time.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstring>
#include <thread>

#include "app/connections.h"
#include "base/text.h"
#include "base/utf8.h"
#include "crypto/backup_crypto.h"
#include "gdrive/google_oauth.h"
#include "net/url.h"

namespace ledgora::gdrive {
namespace {

// Bounds only the wait for the browser to connect; the HTTP requests that follow have the client's
// own timeout.
constexpr auto kWaitLimit = std::chrono::seconds(180);
// Also the longest pause before a cancel request is noticed during the wait.
constexpr auto kPollPause = std::chrono::milliseconds(200);

constexpr const char* kConnectedPage =
    "<html><body style='font-family:sans-serif;padding:2rem'><h2>Ledgora connected</h2><p>You can close this window "
    "and return to the app.</p></body></html>";
constexpr const char* kFailedPage =
    "<html><body style='font-family:sans-serif;padding:2rem'><h2>Connection failed</h2><p>Close this window and try "
    "again in Ledgora.</p></body></html>";

// Closes a socket when the sign-in ends, whatever its outcome.
struct Fd {
  // -1 means there is nothing to close. Code that closes the descriptor by hand must set it back
  // to -1, or the destructor would close that number again, and by then it may belong to another
  // file.
  int fd = -1;
  ~Fd() {
    if (fd >= 0) ::close(fd);
  }
};

// Counts the bytes that do not continue a UTF-8 sequence. For "é", bytes C3 A9, the first is
// counted and the second, of the form 10xxxxxx, is not, so the result is 1.
size_t scalar_count(std::string_view s) {
  size_t n = 0;
  for (unsigned char c : s) n += (c & 0xC0) != 0x80;
  return n;
}

// Returns -1 for a character that is not a hex digit, which percent_decode uses as its validity
// test.
int hex(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// "%41" becomes 4 * 16 + 1 = 65, the letter A. An incomplete or invalid escape such as "%4" at the
// end is copied as it stands, and a plus stays a plus. If the decoded bytes are not valid UTF-8,
// the raw text is returned instead.
std::string percent_decode(std::string_view raw) {
  std::string out;
  for (size_t i = 0; i < raw.size(); ++i) {
    if (raw[i] == '%' && i + 2 < raw.size() && hex(raw[i + 1]) >= 0 && hex(raw[i + 2]) >= 0) {
      out += static_cast<char>(hex(raw[i + 1]) * 16 + hex(raw[i + 2]));
      i += 2;
    } else {
      out += raw[i];
    }
  }
  return utf8_error(out) ? std::string(raw) : out;
}

// An absent parameter stays null, while one present without a value is an empty string.
struct Callback {
  std::optional<std::string> code, state, error;
};

// Reads only the request line. From "GET /oauth2callback?code=ab&state=xy HTTP/1.1" it takes the
// second word, then the part after the question mark, giving code "ab" and state "xy". A line with
// no target or no query yields an empty Callback, which the caller then refuses.
Callback parse_callback(const std::string& request) {
  Callback cb;
  std::string line = request.substr(0, request.find('\n'));
  if (!line.empty() && line.back() == '\r') line.pop_back();
  // The request target is the second word.
  std::string target;
  size_t a = line.find_first_not_of(" \t");
  if (a != std::string::npos) {
    size_t b = line.find_first_of(" \t", a);
    if (b != std::string::npos) {
      size_t c = line.find_first_not_of(" \t", b);
      // When no blank follows the target, the subtraction gives a huge length and substr stops at
      // the end of the line.
      if (c != std::string::npos) target = line.substr(c, line.find_first_of(" \t", c) - c);
    }
  }
  const size_t q = target.find('?');
  if (q == std::string::npos) return cb;
  std::string query = target.substr(q + 1);
  query = query.substr(0, query.find('?'));
  size_t start = 0;
  // The bound includes size() so that an empty last piece is handled like any other. After the
  // final piece, start becomes size() + 1 and the loop ends. A repeated name overwrites the
  // earlier value.
  while (start <= query.size()) {
    size_t end = query.find('&', start);
    if (end == std::string::npos) end = query.size();
    std::string piece = query.substr(start, end - start);
    const size_t eq = piece.find('=');
    const std::string name = piece.substr(0, eq);
    const std::string value = eq == std::string::npos ? "" : percent_decode(piece.substr(eq + 1));
    if (name == "code") cb.code = value;
    if (name == "state") cb.state = value;
    if (name == "error") cb.error = value;
    start = end + 1;
  }
  return cb;
}

// Must be called before another system call can change errno.
std::string sys_text() { return std::strerror(errno); }

}  // namespace

// One flag for the whole process, returned by reference so that another thread can set it while
// connect_drive_account polls it.
std::atomic<bool>& gdrive_connect_cancelled() {
  static std::atomic<bool> flag{false};
  return flag;
}

Result<void> set_drive_recovery_password(const std::string& password) {
  const std::string trimmed = trim_unicode(password);
  // Counting characters rather than bytes makes the limit the same in every script: eight two-byte
  // letters pass, four do not. Surrounding blanks are already gone and do not count.
  if (scalar_count(trimmed) < 8) return AppError::invalid("recovery password must be at least 8 characters");
  return app_pref_set("gdrive_backup_passphrase", trimmed);
}

// Google accepts the code only with the redirect address used on the consent page and with the
// verifier whose hash was sent there. The secret is added only when the client has one.
Result<TokenResponse> exchange_auth_code(const std::string& client_id, const std::string& client_secret,
                                         const std::string& code, const std::string& verifier) {
  net::HttpClient http = LG_TRY(google_http_client());
  std::string body = client_secret.empty()
                         ? form_body({{"code", code}, {"client_id", client_id}, {"redirect_uri", kRedirectUri},
                                      {"grant_type", "authorization_code"}, {"code_verifier", verifier}})
                         : form_body({{"code", code}, {"client_id", client_id}, {"redirect_uri", kRedirectUri},
                                      {"grant_type", "authorization_code"}, {"code_verifier", verifier},
                                      {"client_secret", client_secret}});
  net::Response reply = LG_TRY(http.send(net::Request::post(google_endpoints().oauth2 + "/token")
                                             .bytes(std::move(body), "application/x-www-form-urlencoded")
                                             .secret()));
  if (!reply.is_success()) return AppError::network("token exchange failed: " + reply.text());
  const std::string text = LG_TRY(reply.bytes());
  auto answer = decode_from_text<TokenResponse>(text);
  if (!answer.ok()) return AppError::network("token parse failed: " + answer.error().message);
  return answer;
}

Result<void> verify_drive_scope(const std::string& access_token) {
  net::HttpClient http = LG_TRY(google_http_client());
  net::Response reply = LG_TRY(http.send(
      net::Request::get(google_endpoints().api + "/oauth2/v3/tokeninfo?access_token=" + net::percent_encode(access_token))
          .secret()));
  if (!reply.is_success()) return ok_result();
  InJson info = parse_json_or_discarded(reply.body);
  if (info.is_object()) {
    auto it = info.find("scope");
    // The scope field is a space-separated list, so the permission is searched for inside the text
    // instead of compared with the whole of it.
    if (it != info.end() && it->is_string() && it->get<std::string>().find("drive.appdata") != std::string::npos) {
      return ok_result();
    }
  }
  return AppError::backup(std::string("Google signed in, but Drive backup permission was not granted. In Google Cloud → "
                                      "Google Auth Platform → Data Access, add scope ") +
                          kDriveAppdataScope + ", then Disconnect Drive here, revoke Ledgora at " + kPermissionsPage +
                          ", and Connect again.");
}

Result<std::string> fetch_google_email(const std::string& access_token) {
  net::HttpClient http = LG_TRY(google_http_client());
  net::Response reply =
      LG_TRY(http.send(net::Request::get(google_endpoints().api + "/oauth2/v2/userinfo").bearer(access_token)));
  if (!reply.is_success()) return AppError::network("userinfo failed: " + reply.text());
  const std::string text = LG_TRY(reply.bytes());
  auto info = decode_from_text<UserInfo>(text);
  if (!info.ok()) return AppError::network("error decoding response body: " + info.error().message);
  // A missing address and an empty one are both errors, so a successful result is never empty.
  if (!info->email || info->email->empty()) return AppError::backup("Google account email not returned");
  return *info->email;
}

Result<std::string> connect_drive_account(AppHandle& app) {
  // Drops a cancel request left over from an earlier attempt, which would otherwise end this one
  // at its first poll.
  gdrive_connect_cancelled().exchange(false);
  OauthClient client = LG_TRY(oauth_client_config());
  const std::string verifier = crypto::base64url_encode(LG_TRY(crypto::random_bytes(32)));
  // The hash covers the verifier's encoded text, as S256 demands, because that text is what the
  // exchange sends later. Only the hash passes through the browser.
  const std::string challenge = crypto::base64url_encode(crypto::sha256(verifier));
  const std::string state = crypto::base64url_encode(LG_TRY(crypto::random_bytes(16)));
  const std::string scopes = std::string(kDriveAppdataScope) + " " + kEmailScope;
  // Offline access together with a forced consent prompt asks Google for a refresh token even if
  // the account agreed before; the sign-in fails further down without one.
  const std::string url = google_endpoints().accounts + "/o/oauth2/v2/auth?client_id=" +
                          net::percent_encode(client.client_id) + "&redirect_uri=" + net::percent_encode(kRedirectUri) +
                          "&response_type=code&scope=" + net::percent_encode(scopes) +
                          "&access_type=offline&prompt=consent&state=" + net::percent_encode(state) +
                          "&code_challenge=" + net::percent_encode(challenge) + "&code_challenge_method=S256";

  Fd listener{::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0)};
  sockaddr_in addr{};
  addr.sin_family = AF_INET;
  addr.sin_port = htons(kCallbackPort);
  addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  const int one = 1;
  // Lets a new attempt bind while connections of the previous one are still in TIME_WAIT. Skipping
  // the call when socket() failed preserves the errno reported below.
  if (listener.fd >= 0) (void)::setsockopt(listener.fd, SOL_SOCKET, SO_REUSEADDR, &one, sizeof one);
  if (listener.fd < 0 || ::bind(listener.fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0 ||
      ::listen(listener.fd, 4) != 0) {
    return AppError::backup("could not bind OAuth callback on port " + std::to_string(kCallbackPort) + ": " +
                            sys_text() + ". Close any other app using that port.");
  }
  // The port is already listening here, so even an immediate redirect is queued until accept4
  // picks it up.
  if (auto opened = app.open_url(url); !opened.ok()) {
    return AppError::io("failed to open browser for Google login: " + opened.error().message);
  }
  // A blocking accept would never return to check the cancel flag or the time limit.
  const int flags = ::fcntl(listener.fd, F_GETFL);
  if (flags < 0 || ::fcntl(listener.fd, F_SETFL, flags | O_NONBLOCK) != 0) {
    return AppError::backup("OAuth listener error: " + sys_text());
  }
  const auto start = std::chrono::steady_clock::now();
  Fd conn;
  for (;;) {
    conn.fd = ::accept4(listener.fd, nullptr, nullptr, SOCK_CLOEXEC);
    if (conn.fd >= 0) break;
    // These three codes mean no connection yet or an interrupted call, so the loop goes on; other
    // errors end the sign-in.
    if (errno != EAGAIN && errno != EWOULDBLOCK && errno != EINTR) {
      return AppError::backup("waiting for Google login failed: " + sys_text());
    }
    if (gdrive_connect_cancelled().load()) return AppError::backup("Google Drive connect cancelled.");
    if (std::chrono::steady_clock::now() - start >= kWaitLimit) {
      return AppError::backup("Google login timed out after " + std::to_string(kWaitLimit.count()) +
                              "s. Finish sign-in in the browser, or add redirect " + kRedirectUri +
                              " on the Desktop OAuth client, then try again.");
    }
    std::this_thread::sleep_for(kPollPause);
  }
  // The accepted socket is blocking even though the listener is not, so a peer that connects and
  // sends nothing would hold this thread. After 15 seconds recv fails instead.
  timeval timeout{15, 0};
  (void)::setsockopt(conn.fd, SOL_SOCKET, SO_RCVTIMEO, &timeout, sizeof timeout);
  std::string request(8192, '\0');
  ssize_t got = ::recv(conn.fd, request.data(), request.size(), 0);
  // An error, a timeout and a closed connection all leave an empty request, which parses to an
  // empty Callback.
  request.resize(got > 0 ? static_cast<size_t>(got) : 0);
  const Callback cb = parse_callback(utf8_lossy(request));
  const std::string page = cb.code && !cb.error ? kConnectedPage : kFailedPage;
  const std::string answer = "HTTP/1.1 200 OK\r\nContent-Type: text/html; charset=utf-8\r\nContent-Length: " +
                             std::to_string(page.size()) + "\r\nConnection: close\r\n\r\n" + page;
  (void)!::send(conn.fd, answer.data(), answer.size(), MSG_NOSIGNAL);
  ::close(conn.fd);
  conn.fd = -1;
  ::close(listener.fd);
  // Frees the port before the slower requests to Google begin.
  listener.fd = -1;

  // Google's own error comes first, so a refused consent is reported as such and not as a state
  // mismatch.
  if (cb.error) return AppError::backup("Google OAuth error: " + *cb.error);
  if (!cb.state || *cb.state != state) return AppError::backup("OAuth state mismatch — try Connect again");
  if (!cb.code) return AppError::backup("missing OAuth code");
  TokenResponse tokens = LG_TRY(exchange_auth_code(client.client_id, client.client_secret, *cb.code, verifier));
  // Checked before anything is stored, so tokens from an earlier connection survive this failure.
  if (!tokens.refresh_token || tokens.refresh_token->empty()) {
    return AppError::backup(std::string("Google did not return a refresh token. Revoke Ledgora access at ") +
                            kPermissionsPage + " and connect again.");
  }
  // No old refresh token is passed on, since it could belong to another account; the check above
  // guarantees a new one.
  LG_TRY(store_gdrive_tokens(tokens, std::nullopt));
  if (auto scope = verify_drive_scope(tokens.access_token); !scope.ok()) {
    (void)clear_gdrive_tokens();
    // The tokens just stored have been cleared, because a connection without the Drive permission
    // could not make backups. The scope error is returned even if clearing failed.
    return scope.error();
  }
  const std::string email = LG_TRY(fetch_google_email(tokens.access_token));
  LG_TRY(app_pref_set("gdrive_email", email));
  return email;
}

}  // namespace ledgora::gdrive
