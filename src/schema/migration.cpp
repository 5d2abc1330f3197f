// Supporting operations of the migration: the live schema as seen by one run.
#include "schema/migration.h"

#include <cctype>

namespace ledgora::schema {

// Names that pass are spliced into SQL text by add_column_if_missing and rekey_seed_row, since SQL
// cannot bind an identifier as a parameter. Upper case fails too, so "Items" is refused.
bool is_plain_identifier(std::string_view name) {
  if (name.empty()) return false;
  for (char c : name) {
    bool ok = (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '_';
    if (!ok) return false;
  }
  return true;
}

namespace {
AppError bad_identifier(std::string_view name) {
  return AppError::database("refusing schema name '" + std::string(name) + "'");
}
}  // namespace

// SQLite's own counter, which moves when the schema changes; it is separate from the user_version
// that numbers the steps.
Result<int64_t> Migration::schema_version() {
  return db::query_one_row(conn_, "PRAGMA schema_version", {}, db::i64_0);
}

// The flag has to fall together with the two sets: left true, the empty sets would pass for a
// database without tables or indexes. Clearing columns_ also ends the life of pointers handed out
// by columns_of.
void Migration::forget_schema() {
  columns_.clear();
  objects_loaded_ = false;
  tables_.clear();
  indexes_.clear();
}

namespace {

std::string_view trim_blank(std::string_view s) {
  auto blank = [](char c) { return c == ' ' || c == '\n' || c == '\t' || c == '\r'; };
  while (!s.empty() && blank(s.front())) s.remove_prefix(1);
  while (!s.empty() && blank(s.back())) s.remove_suffix(1);
  return s;
}

// Leaves s untouched on a mismatch, so the caller can try one prefix after another on the same
// statement.
bool take_prefix(std::string_view& s, std::string_view prefix) {
  if (s.substr(0, prefix.size()) != prefix) return false;
  s.remove_prefix(prefix.size());
  return true;
}

}  // namespace

// The batches are this folder's own constants: statements end at ';' and
// hold no ';' inside them.
Result<bool> Migration::creates_only_existing_objects(std::string_view sql) {
  if (!objects_loaded_) {
    auto rows = LG_TRY(
        db::query_all_rows(conn_, "SELECT type, name FROM sqlite_master WHERE type IN ('table', 'index')", {},
                           [](const db::Row& r) -> Result<std::pair<std::string, std::string>> {
                             return std::make_pair(LG_TRY(r.read_text(0)), LG_TRY(r.read_text(1)));
                           }));
    for (auto& [type, name] : rows) (type == "table" ? tables_ : indexes_).insert(name);
    objects_loaded_ = true;
  }
  // Stays false for a batch of blanks only, which then takes the normal path in run_ddl.
  bool any = false;
  while (!sql.empty()) {
    size_t end = sql.find(';');
    std::string_view stmt = trim_blank(sql.substr(0, end));
    // The last statement may lack its ';'. That case needs its own branch, because npos + 1 wraps
    // to 0 and the loop would read the same text forever.
    sql = end == std::string_view::npos ? std::string_view() : sql.substr(end + 1);
    if (stmt.empty()) continue;
    const NameSet* names = nullptr;
    if (take_prefix(stmt, "CREATE TABLE IF NOT EXISTS ")) {
      names = &tables_;
    } else if (take_prefix(stmt, "CREATE INDEX IF NOT EXISTS ") ||
               take_prefix(stmt, "CREATE UNIQUE INDEX IF NOT EXISTS ")) {
      names = &indexes_;
    } else {
      // One statement of another kind, such as an ALTER or INSERT, means the whole batch has to
      // run.
      return false;
    }
    size_t len = 0;
    // The name ends at the first other character: "items(id TEXT)" yields "items". A quoted name
    // yields length 0 and so counts as not found, which merely makes the batch run.
    while (len < stmt.size() && (std::isalnum(static_cast<unsigned char>(stmt[len])) || stmt[len] == '_'))
      ++len;
    if (len == 0 || names->find(stmt.substr(0, len)) == names->end()) return false;
    any = true;
  }
  return any;
}

Result<void> Migration::run_ddl(std::string_view sql) {
  if (LG_TRY(creates_only_existing_objects(sql))) return {};
  int64_t before = LG_TRY(schema_version());
  LG_TRY(conn_.execute_batch(sql));
  int64_t after = LG_TRY(schema_version());
  if (after != before) forget_schema();
  return {};
}

Result<bool> Migration::table_exists(std::string_view table) {
  int64_t n = LG_TRY(db::query_one_row(
      conn_, "SELECT COUNT(*) FROM sqlite_master WHERE type='table' AND name=?1", {table}, db::i64_0));
  return n > 0;
}

// Loads a table's columns once and then answers from columns_. An unknown table is cached as an
// empty set. The pointer survives later inserts, as map nodes do not move, but not forget_schema.
Result<const std::set<std::string, std::less<>>*> Migration::columns_of(std::string_view table) {
  auto it = columns_.find(table);
  if (it != columns_.end()) return &it->second;
  // The table name is bound, so nothing in it can reach the SQL text.
  auto names =
      LG_TRY(db::query_all_rows(conn_, "SELECT name FROM pragma_table_info(?1)", {table}, db::text0));
  auto& set = columns_[std::string(table)];
  set.insert(names.begin(), names.end());
  return &set;
}

Result<bool> Migration::column_exists(std::string_view table, std::string_view column) {
  const auto* cols = LG_TRY(columns_of(table));
  return cols->find(column) != cols->end();
}

Result<void> Migration::add_column_if_missing(std::string_view table, std::string_view column,
                                              std::string_view declaration) {
  if (!is_plain_identifier(table)) return bad_identifier(table);
  if (!is_plain_identifier(column)) return bad_identifier(column);
  if (LG_TRY(column_exists(table, column))) return {};
  std::string sql = "ALTER TABLE " + std::string(table) + " ADD COLUMN " + std::string(column) + " " +
                    std::string(declaration);
  LG_TRY(conn_.execute_batch(sql));
  // This ALTER bypasses run_ddl and its version comparison, so the new name is entered by hand.
  // column_exists has already loaded the set, so it stays complete.
  columns_[std::string(table)].insert(std::string(column));
  return {};
}

Result<int64_t> read_user_version(db::Connection& conn) {
  return db::query_one_row(conn, "PRAGMA user_version", {}, db::i64_0);
}

Result<void> set_user_version(db::Connection& conn, int version) {
  return conn.execute_batch("PRAGMA user_version = " + std::to_string(version));
}

std::string read_business_type(db::Connection& conn) {
  auto type = db::query_one_row(
      conn, "SELECT lower(trim(COALESCE(business_type, ''))) FROM business_profile WHERE id = 1", {},
      db::text0);
  return type.ok() ? *type : std::string();
}

}  // namespace ledgora::schema
