// The backup history: one kept row ("slot") per company and destination,
// the list the interface shows, and the tidy-up of the backup folder.
#include <filesystem>

#include "commands/backup/backup_commands.h"
#include "commands/backup/backup_internal.h"
#include "records/queries_backup.h"

namespace ledgora::commands {
namespace backup {
namespace {

Result<std::optional<std::string>> kept_row(db::Connection& conn, const std::string& destination,
                                            const std::string& company_id) {
  return db::query_optional_row(conn, sql::query_kept_backup_id_for_record, {destination, company_id}, db::text0);
}

Result<BackupRecord> read_backup_row(const db::Row& row) { return read_record<BackupRecord>(row); }

}  // namespace

// Answers the id the slot's row ends up with, which differs from r.id when an earlier row was
// reused. Callers that need the stored id must use the answer, not the record they passed in.
Result<std::string> upsert_backup_history(db::Connection& conn, const BackupRecord& r) {
  // One write transaction: the kept slot read and its update stay together.
  auto tx = LG_TRY(db::Transaction::begin(conn));
  auto slot = LG_TRY(kept_row(conn, r.destination, r.company_id));
  std::string kept = r.id;
  if (slot) {
    kept = *slot;
    LG_TRY(db::execute(conn, sql::query_update_backup_slot, {r.created_at, r.size_bytes, r.status, r.path_or_file_id, kept}));
  } else {
    // An empty slot takes the record whole, with its own id, so kept already names the new row.
    LG_TRY(db::execute(conn, sql::query_insert_backup_history,
                       {r.id, r.company_id, r.created_at, r.destination, r.path_or_file_id, r.size_bytes, r.status}));
  }
  // Runs after both branches, with the kept id passed in, so that duplicates left in the slot go
  // in the same transaction.
  LG_TRY(db::execute(conn, sql::query_delete_backup_slot_others, {r.destination, r.company_id, kept}));
  LG_TRY(tx.commit());
  return kept;
}

Result<std::string> record_backup_history(DbState& state, const BackupRecord& record) {
  return with_company_conn(state, [&](db::Connection& conn) { return upsert_backup_history(conn, record); });
}

// Opens no transaction of its own, and the first failing statement ends it, so destinations
// handled before the failure may already be compacted. Running it again is harmless, as the kept
// row is looked up afresh.
Result<void> compact_backup_history(db::Connection& conn, const std::string& company_id) {
  for (const char* destination : {"local", "gdrive", "cloud"}) {
    auto slot = LG_TRY(db::query_optional_row(conn, sql::query_kept_backup_id_for_cleanup, {destination, company_id},
                                              db::text0));
    if (slot) {
      LG_TRY(db::execute(conn, sql::query_compact_backup_destination, {destination, company_id, *slot}));
    } else {
      // No row qualified to be kept, so there is no id to spare and the destination is cleared for
      // this company.
      LG_TRY(db::execute(conn, sql::query_delete_backup_destination, {destination, company_id}));
    }
  }
  LG_TRY(db::execute(conn, sql::query_delete_backup_odd_statuses, {company_id}));
  return ok_result();
}

}  // namespace backup

Result<std::vector<BackupRecord>> list_backups(DbState& state) {
  auto id = require_open_company_id(state);
  // With no company open the id stays empty: compaction is skipped, but the list is still asked
  // for.
  const std::string company_id = id.ok() ? *id : std::string();
  return with_company_conn(state, [&](db::Connection& conn) -> Result<std::vector<BackupRecord>> {
    // The result is dropped on purpose: a failed tidy-up must not keep the list from being read.
    if (!company_id.empty()) (void)backup::compact_backup_history(conn, company_id);
    return db::query_all_rows(conn, sql::next_backup_record_row, {}, backup::read_backup_row);
  });
}

Result<OkMessage> run_retention_cleanup(DbState& state) {
  namespace fs = std::filesystem;
  // The id, settings and folder are all settled first, so a failure in any of them returns before
  // a row or file is removed.
  const std::string company_id = LG_TRY(require_open_company_id(state));
  BackupSettings settings = LG_TRY(backup::backup_settings_of(state));
  const std::string folder = LG_TRY(backup::backup_folder(settings.local_path));
  int64_t removed_rows = LG_TRY(with_company_conn(state, [&](db::Connection& conn) -> Result<int64_t> {
    const int64_t before = LG_TRY(db::query_one_row(conn, sql::query_count_backup_history, {}, db::i64_0));
    LG_TRY(backup::compact_backup_history(conn, company_id));
    const int64_t after = LG_TRY(db::query_one_row(conn, sql::query_count_backup_history, {}, db::i64_0));
    // Both counts take no company id. Should the count have grown in between, 0 is answered rather
    // than a negative number.
    return before > after ? before - after : 0;
  }));

  // Only this company's time-stamped copies are deleted: "ledgora_<id>_..." or
  // "ledgora_<slug>_..." (imported copies carry the business name) with a
  // "_YYYYMMDD_HHMMSS" stamp. Its kept file, its pre-restore copy, the files of
  // other companies (whatever their ids look like) and files of other names
  // are never touched.
  const fs::path own_file = backup::backup_file_path(folder, company_id);
  const fs::path own_prerestore = backup::prerestore_path(folder, company_id);
  std::vector<std::string> owners = {"ledgora_" + company_id + "_"};
  // When the slug cannot be read, only files named by id are considered; a slug equal to the id
  // would repeat the same prefix.
  if (auto slug = backup::company_backup_slug(state); slug.ok() && *slug != company_id) {
    owners.push_back("ledgora_" + *slug + "_");
  }
  auto time_stamped = [](std::string_view rest) {
    for (size_t i = 0; i + 16 <= rest.size(); ++i) {
      // A stamp takes 16 characters: "_", 8 digits, "_", 6 digits. In "_20240131_235959" the
      // underscores stand at offsets 0 and 9, which is why the digit check below skips k = 9.
      if (rest[i] != '_' || rest[i + 9] != '_') continue;
      bool digits = true;
      for (size_t k = 1; k <= 15 && digits; ++k) {
        if (k != 9) digits = rest[i + k] >= '0' && rest[i + k] <= '9';
      }
      if (digits) return true;
    }
    return false;
  };
  auto ours_and_stamped = [&](const std::string& name) {
    for (const std::string& prefix : owners) {
      // The text handed on starts at the prefix's last "_", because that underscore may itself
      // open the stamp: "ledgora_7_20240131_235959" with prefix "ledgora_7_" leaves
      // "_20240131_235959".
      if (name.starts_with(prefix) && time_stamped(std::string_view(name).substr(prefix.size() - 1))) return true;
    }
    return false;
  };
  int64_t deleted = 0;
  std::error_code ec;
  if (fs::is_directory(folder, ec)) {
    // A folder that cannot be opened or read further ends the loop through ec; the command still
    // answers with what it removed so far.
    for (fs::directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec)) {
      const fs::path path = it->path();
      const std::string name = path.filename().string();
      if (!name.ends_with(backup::kBackupExt)) continue;
      if (path == own_file || path == own_prerestore) continue;
      // These names are spared even when they carry a stamp, so this test must come before the one
      // that accepts stamped names.
      if (name.ends_with("_auto.ledgorabak") || name.ends_with("_auto_prev.ledgorabak")) continue;
      if (!ours_and_stamped(name)) continue;
      // An error code apart from ec, which the loop condition tests: a file that cannot be removed
      // is left uncounted and the walk goes on.
      std::error_code rm;
      if (fs::is_regular_file(path, rm) && fs::remove(path, rm)) ++deleted;
    }
  }
  return OkMessage{true, "cleanup complete: removed " + std::to_string(deleted) + " old file(s), compacted history (" +
                             std::to_string(removed_rows) + " extra row(s)); one slot kept per destination"};
}

}  // namespace ledgora::commands
