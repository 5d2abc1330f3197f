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

// ?1 key, ?2 value: upserts one company setting (the backup keys, "sync.cursor"). Passed on.
inline constexpr const char* query_upsert_backup_setting = query_upsert_setting;

// ?1 created_at, ?2 size_bytes, ?3 status, ?4 path_or_file_id, ?5 id: updates the kept row. Passed on.
inline constexpr const char* query_update_backup_slot =
    "UPDATE backup_history SET created_at = ?1, size_bytes = ?2, status = ?3, path_or_file_id = ?4 WHERE id = ?5";

// ?1 id .. ?7 status in the column order. Passed on.
inline constexpr const char* query_insert_backup_history =
    "INSERT INTO backup_history (id, company_id, created_at, destination, path_or_file_id, size_bytes, status) "
    "VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7)";

// ?1 destination, ?2 company id, ?3 kept id: the older rows of that slot after an upsert. Passed on.
inline constexpr const char* query_delete_backup_slot_others =
    "DELETE FROM backup_history WHERE destination = ?1 AND company_id = ?2 AND id != ?3 "
    "AND status IN ('ok', 'restored', 'pre_restore', 'auto')";

// ?1 destination, ?2 company id, ?3 kept id: every other row of that destination. Passed on.
inline constexpr const char* query_compact_backup_destination =
    "DELETE FROM backup_history WHERE destination = ?1 AND company_id = ?2 AND id != ?3";

// ?1 destination, ?2 company id: every row of a destination without a kept row. Passed on.
inline constexpr const char* query_delete_backup_destination =
    "DELETE FROM backup_history WHERE destination = ?1 AND company_id = ?2";

// ?1 company id: rows of other statuses than "ok" and "restored". Passed on.
inline constexpr const char* query_delete_backup_odd_statuses =
    "DELETE FROM backup_history WHERE company_id = ?1 AND status NOT IN ('ok', 'restored')";

// -> i64, every row of the history. Passed on.
inline constexpr const char* query_count_backup_history = "SELECT COUNT(*) FROM backup_history";

// -> text, the business name. No row or failure: the company id stands in.
inline constexpr const char* query_backup_company_name = "SELECT name FROM business_profile WHERE id = 1";

// -> i64, parties + items + invoices + payments, soft-deleted rows included. Passed on.
inline constexpr const char* query_company_record_count =
    "SELECT (SELECT COUNT(*) FROM parties) + (SELECT COUNT(*) FROM items) + (SELECT COUNT(*) FROM invoices) + "
    "(SELECT COUNT(*) FROM payments)";

// Moves every committed page into the main file and empties the log. Failure ignored.
inline constexpr const char* query_backup_checkpoint = "PRAGMA wal_checkpoint(TRUNCATE)";

// -> text, "ok" for a sound file (first row). A restored file must answer "ok".
inline constexpr const char* query_backup_quick_check = "PRAGMA quick_check";

// Every statement above, for the test that prepares them all.
inline constexpr const char* const backup_queries[] = {
    query_backup_setting, query_backup_app_pref, query_gdrive_app_pref, query_kept_backup_id_for_record,
    query_kept_backup_id_for_cleanup, query_backup_record_row_by_id, query_backup_record_row_by_path,
    query_backup_record_row_by_either_path, next_backup_record_row, query_upsert_backup_setting,
    query_update_backup_slot, query_insert_backup_history, query_delete_backup_slot_others,
    query_compact_backup_destination, query_delete_backup_destination, query_delete_backup_odd_statuses,
    query_count_backup_history, query_backup_company_name, query_company_record_count, query_backup_checkpoint,
    query_backup_quick_check
};

}  // namespace ledgora::sql
