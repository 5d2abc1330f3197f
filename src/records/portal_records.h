// Replies of the maker's portal and of Google's OAuth and Drive services,
// and the OAuth client file. All are read straight from their JSON text
// with decode_from_text. Field tables are in portal_records.cpp.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "records/record.h"

namespace ledgora {

// The portal's reply to the shop-user login; no key is required.
struct LoginResponse {
  std::optional<bool> ok;
  std::optional<std::string> user_id, name, role, org_id, org_name, business_type, error;
  static const RecordSpec<LoginResponse>& spec();
};

// Google's user-info reply.
struct UserInfo {
  std::optional<std::string> email;
  static const RecordSpec<UserInfo>& spec();
};

// Google's token reply (code exchange and refresh).
struct TokenResponse {
  std::string access_token;
  std::optional<std::string> refresh_token;
  std::optional<int64_t> expires_in;
  static const RecordSpec<TokenResponse>& spec();
};

// One file of a Drive listing; Drive sends the byte size as a string.
struct DriveFileJson {
  std::string id;
  std::optional<std::string> name, size, createdTime, modifiedTime;
  static const RecordSpec<DriveFileJson>& spec();
};

struct DriveFileList {
  std::vector<DriveFileJson> files;  // a missing key gives the empty list
  static const RecordSpec<DriveFileList>& spec();
};

struct DriveUploadResponse {
  std::string id;
  std::optional<std::string> name, size;
  static const RecordSpec<DriveUploadResponse>& spec();
};

// The file "google_oauth.json" in the data folder.
struct OauthConfigFile {
  std::string client_id;
  std::string client_secret;
  static const RecordSpec<OauthConfigFile>& spec();
};

}  // namespace ledgora
