// Named queries of backups: their settings and preferences and the backup
// history. Each comment gives the parameters, the row, and what the caller
// does when the read fails.
#pragma once

#include "records/queries_settings.h"

namespace ledgora::sql {

// ?1 settings key ("backup_schedule", "backup_local_path", ...) -> text. No row: absent.
inline constexpr const char* query_backup_setting = query_setting_value;

// Application database. ?1 "backup_schedule" or "backup_last_auto_at" -> text. No row: absent.
inline constexpr const char* query_backup_app_pref = query_app_pref;

// Application database. ?1 a "gdrive_..." preference key -> text. No row: absent.
inline constexpr const char* query_gdrive_app_pref = query_backup_app_pref;

// ?1 destination, ?2 company id -> text id of the kept row ("ok" before "restored", newest first). No
// row: absent.
inline constexpr const char* query_kept_backup_id_for_record =
    "SELECT id FROM backup_history WHERE destination = ?1 AND company_id = ?2 AND status IN "
    "('ok', 'restored') ORDER BY CASE status WHEN 'ok' THEN 0 ELSE 1 END, created_at DESC LIMIT 1";

// The same for compacting the history. No row: absent.
inline constexpr const char* query_kept_backup_id_for_cleanup = query_kept_backup_id_for_record;

// ?1 backup id -> read_record<BackupRecord>. No row: NotFound "backup '{id}' not found"; other
// failures passed on.
inline constexpr const char* query_backup_record_row_by_id =
    "SELECT id, company_id, created_at, destination, path_or_file_id, size_bytes, status FROM "
    "backup_history WHERE id = ?1";

// ?1 file path -> BackupRecord. No row: absent.
inline constexpr const char* query_backup_record_row_by_path =
    "SELECT id, company_id, created_at, destination, path_or_file_id, size_bytes, status FROM "
    "backup_history WHERE path_or_file_id = ?1 LIMIT 1";

// ?1, ?2 two text forms of the path -> BackupRecord. No row: absent.
inline constexpr const char* query_backup_record_row_by_either_path =
    "SELECT id, company_id, created_at, destination, path_or_file_id, size_bytes, status FROM "
    "backup_history WHERE path_or_file_id = ?1 OR path_or_file_id = ?2 LIMIT 1";

// All rows -> BackupRecord with status "ok" or "restored", newest first, of every company. Passed on.
inline constexpr const char* next_backup_record_row =
    "SELECT id, company_id, created_at, destination, path_or_file_id, size_bytes, status FROM "
    "backup_history WHERE status IN ('ok', 'restored') ORDER BY created_at DESC";

// Every statement above, for the test that prepares them all.
inline constexpr const char* const backup_queries[] = {
    query_backup_setting, query_backup_app_pref, query_gdrive_app_pref, query_kept_backup_id_for_record,
    query_kept_backup_id_for_cleanup, query_backup_record_row_by_id, query_backup_record_row_by_path,
    query_backup_record_row_by_either_path, next_backup_record_row
};

}  // namespace ledgora::sql
