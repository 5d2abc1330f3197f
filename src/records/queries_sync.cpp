/*
 * Builds the SQL text that the sync runs, from descriptors of tables, children and columns; the
 * functions keep no state and run nothing themselves. SQLite cannot bind a table or column name,
 * so the builders that return a Result refuse any name that is not plain before joining it in,
 * while row values travel as numbered parameters. A local write fires the journal triggers built
 * here, and the keys in the journal then drive the export of rows and their children. A received
 * row goes through the insert and update pair of sync_write_sql, or through the delete statement.
 * The backfill fills the journal for rows written before the triggers existed.
 */
#include "records/queries_sync.h"

#include <algorithm>

#include "records/rows.h"

namespace ledgora {

Result<std::string> local_row_stamp_sql(std::string_view table) {
  if (!is_plain_sql_name(table)) return AppError::database("invalid table name: " + std::string(table));
  std::string sql = sql::query_local_row_stamp_template;
  // The 7 is the length of "{table}". Only the first occurrence is replaced, so the template must
  // hold the token exactly once.
  sql.replace(sql.find("{table}"), 7, table);
  return sql;
}

namespace {

AppError bad_sync_name(std::string_view name) {
  return AppError::database("invalid name in a sync statement: " + std::string(name));
}

// Stops at the first name refused; an empty column list passes. A column's `select` is an SQL
// expression, not a name, so it is not tested here.
Result<void> check_sync_names(std::string_view table, std::span<const sql::SyncColumn> columns) {
  if (!is_plain_sql_name(table)) return bad_sync_name(table);
  for (const sql::SyncColumn& c : columns) {
    if (!is_plain_sql_name(c.name)) return bad_sync_name(c.name);
  }
  return {};
}

// The export's select list: each exported column, or the expression standing
// for it under the column's name.
std::string sync_select_list(std::span<const sql::SyncColumn> columns) {
  std::string out;
  for (const sql::SyncColumn& c : columns) {
    if (!c.exported) continue;
    // Testing the text built so far, not the column's position, keeps a skipped first column from
    // leaving a leading comma. Columns id, a non-exported one, then kind with the expression
    // IFNULL(kind, '') give "id, IFNULL(kind, '') AS kind".
    if (!out.empty()) out += ", ";
    if (c.select.empty()) {
      out += c.name;
    } else {
      out += c.select;
      out += " AS ";
      out += c.name;
    }
  }
  return out;
}

}  // namespace

// With the 1970 fallback a row without stamps compares as very old. The default form has no
// fallback: it yields NULL when both stamps are NULL, and a comparison with NULL is neither true
// nor false, so callers must fold it, as the backfill does with IFNULL.
std::string_view sync_change_stamp(const sql::SyncTable& table) {
  switch (table.form) {
    case sql::SyncForm::Extra:
      return "COALESCE(updated_at, created_at, '1970-01-01')";
    case sql::SyncForm::Counters:
      return "COALESCE(updated_at, '1970-01-01')";
    default:
      return "COALESCE(updated_at, created_at)";
  }
}

Result<std::string> sync_export_by_keys_sql(const sql::SyncTable& table) {
  LG_TRY(check_sync_names(table.table, table.columns));
  if (!is_plain_sql_name(table.key_column)) return bad_sync_name(table.key_column);
  // The keys come as one JSON array, so the same statement serves any number of them. There is no
  // ORDER BY: the caller must match rows by key, not by their place in the array.
  std::string sql = "SELECT " + sync_select_list(table.columns) + " FROM " + std::string(table.table) + " WHERE " +
                    std::string(table.key_column) + " IN (SELECT value FROM json_each(?1))";
  // NULL and '' both mean live, so the test folds them together.
  if (table.form == sql::SyncForm::CoreLive) sql += " AND IFNULL(deleted_at, '') = ''";
  return sql;
}

// The text appended for kept allocations is a UNION ALL, so a child with that flag must export
// exactly id, payment_id, invoice_id and amount in that order, before the parent key. Both halves
// read the same ?1.
Result<std::string> sync_children_sql(const sql::SyncChild& child) {
  LG_TRY(check_sync_names(child.table, child.columns));
  if (!is_plain_sql_name(child.parent)) return bad_sync_name(child.parent);
  // The parent key travels as the last column, for grouping.
  std::string out = "SELECT " + sync_select_list(child.columns) + ", " + std::string(child.parent) + " FROM " +
                    std::string(child.table) + " WHERE " + std::string(child.parent) +
                    " IN (SELECT value FROM json_each(?1))";
  // The allocations kept aside for a bill that left the books here are
  // still the payment's: they travel with its version.
  if (child.skips_revoked_bill) out += sql::kept_allocations_of_payments;
  return out;
}

// Columns id, name, updated_at with key id and an updating form give an insert of (?1, ?2, ?3)
// that does nothing on a conflict, and "UPDATE ... SET name = ?2, updated_at = ?3 WHERE id = ?1".
// Both statements number parameters by column position, so one set of bound values in column order
// serves both.
Result<SyncWrite> sync_write_sql(std::string_view table, std::string_view key_column,
                                 std::span<const sql::SyncColumn> columns, SyncConflict conflict) {
  LG_TRY(check_sync_names(table, columns));
  if (!is_plain_sql_name(key_column)) return bad_sync_name(key_column);
  std::string names, values, updates;
  // SQLite numbers parameters from 1, so 0 stands for "not among the columns".
  int key_param = 0, stamp_param = 0, last_updated = 0;
  int n = 0;
  for (const sql::SyncColumn& c : columns) {
    if (n) {
      names += ", ";
      values += ", ";
    }
    ++n;
    const std::string param = "?" + std::to_string(n);
    names += c.name;
    values += param;
    if (c.name == key_column) key_param = n;
    if (c.name == "updated_at") stamp_param = n;
    // The key stays out of the SET list, by role and by name, so that the update never moves the
    // row it matched.
    if (c.updated && c.role != sql::SyncRole::Key && c.name != key_column) {
      if (!updates.empty()) updates += ", ";
      updates += std::string(c.name) + " = " + param;
      last_updated = n;
    }
  }
  const std::string t(table);
  SyncWrite write;
  write.insert = "INSERT INTO " + t + " (" + names + ") VALUES (" + values + ")";
  if (conflict == SyncConflict::Ignore) {
    write.insert += " ON CONFLICT(" + std::string(key_column) + ") DO NOTHING";
    return write;
  }
  // No conflict clause is added on this path, so a key already stored makes the insert fail with a
  // constraint error.
  if (conflict == SyncConflict::None || updates.empty()) return write;
  if (key_param == 0) return AppError::database("sync write of " + t + ": its key is not among the columns");
  const bool newer = conflict == SyncConflict::UpdateNewer || conflict == SyncConflict::UpdateNewerOrUnstamped;
  if (newer && stamp_param == 0) return AppError::database("sync write of " + t + ": updated_at is not among the columns");
  write.insert += " ON CONFLICT(" + std::string(key_column) + ") DO NOTHING";
  const std::string key = "?" + std::to_string(key_param);
  write.update = "UPDATE " + t + " SET " + updates + " WHERE " + std::string(key_column) + " = " + key;
  // The highest parameter the update mentions. SQLite refuses to bind an index past it, so the
  // caller must stop here: with eight columns, the key at ?1 and the last updated column at ?6, it
  // binds six.
  write.update_params = std::max(key_param, last_updated);
  write.key_param = key_param;
  if (newer) {
    // A blank updated_at counts as missing and falls back to created_at, then to ''. stored_stamp
    // reuses this expression, so the caller's early check and the update's own test agree.
    const std::string local = "COALESCE(NULLIF(TRIM(updated_at), ''), NULLIF(TRIM(created_at), ''), '')";
    const std::string remote = "?" + std::to_string(stamp_param);
    // The stamp test mentions updated_at's parameter even when that column is not in the SET list,
    // so the count may have to grow.
    write.update_params = std::max(write.update_params, stamp_param);
    write.update += " AND (";
    if (conflict == SyncConflict::UpdateNewerOrUnstamped) write.update += remote + " = '' OR ";
    // Stamps compare as text and strictly: '2024-03-02' beats '2024-03-01', while equal stamps
    // keep the local row. A received stamp bound as NULL wins only over a local row that has no
    // stamp.
    write.update += local + " = '' OR " + remote + " > " + local + ")";
    // This is a statement of its own, so the key is ?1 here whatever key_param says.
    write.stored_stamp = "SELECT " + local + " FROM " + t + " WHERE " + std::string(key_column) + " = ?1";
    write.stamp_param = stamp_param;
    write.unstamped_wins = conflict == SyncConflict::UpdateNewerOrUnstamped;
  }
  return write;
}

Result<std::string> sync_delete_children_sql(const sql::SyncChild& child) {
  if (!is_plain_sql_name(child.table)) return bad_sync_name(child.table);
  if (!is_plain_sql_name(child.parent)) return bad_sync_name(child.parent);
  return "DELETE FROM " + std::string(child.table) + " WHERE " + std::string(child.parent) + " = ?1";
}

Result<std::string> sync_stored_updated_at_sql(const sql::SyncTable& table) {
  if (!is_plain_sql_name(table.table)) return bad_sync_name(table.table);
  if (!is_plain_sql_name(table.key_column)) return bad_sync_name(table.key_column);
  return "SELECT updated_at FROM " + std::string(table.table) + " WHERE " + std::string(table.key_column) +
         " = ?1";
}

// A sync_id already set is kept, so a repeat changes nothing. Only sync_id is written and it ends
// up filled, which lets the update trigger of a stamped table pass over this write.
Result<std::string> sync_mark_pushed_sql(const sql::SyncTable& table) {
  if (!is_plain_sql_name(table.table)) return bad_sync_name(table.table);
  if (!is_plain_sql_name(table.key_column)) return bad_sync_name(table.key_column);
  return "UPDATE " + std::string(table.table) +
         " SET sync_id = CASE WHEN sync_id IS NULL OR sync_id = '' THEN ?1 ELSE sync_id END WHERE " +
         std::string(table.key_column) + " = ?1";
}

// COUNT(*) answers a row in either case, so the caller reads 0 or more, not the absence of a row.
Result<std::string> sync_row_exists_sql(const sql::SyncTable& table) {
  if (!is_plain_sql_name(table.table)) return bad_sync_name(table.table);
  if (!is_plain_sql_name(table.key_column)) return bad_sync_name(table.key_column);
  return "SELECT COUNT(*) FROM " + std::string(table.table) + " WHERE " + std::string(table.key_column) + " = ?1";
}

namespace {

// The WHEN of a settings trigger: the key travels.
std::string travelling_setting_test() {
  std::string out;
  for (std::string_view prefix : sql::kDeviceLocalSettingPrefixes) {
    // A prefix "abc." gives "substr(NEW.key, 1, 4) <> 'abc.' AND ". Unlike LIKE, this takes % and
    // _ literally. The length is in bytes while substr counts characters, so prefixes must be
    // ASCII, and neither prefixes nor keys may hold a single quote.
    out += "substr(NEW.key, 1, " + std::to_string(prefix.size()) + ") <> '" + std::string(prefix) + "' AND ";
  }
  out += "NEW.key NOT IN (";
  bool first = true;
  for (std::string_view key : sql::kDeviceLocalSettingKeys) {
    out += (first ? "'" : ", '") + std::string(key) + "'";
    first = false;
  }
  return out + ")";
}

}  // namespace

std::string sync_journal_trigger_name(const sql::SyncTable& table, bool update) {
  return "sync_journal_" + std::string(table.key) + (update ? "_update" : "_insert");
}

// Each trigger upserts on (tbl, row_key), so a row has one entry that moves to the end with each
// recorded write. The key is cast to text to match row_key whatever its column type. The "WHERE 1"
// is needed: after a bare SELECT ... FROM, SQLite's parser would take ON CONFLICT for a join's ON.
Result<std::string> sync_journal_triggers_sql(const sql::SyncTable& table) {
  LG_TRY(check_sync_names(table.table, table.columns));
  if (!is_plain_sql_name(table.key_column) || !is_plain_sql_name(table.key)) return bad_sync_name(table.key);
  const std::string t(table.table), k(table.key_column);
  bool stamped = false, marked = false;
  for (const sql::SyncColumn& c : table.columns) {
    stamped = stamped || c.role == sql::SyncRole::UpdatedAt;
    marked = marked || c.role == sql::SyncRole::SyncId;
  }
  // Left empty, these make the trigger fire for every row. That holds for inserts outside the
  // settings, and for updates of tables that lack an updated_at or a sync_id role.
  std::string insert_when, update_when;
  if (table.form == sql::SyncForm::Settings) {
    insert_when = update_when = " WHEN " + travelling_setting_test();
  } else if (stamped && marked) {
    // A change writes a new stamp or clears sync_id; marking a push writes
    // only sync_id, which makes no entry.
    update_when = " WHEN NEW.updated_at IS NOT OLD.updated_at OR NEW.sync_id IS NULL OR NEW." + k + " IS NOT OLD." + k;
  }
  // The place and origin come from the view sync_journal_next (see the
  // schema's ensure block), so that each trigger stays short to parse.
  const std::string body = " BEGIN INSERT INTO sync_journal (tbl, row_key, seq, origin) SELECT '" +
                           std::string(table.key) + "', CAST(NEW." + k +
                           " AS TEXT), seq, origin FROM sync_journal_next WHERE 1 ON CONFLICT (tbl, row_key) DO "
                           "UPDATE SET seq = excluded.seq, origin = excluded.origin; END;";
  // The text holds two statements, so it must be run by a call that executes them all. IF NOT
  // EXISTS keeps a trigger already in the file with its old body: a change to the text takes
  // effect only after the old trigger is dropped.
  return "CREATE TRIGGER IF NOT EXISTS " + sync_journal_trigger_name(table, false) + " AFTER INSERT ON " + t +
         insert_when + body + "CREATE TRIGGER IF NOT EXISTS " + sync_journal_trigger_name(table, true) +
         " AFTER UPDATE ON " + t + update_when + body;
}

// On a table that has its delete trigger, this also leaves a mark and a journal entry, like a
// local deletion.
Result<std::string> sync_delete_row_sql(const sql::SyncTable& table) {
  if (!is_plain_sql_name(table.table)) return bad_sync_name(table.table);
  if (!is_plain_sql_name(table.key_column)) return bad_sync_name(table.key_column);
  return "DELETE FROM " + std::string(table.table) + " WHERE " + std::string(table.key_column) + " = ?1";
}

Result<std::string> sync_restamp_row_sql(const sql::SyncTable& table) {
  LG_TRY(check_sync_names(table.table, table.columns));
  if (!is_plain_sql_name(table.key_column)) return bad_sync_name(table.key_column);
  std::string set;
  for (const sql::SyncColumn& c : table.columns) {
    if (c.role == sql::SyncRole::UpdatedAt) set += (set.empty() ? "" : ", ") + std::string(c.name) + " = ?2";
  }
  // Without a stamp column there is no new version to make, and the sync_id part below would begin
  // with a stray comma. It relies on the list being non-empty, which is why it runs in a second
  // loop.
  if (set.empty()) return bad_sync_name(table.table);
  for (const sql::SyncColumn& c : table.columns) {
    if (c.role == sql::SyncRole::SyncId) set += ", " + std::string(c.name) + " = NULL";
  }
  return "UPDATE " + std::string(table.table) + " SET " + set + " WHERE " + std::string(table.key_column) + " = ?1";
}

bool sync_deletion_travels(const sql::SyncTable& table) {
  return table.rule == sql::SyncRule::Core || table.rule == sql::SyncRule::Stamp ||
         table.rule == sql::SyncRule::UpdatedAt;
}

std::string sync_delete_trigger_name(const sql::SyncTable& table) {
  return "sync_journal_" + std::string(table.key) + "_delete";
}

// Reads the OLD row to write two things in the deleting transaction: the mark with the stamp and
// last version, and the journal entry that sends it. Both are upserts, so a row deleted, restored
// and deleted again replaces its earlier mark.
Result<std::string> sync_delete_trigger_sql(const sql::SyncTable& table) {
  LG_TRY(check_sync_names(table.table, table.columns));
  if (!is_plain_sql_name(table.key_column) || !is_plain_sql_name(table.key)) return bad_sync_name(table.key);
  const std::string k(table.key_column);
  // The row as it was, under its exported names, for the receivers that
  // keep the last version of a deleted row.
  std::string snapshot = "json_object(";
  bool first = true;
  for (const sql::SyncColumn& c : table.columns) {
    if (!c.exported || c.role == sql::SyncRole::Parent) continue;
    // Takes the stored value, not the column's `select` expression: id and name give
    // json_object('id', OLD.id, 'name', OLD.name).
    snapshot += (first ? "'" : ", '") + std::string(c.name) + "', OLD." + std::string(c.name);
    first = false;
  }
  snapshot += ")";
  // A row marked deleted before (a revoked bill the purge removes) is gone
  // on every PC by its own purge: its removal does not travel.
  bool marks_deleted = false;
  for (const sql::SyncColumn& c : table.columns) marks_deleted = marks_deleted || c.role == sql::SyncRole::DeletedAt;
  const std::string when = marks_deleted ? " WHEN TRIM(IFNULL(OLD.deleted_at, '')) = ''" : "";
  const std::string key = "'" + std::string(table.key) + "', CAST(OLD." + k + " AS TEXT)";
  // The deletion's stamp in SQLite's own SQL, so that any SQLite program can
  // delete a row: the time now, and never before a millisecond past the
  // version it deletes (its updated_at, else its created_at: a row made
  // here and never edited carries only that).
  std::string version = "OLD.updated_at";
  for (const sql::SyncColumn& c : table.columns) {
    if (c.role == sql::SyncRole::CreatedAt) version = "COALESCE(NULLIF(TRIM(OLD.updated_at), ''), OLD." + std::string(c.name) + ")";
  }
  // A day has 86400000 milliseconds. If the version says 10:00:00.500 and this clock only 09:59,
  // the stamp is 10:00:00.501, so the deletion still beats the version it deletes. Both sides have
  // the same fixed-width UTC form, so the text MAX is the later time. MAX with a NULL argument
  // gives NULL, hence the IFNULL to '', which lets the present time win when the version cannot be
  // read as a date.
  const std::string stamp = "MAX(strftime('%Y-%m-%dT%H:%M:%f+00:00', 'now'), IFNULL(strftime('%Y-%m-%dT%H:%M:%f+00:00', "
                            "julianday(" + version + ") + 1.0 / 86400000), ''))";
  return "CREATE TRIGGER IF NOT EXISTS " + sync_delete_trigger_name(table) + " AFTER DELETE ON " +
         std::string(table.table) + when + " BEGIN INSERT INTO sync_deleted_rows (tbl, row_key, deleted_at, row_json) VALUES (" +
         key + ", " + stamp + ", " + snapshot +
         ") ON CONFLICT (tbl, row_key) DO UPDATE SET deleted_at = excluded.deleted_at, row_json = excluded.row_json; "
         "INSERT INTO sync_journal (tbl, row_key, seq, origin) SELECT " +
         key + ", seq, origin FROM sync_journal_next WHERE 1 ON CONFLICT (tbl, row_key) DO UPDATE SET seq = "
         "excluded.seq, origin = excluded.origin; END;";
}

// Positions continue from ?1: with 1000, three rows get 1001 to 1003. The runs for ?3 = 1 and ?3 =
// 0 share out the rows, so the second needs the last position the first one reached. There is no
// conflict clause, so a row must not have an entry yet.
Result<std::string> sync_journal_backfill_sql(const sql::SyncTable& table) {
  if (!is_plain_sql_name(table.table) || !is_plain_sql_name(table.key_column) || !is_plain_sql_name(table.key)) {
    return bad_sync_name(table.table);
  }
  const std::string key(table.key_column);
  std::string sql = "INSERT INTO sync_journal (tbl, row_key, seq, origin) SELECT '" + std::string(table.key) +
                    "', CAST(" + key + " AS TEXT), ?1 + row_number() OVER (ORDER BY ";
  std::string pending;
  switch (table.form) {
    case sql::SyncForm::Settings: {
      std::string test = travelling_setting_test();
      // NEW exists only inside a trigger, so each "NEW." is cut out to make the same test work on
      // the plain settings table.
      size_t at;
      while ((at = test.find("NEW.")) != std::string::npos) test.erase(at, 4);
      return sql + "key), '' FROM settings WHERE key IS NOT NULL AND " + test;
    }
    case sql::SyncForm::Profile:
      pending = "COALESCE(updated_at, created_at) > ?2";
      break;
    case sql::SyncForm::Counters:
      pending = "COALESCE(updated_at, '1970-01-01') > ?2 OR updated_at IS NULL";
      break;
    default:
      // A row without a sync_id counts as still to send, whatever its stamp.
      pending = std::string(sync_change_stamp(table)) + " > ?2 OR sync_id IS NULL";
      break;
  }
  const std::string stamp = table.form == sql::SyncForm::Counters || table.form == sql::SyncForm::Profile
                                ? "COALESCE(updated_at, created_at, '')"
                                : "COALESCE(" + std::string(sync_change_stamp(table)) + ", '')";
  // The key breaks ties between equal stamps, so the numbering is repeatable. A pending test that
  // comes out NULL counts as 0, so every row with a key falls in exactly one of the two runs;
  // without the IFNULL, such a row would be in neither.
  return sql + (table.form == sql::SyncForm::Counters ? "COALESCE(updated_at, '')" : stamp) + ", " + key +
         "), '' FROM " + std::string(table.table) + " WHERE " + key + " IS NOT NULL AND IFNULL((" + pending +
         "), 0) = ?3";
}

}  // namespace ledgora
