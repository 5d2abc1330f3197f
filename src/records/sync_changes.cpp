#include "records/sync_changes.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdio>
#include <limits>
#include <optional>
#include <unordered_map>

#include "base/ascii.h"
#include "base/clock.h"
#include "base/siphash.h"
#include "base/utf8.h"
#include "base/uuid.h"
#include "records/queries_catalogue.h"
#include "records/queries_sync.h"
#include "records/rows.h"

namespace ledgora {

namespace {

using sql::SyncChild;
using sql::SyncColumn;
using sql::SyncDefault;
using sql::SyncFollowUp;
using sql::SyncForm;
using sql::SyncRead;
using sql::SyncRole;
using sql::SyncRule;
using sql::SyncTable;
using sql::sync_tables;

constexpr size_t kTables = sql::kSyncTableCount;
constexpr size_t kMaxIgnoredListed = 100;
// Set when a received business profile is to go out with the next push.
constexpr const char* kProfilePendingKey = "sync.profile_pending";

// SyncCounts fields in the order of sync_tables.
constexpr std::array<int64_t SyncCounts::*, kTables> kCountFields = {
    &SyncCounts::business_profile, &SyncCounts::item_units,       &SyncCounts::item_categories,
    &SyncCounts::godowns,          &SyncCounts::payment_modes,    &SyncCounts::users,
    &SyncCounts::printer_profiles, &SyncCounts::invoice_templates, &SyncCounts::settings,
    &SyncCounts::parties,          &SyncCounts::items,            &SyncCounts::item_recipe_lines,
    &SyncCounts::item_variants,    &SyncCounts::invoices,         &SyncCounts::payments,
    &SyncCounts::stock_movements,  &SyncCounts::doc_counters,     &SyncCounts::item_batches,
    &SyncCounts::schemes,          &SyncCounts::stock_transfers,  &SyncCounts::van_dispatches,
    &SyncCounts::bom_lines,        &SyncCounts::bom_costing,      &SyncCounts::bom_operations,
    &SyncCounts::production_orders, &SyncCounts::work_centers,    &SyncCounts::job_work_orders,
    &SyncCounts::schedule_entries, &SyncCounts::work_center_capacities};

// --- Statements built once from the tables -----------------------------------

struct BuiltChild {
  std::string select, remove;
  SyncWrite write;
  std::vector<std::string_view> keys;  // exported column names
  std::vector<size_t> order;           // the columns of `keys` by name (see key_order)
  std::vector<uint16_t> by_name;       // the columns' indexes, by name
};

struct BuiltTable {
  std::string all, after, ties, unsynced, by_keys, page_end, stamp, stored_updated_at, mark, exists;
  SyncWrite write;
  std::vector<std::string_view> keys;   // exported column names, in select order
  std::vector<size_t> order;            // the columns of `keys` by name (see key_order)
  std::vector<std::string_view> known;  // every key a received row may carry, sorted
  std::vector<uint16_t> by_name;        // the columns' indexes, by name
  std::vector<BuiltChild> children;
};

struct BuiltStatements {
  std::array<BuiltTable, kTables> tables;
  std::string error;  // a builder's refusal: nothing is run
};

template <class T>
void take(Result<T> r, T& out, std::string& error) {
  if (r.ok()) out = std::move(r).value();
  else if (error.empty()) error = r.error().message;
}

std::vector<std::string_view> exported_keys(std::span<const SyncColumn> columns) {
  std::vector<std::string_view> keys;
  for (const SyncColumn& c : columns) {
    if (c.exported) keys.push_back(c.name);
  }
  return keys;
}

// The indexes of `columns` in ascending name order (see column_values).
std::vector<uint16_t> columns_by_name(std::span<const SyncColumn> columns) {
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
    if (i + 1 < order.size() && keys[order[i + 1]] == keys[order[i]]) continue;
    last.push_back(order[i]);
  }
  return last;
}

// The stamp test inside the upsert, but where something must happen
// between the test and the write (one payment mode per code).
bool decided_by_upsert(const SyncTable& t) {
  return (t.rule == SyncRule::Core || t.rule == SyncRule::Stamp) && t.follow_up != SyncFollowUp::OneModePerCode;
}

const BuiltStatements& built() {
  static const BuiltStatements statements = [] {
    BuiltStatements s;
    for (size_t i = 0; i < kTables; ++i) {
      const SyncTable& t = sync_tables[i];
      BuiltTable& b = s.tables[i];
      b.keys = exported_keys(t.columns);
      b.order = key_order(b.keys);
      for (const SyncColumn& c : t.columns) b.known.push_back(c.name);
      b.by_name = columns_by_name(t.columns);
      for (const SyncChild& c : t.children) b.known.push_back(c.key);
      std::sort(b.known.begin(), b.known.end());
      if (t.form == SyncForm::Profile || t.form == SyncForm::Settings) continue;
      take(sync_export_sql(t, SyncSelect::All), b.all, s.error);
      take(sync_row_exists_sql(t), b.exists, s.error);
      if (t.paged) {
        take(sync_export_sql(t, SyncSelect::After), b.after, s.error);
        take(sync_export_sql(t, SyncSelect::Ties), b.ties, s.error);
        take(sync_export_sql(t, SyncSelect::Unsynced), b.unsynced, s.error);
        take(sync_export_sql(t, SyncSelect::ByKeys), b.by_keys, s.error);
        take(sync_export_sql(t, SyncSelect::PageEnd), b.page_end, s.error);
      }
      if (t.form == SyncForm::Counters) continue;
      SyncConflict conflict = SyncConflict::Update;
      // Inserted only when absent, never updated.
      if (t.rule == SyncRule::Presence) conflict = SyncConflict::Ignore;
      if (decided_by_upsert(t)) {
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
        take(sync_write_sql(c.table, "id", c.columns, c.upsert ? SyncConflict::Update : SyncConflict::None),
             bc.write, s.error);
        b.children.push_back(std::move(bc));
      }
    }
    return s;
  }();
  return statements;
}

Result<const BuiltStatements*> statements() {
  const BuiltStatements& s = built();
  if (!s.error.empty()) return AppError::database(s.error);
  return &s;
}

// --- Collection ---------------------------------------------------------------

InJson sync_value(const db::Row& row, int col) {
  sqlite3_stmt* stmt = row.raw();
  switch (row.column_type(col)) {
    case SQLITE_INTEGER:
      return static_cast<int64_t>(sqlite3_column_int64(stmt, col));
    case SQLITE_FLOAT: {
      double v = sqlite3_column_double(stmt, col);
      return std::isfinite(v) ? InJson(v) : InJson(nullptr);
    }
    case SQLITE_TEXT: {
      const auto* bytes = reinterpret_cast<const char*>(sqlite3_column_text(stmt, col));
      int len = sqlite3_column_bytes(stmt, col);
      return utf8_lossy(std::string_view(bytes ? bytes : "", static_cast<size_t>(len)));
    }
    default:
      return nullptr;
  }
}

Result<std::vector<InJson>> row_values(const db::Row& row, size_t n) {
  const int count = row.column_count();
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
  for (size_t i : order) fields.emplace_hint(fields.end(), keys[i], std::move(values[i]));
  return out;
}

Result<InJson> row_object(const db::Row& row, const std::vector<std::string_view>& keys,
                          const std::vector<size_t>& order) {
  return object_of(LG_TRY(row_values(row, keys.size())), keys, order);
}

// A paged row keeps its values until the pages are trimmed: only the rows
// sent are made objects.
struct PagedRow {
  std::vector<InJson> values;  // the exported columns, in select order; none: left out
  std::optional<std::string> stamp;
  std::string key;  // of a row left out
};

std::string text_of(const InJson& row, std::string_view key) {
  auto it = row.find(key);
  if (it == row.end() || !it->is_string()) return {};
  return it->get<std::string>();
}

const InJson* member(const InJson& row, std::string_view name) {
  auto it = row.find(name);
  return it == row.end() ? nullptr : &*it;
}

Result<std::vector<InJson>> rows_of(db::Connection& conn, const std::string& sql, const db::Params& params,
                                    const std::vector<std::string_view>& keys, const std::vector<size_t>& order) {
  return db::query_all_rows(conn, sql, params,
                            [&keys, &order](const db::Row& row) { return row_object(row, keys, order); });
}

struct Page {
  std::vector<PagedRow> rows;
  size_t by_stamp = 0;  // the first rows: those stamped after the cursor
  bool cut = false;     // the page was full of them
};

// A page of a paged table. Rows stamped after `left_out` (the earliest page
// end of all paged tables, which trim_pages_to_earliest_cut drops) are read
// without their values.
Result<Page> paged_rows(db::Connection& conn, const SyncTable& t, const BuiltTable& b, const std::string& cursor,
                        int64_t page_size, const std::optional<std::string>& left_out) {
  const int stamp_col = static_cast<int>(b.keys.size());
  const auto key_at = std::find(b.keys.begin(), b.keys.end(), t.key_column);
  const int key_col = key_at == b.keys.end() ? -1 : static_cast<int>(key_at - b.keys.begin());
  auto read = [&b, stamp_col, key_col](const db::Row& row, const std::optional<std::string>* bound) -> Result<PagedRow> {
    PagedRow out;
    out.stamp = LG_TRY(row.read_optional_text(stamp_col));
    if (bound && *bound && out.stamp && *out.stamp > **bound) {
      if (key_col >= 0 && row.column_type(key_col) == SQLITE_TEXT) out.key = *LG_TRY(row.read_optional_text(key_col));
      return out;
    }
    out.values = LG_TRY(row_values(row, b.keys.size()));
    return out;
  };
  auto by_stamp = [&](const db::Row& row) { return read(row, &left_out); };
  auto every = [&](const db::Row& row) { return read(row, nullptr); };
  Page page;
  page.rows = LG_TRY(db::query_all_rows(conn, b.after, {cursor, page_size}, by_stamp));
  if (static_cast<int64_t>(page.rows.size()) >= page_size && !page.rows.empty()) {
    // A page never ends inside a run of equal stamps.
    const PagedRow& last = page.rows.back();
    std::string last_key = last.key;
    if (!last.values.empty() && key_col >= 0) {
      const InJson& key = last.values[static_cast<size_t>(key_col)];
      last_key = key.is_string() ? key.get<std::string>() : std::string();
    }
    std::vector<PagedRow> ties =
        LG_TRY(db::query_all_rows(conn, b.ties, {last.stamp.value_or(std::string()), last_key}, by_stamp));
    for (PagedRow& r : ties) page.rows.push_back(std::move(r));
    page.by_stamp = page.rows.size();
    page.cut = true;
  } else {
    page.by_stamp = page.rows.size();
    const int64_t room = page_size - static_cast<int64_t>(page.rows.size());
    std::vector<PagedRow> unsynced = LG_TRY(db::query_all_rows(conn, b.unsynced, {cursor, room}, every));
    for (PagedRow& r : unsynced) page.rows.push_back(std::move(r));
  }
  return page;
}

// The stamp at which the earliest full page of the paged tables ends, if
// any page is full: the same stamp trim_pages_to_earliest_cut cuts at.
Result<std::optional<std::string>> earliest_page_end(db::Connection& conn, const BuiltStatements& s,
                                                     const std::string& cursor, int64_t page_size) {
  std::optional<std::string> earliest;
  for (size_t i = 0; i < kTables; ++i) {
    if (!sync_tables[i].paged) continue;
    auto end = LG_TRY(db::query_optional_row(conn, s.tables[i].page_end, {cursor, page_size - 1}, db::optional_text0));
    if (end && *end && (!earliest || **end < *earliest)) earliest = **end;
  }
  return earliest;
}

// The next collection starts again at the earliest cut: rows of the other
// paged tables stamped after it would only be sent twice, so they wait.
void trim_pages_to_earliest_cut(std::array<Page, kTables>& pages) {
  std::optional<std::string> earliest;
  for (const Page& p : pages) {
    if (!p.cut) continue;
    const std::string& last = *p.rows[p.by_stamp - 1].stamp;
    if (!earliest || last < *earliest) earliest = last;
  }
  if (!earliest) return;
  for (Page& p : pages) {
    size_t keep = 0;
    while (keep < p.by_stamp && p.rows[keep].stamp && *p.rows[keep].stamp <= *earliest) ++keep;
    if (keep == p.by_stamp) continue;
    p.rows.erase(p.rows.begin() + static_cast<std::ptrdiff_t>(keep),
                 p.rows.begin() + static_cast<std::ptrdiff_t>(p.by_stamp));
    p.by_stamp = keep;
  }
}

// Each parent gets exactly its own children, fetched with one query.
Result<void> attach_children(db::Connection& conn, const SyncTable& t, const BuiltTable& b,
                             std::vector<InJson>& parents) {
  if (t.children.empty()) return {};
  InJson ids = InJson::array();
  for (const InJson& p : parents) ids.push_back(text_of(p, t.key_column));
  const std::string ids_text = ids.dump();
  for (size_t c = 0; c < t.children.size(); ++c) {
    const SyncChild& child = t.children[c];
    const BuiltChild& bc = b.children[c];
    std::unordered_map<std::string, std::vector<InJson>> groups;
    if (!parents.empty()) {
      const int parent_col = static_cast<int>(bc.keys.size());
      auto grouped = db::query_all_rows(conn, bc.select, {ids_text}, [&](const db::Row& row) -> Result<int> {
        InJson obj = LG_TRY(row_object(row, bc.keys, bc.order));
        auto parent = row.read_optional_text(parent_col);
        groups[parent.ok() && *parent ? **parent : std::string()].push_back(std::move(obj));
        return 0;
      });
      LG_TRY(std::move(grouped));
    }
    for (InJson& p : parents) {
      auto it = groups.find(text_of(p, t.key_column));
      InJson arr = InJson::array();
      if (it != groups.end()) {
        for (InJson& line : it->second) arr.push_back(std::move(line));
      }
      p[std::string(child.key)] = std::move(arr);
    }
  }
  return {};
}

std::string hex_u64(uint64_t v) {
  char buf[17];
  std::snprintf(buf, sizeof buf, "%llx", static_cast<unsigned long long>(v));
  return buf;
}

Result<std::vector<InJson>> export_settings(db::Connection& conn) {
  auto rows = LG_TRY(db::query_all_rows(conn, sql::query_sync_settings_by_key, {},
                                        read_tuple<std::string, std::optional<std::string>>));
  SipHasher hasher(1, 3);
  for (const auto& [key, value] : rows) {
    if (is_device_local_setting(key)) continue;
    hasher.write(key);
    hasher.write_byte(0xFF);
    if (value) hasher.write(*value);
    hasher.write_byte(0xFF);
  }
  const std::string hash = hex_u64(hasher.finish());
  auto stored = LG_TRY(db::query_optional_row(conn, sql::query_sync_setting, {"sync.settings_hash"}, db::optional_text0));
  std::vector<InJson> out;
  if (stored && *stored && **stored == hash) return out;
  const std::string now = now_rfc3339();
  for (const auto& [key, value] : rows) {
    if (is_device_local_setting(key)) continue;
    InJson row = InJson::object();
    row["key"] = key;
    row["value"] = value ? InJson(*value) : InJson(nullptr);
    row["updated_at"] = now;
    out.push_back(std::move(row));
  }
  if (!out.empty()) {
    InJson marker = InJson::object();
    marker["key"] = std::string(sql::kSettingsHashKey);
    marker["value"] = hash;
    marker["updated_at"] = now;
    out.push_back(std::move(marker));
  }
  return out;
}

Result<std::vector<InJson>> export_table(db::Connection& conn, size_t index, const std::string& cursor,
                                         Page* page, const BuiltStatements& s) {
  const SyncTable& t = sync_tables[index];
  const BuiltTable& b = s.tables[index];
  switch (t.form) {
    case SyncForm::Profile: {
      auto pending = LG_TRY(db::query_optional_row(conn, sql::query_sync_setting, {kProfilePendingKey}, db::optional_text0));
      const bool due = pending && *pending && **pending == "1";
      return rows_of(conn, sql::export_business_profile_changes, {due ? std::string() : cursor}, b.keys, b.order);
    }
    case SyncForm::Settings:
      return export_settings(conn);
    default:
      break;
  }
  std::vector<InJson> rows;
  if (t.paged && page) {
    rows.reserve(page->rows.size());
    for (PagedRow& r : page->rows) rows.push_back(object_of(std::move(r.values), b.keys, b.order));
  } else {
    rows = LG_TRY(rows_of(conn, b.all, {cursor}, b.keys, b.order));
  }
  LG_TRY(attach_children(conn, t, b, rows));
  if (t.sync_id_falls_back) {
    for (InJson& r : rows) {
      const std::string sid = text_of(r, "sync_id");
      if (sid.empty()) r["sync_id"] = text_of(r, t.key_column);
    }
  }
  return rows;
}

size_t table_index(std::string_view key) {
  for (size_t i = 0; i < kTables; ++i) {
    if (sync_tables[i].key == key) return i;
  }
  return kTables;
}

// Adds, at the front of the paged tables' arrays, the due rows that sent rows
// refer to but that fell outside their table's page.
Result<void> add_referred_rows(db::Connection& conn, const std::string& cursor, const BuiltStatements& s,
                               std::array<std::vector<InJson>, kTables>& arrays) {
  for (const sql::SyncReference& ref : sql::sync_references) {
    const size_t from = table_index(ref.from), to = table_index(ref.to);
    if (from == kTables || to == kTables) continue;
    const SyncTable& target = sync_tables[to];
    std::vector<std::string> present;
    for (const InJson& r : arrays[to]) present.push_back(text_of(r, target.key_column));
    std::sort(present.begin(), present.end());
    std::vector<std::string> wanted;
    auto want = [&](const InJson& row) {
      const std::string id = text_of(row, ref.column);
      if (!id.empty() && !std::binary_search(present.begin(), present.end(), id)) wanted.push_back(id);
    };
    for (const InJson& row : arrays[from]) {
      if (ref.child.empty()) {
        want(row);
        continue;
      }
      const InJson* lines = member(row, ref.child);
      if (!lines || !lines->is_array()) continue;
      for (const InJson& line : *lines) want(line);
    }
    if (wanted.empty()) continue;
    std::sort(wanted.begin(), wanted.end());
    wanted.erase(std::unique(wanted.begin(), wanted.end()), wanted.end());
    InJson ids(wanted);
    std::vector<InJson> added =
        LG_TRY(rows_of(conn, s.tables[to].by_keys, {ids.dump(), cursor}, s.tables[to].keys, s.tables[to].order));
    if (added.empty()) continue;
    LG_TRY(attach_children(conn, target, s.tables[to], added));
    if (target.sync_id_falls_back) {
      for (InJson& r : added) {
        if (text_of(r, "sync_id").empty()) r["sync_id"] = text_of(r, target.key_column);
      }
    }
    // At the front: the last row of a cut page still ends the array.
    arrays[to].insert(arrays[to].begin(), std::make_move_iterator(added.begin()),
                      std::make_move_iterator(added.end()));
  }
  return {};
}

// --- Applying -----------------------------------------------------------------

std::optional<int64_t> json_i64(const InJson* v) {
  if (!v || !v->is_number_integer()) return std::nullopt;
  if (v->is_number_unsigned()) {
    const uint64_t u = v->get<uint64_t>();
    if (u > static_cast<uint64_t>(std::numeric_limits<int64_t>::max())) return std::nullopt;
    return static_cast<int64_t>(u);
  }
  return v->get<int64_t>();
}

// The remote stamp: updated_at when the row has that key (empty unless a
// string), else created_at when a string, else empty.
std::string remote_stamp(const InJson& row) {
  if (const InJson* u = member(row, "updated_at")) return u->is_string() ? u->get<std::string>() : std::string();
  if (const InJson* c = member(row, "created_at"); c && c->is_string()) return c->get<std::string>();
  return {};
}

std::optional<db::Param> read_value(const SyncColumn& c, const InJson* v) {
  switch (c.read) {
    case SyncRead::Text:
      if (v && v->is_string()) return db::Param::view(v->get_ref<const std::string&>());
      return std::nullopt;
    case SyncRead::PriceMode:
      return db::Param(v && v->is_string() && ascii_iequals(v->get<std::string>(), "wholesale") ? "wholesale"
                                                                                                : "retail");
    case SyncRead::Real:
      if (v && v->is_number()) return db::Param(v->get<double>());
      return std::nullopt;
    default:
      break;
  }
  std::optional<int64_t> i = json_i64(v);
  if (!i && c.read == SyncRead::IntOrBool && v && v->is_boolean()) i = v->get<bool>() ? 1 : 0;
  if (!i) return std::nullopt;
  switch (c.read) {
    case SyncRead::Positive:
      return db::Param(static_cast<long long>(*i > 0 ? *i : 0));
    case SyncRead::Flag:
      return db::Param(static_cast<long long>(*i > 0 ? 1 : 0));
    case SyncRead::NonNegative:
      return db::Param(static_cast<long long>(std::max<int64_t>(*i, 0)));
    case SyncRead::AtLeastOne:
      return db::Param(static_cast<long long>(std::max<int64_t>(*i, 1)));
    default:
      return db::Param(static_cast<long long>(*i));
  }
}

db::Param number_param(const SyncColumn& c) {
  if (c.read == SyncRead::Real) return db::Param(c.number);
  return db::Param(static_cast<long long>(c.number));
}

struct RowValues {
  const InJson& row;
  const std::string& key;     // the row's key (a parent's key for its children)
  const std::string& stamp;   // the remote stamp (the parent's for children)
  const std::string* parent;  // children only
  bool unpushed;              // a NULL sync_id: sent again on this PC's next push
  // The row's value for each column (see column_values); null: looked up.
  const std::vector<const InJson*>* values = nullptr;
};

bool stamp_after(std::string_view remote, std::string_view local) {
  // Compares bytes as unsigned char, as SQLite compares text.
  return remote.compare(local) > 0;
}

// False when the stored row's stamp makes the update's test fail for sure:
// the test as the update reads it, so that a received row as old as the
// stored one (a row that came along with another page before) costs a read
// and no write statement.
Result<bool> update_may_win(db::Connection& conn, const SyncWrite& write, const db::Params& params) {
  const db::Param::Value& stamp = params[static_cast<size_t>(write.stamp_param) - 1].value();
  std::optional<std::string_view> remote;
  if (const auto* text = std::get_if<std::string>(&stamp)) remote = *text;
  if (const auto* text = std::get_if<std::string_view>(&stamp)) remote = *text;
  if (remote && remote->empty() && write.unstamped_wins) return true;
  const db::Param& key = params[static_cast<size_t>(write.key_param) - 1];
  auto local = LG_TRY(db::query_optional_row(conn, write.stored_stamp, {key}, db::text0));
  if (!local || local->empty()) return true;
  return remote && stamp_after(*remote, *local);
}

// Writes one received row with `params` (its values, column by column):
// the insert, then the update over a stored row; answers the rows written.
// `params` loses its tail to the update's parameters.
Result<int64_t> write_row(db::Connection& conn, const SyncWrite& write, db::Params& params) {
  const int64_t inserted = LG_TRY(db::execute(conn, write.insert, params));
  if (inserted != 0 || write.update.empty()) return inserted;
  if (!write.stored_stamp.empty() && !LG_TRY(update_may_win(conn, write, params))) return 0;
  params.resize(static_cast<size_t>(write.update_params));
  return db::execute(conn, write.update, params);
}

// The bound values of one row or child, column by column; false: the child
// is skipped.
bool row_params(std::span<const SyncColumn> columns, const RowValues& in, db::Params& out) {
  out.clear();
  out.reserve(columns.size());
  for (size_t i = 0; i < columns.size(); ++i) {
    const SyncColumn& c = columns[i];
    const InJson* v = in.values ? (*in.values)[i] : member(in.row, c.name);
    switch (c.role) {
      case SyncRole::Key:
        if (!in.parent) {
          out.push_back(db::Param::view(in.key));
        } else if (v && v->is_string() && (c.fallback != SyncDefault::Skip || !v->get_ref<const std::string&>().empty())) {
          out.push_back(db::Param::view(v->get_ref<const std::string&>()));
        } else if (c.fallback == SyncDefault::NewId) {
          out.emplace_back(new_uuid_v4());
        } else {
          return false;
        }
        continue;
      case SyncRole::Parent:
        out.push_back(db::Param::view(in.parent ? *in.parent : in.key));
        continue;
      case SyncRole::CreatedAt:
        out.push_back(db::Param::view(v && v->is_string() ? v->get_ref<const std::string&>() : in.stamp));
        continue;
      case SyncRole::UpdatedAt:
        out.push_back(db::Param::view(in.stamp));
        continue;
      case SyncRole::SyncId:
        if (in.unpushed) out.emplace_back();
        else out.push_back(db::Param::view(v && v->is_string() ? v->get_ref<const std::string&>() : in.key));
        continue;
      case SyncRole::DeletedAt:
        out.push_back(v && v->is_string() ? db::Param::view(v->get_ref<const std::string&>()) : db::Param());
        continue;
      case SyncRole::Data:
        break;
    }
    if (std::optional<db::Param> p = read_value(c, v)) {
      out.push_back(std::move(*p));
      continue;
    }
    switch (c.fallback) {
      case SyncDefault::Null:
      case SyncDefault::NewId:
        out.emplace_back();
        break;
      case SyncDefault::Skip:
        return false;
      case SyncDefault::Text:
        out.emplace_back(std::string(c.text));
        break;
      case SyncDefault::Number:
        out.push_back(number_param(c));
        break;
      case SyncDefault::Id:
        out.emplace_back(in.key);
        break;
      case SyncDefault::StampDate:
        out.emplace_back(in.stamp.substr(0, 10));
        break;
      case SyncDefault::StampDateOr1970:
        out.emplace_back(in.stamp.size() < 10 ? std::string("1970-01-01") : in.stamp.substr(0, 10));
        break;
      case SyncDefault::SameAs: {
        db::Param same;
        for (size_t j = 0; j < out.size(); ++j) {
          if (columns[j].name == c.text) same = out[j];
        }
        out.push_back(std::move(same));
        break;
      }
    }
  }
  return true;
}

struct ApplyState {
  db::Connection& conn;
  const BuiltStatements& s;
  ApplyReport& report;
  ApplyOptions options;
  std::string now;
  db::Params params, child_params;
  std::vector<const InJson*> values;  // the current row's, by column
  std::vector<std::string> variant_items;  // items whose stock follows the variants written

  void ignore(std::string what) {
    ++report.ignored_total;
    if (report.ignored.size() < kMaxIgnoredListed) report.ignored.push_back(std::move(what));
  }
};

// Keys of a received object that its table does not have.
void report_unknown(ApplyState& st, const InJson& row, const std::vector<std::string_view>& known,
                    std::string_view where) {
  auto k = known.begin();
  for (auto it = row.begin(); it != row.end(); ++it) {
    const std::string& name = it.key();
    while (k != known.end() && *k < name) ++k;
    if (k == known.end() || *k != name) st.ignore(std::string(where) + ": unknown column `" + name + "`");
  }
}

// The row's value for each of `columns` (null where it has none), in one
// walk over its keys, which the object keeps sorted (`by_name` orders the
// columns the same way); a key that is neither a column nor one of
// `children` is reported as unknown, as report_unknown does.
void column_values(ApplyState& st, const InJson& row, std::span<const SyncColumn> columns,
                   const std::vector<uint16_t>& by_name, std::span<const SyncChild> children, std::string_view where) {
  std::vector<const InJson*>& out = st.values;
  out.assign(columns.size(), nullptr);
  size_t k = 0;
  for (auto it = row.begin(); it != row.end(); ++it) {
    const std::string_view name = it.key();
    while (k < by_name.size() && columns[by_name[k]].name < name) ++k;
    bool known = false;
    for (size_t j = k; j < by_name.size() && columns[by_name[j]].name == name; ++j) {
      out[by_name[j]] = &*it;
      known = true;
    }
    for (const SyncChild& c : children) known = known || c.key == name;
    if (!known) st.ignore(std::string(where) + ": unknown column `" + std::string(name) + "`");
  }
}

Result<bool> local_stamp_loses(ApplyState& st, const BuiltTable& b, const std::string& key,
                               const std::string& remote) {
  auto local = LG_TRY(db::query_optional_row(st.conn, b.stamp, {key}, db::text0));
  if (!local || local->empty()) return true;
  return stamp_after(remote, *local);
}

Result<void> apply_settings_row(ApplyState& st, const InJson& row) {
  const std::string key = text_of(row, "key");
  if (key.empty() || key == sql::kSettingsHashKey || is_device_local_setting(key)) return {};
  const InJson* v = member(row, "value");
  db::Param value = v && v->is_string() ? db::Param(v->get<std::string>()) : db::Param();
  LG_TRY(db::execute(st.conn, sql::query_sync_upsert_setting, {key, value}));
  return {};
}

Result<void> apply_counter_row(ApplyState& st, const InJson& row) {
  const std::string doc_type = text_of(row, "doc_type");
  if (doc_type.empty()) return {};
  const int64_t received = std::max<int64_t>(json_i64(member(row, "next_number")).value_or(1), 1);
  const std::string stamp = remote_stamp(row);
  auto local = LG_TRY(db::query_optional_row(st.conn, sql::query_doc_counter_state, {doc_type},
                                             read_tuple<int64_t, std::optional<std::string>>));
  if (local) {
    const auto& [number, updated] = *local;
    if (received < number) return {};
    if (received == number && updated && !stamp.empty() && !stamp_after(stamp, *updated)) return {};
  }
  // Without a stamp the counter travels with the next push.
  db::Param written = stamp.empty() ? db::Param(st.now) : db::Param(stamp);
  if (st.options.keep_for_next_push) written = db::Param();
  LG_TRY(db::execute(st.conn, sql::upsert_sync_doc_counter, {doc_type, static_cast<long long>(received), written}));
  return {};
}

Result<void> apply_profile_row(ApplyState& st, const InJson& row) {
  const std::string stamp = remote_stamp(row);
  if (!stamp.empty()) {
    auto local = LG_TRY(db::query_optional_row(st.conn, sql::query_business_profile_stamp, {}, db::text0));
    if (local && !local->empty() && !stamp_after(stamp, *local)) return {};
  }
  const std::string written_stamp = stamp.empty() ? st.now : stamp;
  const std::string key = "1";
  std::span<const SyncColumn> columns = sql::business_profile_columns;
  row_params(columns.subspan(1), {row, key, stamp, nullptr, false}, st.params);
  // updated_at, last: the current time for an empty stamp.
  st.params.back() = db::Param(written_stamp);
  LG_TRY(db::execute(st.conn, sql::upsert_sync_business_profile, st.params));
  // The profile travels by its stamp alone: a flag sends it with the next push.
  if (st.options.keep_for_next_push) LG_TRY(db::execute(st.conn, sql::query_sync_upsert_setting, {kProfilePendingKey, "1"}));
  return {};
}

Result<void> item_stock_from_variants(ApplyState& st, const std::string& item_id) {
  int64_t active = LG_TRY(db::query_one_row(st.conn, sql::query_sync_active_variant_count, {item_id}, db::i64_0));
  if (active == 0) return {};
  double sum = LG_TRY(db::query_one_row(st.conn, sql::query_sync_variant_stock_sum, {item_id}, db::f64_0));
  auto current = LG_TRY(db::query_optional_row(st.conn, sql::query_item_stock_for_recompute, {item_id}, db::f64_0));
  if (!current || std::fabs(*current - sum) < 1e-9) return {};
  LG_TRY(db::execute(st.conn, sql::update_item_stock_from_sync_variants, {item_id, sum, now_rfc3339()}));
  return {};
}

Result<void> apply_row(ApplyState& st, size_t index, const InJson& row) {
  const SyncTable& t = sync_tables[index];
  const BuiltTable& b = st.s.tables[index];
  if (!row.is_object()) {
    st.ignore(std::string(t.key) + ": an element that is not an object");
    return {};
  }
  switch (t.rule) {
    case SyncRule::Settings:
      report_unknown(st, row, b.known, t.key);
      return apply_settings_row(st, row);
    case SyncRule::Counter:
      report_unknown(st, row, b.known, t.key);
      return apply_counter_row(st, row);
    case SyncRule::Profile:
      report_unknown(st, row, b.known, t.key);
      return apply_profile_row(st, row);
    default:
      column_values(st, row, t.columns, b.by_name, t.children, t.key);
      break;
  }
  const std::string key = text_of(row, t.key_column);
  if (key.empty()) return {};
  const std::string stamp = remote_stamp(row);
  const bool in_upsert = decided_by_upsert(t);
  switch (t.rule) {
    case SyncRule::Core:
    case SyncRule::Stamp:
      if (!in_upsert && !stamp.empty() && !LG_TRY(local_stamp_loses(st, b, key, stamp))) return {};
      break;
    case SyncRule::UpdatedAt: {
      // A local NULL updated_at means the remote row wins.
      auto stored = LG_TRY(db::query_optional_row(st.conn, b.stored_updated_at, {key}, db::optional_text0));
      if (stored && *stored && !stamp_after(stamp, **stored)) return {};
      break;
    }
    default:
      break;
  }
  if (t.follow_up == SyncFollowUp::NeedsWorkCenter) {
    int64_t centres = LG_TRY(db::query_one_row(st.conn, sql::query_capacity_work_center_count, {key}, db::i64_0));
    if (centres == 0) return {};
  }
  row_params(t.columns, {row, key, stamp, nullptr, st.options.keep_for_next_push, &st.values}, st.params);
  if (t.follow_up == SyncFollowUp::OneModePerCode) {
    // One mode per code: the column after name is the code.
    LG_TRY(db::execute(st.conn, sql::delete_payment_mode_other_with_code, {st.params[2], key}));
  }
  const int64_t written = LG_TRY(write_row(st.conn, b.write, st.params));
  if (in_upsert && written == 0) return {};  // the local row is as new or newer

  for (size_t c = 0; c < t.children.size(); ++c) {
    const SyncChild& child = t.children[c];
    const BuiltChild& bc = b.children[c];
    LG_TRY(db::execute(st.conn, bc.remove, {key}));
    const InJson* lines = member(row, child.key);
    if (!lines || !lines->is_array()) continue;
    const std::string where = std::string(t.key) + "." + std::string(child.key);
    for (const InJson& line : *lines) {
      if (!line.is_object()) {
        st.ignore(where + ": an element that is not an object");
        continue;
      }
      column_values(st, line, child.columns, bc.by_name, {}, where);
      if (!row_params(child.columns, {line, key, stamp, &key, false, &st.values}, st.child_params)) continue;
      LG_TRY(write_row(st.conn, bc.write, st.child_params));
    }
  }

  switch (t.follow_up) {
    case SyncFollowUp::ItemStock:
      (void)item_stock_from_variants(st, key);
      break;
    case SyncFollowUp::VariantStock: {
      const InJson* item = member(row, "item_id");
      if (item && item->is_string()) st.variant_items.push_back(item->get<std::string>());
      break;
    }
    default:
      break;
  }
  return {};
}

// Each item whose variants were written takes their sum once, after the
// table's last row.
Result<void> roll_up_variant_items(ApplyState& st) {
  std::vector<std::string>& items = st.variant_items;
  std::sort(items.begin(), items.end());
  items.erase(std::unique(items.begin(), items.end()), items.end());
  for (const std::string& item_id : items) {
    int64_t active = LG_TRY(db::query_one_row(st.conn, sql::query_sync_active_variant_count, {item_id}, db::i64_0));
    if (active == 0) continue;
    double sum = LG_TRY(db::query_one_row(st.conn, sql::query_sync_variant_stock_sum, {item_id}, db::f64_0));
    LG_TRY(db::execute(st.conn, sql::update_item_stock_from_sync_variants, {item_id, sum, now_rfc3339()}));
  }
  items.clear();
  return {};
}

// A row's change stamp: updated_at, or created_at when updated_at is null.
std::string change_stamp_of(const InJson& row) {
  const InJson* u = member(row, "updated_at");
  if (u && u->is_string()) return u->get<std::string>();
  if (u && !u->is_null()) return {};
  const InJson* c = member(row, "created_at");
  return c && c->is_string() ? c->get<std::string>() : std::string();
}

// --- Rows set aside ---------------------------------------------------------------

struct WaitingRow {
  std::string table, key;
  InJson row;
  std::string since;
};

struct Queued {
  const InJson* row;
  const WaitingRow* waiting;  // null: received now
};

struct SetAside {
  size_t table;
  std::string key, stamp, reason, row_json, since;
};

Result<std::vector<WaitingRow>> load_waiting_rows(db::Connection& conn) {
  auto rows = LG_TRY(db::query_all_rows(conn, sql::query_sync_blocked_rows, {},
                                        read_tuple<std::string, std::string, std::string, std::string>));
  std::vector<WaitingRow> out;
  out.reserve(rows.size());
  for (auto& [table, key, text, since] : rows) {
    InJson row = InJson::parse(text, nullptr, false);
    if (row.is_discarded() || !row.is_object()) continue;
    out.push_back({std::move(table), std::move(key), std::move(row), std::move(since)});
  }
  return out;
}

// What the database refuses for this one row (a number in use, a party that
// is not here); anything else (busy, damaged, full) fails the whole apply.
bool is_refused_row(const AppError& e) {
  return e.kind == ErrorKind::Database && e.message.find("constraint failed") != std::string::npos;
}

std::string document_label(const std::string& doc_type) {
  static const std::pair<std::string_view, std::string_view> kLabels[] = {
      {"sale", "sale"},           {"purchase", "purchase"},  {"sale_return", "sale return"},
      {"purchase_return", "purchase return"}, {"challan", "challan"}, {"grn", "goods receipt"},
      {"estimate", "estimate"},   {"purchase_order", "purchase order"}};
  for (const auto& [type, label] : kLabels) {
    if (type == doc_type) return std::string(label);
  }
  return "document";
}

std::string in_quotes(const std::string& text) { return "\u201c" + text + "\u201d"; }

std::string money_text(const InJson* v) {
  if (!v || !v->is_number()) return "0.00";
  char buf[64];
  std::snprintf(buf, sizeof buf, "%.2f", v->get<double>());
  return buf;
}

// The row as the shopkeeper knows it: "sale INV-0005 of 2026-01-05 for Ravi".
std::string describe_row(size_t table, const InJson& row) {
  const SyncTable& t = sync_tables[table];
  const std::string key = text_of(row, t.key_column);
  const std::string party = text_of(row, "party_name");
  if (t.key == "invoices") {
    std::string number = text_of(row, "invoice_number");
    std::string out = document_label(text_of(row, "doc_type")) + " " + (number.empty() ? key : number);
    if (const std::string date = text_of(row, "invoice_date"); !date.empty()) out += " of " + date;
    if (!party.empty()) out += " for " + party;
    return out;
  }
  if (t.key == "payments") {
    std::string out = "payment of " + money_text(member(row, "amount"));
    if (!party.empty()) out += (text_of(row, "payment_type") == "out" ? " to " : " from ") + party;
    if (const std::string date = text_of(row, "payment_date"); !date.empty()) out += " on " + date;
    return out;
  }
  if (t.key == "parties") return "party " + in_quotes(text_of(row, "name"));
  if (t.key == "items") return "item " + in_quotes(text_of(row, "name"));
  return std::string(t.key) + " row " + key;
}

struct Reference {
  std::string_view from, child, column, to, what;
};

// The rows a received row refers to, and how the shopkeeper calls them.
constexpr Reference kReferences[] = {
    {"invoices", "", "party_id", "parties", "its party"},
    {"payments", "", "party_id", "parties", "its party"},
    {"payments", "allocations", "invoice_id", "invoices", "the bill it pays"},
    {"items", "", "category_id", "item_categories", "its category"},
    {"items", "", "unit_id", "item_units", "its unit"},
    {"job_work_orders", "", "party_id", "parties", "its party"},
    {"stock_movements", "", "item_id", "items", "its item"},
    {"item_batches", "", "item_id", "items", "its item"},
    {"stock_transfers", "lines", "item_id", "items", "an item on it"},
    {"van_dispatches", "lines", "item_id", "items", "an item on it"},
    {"bom_lines", "", "finished_item_id", "items", "its finished item"},
    {"bom_lines", "", "component_item_id", "items", "its component"},
    {"bom_costing", "", "finished_item_id", "items", "its finished item"},
    {"bom_operations", "", "finished_item_id", "items", "its finished item"},
    {"production_orders", "", "finished_item_id", "items", "its finished item"},
    {"production_orders", "lines", "component_item_id", "items", "a component on it"},
    {"job_work_orders", "lines", "item_id", "items", "an item on it"},
};

std::string capitalised(std::string text) {
  if (!text.empty() && text[0] >= 'a' && text[0] <= 'z') text[0] = static_cast<char>(text[0] - 'a' + 'A');
  return text;
}

// Why the database refused the row, in words a shopkeeper can act on.
Result<std::string> refusal_reason(ApplyState& st, size_t table, const InJson& row, const AppError& error,
                                   const std::vector<SetAside>& aside) {
  const SyncTable& t = sync_tables[table];
  const std::string what = describe_row(table, row);
  const std::string& message = error.message;
  if (message.find("UNIQUE constraint failed: invoices.doc_type, invoices.invoice_number") != std::string::npos) {
    const std::string label = document_label(text_of(row, "doc_type"));
    return capitalised(what + " from another PC is not on this PC: this PC already has a different " + label +
                       " numbered " + text_of(row, "invoice_number") +
                       ". Two PCs gave out one number; keep both bills and tell your Ledgora support");
  }
  if (message.find("FOREIGN KEY constraint failed") != std::string::npos) {
    for (const Reference& ref : kReferences) {
      if (ref.from != t.key) continue;
      std::vector<std::string> ids;
      if (ref.child.empty()) {
        ids.push_back(text_of(row, ref.column));
      } else if (const InJson* lines = member(row, ref.child); lines && lines->is_array()) {
        for (const InJson& line : *lines) {
          if (line.is_object()) ids.push_back(text_of(line, ref.column));
        }
      }
      const size_t target = table_index(ref.to);
      if (target == kTables) continue;
      for (const std::string& id : ids) {
        if (id.empty()) continue;
        if (LG_TRY(db::query_one_row(st.conn, st.s.tables[target].exists, {id}, db::i64_0)) > 0) continue;
        std::string name;
        if (ref.to == "parties" && ref.child.empty()) name = text_of(row, "party_name");
        std::string missing = std::string(ref.what) + " " + (name.empty() ? id : in_quotes(name) + " (" + id + ")");
        auto set_aside = std::find_if(aside.begin(), aside.end(), [&](const SetAside& a) {
          return a.table == target && a.key == id;
        });
        if (set_aside != aside.end()) {
          const InJson waiting = InJson::parse(set_aside->row_json, nullptr, false);
          if (waiting.is_object() && name.empty()) missing = std::string(ref.what) + ", " + describe_row(target, waiting);
          return capitalised(what + " is waiting for " + missing +
                             ", which is waiting too; it goes in once that one does");
        }
        return capitalised(what + " is waiting for " + missing +
                           ", which is not on this PC: sync the PC where it was made, then sync again");
      }
    }
    return capitalised(what + " is waiting for a row it refers to, which is not on this PC: sync the PC where it "
                       "was made, then sync again");
  }
  return capitalised(what + " could not be saved on this PC: " + message);
}

}  // namespace

// --- Public -------------------------------------------------------------------

bool is_device_local_setting(std::string_view key) {
  static constexpr std::string_view kLocal[] = {
      "backup_schedule",      "backup_local_path",    "backup_last_auto_at",   "backup_gdrive_email",
      "backup_local_enabled", "backup_cloud_enabled", "backup_gdrive_enabled", "backup_retention_days"};
  // "device.": this PC's own number series and its counters.
  if (key.substr(0, 5) == "sync." || key.substr(0, 7) == "device.") return true;
  return std::find(std::begin(kLocal), std::end(kLocal), key) != std::end(kLocal);
}

Result<std::string> settings_hash(db::Connection& conn) {
  std::vector<InJson> rows = LG_TRY(export_settings(conn));
  for (const InJson& r : rows) {
    if (text_of(r, "key") == sql::kSettingsHashKey) return text_of(r, "value");
  }
  // Unchanged since the last push (or no settings): the stored hash stands.
  auto stored = LG_TRY(db::query_optional_row(conn, sql::query_sync_setting, {"sync.settings_hash"}, db::optional_text0));
  return stored && *stored ? **stored : std::string();
}

Result<CollectedChanges> collect_change_set(db::Connection& conn, const std::string& cursor, int64_t page_size) {
  const BuiltStatements& s = *LG_TRY(statements());
  if (page_size < 1) page_size = 1;
  db::ReadTransaction snapshot = LG_TRY(db::ReadTransaction::begin(conn));
  CollectedChanges out;
  out.changes = InJson::object();
  std::array<std::vector<InJson>, kTables> arrays;
  std::array<Page, kTables> pages;
  const std::optional<std::string> left_out = LG_TRY(earliest_page_end(conn, s, cursor, page_size));
  for (size_t i = 0; i < kTables; ++i) {
    if (sync_tables[i].paged) pages[i] = LG_TRY(paged_rows(conn, sync_tables[i], s.tables[i], cursor, page_size, left_out));
  }
  trim_pages_to_earliest_cut(pages);
  for (const Page& p : pages) {
    for (const PagedRow& r : p.rows) {
      if (r.values.empty()) return AppError::database("sync collection: a row left out of the page was kept");
    }
  }
  for (size_t i = 0; i < kTables; ++i) arrays[i] = LG_TRY(export_table(conn, i, cursor, &pages[i], s));
  LG_TRY(add_referred_rows(conn, cursor, s, arrays));
  for (size_t i = 0; i < kTables; ++i) {
    InJson arr = InJson::array();
    for (InJson& r : arrays[i]) arr.push_back(std::move(r));
    out.counts.*kCountFields[i] =
        sync_tables[i].form == SyncForm::Settings ? count_settings_changes(arr) : static_cast<int64_t>(arr.size());
    out.changes[std::string(sync_tables[i].key)] = std::move(arr);
  }
  LG_TRY(snapshot.end());
  return out;
}

int64_t count_settings_changes(const InJson& settings) {
  if (!settings.is_array()) return 0;
  int64_t n = 0;
  for (const InJson& row : settings) {
    const InJson* key = row.is_object() ? member(row, "key") : nullptr;
    if (!(key && key->is_string() && key->get_ref<const std::string&>() == sql::kSettingsHashKey)) ++n;
  }
  return n;
}

std::string max_change_stamp(const InJson& changes, const std::string& start, int64_t page_size) {
  std::string result = start;
  if (!changes.is_object()) return result;
  for (const SyncTable& t : sync_tables) {
    const InJson* arr = member(changes, t.key);
    if (!arr || !arr->is_array()) continue;
    for (const InJson& row : *arr) {
      if (!row.is_object()) continue;
      const InJson* v = member(row, "updated_at");
      if (!v) v = member(row, "created_at");
      if (!v || !v->is_string()) continue;
      const std::string& stamp = v->get_ref<const std::string&>();
      if (stamp > result) result = stamp;
    }
  }
  // A cut page holds the cursor at its last row.
  for (const SyncTable& t : sync_tables) {
    if (!t.paged) continue;
    const InJson* arr = member(changes, t.key);
    if (!arr || !arr->is_array() || static_cast<int64_t>(arr->size()) < page_size || arr->empty()) continue;
    const InJson& last = arr->back();
    if (!last.is_object()) continue;
    const std::string stamp = change_stamp_of(last);
    if (stamp > start && stamp < result) result = stamp;
  }
  return result;
}

Result<ApplyReport> apply_change_set(db::Connection& conn, const InJson& changes, const ApplyOptions& options) {
  const BuiltStatements& s = *LG_TRY(statements());
  ApplyReport report;
  if (!changes.is_object()) {
    report.ignored.push_back("the change set is not an object");
    report.ignored_total = 1;
    return report;
  }
  // Keys that are no table.
  for (auto it = changes.begin(); it != changes.end(); ++it) {
    bool known = false;
    for (const SyncTable& t : sync_tables) known = known || t.key == it.key();
    if (!known) {
      ++report.ignored_total;
      if (report.ignored.size() < kMaxIgnoredListed) report.ignored.push_back("unknown key `" + it.key() + "`");
    }
  }
  std::optional<db::Transaction> tx;
  tx.emplace(LG_TRY(db::Transaction::begin(conn)));
  ApplyState st{conn, s, report, options, now_rfc3339(), {}, {}, {}, {}};

  // The rows waiting from earlier change sets go first, each before the
  // received rows of its table, so a newer received row still wins.
  const std::vector<std::string> ignored_at_start = report.ignored;
  const int64_t ignored_total_at_start = report.ignored_total;
  std::vector<WaitingRow> waiting;
  std::array<std::vector<Queued>, kTables> queue;
  auto load_queue = [&]() -> Result<void> {
    report.ignored = ignored_at_start;
    report.ignored_total = ignored_total_at_start;
    waiting = LG_TRY(load_waiting_rows(conn));
    for (std::vector<Queued>& q : queue) q.clear();
    for (WaitingRow& w : waiting) {
      const size_t i = table_index(w.table);
      if (i < kTables) queue[i].push_back({&w.row, &w});
    }
    for (size_t i = 0; i < kTables; ++i) {
      const SyncTable& t = sync_tables[i];
      const InJson* arr = member(changes, t.key);
      if (!arr) continue;
      if (!arr->is_array()) {
        st.ignore("`" + std::string(t.key) + "` is not an array");
        continue;
      }
      report.counts.*kCountFields[i] = static_cast<int64_t>(arr->size());
      for (const InJson& row : *arr) queue[i].push_back({&row, nullptr});
    }
    return {};
  };
  LG_TRY(load_queue());

  // Nothing waiting: the whole set in one go, which is the usual case. It
  // runs in the transaction itself, not in a savepoint of its own: inside
  // a savepoint SQLite copies every page written into its sub-journal.
  if (waiting.empty()) {
    Result<void> all = [&]() -> Result<void> {
      for (size_t i = 0; i < kTables; ++i) {
        for (const Queued& q : queue[i]) LG_TRY(apply_row(st, i, *q.row));
        LG_TRY(roll_up_variant_items(st));
      }
      return {};
    }();
    if (all.ok()) {
      LG_TRY(tx->commit());
      return report;
    }
    if (!is_refused_row(all.error())) return std::move(all).error();
    // Undone whole, then row by row below from what is stored now.
    tx.reset();
    tx.emplace(LG_TRY(db::Transaction::begin(conn)));
    LG_TRY(load_queue());
    st.variant_items.clear();
  }

  // Row by row: a row the database refuses (and so every row that needs it)
  // is set aside with the reason, and the rest goes in.
  std::vector<SetAside> aside;
  for (size_t i = 0; i < kTables; ++i) {
    for (const Queued& q : queue[i]) {
      db::Transaction one = LG_TRY(db::Transaction::begin(conn));
      // A row that waited may have come with a client's push: it goes out
      // with the next push whatever brings it in (the same row received
      // again is not written, so nothing echoes).
      st.options.keep_for_next_push = q.waiting || options.keep_for_next_push;
      Result<void> applied = apply_row(st, i, *q.row);
      const std::string key = text_of(*q.row, sync_tables[i].key_column);
      const std::string stamp = remote_stamp(*q.row);
      // One entry per row, for its newest version.
      auto same = std::find_if(aside.begin(), aside.end(), [&](const SetAside& a) {
        return a.table == i && a.key == key;
      });
      if (applied.ok()) {
        LG_TRY(one.commit());
        if (q.waiting) ++report.taken_from_waiting;
        if (same != aside.end() && same->stamp <= stamp) aside.erase(same);
        continue;
      }
      if (!is_refused_row(applied.error())) return std::move(applied).error();
      { db::Transaction undone = std::move(one); }
      std::string since = q.waiting ? q.waiting->since : st.now;
      if (same != aside.end()) {
        if (same->stamp > stamp) continue;
        since = same->since;
        aside.erase(same);
      }
      std::string why = LG_TRY(refusal_reason(st, i, *q.row, applied.error(), aside));
      aside.push_back({i, key, stamp, std::move(why), q.row->dump(), std::move(since)});
    }
    LG_TRY(roll_up_variant_items(st));
  }
  LG_TRY(db::execute(conn, sql::delete_sync_blocked_rows, {}));
  for (const SetAside& a : aside) {
    LG_TRY(db::execute(conn, sql::insert_sync_blocked_row,
                       {std::string(sync_tables[a.table].key), a.key, a.reason, a.row_json, a.since}));
    report.blocked.push_back({std::string(sync_tables[a.table].key), a.key, a.reason, a.since});
  }
  LG_TRY(tx->commit());
  return report;
}

Result<std::vector<BlockedRow>> list_blocked_rows(db::Connection& conn) {
  return db::query_all_rows(conn, sql::query_sync_blocked_list, {},
                            [](const db::Row& r) { return read_record<BlockedRow>(r); });
}

std::string blocked_rows_message(const std::vector<BlockedRow>& blocked) {
  if (blocked.empty()) return {};
  if (blocked.size() == 1) return "1 change from another PC is waiting: " + blocked.front().reason;
  return std::to_string(blocked.size()) + " changes from other PCs are waiting; the first: " + blocked.front().reason;
}

Result<ApplyReport> apply_pull_page(db::Connection& conn, const InJson& changes, const std::string& next_cursor) {
  return db::in_transaction(conn, [&]() -> Result<ApplyReport> {
    ApplyReport report = LG_TRY(apply_change_set(conn, changes));
    LG_TRY(db::execute(conn, sql::query_sync_upsert_setting, {"sync.cursor", next_cursor}));
    return report;
  });
}

Result<std::string> read_sync_cursor(db::Connection& conn, const std::string& key) {
  auto stored = LG_TRY(db::query_optional_row(conn, sql::query_sync_setting, {key}, db::optional_text0));
  if (stored && *stored && !(*stored)->empty()) return **stored;
  return std::string(kSyncStartCursor);
}

Result<void> mark_changes_pushed(db::Connection& conn, const InJson& changes, const std::string& cursor,
                                 const std::string& organization_id, int64_t page_size) {
  const BuiltStatements& s = *LG_TRY(statements());
  return db::in_transaction(conn, [&]() -> Result<void> {
    const std::string now = now_rfc3339();
    for (size_t i = 0; i < kTables; ++i) {
      const SyncTable& t = sync_tables[i];
      const InJson* arr = changes.is_object() ? member(changes, t.key) : nullptr;
      if (!arr || !arr->is_array()) continue;
      for (const InJson& row : *arr) {
        if (!row.is_object()) continue;
        if (t.rule == SyncRule::Profile) {
          LG_TRY(db::execute(conn, sql::query_sync_upsert_setting, {kProfilePendingKey, "0"}));
          continue;
        }
        const InJson* key = member(row, t.key_column);
        if (!key || !key->is_string()) continue;
        if (t.marked_after_push) {
          LG_TRY(db::execute(conn, s.tables[i].mark, {key->get<std::string>()}));
        } else if (t.rule == SyncRule::Counter) {
          (void)db::execute(conn, sql::stamp_pushed_doc_counter, {key->get<std::string>(), now});
        } else if (t.rule == SyncRule::Settings && key->get_ref<const std::string&>() == sql::kSettingsHashKey) {
          const InJson* value = member(row, "value");
          if (value && value->is_string()) {
            LG_TRY(db::execute(conn, sql::query_sync_upsert_setting, {"sync.settings_hash", value->get<std::string>()}));
          }
        }
      }
    }
    LG_TRY(db::execute(conn, sql::query_sync_upsert_setting, {"sync.push_since", max_change_stamp(changes, cursor, page_size)}));
    LG_TRY(db::execute(conn, sql::query_sync_upsert_setting, {"sync.last_at", now}));
    LG_TRY(db::execute(conn, sql::query_sync_upsert_setting, {"sync.organization_id", organization_id}));
    return Result<void>();
  });
}

int64_t total_sync_counts(const SyncCounts& counts) {
  int64_t total = 0;
  for (auto field : kCountFields) total += counts.*field;
  return total;
}

void add_sync_counts(SyncCounts& into, const SyncCounts& add) {
  for (auto field : kCountFields) into.*field += add.*field;
}

InJson sync_counts_value(const SyncCounts& counts) {
  InJson out = InJson::object();
  for (size_t i = 0; i < kTables; ++i) out[std::string(sync_tables[i].key)] = counts.*kCountFields[i];
  return out;
}

}  // namespace ledgora
