// Received rows that wait on this PC: the stored list, and why each one
// waits, in words that name the bill or payment and what it needs.
#include <algorithm>
#include <cstdio>
#include <set>

#include "base/clock.h"
#include "records/queries_pc_identity.h"
#include "records/queries_sync.h"
#include "records/rows.h"
#include "records/sync_changes.h"
#include "records/sync_internal.h"

namespace ledgora::sync_internal {

std::string document_label(const std::string& doc_type) {
  static const std::pair<std::string_view, std::string_view> kLabels[] = {
      {"sale", "sale"},           {"purchase", "purchase"},  {"sale_return", "sale return"},
      {"purchase_return", "purchase return"}, {"challan", "challan"}, {"grn", "goods receipt"},
      {"estimate", "estimate"},   {"purchase_order", "purchase order"}};
  for (const auto& [type, label] : kLabels) {
    if (type == doc_type) return std::string(label);
  }
  // An unlisted type, the empty one included, still gets a word that fits into a sentence.
  return "document";
}

namespace {

std::string in_quotes(const std::string& text) { return "\u201c" + text + "\u201d"; }

std::string money_text(const InJson* v) {
  // A missing or non-numeric amount reads as 0.00, so a damaged row can still be described.
  if (!v || !v->is_number()) return "0.00";
  char buf[64];
  // A very large double needs over 300 digits in this format; snprintf cuts the text to the buffer
  // instead of writing past it.
  std::snprintf(buf, sizeof buf, "%.2f", v->get<double>());
  return buf;
}

}  // namespace

// Names a row in words a shopkeeper knows, for use inside the sentences of refusal_reason. `table`
// must be a valid index into sync_tables, not the kTables that table_index gives for an unknown
// key.
std::string describe_row(size_t table, const InJson& row) {
  const sql::SyncTable& t = sql::sync_tables[table];
  const std::string key = text_of(row, t.key_column);
  const std::string party = text_of(row, "party_name");
  if (t.key == "invoices") {
    std::string number = text_of(row, "invoice_number");
    // A bill without a number is named by its row key. A "grn" row numbered 17 starts as "goods
    // receipt 17"; date and party follow only when they are present.
    std::string out = document_label(text_of(row, "doc_type")) + " " + (number.empty() ? key : number);
    if (const std::string date = text_of(row, "invoice_date"); !date.empty()) out += " of " + date;
    if (!party.empty()) out += " for " + party;
    return out;
  }
  if (t.key == "payments") {
    std::string out = "payment of " + money_text(member(row, "amount"));
    // Only "out" reads as "to"; any other payment type, or none, reads as "from".
    if (!party.empty()) out += (text_of(row, "payment_type") == "out" ? " to " : " from ") + party;
    if (const std::string date = text_of(row, "payment_date"); !date.empty()) out += " on " + date;
    return out;
  }
  if (t.key == "parties") return "party " + in_quotes(text_of(row, "name"));
  if (t.key == "items") return "item " + in_quotes(text_of(row, "name"));
  // Tables without wording of their own are named by table key and row key.
  return std::string(t.key) + " row " + key;
}

namespace {

// The ids `ref` names in a received row (in its child array for a child).
std::vector<std::string> referred_ids(const sql::SyncReference& ref, const InJson& row) {
  std::vector<std::string> ids;
  auto add = [&](const InJson& from) {
    // An empty or non-text id means no reference, so it is left out.
    if (std::string id = text_of(from, ref.column); !id.empty()) ids.push_back(std::move(id));
  };
  // A reference with no child name sits in the row itself. Otherwise the id is taken from each
  // object in the child array, so one row can name several ids, and the same id more than once;
  // elements that aren't objects are passed over.
  if (ref.child.empty()) {
    add(row);
  } else if (const InJson* lines = member(row, ref.child); lines && lines->is_array()) {
    for (const InJson& line : *lines) {
      if (line.is_object()) add(line);
    }
  }
  return ids;
}

}  // namespace

std::string capitalised(std::string text) {
  // Changes plain a to z only. A first byte of a multi-byte UTF-8 letter lies outside that range
  // and is left whole.
  if (!text.empty() && text[0] >= 'a' && text[0] <= 'z') text[0] = static_cast<char>(text[0] - 'a' + 'A');
  return text;
}

// Lists what a received row points to as pairs of target table index and row id, in the order of
// sync_references. Repeats are kept, so a caller needing distinct rows must remove them itself.
std::vector<std::pair<size_t, std::string>> referred_rows(size_t table, const InJson& row) {
  std::vector<std::pair<size_t, std::string>> out;
  const sql::SyncTable& t = sql::sync_tables[table];
  for (const sql::SyncReference& ref : sql::sync_references) {
    if (ref.from != t.key) continue;
    const size_t target = table_index(ref.to);
    // A target that isn't a synced table has no usable index, so the reference is left out.
    if (target == kTables) continue;
    for (std::string& id : referred_ids(ref, row)) out.emplace_back(target, std::move(id));
  }
  return out;
}

namespace {

// The minutes a refusal names ("95"), as the shopkeeper reads them.
std::string lead_text(std::string_view minutes_text) {
  long long m = 0;
  for (char c : minutes_text) {
    // Reading ends at the first character that isn't a digit, so "95 min" gives 95 and empty text
    // gives 0. The size test comes before the multiplication, which keeps `m` far from overflow
    // however many digits follow.
    if (c < '0' || c > '9' || m > 100'000'000) break;
    m = m * 10 + (c - '0');
  }
  return clock_lead_text(std::chrono::minutes(m));
}

// Compared with the start of error messages in is_refused_row and refusal_reason, so it must stay
// the same as the wording those errors carry.
constexpr std::string_view kOutOfRange = "invalid value: number out of range";

}  // namespace

Result<std::vector<WaitingRow>> load_waiting_rows(db::Connection& conn) {
  // The five texts are taken by position: table, key, row JSON, since, origin. The query's columns
  // must keep that order, as swapped ones would still read without error.
  auto rows = LG_TRY(db::query_all_rows(conn, sql::query_sync_blocked_rows, {},
                                        read_tuple<std::string, std::string, std::string, std::string, std::string>));
  std::vector<WaitingRow> out;
  out.reserve(rows.size());
  for (auto& [table, key, text, since, origin] : rows) {
    // Parsing runs with exceptions off, so broken text gives a discarded value. Such an entry, or
    // one that isn't an object, is passed over without failing the rest of the list.
    InJson row = InJson::parse(text, nullptr, false);
    if (row.is_discarded() || !row.is_object()) continue;
    out.push_back({std::move(table), std::move(key), std::move(row), std::move(since), std::move(origin)});
  }
  return out;
}

Result<std::vector<BlockedRow>> store_waiting_rows(db::Connection& conn, const std::vector<SetAside>& aside) {
  // The stored list is replaced, not added to, so `aside` must hold every row that is still to
  // wait. No transaction is opened here: a caller that needs the old list back after a failed
  // insert has to hold one.
  LG_TRY(db::execute(conn, sql::delete_sync_blocked_rows, {}));
  std::vector<BlockedRow> shown;
  for (const SetAside& a : aside) {
    const std::string table(sql::sync_tables[a.table].key);
    LG_TRY(db::execute(conn, sql::insert_sync_blocked_row, {table, a.key, a.reason, a.row_json, a.since, a.origin}));
    // The list for display leaves out the row's JSON and origin, which are only stored.
    shown.push_back({table, a.key, a.reason, a.since});
  }
  return shown;
}

bool is_refused_row(const AppError& e) {
  // SQLite words unique, foreign key, check and not-null failures all with "constraint failed".
  // Other database errors, such as a full disk, say nothing about the row and give false.
  if (e.kind == ErrorKind::Database) return e.message.find("constraint failed") != std::string::npos;
  return e.kind == ErrorKind::InvalidInput && (e.message.starts_with(kOutOfRange) || e.message.starts_with(kStampAhead));
}

// Turns the error from a failed save into a sentence for the shopkeeper, testing the known causes
// in turn and ending with the raw message. A failing lookup on the way returns its own error
// instead of a reason.
Result<std::string> refusal_reason(db::Connection& conn, const BuiltStatements& s, size_t table,
                                   const InJson& row, const AppError& error, const std::vector<SetAside>& aside) {
  const sql::SyncTable& t = sql::sync_tables[table];
  const std::string what = describe_row(table, row);
  const std::string& message = error.message;
  if (message.starts_with(kStampAhead)) {
    return capitalised(what + " from another PC waits: the PC that made it had its clock " +
                       lead_text(message.substr(kStampAhead.size())) +
                       " ahead of this PC's. It goes in once the clocks agree: set the date and time right on "
                       "the PC whose clock is wrong");
  }
  if (message.starts_with(kOutOfRange)) {
    return capitalised(what + " from another PC is not on this PC: it holds an amount or quantity beyond " +
                       "\u00b11,000,000,000,000, which this PC does not keep. Correct it on the PC where it was " +
                       "made, then sync again");
  }
  // SQLite lists the columns in the order of the unique constraint. If that constraint changes its
  // columns or their order, this text no longer matches and the general sentence at the end is
  // used.
  if (message.find("UNIQUE constraint failed: invoices.doc_type, invoices.invoice_number") != std::string::npos) {
    const std::string label = document_label(text_of(row, "doc_type"));
    return capitalised(what + " from another PC is not on this PC: this PC already has a different " + label +
                       " numbered " + text_of(row, "invoice_number") +
                       ". Two PCs gave out one number; keep both bills and tell your Ledgora support");
  }
  // SQLite doesn't say which foreign key failed, so the row's references are checked one by one
  // and the first id that isn't stored is the one reported.
  if (message.find("FOREIGN KEY constraint failed") != std::string::npos) {
    for (const sql::SyncReference& ref : sql::sync_references) {
      if (ref.from != t.key) continue;
      const size_t target = table_index(ref.to);
      if (target == kTables) continue;
      for (const std::string& id : referred_ids(ref, row)) {
        // A count above zero means the row is here, so this reference isn't the cause.
        if (LG_TRY(db::query_one_row(conn, s.tables[target].exists, {id}, db::i64_0)) > 0) continue;
        std::string name;
        // The row's own `party_name` belongs to its own party reference only; a party named in a
        // child line is shown by id.
        if (ref.to == "parties" && ref.child.empty()) name = text_of(row, "party_name");
        // With a name both are shown, as “Corner Shop” (p7); without one just the id.
        std::string missing = std::string(ref.what) + " " + (name.empty() ? id : in_quotes(name) + " (" + id + ")");
        // Rows set aside are looked at before deletion marks: if the missing row is itself
        // waiting, this one needs no action of its own.
        auto set_aside = std::find_if(aside.begin(), aside.end(), [&](const SetAside& a) {
          return a.table == target && a.key == id;
        });
        if (set_aside != aside.end()) {
          const InJson waiting = InJson::parse(set_aside->row_json, nullptr, false);
          // With no party name to show, the waiting row's own JSON gives a better description than
          // its id. If that JSON can't be read, the id stays.
          if (waiting.is_object() && name.empty()) missing = std::string(ref.what) + ", " + describe_row(target, waiting);
          return capitalised(what + " is waiting for " + missing +
                             ", which is waiting too; it goes in once that one does");
        }
        // Reached only when the missing row is neither stored nor waiting. A deletion mark changes
        // the advice, since syncing the other PC again would not be enough.
        if (LG_TRY(db::query_optional_row(conn, sql::query_sync_deleted_at, {std::string(ref.to), id}, db::text0))) {
          // Deleted, and not to be made again from its mark here: only a
          // new version of it lets this one in.
          return capitalised(what + " is waiting for " + missing +
                             ", which was deleted: save it again on a PC that still has it, or delete this one "
                             "on the PC where it was made, then sync again");
        }
        return capitalised(what + " is waiting for " + missing +
                           ", which is not on this PC: sync the PC where it was made, then sync again");
      }
    }
    // Every reference that could be checked was found, so the missing row can't be named.
    return capitalised(what + " is waiting for a row it refers to, which is not on this PC: sync the PC where it "
                       "was made, then sync again");
  }
  return capitalised(what + " could not be saved on this PC: " + message);
}

}  // namespace ledgora::sync_internal

namespace ledgora {

Result<std::vector<BlockedRow>> list_blocked_rows(db::Connection& conn) {
  return db::query_all_rows(conn, sql::query_sync_blocked_list, {},
                            [](const db::Row& r) { return read_record<BlockedRow>(r); });
}

namespace {
constexpr const char* kNoticesKey = "sync.notices";
constexpr size_t kMaxNotices = 20;

// Two layers of optional: the outer is empty when the setting has no row, the inner when its value
// is NULL. Both, and text that isn't a JSON array, give an empty list, so damaged text can't stop
// new notices from being stored.
Result<InJson> stored_notices(db::Connection& conn) {
  auto stored = LG_TRY(db::query_optional_row(conn, sql::query_sync_setting, {kNoticesKey}, db::optional_text0));
  InJson list = stored && *stored ? InJson::parse(**stored, nullptr, false) : InJson::array();
  return list.is_array() ? list : InJson::array();
}
}  // namespace

Result<void> add_sync_notice(db::Connection& conn, const std::string& words) {
  InJson list = LG_TRY(stored_notices(conn));
  for (const InJson& n : list) {
    // The same words are stored once and keep their old place, so a notice repeated at each sync
    // doesn't push others out.
    if (n.is_string() && n.get_ref<const std::string&>() == words) return {};
  }
  // Added first and trimmed after: with 20 stored, the list grows to 21 and the oldest, at the
  // front, is dropped.
  list.push_back(words);
  while (list.size() > kMaxNotices) list.erase(list.begin());
  // dump() throws on text that isn't valid UTF-8, so `words` must be valid.
  LG_TRY(db::execute(conn, sql::query_sync_upsert_setting, {std::string(kNoticesKey), list.dump()}));
  return {};
}

Result<std::vector<std::string>> take_sync_notices(db::Connection& conn) {
  std::vector<std::string> out;
  for (const InJson& n : LG_TRY(stored_notices(conn))) {
    if (n.is_string()) out.push_back(n.get<std::string>());
  }
  // The list is emptied only when there was something to hand over, which spares a write on most
  // calls with nothing waiting. If that write fails the caller gets the error and no notices, and
  // they stay stored for the next call.
  if (!out.empty()) LG_TRY(db::execute(conn, sql::query_sync_upsert_setting, {std::string(kNoticesKey), std::string("[]")}));
  return out;
}

Result<std::vector<NumberClash>> list_number_clashes(db::Connection& conn) {
  return db::query_all_rows(conn, sql::query_number_clashes, {},
                            [](const db::Row& r) { return read_record<NumberClash>(r); });
}

std::string number_clashes_message(const std::vector<NumberClash>& clashes) {
  if (clashes.empty()) return {};
  // One number can appear in several clashes, so a set of type and number pairs counts the
  // distinct numbers; a sale 12 and a purchase 12 count as two.
  std::set<std::pair<std::string, std::string>> numbers;
  for (const NumberClash& c : clashes) numbers.insert({c.doc_type, c.invoice_number});
  const NumberClash& first = clashes.front();
  int64_t sharing = 0;
  // The comparison adds 1 for each clash with the first one's type and number. Two entries each
  // for sale 12, sale 15 and purchase 7 give "2 sales share the number 12", and later "2 more
  // numbers".
  for (const NumberClash& c : clashes) sharing += c.doc_type == first.doc_type && c.invoice_number == first.invoice_number;
  std::string words = std::to_string(sharing) + " " + sync_internal::document_label(first.doc_type) +
                      "s share the number " + first.invoice_number +
                      " (two PCs gave it out): this PC keeps them all; give all but one a new number";
  if (numbers.size() > 1) words += ", and " + std::to_string(numbers.size() - 1) + " more numbers are shared so";
  return words;
}

// Only the first reason is quoted, so the order of `blocked` decides which one the user sees. An
// empty list gives empty text.
std::string blocked_rows_message(const std::vector<BlockedRow>& blocked) {
  if (blocked.empty()) return {};
  if (blocked.size() == 1) return "1 change from another PC is waiting: " + blocked.front().reason;
  return std::to_string(blocked.size()) + " changes from other PCs are waiting; the first: " + blocked.front().reason;
}

}  // namespace ledgora
