#include "records/backup_records.h"

namespace ledgora {

const RecordSpec<BackupSettings>& BackupSettings::spec() {
  using B = BackupSettings;
  static const RecordSpec<B> s{
      "BackupSettings",
      {field("local_enabled", &B::local_enabled), field("local_path", &B::local_path),
       field("gdrive_enabled", &B::gdrive_enabled), field("gdrive_email", &B::gdrive_email),
       field("cloud_enabled", &B::cloud_enabled), field("retention_days", &B::retention_days),
       field("schedule", &B::schedule), field("last_auto_at", &B::last_auto_at, std::nullopt)}};
  return s;
}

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

}  // namespace ledgora
