// The Drive v3 calls Drive backups need, in the application-data folder:
// list, upload (update in place or create), download, delete, prune.
//
// File ids reach URL paths percent-encoded as one segment; a company id put
// into a Drive query has its quotes and backslashes escaped.
//
// Thread-safety: no state; each call fetches its own token and client.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "base/result.h"
#include "records/backup_records.h"

namespace ledgora::gdrive {

// The Drive query text for a company (or all of this program's backups).
std::string drive_backup_query(const std::optional<std::string>& company_id);
// The multipart/related body of a new file.
std::string multipart_body(const std::string& boundary, const std::string& name, const std::string& content);

Result<std::vector<GdriveBackupFile>> list_drive_backups(const std::optional<std::string>& company_id);
Result<GdriveBackupFile> upload_drive_backup(const std::string& name, const std::string& content);
Result<std::string> download_drive_file(const std::string& file_id);
Result<void> delete_drive_file(const std::string& file_id);
Result<int64_t> prune_drive_backups(const std::string& company_id, const std::string& kept_file_id);

}  // namespace ledgora::gdrive
