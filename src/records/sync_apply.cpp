// Applying a received change set: each row by its table's rule (the writer's
// stamp decides between two versions), the rows the database refuses set
// aside to wait, and the pulled page with its cursor.
#include <algorithm>
#include <cmath>

#include "base/ascii.h"
#include "base/clock.h"
#include "base/uuid.h"
#include "records/ledger_figures.h"
#include "records/queries_catalogue.h"
#include "records/queries_pc_identity.h"
#include "records/queries_sync.h"
#include "records/queries_sync_marks.h"
#include "records/rows.h"
#include "records/sync_changes.h"
#include "records/sync_internal.h"

namespace ledgora::sync_internal {
namespace {

using sql::SyncCascade;
using sql::SyncChild;
using sql::SyncColumn;
using sql::SyncDefault;
using sql::SyncFigures;
using sql::SyncFollowUp;
using sql::SyncRead;
using sql::SyncRole;
using sql::SyncRule;
using sql::SyncTable;
using sql::SyncVersion;
using sql::sync_tables;

constexpr size_t kMaxIgnoredListed = 100;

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
  // The row's value for each column (see column_values); null: looked up.
  const std::vector<const InJson*>* values = nullptr;
};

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
        out.push_back(db::Param::view(v && v->is_string() ? v->get_ref<const std::string&>() : in.key));
        continue;
      case SyncRole::DeletedAt:
        out.push_back(v && v->is_string() ? db::Param::view(v->get_ref<const std::string&>()) : db::Param());
        continue;
      case SyncRole::NumberClash:
        out.emplace_back(0LL);  // set by mark_number_clash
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
  const ApplyOptions& options;
  std::string now;
  db::Params params, child_params;
  std::vector<const InJson*> values;       // the current row's, by column
  TouchedFigures touched;                  // figures worked out again after the apply
  std::optional<std::string> origin;       // what the journal takes for rows written now
  bool requeue = false;                    // the current row: a stored newer version goes out again
  std::vector<std::pair<size_t, std::string>> back;  // rows deleted here that came back

  void ignore(std::string what) {
    ++report.ignored_total;
    if (report.ignored.size() < kMaxIgnoredListed) report.ignored.push_back(std::move(what));
  }
};

// The rows written from here on are of `origin`.
Result<void> write_as(ApplyState& st, const std::string& origin) {
  if (st.origin == origin) return {};
  LG_TRY(db::execute(st.conn, sql::set_sync_apply_origin, {origin}));
  st.origin = origin;
  return {};
}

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
    known = known || name == sql::kDeletedMember || name == "deleted_at";
    if (!known) st.ignore(std::string(where) + ": unknown column `" + std::string(name) + "`");
  }
}

Result<bool> local_stamp_loses(ApplyState& st, const BuiltTable& b, const std::string& key,
                               const std::string& remote) {
  auto local = LG_TRY(db::query_optional_row(st.conn, b.stamp, {key}, db::text0));
  if (!local || local->empty()) return true;
  return stamp_after(remote, *local);
}

// A client PC's older version lost to the stored one: the stored one goes
// out again, so that the client takes it with its next pull.
Result<void> requeue_newer_stored(ApplyState& st, const SyncTable& t, const std::string& key,
                                  const std::string& remote, const std::string& stamp_sql) {
  if (!st.requeue || remote.empty()) return {};
  // The profile's look-up reads its one row and takes no key.
  const db::Params params = t.rule == SyncRule::Profile ? db::Params{} : db::Params{key};
  auto local = LG_TRY(db::query_optional_row(st.conn, stamp_sql, params, db::optional_text0));
  if (!local || !*local || !stamp_after(**local, remote)) return {};
  LG_TRY(db::execute(st.conn, sql::requeue_sync_journal_row,
                     {std::string(t.key), key, st.options.origin}));
  return {};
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
  db::Param written = stamp.empty() ? db::Param(st.now) : db::Param(stamp);
  LG_TRY(db::execute(st.conn, sql::upsert_sync_doc_counter, {doc_type, static_cast<long long>(received), written}));
  return {};
}

Result<void> apply_profile_row(ApplyState& st, const SyncTable& t, const InJson& row) {
  const std::string stamp = remote_stamp(row);
  if (!stamp.empty()) {
    auto local = LG_TRY(db::query_optional_row(st.conn, sql::query_business_profile_stamp, {}, db::text0));
    if (local && !local->empty() && !stamp_after(stamp, *local)) {
      return requeue_newer_stored(st, t, "1", stamp, sql::query_business_profile_stamp);
    }
  }
  const std::string written_stamp = stamp.empty() ? st.now : stamp;
  const std::string key = "1";
  std::span<const SyncColumn> columns = sql::business_profile_columns;
  row_params(columns.subspan(1), {row, key, stamp, nullptr}, st.params);
  // updated_at, last: the current time for an empty stamp.
  st.params.back() = db::Param(written_stamp);
  LG_TRY(db::execute(st.conn, sql::upsert_sync_business_profile, st.params));
  return {};
}

std::string trimmed_text(const InJson& row, std::string_view key) {
  std::string t = text_of(row, key);
  const size_t a = t.find_first_not_of(" \t\r\n");
  if (a == std::string::npos) return std::string();
  return t.substr(a, t.find_last_not_of(" \t\r\n") - a + 1);
}

// A received deletion of a row that documents here still name: the row
// stays, as a new version made on this PC (stamped after the deletion),
// which goes to every PC, the one that deleted it too.
Result<void> keep_over_deletion(ApplyState& st, const SyncTable& t, const std::string& key) {
  const std::optional<std::string> was = st.origin;
  LG_TRY(write_as(st, ""));
  LG_TRY(db::execute(st.conn, LG_TRY(sync_restamp_row_sql(t)), {key, now_rfc3339()}));
  if (was) LG_TRY(write_as(st, *was));
  st.report.deletions_kept.emplace_back(std::string(t.key), key);
  return {};
}

// A version newer than the row's deletion mark: when this PC made the
// deletion, the row is one the shopkeeper hears came back.
Result<void> note_if_deleted_here(ApplyState& st, size_t index, const std::string& key) {
  auto origin = LG_TRY(db::query_optional_row(st.conn, sql::query_sync_journal_origin,
                                              {std::string(sync_tables[index].key), key}, db::text0));
  if (origin && origin->empty()) st.back.emplace_back(index, key);
  return {};
}

// A payment taken with a bill follows the bill's winning version: one that
// a live bill here, edited after the payment's deletion (a revoke or a
// deletion of the bill that lost), still holds stays.
Result<bool> held_by_later_bill(ApplyState& st, const std::string& payment, const std::string& deleted_at) {
  if (deleted_at.empty()) return false;
  auto bill = LG_TRY(db::query_optional_row(st.conn, sql::query_sync_live_bill_taken_with, {payment}, db::text0));
  if (!bill) return false;
  auto bill_stamp =
      LG_TRY(db::query_optional_row(st.conn, st.s.tables[table_index("invoices")].stamp, {*bill}, db::text0));
  return bill_stamp && !bill_stamp->empty() && stamp_after(*bill_stamp, deleted_at);
}

// A received deletion: the row goes, with what hangs on it here, unless it
// was edited here after the deletion. Its mark stays, so that the deletion
// goes on to this PC's other peers and an older version arriving later does
// not bring the row back.
Result<void> apply_deletion(ApplyState& st, size_t index, const std::string& key, const std::string& stamp,
                            const InJson& row) {
  const SyncTable& t = sync_tables[index];
  const BuiltTable& b = st.s.tables[index];
  const std::string table_key(t.key), last = row.dump();
  auto local = LG_TRY(db::query_optional_row(st.conn, b.stamp, {key}, db::text0));
  if (!local) {
    LG_TRY(db::execute(st.conn, sql::upsert_sync_deleted_row, {table_key, key, stamp, last}));
    LG_TRY(db::execute(st.conn, sql::touch_sync_journal_row, {table_key, key}));
    return {};
  }
  if (!local->empty() && !stamp.empty() && !stamp_after(stamp, *local)) {
    // Edited here after it was deleted there: the edit stands.
    return requeue_newer_stored(st, t, key, stamp, b.stamp);
  }
  if (t.cascade == SyncCascade::PaymentAllocations && LG_TRY(held_by_later_bill(st, key, stamp))) {
    return keep_over_deletion(st, t, key);
  }
  db::Transaction one = LG_TRY(db::Transaction::begin(st.conn));
  Result<int64_t> gone = [&]() -> Result<int64_t> {
    switch (t.cascade) {
      case SyncCascade::DocumentAllocations:
        // Kept aside: an edit made elsewhere after the deletion may still win.
        LG_TRY(keep_bill_allocations_aside(st.conn, key));
        LG_TRY(db::execute(st.conn, sql::delete_sync_invoice_allocations, {key}));
        break;
      case SyncCascade::PaymentAllocations:
        LG_TRY(db::execute(st.conn, sql::delete_sync_payment_allocations, {key}));
        break;
      case SyncCascade::ItemVariants:
        // An item's variants go with it, as where it was deleted.
        LG_TRY(db::execute(st.conn, sql::delete_sync_item_variants, {key}));
        break;
      case SyncCascade::None:
        break;
    }
    for (const BuiltChild& bc : b.children) LG_TRY(db::execute(st.conn, bc.remove, {key}));
    return db::execute(st.conn, LG_TRY(sync_delete_row_sql(t)), {key});
  }();
  if (!gone.ok()) {
    if (!is_refused_row(gone.error())) return std::move(gone).error();
    { db::Transaction undone = std::move(one); }
    return keep_over_deletion(st, t, key);
  }
  LG_TRY(one.commit());
  if (t.version == SyncVersion::Document) st.touched.documents.insert(key);
  if (LG_TRY(db::execute(st.conn, sql::set_sync_deleted_row, {table_key, key, stamp, last})) == 0) {
    // A bill revoked here leaves no mark as it goes (a purge's removal does
    // not travel): this deletion still goes on to this PC's other peers.
    LG_TRY(db::execute(st.conn, sql::upsert_sync_deleted_row, {table_key, key, stamp, last}));
    LG_TRY(db::execute(st.conn, sql::touch_sync_journal_row, {table_key, key}));
  }
  return {};
}

// The index of the first column that `is` holds for, or the column count.
template <class Is>
size_t index_where(std::span<const SyncColumn> columns, Is is) {
  for (size_t i = 0; i < columns.size(); ++i) {
    if (is(columns[i])) return i;
  }
  return columns.size();
}

// A document whose number another document here holds (two PCs gave out one
// number) goes in marked, so the shop's books keep both.
Result<void> mark_number_clash(ApplyState& st, const SyncTable& t, const std::string& key) {
  const size_t clash = index_where(t.columns, [](const SyncColumn& c) { return c.role == SyncRole::NumberClash; });
  const size_t type = index_where(t.columns, [](const SyncColumn& c) { return c.name == "doc_type"; });
  const size_t number = index_where(t.columns, [](const SyncColumn& c) { return c.name == "invoice_number"; });
  if (clash == t.columns.size() || type == t.columns.size() || number == t.columns.size()) return {};
  const int64_t held = LG_TRY(db::query_one_row(st.conn, sql::query_number_held_by_another,
                                                {st.params[type], st.params[number], key}, db::i64_0));
  st.params[clash] = db::Param(static_cast<long long>(held > 0 ? 1 : 0));
  return {};
}

// A sale made from an estimate arrived: the estimate, if still here, goes
// as it went where it was converted (its allocations move with the
// payments' own versions).
Result<void> finish_conversion_here(ApplyState& st, const std::string& estimate) {
  const int64_t here = LG_TRY(db::query_one_row(st.conn, sql::query_sync_estimate_here, {estimate}, db::i64_0));
  if (here == 0) return {};
  LG_TRY(note_invoice(st.conn, estimate, st.touched));
  LG_TRY(db::execute(st.conn, sql::delete_sync_invoice_allocations, {estimate}));
  LG_TRY(db::execute(st.conn, sql::delete_sync_invoice_lines, {estimate}));
  LG_TRY(db::execute(st.conn, sql::delete_sync_estimate, {estimate}));
  st.touched.documents.insert(estimate);
  return {};
}

// Of the sales made from one estimate (converted on two PCs before they
// synced), the one converted first stands (by its creation, then its id),
// live or revoked by the shopkeeper since, and the others are revoked: every
// PC that holds them comes to the same whatever it saw first, and the
// shopkeeper is told. The payments of a revoked one stay with the party.
Result<void> keep_one_sale_of_estimate(ApplyState& st, const std::string& estimate) {
  using Sale = std::tuple<std::string, std::string, std::string, bool>;
  auto sales = LG_TRY(db::query_all_rows(st.conn, sql::query_sync_sales_of_estimate, {estimate},
                                         read_tuple<std::string, std::string, std::string, bool>));
  if (sales.size() < 2) return {};
  std::sort(sales.begin(), sales.end(), [](const Sale& a, const Sale& b) {
    const int c = compare_stamps(std::get<1>(a), std::get<1>(b));
    return c != 0 ? c < 0 : std::get<0>(a) < std::get<0>(b);
  });
  for (size_t i = 1; i < sales.size(); ++i) {
    if (!std::get<3>(sales[i])) continue;
    const std::string& id = std::get<0>(sales[i]);
    LG_TRY(note_invoice(st.conn, id, st.touched));
    // Written as this PC's own: a sale made here and not yet sent goes out
    // revoked to every peer, the one whose sale stands too.
    const std::optional<std::string> was = st.origin;
    LG_TRY(write_as(st, ""));
    LG_TRY(db::execute(st.conn, sql::revoke_sync_second_sale, {id}));
    if (was) LG_TRY(write_as(st, *was));
    LG_TRY(keep_bill_allocations_aside(st.conn, id));
    LG_TRY(db::execute(st.conn, sql::delete_sync_invoice_allocations, {id}));
    st.touched.documents.insert(id);
    st.touched.invoices.insert(id);
    LG_TRY(add_sync_notice(st.conn, "one estimate was converted on two PCs: sale " + std::get<2>(sales[0]) +
                                        " stands and sale " + std::get<2>(sales[i]) +
                                        " is revoked on every PC (its payments stay with the party)"));
  }
  return {};
}

// The figures a received row may change, each row's share noted before the
// row is written: its own, and those of the rows it names, as received and as
// stored here before it.
Result<void> touch_figures(ApplyState& st, const SyncTable& t, const std::string& key, const InJson& row) {
  TouchedFigures& f = st.touched;
  auto add = [](std::set<std::string>& into, const InJson* v) {
    if (v && v->is_string() && !v->get_ref<const std::string&>().empty()) into.insert(v->get<std::string>());
  };
  auto add_stored = [&](std::set<std::string>& into, const char* sql) -> Result<void> {
    for (auto& v : LG_TRY(db::query_all_rows(st.conn, sql, {key}, db::optional_text0))) {
      if (v && !v->empty()) into.insert(*v);
    }
    return {};
  };
  switch (t.figures) {
    case SyncFigures::Party:
      return note_party(st.conn, key, f);
    case SyncFigures::Item:
      return note_item(st.conn, key, f);
    case SyncFigures::Variant:
      return note_variant(st.conn, key, f);
    case SyncFigures::Movement:
      return note_movement(st.conn, key, f);
    case SyncFigures::Document:
      f.invoices.insert(key);
      return note_invoice(st.conn, key, f);
    case SyncFigures::Payment:
      // The bills it paid here and those it pays as received.
      LG_TRY(note_payment(st.conn, key, f));
      LG_TRY(add_stored(f.invoices, sql::query_sync_payment_invoices));
      for (const SyncChild& c : t.children) {
        if (const InJson* lines = member(row, c.key); lines && lines->is_array()) {
          for (const InJson& a : *lines) {
            if (a.is_object()) add(f.invoices, member(a, "invoice_id"));
          }
        }
      }
      return {};
    case SyncFigures::None:
      return {};
  }
  return {};
}

Result<int> bring_back_rows(ApplyState& st, const std::vector<std::pair<size_t, std::string>>& rows, int depth = 0);

// The items a written bill's lines name (its stock moves by them after the
// apply): those deleted here come back.
Result<void> bring_back_line_items(ApplyState& st, const InJson& row) {
  const InJson* lines = member(row, sql::sync_line_items.child);
  if (!lines || !lines->is_array()) return {};
  std::vector<std::pair<size_t, std::string>> items;
  const sql::SyncReference& ref = sql::sync_line_items;
  const size_t item_table = table_index(ref.to);
  for (const InJson& line : *lines) {
    if (!line.is_object()) continue;
    if (std::string id = text_of(line, ref.column); !id.empty()) items.emplace_back(item_table, std::move(id));
  }
  std::sort(items.begin(), items.end());
  items.erase(std::unique(items.begin(), items.end()), items.end());
  if (!items.empty()) LG_TRY(bring_back_rows(st, items));
  return {};
}

Result<void> apply_row(ApplyState& st, size_t index, const InJson& row) {
  const SyncTable& t = sync_tables[index];
  const BuiltTable& b = st.s.tables[index];
  if (!row.is_object()) {
    st.ignore(std::string(t.key) + ": an element that is not an object");
    return {};
  }
  // A stamp is an instant within the bound of this PC's clock; what this
  // PC writes after it comes after it.
  const std::string stamp = remote_stamp(row);
  if (!stamp.empty()) {
    const auto clock = std::chrono::floor<std::chrono::seconds>(now());
    const auto bound = clock + kStampLeadBound;
    // Any year RFC 3339 can write; other text (an older PC's date alone)
    // by its text against the bound's.
    const std::optional<std::chrono::sys_seconds> at = parse_rfc3339_seconds(stamp);
    if (at ? *at > bound : stamp > format_rfc3339(bound)) {
      const auto ahead = at ? std::chrono::round<std::chrono::minutes>(*at - clock).count() : 0;
      return AppError::invalid(std::string(kStampAhead) + std::to_string(ahead));
    }
    observe_stamp(stamp);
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
      return apply_profile_row(st, t, row);
    default:
      column_values(st, row, t.columns, b.by_name, t.children, t.key);
      break;
  }
  const std::string key = text_of(row, t.key_column);
  if (key.empty()) return {};
  // The figures a row moves are noted just before it is written or deleted:
  // a row passed by (a document's own movement, an older version) moves none.
  if (sync_deletion_travels(t)) {
    if (const InJson* deleted = member(row, sql::kDeletedMember)) {
      if (deleted->is_boolean() && deleted->get<bool>()) {
        LG_TRY(touch_figures(st, t, key, row));
        return apply_deletion(st, index, key, stamp, row);
      }
      // Only `true` deletes; anything else is no version of the row.
      std::string shown = deleted->dump();
      if (shown.size() > 40) shown = shown.substr(0, 40) + "\u2026";
      st.ignore(std::string(t.key) + " row " + key + ": `" + std::string(sql::kDeletedMember) + "` is " + shown +
                ", not true");
      return {};
    }
    auto mark = LG_TRY(db::query_optional_row(st.conn, sql::query_sync_deleted_at, {std::string(t.key), key}, db::text0));
    if (mark) {
      // Deleted after this version was made: it stays deleted.
      if (stamp.empty() || !stamp_after(stamp, *mark)) return {};
      LG_TRY(note_if_deleted_here(st, index, key));
      LG_TRY(db::execute(st.conn, sql::delete_sync_deleted_row, {std::string(t.key), key}));
    }
  }
  const bool is_invoice = t.version == SyncVersion::Document;
  if (is_invoice && text_of(row, "doc_type") == "estimate") {
    // A converted estimate stays converted: no version of it comes back
    // beside its sale.
    if (auto sale = LG_TRY(db::query_optional_row(st.conn, sql::query_sync_sale_of_estimate, {key}, db::text0))) {
      st.ignore("invoices row " + key + ": the estimate became sale " + *sale + " and stays converted");
      LG_TRY(add_sync_notice(st.conn, "an edit of estimate " + text_of(row, "invoice_number") +
                                          " made on another PC was not taken: the estimate became sale " + *sale +
                                          " and stays converted"));
      return {};
    }
  }
  const bool in_write = decided_by_write(t);
  switch (t.rule) {
    case SyncRule::Core:
    case SyncRule::Stamp:
      if (!in_write && !stamp.empty() && !LG_TRY(local_stamp_loses(st, b, key, stamp))) {
        return requeue_newer_stored(st, t, key, stamp, b.stamp);
      }
      break;
    case SyncRule::UpdatedAt: {
      // A local NULL updated_at means the remote row wins.
      auto stored = LG_TRY(db::query_optional_row(st.conn, b.stored_updated_at, {key}, db::optional_text0));
      if (stored && *stored && !stamp_after(stamp, **stored)) {
        return requeue_newer_stored(st, t, key, stamp, b.stored_updated_at);
      }
      break;
    }
    default:
      break;
  }
  if (t.follow_up == SyncFollowUp::NeedsWorkCenter) {
    int64_t centres = LG_TRY(db::query_one_row(st.conn, sql::query_capacity_work_center_count, {key}, db::i64_0));
    if (centres == 0) return {};
  }
  if (t.version == SyncVersion::OfDocument) {
    // A document's own movements are made here from its winning version.
    const std::string ref = text_of(row, "ref_id");
    if (!ref.empty() && LG_TRY(db::query_one_row(st.conn, sql::query_movement_of_document, {ref}, db::i64_0)) != 0) {
      return {};
    }
  }
  LG_TRY(touch_figures(st, t, key, row));
  row_params(t.columns, {row, key, stamp, nullptr, &st.values}, st.params);
  if (is_invoice) LG_TRY(mark_number_clash(st, t, key));
  if (t.follow_up == SyncFollowUp::OneModePerCode) {
    // One mode per code: the column after name is the code.
    LG_TRY(db::execute(st.conn, sql::delete_payment_mode_other_with_code, {st.params[2], key}));
  }
  const int64_t written = LG_TRY(write_row(st.conn, b.write, st.params));
  if (in_write && written == 0) return requeue_newer_stored(st, t, key, stamp, b.stamp);
  if (is_invoice && written != 0) {
    st.touched.documents.insert(key);
    if (const std::string estimate = text_of(row, "source_doc_id"); !estimate.empty() && estimate != key) {
      LG_TRY(finish_conversion_here(st, estimate));
      LG_TRY(keep_one_sale_of_estimate(st, estimate));
    }
  }
  const bool revoked = is_invoice && !trimmed_text(row, "deleted_at").empty();
  if (revoked) {
    // A revoked bill takes no allocation, here as where it was revoked; those
    // of payments saved on their own are kept aside for a later version.
    LG_TRY(keep_bill_allocations_aside(st.conn, key));
    LG_TRY(db::execute(st.conn, sql::delete_sync_invoice_allocations, {key}));
  } else if (is_invoice && written != 0) {
    // A live version of a bill revoked or deleted here: the allocations kept
    // aside come back, as they stand where the removal lost.
    (void)LG_TRY(give_back_kept_allocations(st.conn, key, GiveBack::AsKept, st.touched));
  }

  for (size_t c = 0; c < t.children.size(); ++c) {
    const SyncChild& child = t.children[c];
    const BuiltChild& bc = b.children[c];
    LG_TRY(db::execute(st.conn, bc.remove, {key}));
    if (child.skips_revoked_bill) LG_TRY(forget_kept_allocations_of_payment(st.conn, key));
    const InJson* lines = member(row, child.key);
    if (!lines || !lines->is_array()) continue;
    const std::string where = std::string(t.key) + "." + std::string(child.key);
    for (const InJson& line : *lines) {
      if (!line.is_object()) {
        st.ignore(where + ": an element that is not an object");
        continue;
      }
      column_values(st, line, child.columns, bc.by_name, {}, where);
      if (!row_params(child.columns, {line, key, stamp, &key, &st.values}, st.child_params)) continue;
      if (child.skips_revoked_bill) {
        const std::string bill = text_of(line, "invoice_id");
        if (LG_TRY(db::query_one_row(st.conn, sql::query_sync_invoice_revoked, {bill}, db::i64_0)) > 0) {
          // The bill was revoked or deleted: the payment stays with the party,
          // its allocation kept aside for a later version of the bill.
          const InJson* amount = member(line, "amount");
          const std::string id = text_of(line, "id");
          if (amount && amount->is_number()) {
            LG_TRY(keep_allocation_aside(st.conn, bill, key, amount->get<double>(),
                                         id.empty() ? std::nullopt : std::optional<std::string>(id)));
          }
          continue;
        }
      }
      LG_TRY(write_row(st.conn, bc.write, st.child_params));
    }
  }
  if (is_invoice && written != 0) LG_TRY(bring_back_line_items(st, row));

  return {};
}

// Rows deleted here that a received row names: each comes back from the
// last version its mark keeps, as a new version made on this PC
// (stamped after the deletion), so that the row naming it goes in here and
// the one that came back reaches every PC. Rows with children of their own
// (a bill with its lines) are not made again from a mark. Answers how many
// came back.
Result<int> bring_back_rows(ApplyState& st, const std::vector<std::pair<size_t, std::string>>& rows, int depth) {
  int back = 0;
  for (const auto& [target, id] : rows) {
    const SyncTable& t = sync_tables[target];
    const BuiltTable& b = st.s.tables[target];
    if (!t.children.empty() || !sync_deletion_travels(t)) continue;
    if (LG_TRY(db::query_one_row(st.conn, b.exists, {id}, db::i64_0)) > 0) continue;
    auto mark = LG_TRY(db::query_optional_row(st.conn, sql::query_sync_deleted_mark, {std::string(t.key), id},
                                              read_tuple<std::string, std::string>));
    if (!mark) continue;
    const auto& [deleted_at, last_text] = *mark;
    InJson last = InJson::parse(last_text, nullptr, false);
    if (!last.is_object()) continue;
    last.erase(sql::kDeletedMember);
    last.erase("sync_id");
    last[std::string(t.key_column)] = id;
    for (const SyncColumn& c : t.columns) {
      if (c.role == SyncRole::DeletedAt) last[std::string(c.name)] = nullptr;
    }
    observe_stamp(deleted_at);
    last["updated_at"] = now_rfc3339();
    // What it names in turn, deleted here too, first.
    if (depth < 2) back += LG_TRY(bring_back_rows(st, referred_rows(target, last), depth + 1));
    const std::optional<std::string> was = st.origin;
    const bool requeue = st.requeue;
    LG_TRY(write_as(st, ""));
    st.requeue = false;
    LG_TRY(apply_row(st, target, last));
    st.requeue = requeue;
    if (was) LG_TRY(write_as(st, *was));
    ++back;
  }
  return back;
}

Result<int> bring_back_deleted(ApplyState& st, size_t table, const InJson& row) {
  return bring_back_rows(st, referred_rows(table, row));
}

struct Queued {
  const InJson* row;
  const WaitingRow* waiting;  // null: received now
};

}  // namespace

constexpr const char* kStampSeenKey = "sync.stamp_seen";
// The newest entry holds the newest stamp; a few more stand in for rows
// that carry none (settings, counters, a row taken as received).
constexpr int64_t kNewestWritesRecalled = 64;

Result<void> keep_stamp_floor(db::Connection& conn) {
  const std::string seen = newest_observed_stamp();
  if (seen.empty()) return {};
  auto stored = LG_TRY(db::query_optional_row(conn, sql::query_sync_setting, {kStampSeenKey}, db::optional_text0));
  if (stored && *stored && compare_stamps(**stored, seen) >= 0) return {};
  LG_TRY(db::execute(conn, sql::query_sync_upsert_setting, {kStampSeenKey, seen}));
  return {};
}

}  // namespace ledgora::sync_internal

namespace ledgora {

Result<ApplyReport> apply_change_set(db::Connection& conn, const InJson& changes, const ApplyOptions& options) {
  using namespace sync_internal;
  const BuiltStatements& s = *LG_TRY(statements());
  ApplyReport report;
  if (!changes.is_object()) {
    report.ignored.push_back("the change set is not an object");
    report.ignored_total = 1;
    return report;
  }
  // Keys that are no table.
  for (auto it = changes.begin(); it != changes.end(); ++it) {
    if (table_index(it.key()) == kTables) {
      ++report.ignored_total;
      if (report.ignored.size() < 100) report.ignored.push_back("unknown key `" + it.key() + "`");
    }
  }
  // The indexes a page writes across stay cached from page to page.
  LG_TRY(db::raise_page_cache(conn, 64 * 1024));
  std::optional<db::Transaction> tx;
  tx.emplace(LG_TRY(db::Transaction::begin(conn)));
  ApplyState st{conn, s, report, options, now_rfc3339(), {}, {}, {}, {}, std::nullopt, false, {}};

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
      const sql::SyncTable& t = sql::sync_tables[i];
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
      LG_TRY(write_as(st, options.origin));
      st.requeue = options.requeue_losers;
      for (size_t i = 0; i < kTables; ++i) {
        for (const Queued& q : queue[i]) LG_TRY(apply_row(st, i, *q.row));
              }
      return {};
    }();
    if (all.ok()) {
      LG_TRY(db::execute(conn, sql::clear_sync_apply_origin, {}));
      LG_TRY(recompute_figures(conn, st.touched));
      LG_TRY(note_kept_rows(conn, s, st.back, report.kept));
      LG_TRY(keep_stamp_floor(conn));
      if (options.before_commit) LG_TRY(options.before_commit(conn));
      LG_TRY(tx->commit());
      return report;
    }
    if (!is_refused_row(all.error())) return std::move(all).error();
    // Undone whole, then row by row below from what is stored now.
    tx.reset();
    tx.emplace(LG_TRY(db::Transaction::begin(conn)));
    LG_TRY(load_queue());
    st.touched = {};
    st.back.clear();
    report.deletions_kept.clear();
    st.origin.reset();
  }

  // Row by row: a row the database refuses (and so every row that needs it)
  // is set aside with the reason, and the rest goes in.
  std::vector<SetAside> aside;
  for (size_t i = 0; i < kTables; ++i) {
    for (const Queued& q : queue[i]) {
      const std::string& origin = q.waiting ? q.waiting->origin : options.origin;
      LG_TRY(write_as(st, origin));
      st.requeue = !q.waiting && options.requeue_losers;
      db::Transaction one = LG_TRY(db::Transaction::begin(conn));
      Result<void> applied = apply_row(st, i, *q.row);
      const std::string key = text_of(*q.row, sql::sync_tables[i].key_column);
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
      // Undone with it: the write origin a row kept or brought back set.
      st.origin.reset();
      if (applied.error().message.find("FOREIGN KEY constraint failed") != std::string::npos) {
        // It names a row deleted here: that row comes back and this one goes in.
        db::Transaction again = LG_TRY(db::Transaction::begin(conn));
        Result<int> back = bring_back_deleted(st, i, *q.row);
        if (back.ok() && *back > 0) {
          LG_TRY(write_as(st, origin));
          st.requeue = !q.waiting && options.requeue_losers;
          applied = apply_row(st, i, *q.row);
          if (applied.ok()) {
            LG_TRY(again.commit());
            if (q.waiting) ++report.taken_from_waiting;
            if (same != aside.end() && same->stamp <= stamp) aside.erase(same);
            continue;
          }
        } else if (!back.ok()) {
          applied = std::move(back).error();
        }
        if (!is_refused_row(applied.error())) return std::move(applied).error();
        { db::Transaction undone = std::move(again); }
        st.origin.reset();
      }
      std::string since = q.waiting ? q.waiting->since : st.now;
      if (same != aside.end()) {
        if (same->stamp > stamp) continue;
        since = same->since;
        aside.erase(same);
      }
      std::string why = LG_TRY(refusal_reason(conn, s, i, *q.row, applied.error(), aside));
      aside.push_back({i, key, stamp, std::move(why), q.row->dump(), std::move(since), origin});
    }
      }
  LG_TRY(db::execute(conn, sql::clear_sync_apply_origin, {}));
  LG_TRY(recompute_figures(conn, st.touched));
  LG_TRY(note_kept_rows(conn, s, st.back, report.kept));
  LG_TRY(keep_stamp_floor(conn));
  report.blocked = LG_TRY(store_waiting_rows(conn, aside));
  if (options.before_commit) LG_TRY(options.before_commit(conn));
  LG_TRY(tx->commit());
  return report;
}

Result<void> recall_observed_stamps(db::Connection& conn) {
  auto stored = LG_TRY(
      db::query_optional_row(conn, sql::query_sync_setting, {sync_internal::kStampSeenKey}, db::optional_text0));
  if (stored && *stored) observe_stamp(**stored);
  // The floor is kept at each sync; rows written since are the journal's
  // newest entries, and their stamps the newest this PC made.
  const sync_internal::BuiltStatements& s = *LG_TRY(sync_internal::statements());
  for (const auto& [table, key] : LG_TRY(db::query_all_rows(conn, sql::query_sync_journal_newest,
                                                             {sync_internal::kNewestWritesRecalled},
                                                             read_tuple<std::string, std::string>))) {
    const size_t i = sync_internal::table_index(table);
    if (i >= sync_internal::kTables || sql::sync_tables[i].key_column != "id" || s.tables[i].stamp.empty()) continue;
    auto stamp = LG_TRY(db::query_optional_row(conn, s.tables[i].stamp, {key}, db::text0));
    if (!stamp) {
      auto mark = LG_TRY(db::query_optional_row(conn, sql::query_sync_deleted_mark, {table, key},
                                                read_tuple<std::string, std::string>));
      if (mark) stamp = std::get<0>(*mark);
    }
    if (stamp) observe_stamp(*stamp);
  }
  return {};
}

Result<ApplyReport> apply_pull_page(db::Connection& conn, const InJson& changes, const std::string& next_cursor,
                                    const std::function<Result<void>(db::Connection&)>& also) {
  ApplyOptions options;
  options.before_commit = [&](db::Connection& c) -> Result<void> {
    LG_TRY(db::execute(c, sql::query_sync_upsert_setting, {"sync.cursor", next_cursor}));
    if (also) LG_TRY(also(c));
    return {};
  };
  return apply_change_set(conn, changes, options);
}

}  // namespace ledgora
