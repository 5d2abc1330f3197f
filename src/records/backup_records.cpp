/*
 * Ties the JSON key names of the backup settings, backup lists, history rows and Google replies to
 * their struct members. Each spec() builds its table on the first call, keeps it in a
 * function-local static and returns a reference to that same object on later calls, so the C++
 * rules run the initialisation once even when threads arrive together. A third argument to field
 * is the value taken when the key is missing; null_as_default and also adjust how one field is
 * read.
 */
#include "records/backup_records.h"

namespace ledgora {

// The fallback alone serves a missing key, and null_as_default extends it to an explicit null:
// {"gdrive_email": null} gives "", since a plain std::string has no way to hold null. last_auto_at
// needs no such step because its member is optional.
const RecordSpec<BackupSettings>& BackupSettings::spec() {
  using B = BackupSettings;
  static const RecordSpec<B> s{
      "BackupSettings",
      // A text missing or null reads as empty (an empty schedule is "off").
      {field("local_enabled", &B::local_enabled),
       field("local_path", &B::local_path, std::string()).null_as_default(),
       field("gdrive_enabled", &B::gdrive_enabled),
       field("gdrive_email", &B::gdrive_email, std::string()).null_as_default(),
       field("cloud_enabled", &B::cloud_enabled), field("retention_days", &B::retention_days),
       field("schedule", &B::schedule, std::string()).null_as_default(),
       field("last_auto_at", &B::last_auto_at, std::nullopt)}};
  return s;
}

// Both spellings of the creation time fill one member, so {"id": "a", "createdAt": "t"} gives
// created_at "t", with size_bytes 0 and empty texts for the rest.
const RecordSpec<CloudRemoteFile>& CloudRemoteFile::spec() {
  using C = CloudRemoteFile;
  static const RecordSpec<C> s{
      "CloudRemoteFile",
      {field("id", &C::id), field("company_id", &C::company_id, std::string()),
       field("filename", &C::filename, std::string()), field("size_bytes", &C::size_bytes, int64_t{0}),
       field("created_at", &C::created_at, std::string()).also("createdAt"),
       field("key_id", &C::key_id, std::nullopt)}};
  return s;
}

// data_base64 has no fallback, unlike id and key_id, so an absent payload is not turned into an
// empty backup. The text stays base64 here.
const RecordSpec<CloudBackupBlob>& CloudBackupBlob::spec() {
  using C = CloudBackupBlob;
  static const RecordSpec<C> s{"CloudBackupBlob",
                               {field("id", &C::id, std::string()), field("data_base64", &C::data_base64),
                                field("key_id", &C::key_id, std::nullopt)}};
  return s;
}

const RecordSpec<BackupRecord>& BackupRecord::spec() {
  using B = BackupRecord;
  static const RecordSpec<B> s{
      "BackupRecord",
      {field("id", &B::id), field("company_id", &B::company_id), field("created_at", &B::created_at),
       field("destination", &B::destination), field("path_or_file_id", &B::path_or_file_id),
       field("size_bytes", &B::size_bytes), field("status", &B::status)}};
  return s;
}

const RecordSpec<UserInfo>& UserInfo::spec() {
  static const RecordSpec<UserInfo> s{"UserInfo", {field("email", &UserInfo::email)}};
  return s;
}

// refresh_token is optional because Google's reply to a refresh commonly leaves it out; absence
// stays distinct from an empty token.
const RecordSpec<TokenResponse>& TokenResponse::spec() {
  using T = TokenResponse;
  static const RecordSpec<T> s{"TokenResponse",
                               {field("access_token", &T::access_token), field("refresh_token", &T::refresh_token),
                                field("expires_in", &T::expires_in)}};
  return s;
}

// The keys are Drive's own camelCase names and must keep that spelling to match the reply.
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

// Here size_bytes is a number and no member is optional, so DriveFileJson's text size and possibly
// absent name must be settled before this record is filled.
const RecordSpec<GdriveBackupFile>& GdriveBackupFile::spec() {
  using G = GdriveBackupFile;
  static const RecordSpec<G> s{"GdriveBackupFile",
                               {field("id", &G::id), field("name", &G::name), field("size_bytes", &G::size_bytes),
                                field("created_at", &G::created_at)}};
  return s;
}

// A file holding only client_id is accepted and leaves client_secret empty.
const RecordSpec<OauthConfigFile>& OauthConfigFile::spec() {
  using O = OauthConfigFile;
  static const RecordSpec<O> s{"OauthConfigFile", {field("client_id", &O::client_id),
                                                   field("client_secret", &O::client_secret, std::string())}};
  return s;
}

}  // namespace ledgora
