// The change sets' statements, built once from sql::sync_tables, and the
// helpers that read and build row objects.
#include <algorithm>
#include <cmath>
#include <limits>

#include "base/clock.h"
#include "base/utf8.h"
#include "records/sync_internal.h"

namespace ledgora::sync_internal {
namespace {

using sql::SyncChild;
using sql::SyncColumn;
using sql::SyncFollowUp;
using sql::SyncForm;
using sql::SyncRule;
using sql::SyncTable;
using sql::sync_tables;

// Folds one Result into `out`. On failure `out` keeps what it had, and only the first message is
// kept, so a later failure in build() can't hide the one that came first.
template <class T>
void take(Result<T> r, T& out, std::string& error) {
  if (r.ok()) out = std::move(r).value();
  else if (error.empty()) error = r.error().message;
}

std::vector<std::string_view> exported_keys(std::span<const SyncColumn> columns) {
  // The views point into the names held by `columns`, so the list must not outlive them. Position
  // matters: object_of pairs keys[i] with column i of a result row, so the select must return the
  // exported columns in this same order.
  std::vector<std::string_view> keys;
  for (const SyncColumn& c : columns) {
    if (c.exported) keys.push_back(c.name);
  }
  return keys;
}

// The indexes of `columns` in ascending name order (see column_values).
std::vector<uint16_t> columns_by_name(std::span<const SyncColumn> columns) {
  // Sorts indexes, not the columns, so the original positions stay at hand for the caller.
  std::vector<uint16_t> order(columns.size());
  for (size_t i = 0; i < order.size(); ++i) order[i] = static_cast<uint16_t>(i);
  std::stable_sort(order.begin(), order.end(),
                   [&columns](uint16_t a, uint16_t b) { return columns[a].name < columns[b].name; });
  return order;
}

// The column indexes of `keys` in ascending key order, the last of equal
// names only: a row object is then filled from the end, without searching.
std::vector<size_t> key_order(const std::vector<std::string_view>& keys) {
  std::vector<size_t> order(keys.size());
  for (size_t i = 0; i < order.size(); ++i) order[i] = i;
  std::stable_sort(order.begin(), order.end(), [&keys](size_t a, size_t b) { return keys[a] < keys[b]; });
  std::vector<size_t> last;
  for (size_t i = 0; i < order.size(); ++i) {
    // The stable sort leaves equal names in column order, so skipping every index whose successor
    // has the same name keeps the last one. Keys b, a, b sort to indexes 1, 0, 2; index 0 is
    // skipped and the result is 1, 2.
    if (i + 1 < order.size() && keys[order[i + 1]] == keys[order[i]]) continue;
    last.push_back(order[i]);
  }
  return last;
}

// Fills one BuiltTable per entry of sync_tables at the same index, so an index from table_index
// fits both arrays. Failures don't stop the loop; they gather in `error`, which statements()
// checks.
BuiltStatements build() {
  BuiltStatements s;
  for (size_t i = 0; i < kTables; ++i) {
    const SyncTable& t = sync_tables[i];
    BuiltTable& b = s.tables[i];
    b.keys = exported_keys(t.columns);
    b.order = key_order(b.keys);
    // Unlike `keys`, this list also takes the columns that aren't exported, and below the child
    // keys too.
    for (const SyncColumn& c : t.columns) b.known.push_back(c.name);
    b.by_name = columns_by_name(t.columns);
    for (const SyncChild& c : t.children) b.known.push_back(c.key);
    std::sort(b.known.begin(), b.known.end());
    // A Settings table gets its name lists only; its statement strings stay empty and must not be
    // run.
    if (t.form == SyncForm::Settings) continue;
    take(sync_export_by_keys_sql(t), b.by_keys, s.error);
    // Profile and Counters tables stop after the export statement, so `exists`, `write` and the
    // rest stay empty for them.
    if (t.form == SyncForm::Profile || t.form == SyncForm::Counters) continue;
    take(sync_row_exists_sql(t), b.exists, s.error);
    SyncConflict conflict = SyncConflict::Update;
    // Inserted only when absent, never updated.
    if (t.rule == SyncRule::Presence) conflict = SyncConflict::Ignore;
    // Comes after the Presence test and overrides it: where the write itself decides, the conflict
    // rule is one of the two that compare stamps.
    if (decided_by_write(t)) {
      conflict = t.rule == SyncRule::Core ? SyncConflict::UpdateNewer : SyncConflict::UpdateNewerOrUnstamped;
    }
    take(sync_write_sql(t.table, t.key_column, t.columns, conflict), b.write, s.error);
    take(local_row_stamp_sql(t.table), b.stamp, s.error);
    take(sync_stored_updated_at_sql(t), b.stored_updated_at, s.error);
    if (t.marked_after_push) take(sync_mark_pushed_sql(t), b.mark, s.error);
    for (const SyncChild& c : t.children) {
      BuiltChild bc;
      bc.keys = exported_keys(c.columns);
      bc.order = key_order(bc.keys);
      bc.by_name = columns_by_name(c.columns);
      take(sync_children_sql(c), bc.select, s.error);
      take(sync_delete_children_sql(c), bc.remove, s.error);
      // Child rows conflict on "id". Without `upsert` the insert has no conflict clause, so an id
      // already present makes the write fail instead of replacing the row.
      take(sync_write_sql(c.table, "id", c.columns, c.upsert ? SyncConflict::Update : SyncConflict::None),
           bc.write, s.error);
      b.children.push_back(std::move(bc));
    }
  }
  return s;
}

}  // namespace

Result<const BuiltStatements*> statements() {
  // Built on the first call and kept for the life of the process; C++ makes this initialisation
  // safe between threads. The returned pointer therefore stays valid, and a build error is
  // returned again on every later call.
  static const BuiltStatements built = build();
  if (!built.error.empty()) return AppError::database(built.error);
  return &built;
}

// An unknown key gives kTables, one past the last table, so a caller must test for it before using
// the result as an index.
size_t table_index(std::string_view key) {
  for (size_t i = 0; i < kTables; ++i) {
    if (sync_tables[i].key == key) return i;
  }
  return kTables;
}

std::string text_of(const InJson& row, std::string_view key) {
  auto it = row.find(key);
  // A missing field, a JSON null, a number and an empty string all come back as empty text, so
  // callers can't tell them apart.
  if (it == row.end() || !it->is_string()) return {};
  return it->get<std::string>();
}

// Null means the field is absent; a field holding JSON null still gives a pointer. The pointer
// reaches into `row` and is good only while that row lives unchanged.
const InJson* member(const InJson& row, std::string_view name) {
  auto it = row.find(name);
  return it == row.end() ? nullptr : &*it;
}

// As text_of but without a copy: the view reads the string inside `row`, so it must not outlive
// the row or a change to that field.
std::string_view text_view(const InJson& row, std::string_view key) {
  auto it = row.find(key);
  if (it == row.end() || !it->is_string()) return {};
  return it->get_ref<const std::string&>();
}

InJson sync_value(const db::Row& row, int col) {
  sqlite3_stmt* stmt = row.raw();
  switch (row.column_type(col)) {
    case SQLITE_INTEGER:
      return static_cast<int64_t>(sqlite3_column_int64(stmt, col));
    case SQLITE_FLOAT: {
      double v = sqlite3_column_double(stmt, col);
      // JSON has no infinity or NaN, so these are sent as null.
      return std::isfinite(v) ? InJson(v) : InJson(nullptr);
    }
    case SQLITE_TEXT: {
      // The text is asked for before its byte count, the order SQLite advises, so that the count
      // is that of the UTF-8 form. Using the count also keeps text that holds a zero byte whole.
      const auto* bytes = reinterpret_cast<const char*>(sqlite3_column_text(stmt, col));
      int len = sqlite3_column_bytes(stmt, col);
      return utf8_lossy(std::string_view(bytes ? bytes : "", static_cast<size_t>(len)));
    }
    // NULL and blob columns both become JSON null.
    default:
      return nullptr;
  }
}

Result<std::vector<InJson>> row_values(const db::Row& row, size_t n) {
  const int count = row.column_count();
  // The message names the first index that doesn't exist: 5 values asked of a row with 3 columns
  // reports index 3.
  if (n > static_cast<size_t>(count)) return AppError::database("Invalid column index: " + std::to_string(count));
  std::vector<InJson> values;
  values.reserve(n);
  for (size_t i = 0; i < n; ++i) values.push_back(sync_value(row, static_cast<int>(i)));
  return values;
}

InJson object_of(std::vector<InJson>&& values, const std::vector<std::string_view>& keys,
                 const std::vector<size_t>& order) {
  InJson out = InJson::object();
  InJson::object_t& fields = out.get_ref<InJson::object_t&>();
  // `order` must be ascending by key, as key_order makes it: each field then belongs at the end
  // and the hint spares a search. An emplace doesn't replace a field already there, so repeated
  // names have to be dropped beforehand. The values are moved out.
  for (size_t i : order) fields.emplace_hint(fields.end(), keys[i], std::move(values[i]));
  return out;
}

Result<std::vector<InJson>> rows_of(db::Connection& conn, const std::string& sql, const db::Params& params,
                                    const std::vector<std::string_view>& keys, const std::vector<size_t>& order) {
  return db::query_all_rows(conn, sql, params, [&keys, &order](const db::Row& row) -> Result<InJson> {
    return object_of(LG_TRY(row_values(row, keys.size())), keys, order);
  });
}

std::optional<int64_t> json_i64(const InJson* v) {
  // Whole numbers only: 5.0 is a float in JSON and gives nothing, as do text and null.
  if (!v || !v->is_number_integer()) return std::nullopt;
  if (v->is_number_unsigned()) {
    const uint64_t u = v->get<uint64_t>();
    // An unsigned value above 9223372036854775807 would turn negative in the cast, so it gives
    // nothing.
    if (u > static_cast<uint64_t>(std::numeric_limits<int64_t>::max())) return std::nullopt;
    return static_cast<int64_t>(u);
  }
  return v->get<int64_t>();
}

std::string remote_stamp(const InJson& row) {
  std::string text;
  // Presence decides, not content: an `updated_at` that is null or not text gives an empty stamp
  // and doesn't fall back to `created_at`.
  if (const InJson* u = member(row, "updated_at")) {
    if (u->is_string()) text = u->get<std::string>();
  } else if (const InJson* c = member(row, "created_at"); c && c->is_string()) {
    text = c->get<std::string>();
  }
  // RFC 3339 in any offset or fraction goes to its one form; SQLite's own
  // time text (a space for the T) stays as sent, as it is stored where made.
  if (text.size() < 11 || text[10] != 'T') return text;
  std::string canonical = canonical_stamp(text);
  // Text that canonical_stamp can't turn into a stamp is returned as it was sent, not dropped.
  return canonical.empty() ? text : canonical;
}

}  // namespace ledgora::sync_internal
