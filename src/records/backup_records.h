// Records of backups: the settings the interface edits, the entries and
// blobs of the portal's cloud backups, the backup history, and the replies
// of Google's OAuth and Drive services with the OAuth client file.
// Field tables are in backup_records.cpp.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "records/record.h"

namespace ledgora {

struct BackupSettings {
  bool local_enabled = false;
  std::string local_path;  // empty: the default folder
  bool gdrive_enabled = false;
  std::string gdrive_email;
  bool cloud_enabled = false;
  int64_t retention_days = 0;
  std::string schedule;
  std::optional<std::string> last_auto_at;
  static const RecordSpec<BackupSettings>& spec();
};

// One entry of the portal's backup list; "createdAt" is read as created_at.
struct CloudRemoteFile {
  std::string id, company_id, filename;
  int64_t size_bytes = 0;
  std::string created_at;
  std::optional<std::string> key_id;  // how the backup's key was derived
  static const RecordSpec<CloudRemoteFile>& spec();
};

// The portal's reply to a cloud backup download (read from the body text).
struct CloudBackupBlob {
  std::string id;
  std::string data_base64;
  std::optional<std::string> key_id;
  static const RecordSpec<CloudBackupBlob>& spec();
};

// One row of backup_history; written only.
struct BackupRecord {
  std::string id, company_id, created_at;
  std::string destination;      // "local", "gdrive" or "cloud"
  std::string path_or_file_id;  // a local file path or the remote file's id
  int64_t size_bytes = 0;
  std::string status;
  static const RecordSpec<BackupRecord>& spec();
};

// Replies of Google's OAuth and Drive services and the OAuth client file,
// read from their JSON text with decode_from_text.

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

// A backup file in Drive's application-data folder, as the interface sees it.
struct GdriveBackupFile {
  std::string id, name;
  int64_t size_bytes = 0;
  std::string created_at;
  static const RecordSpec<GdriveBackupFile>& spec();
};

// The file "google_oauth.json" in the data folder.
struct OauthConfigFile {
  std::string client_id;
  std::string client_secret;
  static const RecordSpec<OauthConfigFile>& spec();
};

}  // namespace ledgora
