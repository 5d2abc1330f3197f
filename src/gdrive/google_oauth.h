// Google's OAuth client and the installation's stored Google connection
// (app_prefs: refresh and access tokens, expiry, e-mail, Drive recovery
// password), the access token every Drive call uses, and the wording of a
// failed Drive call.
//
// The Google hosts are the published ones; app_prefs "google.accounts_url",
// "google.oauth2_url" and "google.api_url" replace them (a stand-in service
// on this PC for tests).
//
// Thread-safety: nothing is kept in memory between calls; every call reads
// app_prefs anew on its own connection.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "base/result.h"
#include "net/http_client.h"
#include "records/backup_records.h"

namespace ledgora::gdrive {

inline constexpr const char* kDriveAppdataScope = "https://www.googleapis.com/auth/drive.appdata";
inline constexpr const char* kEmailScope = "https://www.googleapis.com/auth/userinfo.email";
inline constexpr const char* kPermissionsPage = "https://myaccount.google.com/permissions";
inline constexpr const char* kRedirectUri = "http://127.0.0.1:17855/oauth2callback";
inline constexpr int kCallbackPort = 17855;

struct OauthClient {
  std::string client_id;
  std::string client_secret;  // may be empty: then never sent
};

struct GoogleEndpoints {
  std::string accounts;  // the consent page's host
  std::string oauth2;    // the token endpoint's host
  std::string api;       // token info, user info and Drive
};
GoogleEndpoints google_endpoints();

Result<OauthClient> oauth_client_config();
Result<net::HttpClient> google_http_client();
// application/x-www-form-urlencoded body of the pairs in order.
std::string form_body(std::initializer_list<std::pair<std::string_view, std::string_view>> fields);

Result<void> store_gdrive_tokens(const TokenResponse& answer, const std::optional<std::string>& kept_refresh);
Result<std::string> drive_access_token();
Result<void> clear_gdrive_tokens();
AppError drive_api_error(std::string_view operation, int status, const std::string& body);

}  // namespace ledgora::gdrive
