/*
 * Supplies the OAuth client settings, the stored tokens and the access token that Drive requests
 * carry. drive_access_token is the centre: it returns the stored token while that is still fresh,
 * and otherwise trades the refresh token for a new one and saves the answer through
 * store_gdrive_tokens. Sign-in uses the same store function for its first tokens, and
 * clear_gdrive_tokens undoes the connection. The state shared between these steps lives in app
 * preferences, under keys that must stay the same in all of them.
 */
#include "gdrive/google_oauth.h"

#include <charconv>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "app/connections.h"
#include "base/clock.h"
#include "base/text.h"
#include "net/url.h"

namespace ledgora::gdrive {
namespace {

constexpr auto kGoogleTimeout = std::chrono::seconds(120);

// A failed read, a missing value and a blank value all give the fallback, so a preferences error
// never surfaces here.
std::string pref_or(const char* key, const char* fallback) {
  auto v = app_pref_get(key);
  if (v.ok() && *v && !trim_unicode(**v).empty()) return trim_unicode(**v);
  return fallback;
}

// Text that is not valid UTF-8 counts as unset.
std::optional<std::string> env_text(const char* name) {
  const char* v = std::getenv(name);
  if (!v || !utf8_valid(v)) return std::nullopt;
  return std::string(v);
}

// Never negative, which lets drive_access_token use an expiry of 0 to mean already expired.
int64_t now_seconds() {
  const auto s = std::chrono::duration_cast<std::chrono::seconds>(now().time_since_epoch()).count();
  return s < 0 ? 0 : static_cast<int64_t>(s);
}

}  // namespace

GoogleEndpoints google_endpoints() {
  return {pref_or("google.accounts_url", "https://accounts.google.com"),
          pref_or("google.oauth2_url", "https://oauth2.googleapis.com"),
          pref_or("google.api_url", "https://www.googleapis.com")};
}

Result<OauthClient> oauth_client_config() {
  auto id = env_text("GOOGLE_OAUTH_CLIENT_ID");
  // A non-blank id in the environment settles the matter: the secret then comes from the
  // environment too, possibly empty, and google_oauth.json is not read. The two sources are never
  // mixed.
  if (id && !trim_unicode(*id).empty()) {
    return OauthClient{trim_unicode(*id), trim_unicode(env_text("GOOGLE_OAUTH_CLIENT_SECRET").value_or(""))};
  }
  const std::filesystem::path file = std::filesystem::path(LG_TRY(resolve_data_dir())) / "google_oauth.json";
  std::error_code ec;
  if (!std::filesystem::exists(file, ec)) {
    return AppError::backup(
        "Google OAuth is not configured. Set GOOGLE_OAUTH_CLIENT_ID (and optional GOOGLE_OAUTH_CLIENT_SECRET) or "
        "place google_oauth.json in the Ledgora AppData folder with "
        R"({"client_id":"...","client_secret":"..."})"
        ". Enable Drive API and use a Desktop OAuth client with redirect http://127.0.0.1:17855/oauth2callback.");
  }
  std::ifstream in(file, std::ios::binary);
  if (!in) return AppError::io("could not read " + file.string());
  std::stringstream text;
  text << in.rdbuf();
  auto config = decode_from_text<OauthConfigFile>(text.str());
  if (!config.ok()) return AppError::backup("invalid google_oauth.json: " + config.error().message);
  OauthClient client{trim_unicode(config->client_id), trim_unicode(config->client_secret)};
  // Only the id is required; an empty secret passes and is left out of token requests.
  if (client.client_id.empty()) return AppError::backup("google_oauth.json is missing client_id");
  return client;
}

Result<net::HttpClient> google_http_client() { return net::HttpClient::with_timeout(kGoogleTimeout); }

// Names and values are both encoded, so an & or = inside a value cannot split a field: the pair a
// and "x&y" becomes a=x%26y.
std::string form_body(std::initializer_list<std::pair<std::string_view, std::string_view>> fields) {
  std::string out;
  for (const auto& [name, value] : fields) {
    if (!out.empty()) out += '&';
    out += net::percent_encode(name);
    out += '=';
    out += net::percent_encode(value);
  }
  return out;
}

Result<void> store_gdrive_tokens(const TokenResponse& answer, const std::optional<std::string>& kept_refresh) {
  LG_TRY(app_pref_set("gdrive_access_token", answer.access_token));
  // The stored expiry is 60 seconds early, so a token is renewed before it lapses in the middle of
  // a request. At second 1000 with a lifetime of 3600, the stored value is 4540; an answer without
  // a lifetime is treated as 3600.
  LG_TRY(app_pref_set("gdrive_access_expires_at", std::to_string(now_seconds() - 60 + answer.expires_in.value_or(3600))));
  // A refresh answer may carry no new refresh token, so the caller's old one is kept. When neither
  // exists, the stored preference is left untouched.
  std::optional<std::string> refresh = answer.refresh_token && !answer.refresh_token->empty() ? answer.refresh_token
                                                                                                : kept_refresh;
  if (refresh) LG_TRY(app_pref_set("gdrive_refresh_token", *refresh));
  return ok_result();
}

Result<std::string> drive_access_token() {
  auto refresh = LG_TRY(app_pref_get("gdrive_refresh_token"));
  if (!refresh || refresh->empty()) return AppError::backup("Google Drive is not connected");
  auto expires_text = LG_TRY(app_pref_get("gdrive_access_expires_at"));
  // Stays 0 when the stored expiry is missing or not a whole number. No time is below 0, so such a
  // value leads to a refresh rather than an error.
  int64_t expires = 0;
  if (expires_text) {
    std::string_view s = *expires_text;
    // std::from_chars does not accept a leading plus, so it is dropped first.
    if (!s.empty() && s.front() == '+') s.remove_prefix(1);
    int64_t v = 0;
    auto [p, ec] = std::from_chars(s.data(), s.data() + s.size(), v);
    if (ec == std::errc() && p == s.data() + s.size() && !s.empty()) expires = v;
  }
  auto access = LG_TRY(app_pref_get("gdrive_access_token"));
  if (access && !access->empty() && now_seconds() < expires) return *access;

  OauthClient client = LG_TRY(oauth_client_config());
  net::HttpClient http = LG_TRY(google_http_client());
  // The secret field is left out altogether for a client without one, rather than sent empty.
  std::string body = client.client_secret.empty()
                         ? form_body({{"client_id", client.client_id}, {"refresh_token", *refresh},
                                      {"grant_type", "refresh_token"}})
                         : form_body({{"client_id", client.client_id}, {"refresh_token", *refresh},
                                      {"grant_type", "refresh_token"}, {"client_secret", client.client_secret}});
  net::Response reply = LG_TRY(http.send(net::Request::post(google_endpoints().oauth2 + "/token")
                                             .bytes(std::move(body), "application/x-www-form-urlencoded")
                                             .secret()));
  if (!reply.is_success()) return AppError::backup("Google token refresh failed (reconnect Drive): " + reply.text());
  const std::string text = LG_TRY(reply.bytes());
  auto answer = decode_from_text<TokenResponse>(text);
  if (!answer.ok()) return AppError::network("refresh parse failed: " + answer.error().message);
  // Passing the current refresh token keeps the connection alive when the answer brings none. A
  // failed save also fails this call, although Google has already issued the token.
  LG_TRY(store_gdrive_tokens(*answer, refresh));
  return answer->access_token;
}

Result<void> clear_gdrive_tokens() {
  // The refresh token goes first: if a later delete fails and ends the loop, drive_access_token
  // already reports Drive as not connected. The recovery password is removed along with the
  // tokens.
  for (const char* key : {"gdrive_refresh_token", "gdrive_access_token", "gdrive_access_expires_at", "gdrive_email",
                          "gdrive_backup_passphrase"}) {
    LG_TRY(app_pref_delete(key));
  }
  return ok_result();
}

AppError drive_api_error(std::string_view operation, int status, const std::string& body) {
  // A missing permission is recognised by the answer's text, not by its status, because the user
  // must reconnect to cure it. A body containing insufficientPermissions gets that advice; other
  // bodies are quoted after the status.
  for (const char* marker :
       {"ACCESS_TOKEN_SCOPE_INSUFFICIENT", "insufficientPermissions", "insufficient authentication scopes"}) {
    if (body.find(marker) != std::string::npos) {
      return AppError::backup("Drive " + std::string(operation) + " needs the drive.appdata permission. Add " +
                              kDriveAppdataScope +
                              " under Google Auth Platform → Data Access, then Disconnect Google Drive, revoke access at " +
                              kPermissionsPage + ", and Connect again.");
    }
  }
  return AppError::network("Drive " + std::string(operation) + " failed (" + net::format_status(status) + "): " + body);
}

}  // namespace ledgora::gdrive
