/*
 * Supplies the field tables through which decode_from_text turns JSON replies and the OAuth client
 * file into structs. The names must equal the keys in the JSON. An optional member tolerates a
 * missing key, and a third argument to field() gives the value to use instead.
 */
#include "records/portal_records.h"

namespace ledgora {

// ok has three states: true, false and absent. Callers must handle the absent one before reading
// the value.
const RecordSpec<LoginResponse>& LoginResponse::spec() {
  using L = LoginResponse;
  static const RecordSpec<L> s{
      "LoginResponse",
      {field("ok", &L::ok), field("user_id", &L::user_id), field("name", &L::name), field("role", &L::role),
       field("org_id", &L::org_id), field("org_name", &L::org_name), field("business_type", &L::business_type),
       field("error", &L::error)}};
  return s;
}

const RecordSpec<UserInfo>& UserInfo::spec() {
  static const RecordSpec<UserInfo> s{"UserInfo", {field("email", &UserInfo::email)}};
  return s;
}

// refresh_token is optional because a reply to a refresh commonly omits it.
const RecordSpec<TokenResponse>& TokenResponse::spec() {
  using T = TokenResponse;
  static const RecordSpec<T> s{"TokenResponse",
                               {field("access_token", &T::access_token), field("refresh_token", &T::refresh_token),
                                field("expires_in", &T::expires_in)}};
  return s;
}

// createdTime and modifiedTime keep Drive's camel case because they are JSON keys.
const RecordSpec<DriveFileJson>& DriveFileJson::spec() {
  using D = DriveFileJson;
  static const RecordSpec<D> s{"DriveFileJson",
                               {field("id", &D::id), field("name", &D::name), field("size", &D::size),
                                field("createdTime", &D::createdTime), field("modifiedTime", &D::modifiedTime)}};
  return s;
}

const RecordSpec<DriveFileList>& DriveFileList::spec() {
  static const RecordSpec<DriveFileList> s{
      "DriveFileList", {field("files", &DriveFileList::files, std::vector<DriveFileJson>())}};
  return s;
}

const RecordSpec<DriveUploadResponse>& DriveUploadResponse::spec() {
  using D = DriveUploadResponse;
  static const RecordSpec<D> s{"DriveUploadResponse",
                               {field("id", &D::id), field("name", &D::name), field("size", &D::size)}};
  return s;
}

// client_secret has a fallback, so a file without that key still decodes; client_id has none.
const RecordSpec<OauthConfigFile>& OauthConfigFile::spec() {
  using O = OauthConfigFile;
  static const RecordSpec<O> s{"OauthConfigFile", {field("client_id", &O::client_id),
                                                   field("client_secret", &O::client_secret, std::string())}};
  return s;
}

}  // namespace ledgora
