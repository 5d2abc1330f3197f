// Change sets between company files: collection and its paging, applying by
// last-writer-wins, the bookkeeping after a push, and the properties that
// hold between replicas (idempotence, convergence, all-or-nothing).
#include "records/sync_changes.h"

#include <gtest/gtest.h>
#include <sqlite3.h>

#include <atomic>
#include <map>
#include <random>
#include <set>
#include <string>
#include <vector>

#include "base/clock.h"
#include "records/queries_sync.h"
#include "records/rows.h"
#include "schema/company_db.h"
#include "support/test_env.h"

namespace ledgora {
namespace {

using nlohmann::json;

// Every stamp is unique and later than the one before: 1 ms a call.
class SteppingClock {
 public:
  SteppingClock() {
    static std::atomic<int64_t> tick{0};
    tick_ = &tick;
    set_clock_for_tests([this] {
      return TimePoint(std::chrono::milliseconds(1798761600000LL + tick_->fetch_add(1)));
    });
  }
  ~SteppingClock() { set_clock_for_tests({}); }

 private:
  std::atomic<int64_t>* tick_;
};

void exec(db::Connection& conn, const std::string& sql, const db::Params& params = {}) {
  auto r = db::execute(conn, sql, params);
  ASSERT_TRUE(r.ok()) << sql << ": " << r.error().message;
}

int64_t count(db::Connection& conn, const std::string& sql, const db::Params& params = {}) {
  auto r = db::query_one_row(conn, sql, params, db::i64_0);
  EXPECT_TRUE(r.ok()) << sql << ": " << (r.ok() ? "" : r.error().message);
  return r.ok() ? *r : -1;
}

// The synchronised tables and their children, as text, row by row.
const char* const kDumpedTables[] = {
    "business_profile", "item_units",      "item_categories",   "godowns",
    "payment_modes",    "users_local",     "printer_profiles",  "invoice_templates",
    "parties",          "items",           "item_recipe_lines", "item_variants",
    "invoices",         "invoice_lines",   "payments",          "payment_allocations",
    "stock_movements",  "item_batches",    "schemes",           "stock_transfers",
    "stock_transfer_lines", "van_dispatches", "van_dispatch_lines", "bom_lines",
    "bom_costing",      "bom_operations",  "production_orders", "production_order_lines",
    "production_order_operations", "work_centers", "job_work_orders", "job_work_lines",
    "schedule_entries", "work_center_capacities"};

// Without the bookkeeping: sync_id is this PC's own, and an existing row
// keeps its created_at when a received one replaces it.
std::map<std::string, std::vector<std::string>> dump(db::Connection& conn, bool with_bookkeeping = true,
                                                     bool with_settings = true) {
  std::map<std::string, std::vector<std::string>> out;
  for (const char* table : kDumpedTables) {
    auto st = conn.prepare_uncached(std::string("SELECT * FROM ") + table + " ORDER BY 1");
    EXPECT_TRUE(st.ok());
    if (!st.ok()) continue;
    std::vector<std::string> rows;
    while (sqlite3_step(st->raw()) == SQLITE_ROW) {
      std::string line;
      for (int c = 0; c < sqlite3_column_count(st->raw()); ++c) {
        const std::string name = sqlite3_column_name(st->raw(), c);
        if (!with_bookkeeping && (name == "sync_id" || name == "created_at")) continue;
        const unsigned char* t = sqlite3_column_text(st->raw(), c);
        line += sqlite3_column_type(st->raw(), c) == SQLITE_NULL ? std::string("<null>")
                                                                  : std::string(reinterpret_cast<const char*>(t));
        line += '|';
      }
      rows.push_back(line);
    }
    out[table] = rows;
  }
  if (with_settings) {
    auto rows = db::query_all_rows(conn, "SELECT key, value FROM settings WHERE key NOT LIKE 'sync.%' ORDER BY key",
                                   {}, read_tuple<std::string, std::optional<std::string>>);
    EXPECT_TRUE(rows.ok());
    for (const auto& [k, v] : *rows) out["settings"].push_back(k + "=" + v.value_or("<null>"));
  }
  return out;
}

// One PC of a shop: its own data folder, the shop's one company id (so the
// seeded rows carry the same ids on every PC).
struct Replica {
  explicit Replica(const std::string& name) : conn(open(name)) {}
  static db::Connection open(const std::string& name) {
    (void)name;
    return std::move(open_company_db("shop-1")).value();
  }
  testing::TempDataDir dir;  // before conn: the file opens inside it
  db::Connection conn;
  std::string push_since = kSyncStartCursor;
};

CollectedChanges collect(Replica& r, int64_t page = 500, const std::string* cursor = nullptr) {
  auto c = collect_change_set(r.conn, cursor ? *cursor : r.push_since, page);
  EXPECT_TRUE(c.ok()) << c.error().message;
  return c.ok() ? std::move(c).value() : CollectedChanges{};
}

ApplyReport apply_to(Replica& r, const json& changes) {
  auto a = apply_change_set(r.conn, changes);
  EXPECT_TRUE(a.ok()) << a.error().message;
  return a.ok() ? std::move(a).value() : ApplyReport{};
}

// One push from `from` to `to`, as the sync service does it.
void push(Replica& from, Replica& to, int64_t page = 500) {
  CollectedChanges c = collect(from, page);
  apply_to(to, c.changes);
  ASSERT_TRUE(mark_changes_pushed(from.conn, c.changes, from.push_since, "org-1", page).ok());
  from.push_since = max_change_stamp(c.changes, from.push_since, page);
}

const std::string kSyncStartCursorText = kSyncStartCursor;

class SyncChanges : public ::testing::Test {
 protected:
  testing::TempDataDir data_dir_;
  SteppingClock clock_;
};

// --- Format -----------------------------------------------------------------------

TEST_F(SyncChanges, AFreshCollectionHasTheTwentyNineArraysWithStoredTypes) {
  Replica a("fmt");
  const std::string now = now_rfc3339();
  exec(a.conn,
       "INSERT INTO parties (id, party_type, name, balance, created_at, updated_at) VALUES ('p1', 'customer', "
       "CAST(X'41FF42' AS TEXT), 10.0, ?1, ?1)",
       {now});
  exec(a.conn, "UPDATE parties SET price_mode = 'retail' WHERE id = 'p1'");
  exec(a.conn, "INSERT INTO settings (key, value) VALUES ('shop.colour', 'red'), ('backup_local_path', '/x')");
  CollectedChanges c = collect(a);
  ASSERT_EQ(c.changes.size(), 29u);
  std::string previous;
  for (auto it = c.changes.begin(); it != c.changes.end(); ++it) {
    EXPECT_TRUE(it->is_array()) << it.key();
    EXPECT_LT(previous, it.key());
    previous = it.key();
  }
  const json& party = c.changes["parties"][0];
  EXPECT_EQ(party.size(), 18u);
  EXPECT_EQ(party["name"], "A\xEF\xBF\xBD" "B");
  EXPECT_EQ(party["balance"].dump(), "10.0");
  EXPECT_TRUE(party["sync_id"].is_null());
  EXPECT_EQ(c.counts.parties, 1);
  // Settings come with the marker, which the count leaves out.
  const json& settings = c.changes["settings"];
  ASSERT_FALSE(settings.empty());
  EXPECT_EQ(settings.back()["key"], "__settings_hash__");
  EXPECT_EQ(c.counts.settings, static_cast<int64_t>(settings.size()) - 1);
  for (const json& s : settings) EXPECT_FALSE(is_device_local_setting(s["key"].get<std::string>()));
}

TEST_F(SyncChanges, InvoicesAndPaymentsCarryTheirChildrenAndASyncId) {
  Replica a("children");
  const std::string now = now_rfc3339();
  exec(a.conn, "INSERT INTO parties (id, party_type, name, created_at, updated_at) VALUES ('p', 'customer', 'P', ?1, ?1)", {now});
  for (const char* id : {"i1", "i2"}) {
    exec(a.conn,
         "INSERT INTO invoices (id, doc_type, invoice_number, party_id, invoice_date, created_at, updated_at) "
         "VALUES (?1, 'sale', ?1, 'p', '2026-01-01', ?2, ?2)",
         {id, now});
  }
  exec(a.conn, "INSERT INTO invoice_lines (id, invoice_id, item_name, quantity) VALUES ('l1', 'i1', 'Tea', 2)");
  exec(a.conn,
       "INSERT INTO payments (id, payment_type, party_id, amount, mode, payment_date, created_at) VALUES ('pay', "
       "'in', 'p', 5, 'cash', '2026-01-01', ?1)",
       {now});
  exec(a.conn, "INSERT INTO payment_allocations (id, payment_id, invoice_id, amount) VALUES ('al', 'pay', 'i1', 5)");
  CollectedChanges c = collect(a);
  ASSERT_EQ(c.changes["invoices"].size(), 2u);
  for (const json& inv : c.changes["invoices"]) {
    EXPECT_EQ(inv["sync_id"], inv["id"]);
    EXPECT_EQ(inv["lines"].size(), inv["id"] == "i1" ? 1u : 0u);
  }
  const json& pay = c.changes["payments"][0];
  EXPECT_EQ(pay["updated_at"], now);  // NULL updated_at travels as created_at
  ASSERT_EQ(pay["allocations"].size(), 1u);
  EXPECT_EQ(pay["allocations"][0]["invoice_id"], "i1");
}

// --- Paging ---------------------------------------------------------------------------

TEST_F(SyncChanges, APageIsExtendedThroughARunOfEqualStamps) {
  Replica a("ties");
  const std::string stamp = now_rfc3339();
  exec(a.conn,
       "WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < 700) INSERT INTO parties (id, "
       "party_type, name, created_at, updated_at) SELECT printf('p%04d', i), 'customer', 'P', ?1, ?1 FROM n",
       {stamp});
  CollectedChanges c = collect(a);
  EXPECT_EQ(c.changes["parties"].size(), 700u);

  // With a page of 300 cut inside a run: rows 1..250 stamped s1, 251..700 stamped s2.
  Replica b("ties-b");
  const std::string s1 = now_rfc3339(), s2 = now_rfc3339();
  exec(b.conn,
       "WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < 700) INSERT INTO parties (id, "
       "party_type, name, created_at, updated_at) SELECT printf('p%04d', i), 'customer', 'P', CASE WHEN i <= 250 "
       "THEN ?1 ELSE ?2 END, CASE WHEN i <= 250 THEN ?1 ELSE ?2 END FROM n",
       {s1, s2});
  exec(b.conn, "UPDATE parties SET sync_id = id");
  CollectedChanges first = collect(b, 300);
  EXPECT_EQ(first.changes["parties"].size(), 700u);  // 300 reach into the s2 run, which is taken whole
}

TEST_F(SyncChanges, ACutPageHoldsTheCursorAndLosesNoRow) {
  Replica a("pages"), b("pages-b");
  // 1,200 invoices with distinct stamps, then a setting stamped later.
  exec(a.conn, "INSERT INTO parties (id, party_type, name, created_at, updated_at) VALUES ('p', 'customer', 'P', ?1, ?1)",
       {now_rfc3339()});
  ASSERT_TRUE(a.conn.execute_batch("BEGIN").ok());
  for (int i = 0; i < 1200; ++i) {
    const std::string id = "inv" + std::to_string(10000 + i);
    exec(a.conn,
         "INSERT INTO invoices (id, doc_type, invoice_number, party_id, invoice_date, created_at, updated_at) "
         "VALUES (?1, 'sale', ?1, 'p', '2026-01-01', ?2, ?2)",
         {id, now_rfc3339()});
    exec(a.conn, "INSERT INTO invoice_lines (id, invoice_id, item_name) VALUES (?1, ?2, 'x')", {id + "-l", id});
  }
  ASSERT_TRUE(a.conn.execute_batch("COMMIT").ok());
  // Stock movements: a bulk of one stamp, the mend's case.
  exec(a.conn, "INSERT INTO items (id, name, created_at, updated_at) VALUES ('it', 'Item', ?1, ?1)", {now_rfc3339()});
  const std::string ms = now_rfc3339();
  exec(a.conn,
       "WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < 1100) INSERT INTO stock_movements "
       "(id, item_id, change_qty, reason, created_at, updated_at) SELECT printf('m%05d', i), 'it', 1, 'sale', "
       "CASE WHEN i % 3 = 0 THEN ?1 ELSE printf('%s-%05d', ?1, i) END, NULL FROM n",
       {ms});
  exec(a.conn, "UPDATE stock_movements SET sync_id = id");  // reachable only by stamp
  exec(a.conn, "UPDATE invoices SET sync_id = id");
  exec(a.conn, "INSERT INTO settings (key, value) VALUES ('late.setting', 'x')");

  CollectedChanges first = collect(a);
  ASSERT_EQ(first.changes["invoices"].size(), 500u);
  const std::string stamp500 = first.changes["invoices"][499]["updated_at"];
  const std::string next = max_change_stamp(first.changes, a.push_since);
  EXPECT_LE(next, stamp500);
  EXPECT_GT(next, std::string(kSyncStartCursor));

  for (int round = 0; round < 20; ++round) {
    CollectedChanges c = collect(a);
    if (c.counts.invoices == 0 && c.counts.stock_movements == 0) break;
    apply_to(b, c.changes);
    ASSERT_TRUE(mark_changes_pushed(a.conn, c.changes, a.push_since, "org").ok());
    a.push_since = max_change_stamp(c.changes, a.push_since);
  }
  EXPECT_EQ(count(b.conn, "SELECT COUNT(*) FROM invoices"), 1200);
  EXPECT_EQ(count(b.conn, "SELECT COUNT(*) FROM invoice_lines"), 1200);
  EXPECT_EQ(count(b.conn, "SELECT COUNT(*) FROM stock_movements"), 1100);
  auto stored = db::query_one_row(a.conn, "SELECT value FROM settings WHERE key = 'sync.push_since'", {}, db::text0);
  ASSERT_TRUE(stored.ok());
  EXPECT_EQ(*stored, a.push_since);
}

TEST_F(SyncChanges, UnsentRowsBeforeTheCursorFillThePageWithoutHoldingItBack) {
  Replica a("unsent");
  const std::string old_stamp = now_rfc3339();
  exec(a.conn,
       "WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < 600) INSERT INTO parties (id, "
       "party_type, name, created_at, updated_at) SELECT printf('old%04d', i), 'customer', 'P', ?1, ?1 FROM n",
       {old_stamp});
  const std::string cursor = now_rfc3339();
  for (int i = 0; i < 10; ++i) {
    exec(a.conn, "INSERT INTO parties (id, party_type, name, created_at, updated_at, sync_id) VALUES (?1, 'customer', 'N', ?2, ?2, ?1)",
         {"new" + std::to_string(i), now_rfc3339()});
  }
  CollectedChanges c = collect(a, 500, &cursor);
  const json& parties = c.changes["parties"];
  ASSERT_EQ(parties.size(), 500u);
  for (int i = 0; i < 10; ++i) EXPECT_EQ(parties[i]["id"].get<std::string>().substr(0, 3), "new");
  EXPECT_EQ(parties[10]["id"].get<std::string>().substr(0, 3), "old");
  EXPECT_EQ(max_change_stamp(c.changes, cursor), parties[9]["updated_at"].get<std::string>() > cursor
                                                     ? max_change_stamp(c.changes, cursor)
                                                     : cursor);
  EXPECT_GE(max_change_stamp(c.changes, cursor), parties[9]["updated_at"].get<std::string>());
}

// A page of payments can refer to invoices (and those to parties) beyond the
// invoices' page: they come along, or the receiver would refuse the page on
// its foreign keys every time.
TEST_F(SyncChanges, RowsReferredToFromOutsideTheirPageComeAlong) {
  Replica a("refs"), b("refs-b");
  // The payment is stamped first; the invoice it is allocated to was edited last.
  const std::string paid = now_rfc3339();
  for (int i = 0; i < 6; ++i) {
    exec(a.conn, "INSERT INTO parties (id, party_type, name, created_at, updated_at) VALUES (?1, 'customer', 'P', ?2, ?2)",
         {"p" + std::to_string(i), now_rfc3339()});
  }
  for (int i = 0; i < 6; ++i) {
    exec(a.conn,
         "INSERT INTO invoices (id, doc_type, invoice_number, party_id, invoice_date, created_at, updated_at) "
         "VALUES (?1, 'sale', ?1, ?2, '2026-01-01', ?3, ?3)",
         {"i" + std::to_string(i), "p" + std::to_string(5 - i), now_rfc3339()});
  }
  exec(a.conn, "INSERT INTO payments (id, payment_type, amount, mode, payment_date, created_at, updated_at) VALUES ('pay', 'in', 1, 'cash', '2026-01-01', ?1, ?1)", {paid});
  exec(a.conn, "INSERT INTO payment_allocations (id, payment_id, invoice_id, amount) VALUES ('al', 'pay', 'i5', 1)");
  CollectedChanges c = collect(a, 2);
  std::set<std::string> invoices, parties;
  for (const json& r : c.changes["invoices"]) invoices.insert(r["id"]);
  for (const json& r : c.changes["parties"]) parties.insert(r["id"]);
  // The parties' page ends first, at p1; the invoices wait, but for the one the payment needs.
  EXPECT_EQ(c.changes["payments"].size(), 1u);
  EXPECT_EQ(invoices, (std::set<std::string>{"i5"}));
  EXPECT_EQ(parties, (std::set<std::string>{"p0", "p1"}));
  EXPECT_EQ(c.changes["invoices"][0]["lines"], json::array());
  // The new cursor is still held at the cut page.
  EXPECT_EQ(max_change_stamp(c.changes, kSyncStartCursor, 2), c.changes["parties"].back()["updated_at"].get<std::string>());
  apply_to(b, c.changes);
  EXPECT_EQ(count(b.conn, "SELECT COUNT(*) FROM payment_allocations"), 1);
}

TEST_F(SyncChanges, TheNewCursorSkipsRowsWithoutAStringStamp) {
  json changes = {{"parties", json::array({json{{"id", "a"}, {"updated_at", nullptr}, {"created_at", "2099"}},
                                           json{{"id", "b"}}, json{{"id", "c"}, {"created_at", "2030"}}})},
                  {"items", "2100"}};
  EXPECT_EQ(max_change_stamp(changes, "2020"), "2030");
  EXPECT_EQ(max_change_stamp(json::object(), "2020"), "2020");
  EXPECT_EQ(count_settings_changes(json::array({json{{"key", "__settings_hash__"}}})), 0);
  EXPECT_EQ(count_settings_changes(json::array({json{{"key", "a"}}, json{{"value", 1}}})), 2);
}

// --- Applying ---------------------------------------------------------------------------

TEST_F(SyncChanges, ApplyingTwiceEqualsApplyingOnce) {
  Replica a("twice-a"), b("twice-b");
  const std::string now = now_rfc3339();
  exec(a.conn, "INSERT INTO parties (id, party_type, name, created_at, updated_at) VALUES ('p', 'customer', 'P', ?1, ?1)", {now});
  exec(a.conn, "INSERT INTO items (id, name, stock_qty, created_at, updated_at) VALUES ('i', 'Shirt', 9, ?1, ?1)", {now});
  exec(a.conn, "INSERT INTO item_variants (id, item_id, name, stock_qty, created_at, updated_at) VALUES ('v1', 'i', 'S', 3, ?1, ?1), ('v2', 'i', 'M', 4, ?1, ?1)", {now});
  exec(a.conn,
       "INSERT INTO invoices (id, doc_type, invoice_number, party_id, invoice_date, created_at, updated_at) VALUES "
       "('inv', 'sale', 'S-1', 'p', '2026-01-01', ?1, ?1)",
       {now});
  exec(a.conn, "INSERT INTO invoice_lines (id, invoice_id, item_id, item_name, quantity, price) VALUES ('l', 'inv', 'i', 'Shirt', 2, 50)");
  CollectedChanges c = collect(a);
  ApplyReport first = apply_to(b, c.changes);
  auto once = dump(b.conn);
  ApplyReport second = apply_to(b, c.changes);
  EXPECT_EQ(dump(b.conn), once);
  EXPECT_EQ(encode_record(first.counts).dump(), encode_record(second.counts).dump());
  EXPECT_EQ(first.counts.item_variants, 2);
  EXPECT_EQ(count(b.conn, "SELECT CAST(stock_qty AS INTEGER) FROM items WHERE id = 'i'"), 7);
}

TEST_F(SyncChanges, AnOlderChangeNeverOverwritesANewerOne) {
  Replica a("lww-a"), b("lww-b");
  const std::string old_stamp = now_rfc3339();
  // Older rows on A.
  exec(a.conn, "INSERT INTO parties (id, party_type, name, created_at, updated_at) VALUES ('p', 'customer', 'Old', ?1, ?1)", {old_stamp});
  exec(a.conn, "INSERT INTO item_units (id, name, short, created_at, updated_at) VALUES ('u', 'Old', 'o', ?1, ?1)", {old_stamp});
  exec(a.conn, "INSERT INTO work_centers (id, name, created_at, updated_at) VALUES ('w', 'Old', ?1, ?1)", {old_stamp});
  exec(a.conn, "INSERT INTO work_center_capacities (work_center_id, hours_per_day, created_at, updated_at) VALUES ('w', 4, ?1, ?1)", {old_stamp});
  exec(a.conn, "INSERT INTO doc_counters (doc_type, next_number, updated_at) VALUES ('sale', 5, ?1)", {old_stamp});
  CollectedChanges older = collect(a);
  // Newer rows on B.
  const std::string new_stamp = now_rfc3339();
  exec(b.conn, "INSERT INTO parties (id, party_type, name, created_at, updated_at) VALUES ('p', 'customer', 'New', ?1, ?1)", {new_stamp});
  exec(b.conn, "INSERT INTO item_units (id, name, short, created_at, updated_at) VALUES ('u', 'New', 'n', ?1, ?1)", {new_stamp});
  exec(b.conn, "INSERT INTO work_centers (id, name, created_at, updated_at) VALUES ('w', 'New', ?1, ?1)", {new_stamp});
  exec(b.conn, "INSERT INTO work_center_capacities (work_center_id, hours_per_day, created_at, updated_at) VALUES ('w', 9, ?1, ?1)", {new_stamp});
  exec(b.conn, "INSERT INTO doc_counters (doc_type, next_number, updated_at) VALUES ('sale', 7, ?1)", {old_stamp});
  auto before = dump(b.conn, true, false);
  const auto report = apply_to(b, older.changes);
  EXPECT_EQ(report.counts.parties, 1);
  auto after = dump(b.conn, true, false);
  for (const char* t : {"parties", "item_units", "work_centers", "work_center_capacities"}) EXPECT_EQ(after[t], before[t]) << t;
  EXPECT_EQ(count(b.conn, "SELECT next_number FROM doc_counters WHERE doc_type = 'sale'"), 7);

  // The newer change wins the other way.
  CollectedChanges newer = collect(b);
  apply_to(a, newer.changes);
  EXPECT_EQ(count(a.conn, "SELECT COUNT(*) FROM parties WHERE name = 'New' AND updated_at = ?1", {new_stamp}), 1);
  EXPECT_EQ(count(a.conn, "SELECT CAST(hours_per_day AS INTEGER) FROM work_center_capacities"), 9);
  EXPECT_EQ(count(a.conn, "SELECT next_number FROM doc_counters WHERE doc_type = 'sale'"), 7);
}

TEST_F(SyncChanges, CoreRowsWithoutAStampOnlyFillAnAbsentRow) {
  Replica b("empty-stamp");
  const std::string stamp = now_rfc3339();
  exec(b.conn, "INSERT INTO parties (id, party_type, name, created_at, updated_at) VALUES ('p', 'customer', 'Kept', ?1, ?1)", {stamp});
  json changes = {{"parties", json::array({json{{"id", "p"}, {"name", "Lost"}},
                                           json{{"id", "q"}, {"name", "New"}, {"price_mode", "Wholesale"}},
                                           json{{"id", "r"}, {"price_mode", "wholesale "}}})},
                  {"item_units", json::array({json{{"id", "u"}, {"name", "Box"}}})}};
  apply_to(b, changes);
  EXPECT_EQ(count(b.conn, "SELECT COUNT(*) FROM parties WHERE id = 'p' AND name = 'Kept'"), 1);
  EXPECT_EQ(count(b.conn, "SELECT COUNT(*) FROM parties WHERE id = 'q' AND updated_at = '' AND created_at = '' AND price_mode = 'wholesale'"), 1);
  EXPECT_EQ(count(b.conn, "SELECT COUNT(*) FROM parties WHERE id = 'r' AND name = 'Unknown' AND price_mode = 'retail'"), 1);
  EXPECT_EQ(count(b.conn, "SELECT COUNT(*) FROM item_units WHERE id = 'u' AND short = 'Box'"), 1);
}

// Over a stored row, the received one is written when its stamp is newer or
// the stored row has none; a received row without a stamp wins only in the
// tables that are not core tables. A row as old as the stored one changes
// nothing, whether the stored row came first or came along with another page.
TEST_F(SyncChanges, AReceivedRowOverAStoredOneIsWrittenByItsTablesStampRule) {
  Replica b("stamp-rules");
  const std::string stored = "2026-03-02T10:00:00.000Z";
  struct Case {
    const char* name;
    const char* local_stamp;
    const char* remote_stamp;
    bool core_written, other_written;
  } cases[] = {
      {"newer", stored.c_str(), "2026-03-02T10:00:00.001Z", true, true},
      {"equal", stored.c_str(), stored.c_str(), false, false},
      {"older", stored.c_str(), "2026-03-01T23:59:59.999Z", false, false},
      {"unstamped", stored.c_str(), "", false, true},
      {"over-unstamped", "", "2020-01-01T00:00:00.000Z", true, true},
  };
  json parties = json::array(), units = json::array();
  for (const Case& c : cases) {
    const std::string id = c.name;
    exec(b.conn, "INSERT INTO parties (id, party_type, name, created_at, updated_at) VALUES (?1, 'customer', 'Local', ?2, ?2)", {id, c.local_stamp});
    exec(b.conn, "INSERT INTO item_units (id, name, short, created_at, updated_at) VALUES (?1, 'Local', 'l', ?2, ?2)", {id, c.local_stamp});
    parties.push_back({{"id", id}, {"party_type", "customer"}, {"name", "Remote"}, {"created_at", c.remote_stamp}, {"updated_at", c.remote_stamp}});
    units.push_back({{"id", id}, {"name", "Remote"}, {"short", "r"}, {"created_at", c.remote_stamp}, {"updated_at", c.remote_stamp}});
  }
  apply_to(b, {{"parties", parties}, {"item_units", units}});
  for (const Case& c : cases) {
    EXPECT_EQ(count(b.conn, "SELECT COUNT(*) FROM parties WHERE id = ?1 AND name = 'Remote'", {std::string(c.name)}), c.core_written) << c.name;
    EXPECT_EQ(count(b.conn, "SELECT COUNT(*) FROM item_units WHERE id = ?1 AND name = 'Remote'", {std::string(c.name)}), c.other_written) << c.name;
  }
}

TEST_F(SyncChanges, ReceivedRowsTakeTheirDefaultsAndChildrenAreReplaced) {
  Replica b("defaults");
  const std::string t1 = "2024-05-01T10:00:00+00:00";
  json changes = {
      {"parties", json::array({json{{"id", "p"}, {"updated_at", t1}}})},
      {"items", json::array({json{{"id", "i"}, {"is_active", 2}, {"updated_at", t1}},
                             json{{"id", "j"}, {"is_active", 1.0}, {"updated_at", t1}}})},
      {"item_variants", json::array({json{{"id", "v"}, {"item_id", "j"}, {"is_active", 2}, {"stock_qty", 4}, {"updated_at", t1}}})},
      {"invoices", json::array({json{{"id", "inv"}, {"party_id", "p"}, {"updated_at", t1},
                                     {"lines", json::array({json{{"id", "l1"}}, json{{"item_name", "no id"}}})}}})},
      {"payments", json::array({json{{"id", "pay"}, {"updated_at", t1},
                                     {"allocations", json::array({json{{"id", "a1"}, {"invoice_id", "inv"}, {"amount", 3}},
                                                                  json{{"id", "a2"}}})}}})}};
  apply_to(b, changes);
  EXPECT_EQ(count(b.conn, "SELECT COUNT(*) FROM invoices WHERE invoice_number = 'inv' AND invoice_date = '2024-05-01' AND doc_type = 'sale'"), 1);
  EXPECT_EQ(count(b.conn, "SELECT COUNT(*) FROM invoice_lines WHERE id = 'l1' AND quantity = 1 AND item_name = 'Line'"), 1);
  EXPECT_EQ(count(b.conn, "SELECT COUNT(*) FROM invoice_lines"), 1);
  EXPECT_EQ(count(b.conn, "SELECT COUNT(*) FROM payment_allocations"), 1);
  EXPECT_EQ(count(b.conn, "SELECT is_active FROM items WHERE id = 'i'"), 2);
  EXPECT_EQ(count(b.conn, "SELECT is_active FROM items WHERE id = 'j'"), 0);
  EXPECT_EQ(count(b.conn, "SELECT is_active FROM item_variants WHERE id = 'v'"), 1);
  EXPECT_EQ(count(b.conn, "SELECT CAST(stock_qty AS INTEGER) FROM items WHERE id = 'j'"), 4);
  EXPECT_EQ(count(b.conn, "SELECT COUNT(*) FROM items WHERE id = 'j' AND updated_at > ?1", {t1}), 1);

  // A newer invoice without lines leaves it without lines.
  json later = {{"invoices", json::array({json{{"id", "inv"}, {"party_id", "p"}, {"updated_at", "2024-06-01T00:00:00Z"}}})}};
  apply_to(b, later);
  EXPECT_EQ(count(b.conn, "SELECT COUNT(*) FROM invoice_lines"), 0);
}

TEST_F(SyncChanges, UnknownKeysColumnsAndTypesChangeNothingAndAreReported) {
  Replica b("unknown");
  const std::string stamp = now_rfc3339();
  exec(b.conn, "INSERT INTO parties (id, party_type, name, balance, created_at, updated_at) VALUES ('p', 'customer', 'P', 5, ?1, ?1)", {stamp});
  auto before = dump(b.conn);
  json changes = {{"no_such_table", json::array({json{{"id", "x"}}})},
                  {"parties", json{{"id", "p"}}},
                  {"items", json::array({json{{"id", "i"}, {"name", "I"}, {"updated_at", nullptr},
                                              {"name = 'x'; DROP TABLE parties; --", "1"}}, 7})}};
  // The item with an unknown column is written (its known columns only).
  auto report = apply_change_set(b.conn, changes);
  ASSERT_TRUE(report.ok()) << report.error().message;
  EXPECT_EQ(report->counts.parties, 0);
  EXPECT_EQ(report->counts.items, 2);
  std::string all;
  for (const std::string& s : report->ignored) all += s + "\n";
  EXPECT_NE(all.find("unknown key `no_such_table`"), std::string::npos) << all;
  EXPECT_NE(all.find("`parties` is not an array"), std::string::npos) << all;
  EXPECT_NE(all.find("items: unknown column `name = 'x'; DROP TABLE parties; --`"), std::string::npos) << all;
  EXPECT_NE(all.find("items: an element that is not an object"), std::string::npos) << all;
  EXPECT_EQ(report->ignored_total, 4);
  auto after = dump(b.conn);
  EXPECT_EQ(after["parties"], before["parties"]);
  EXPECT_EQ(count(b.conn, "SELECT COUNT(*) FROM items WHERE id = 'i' AND name = 'I'"), 1);

  // A wrong type takes the column's default: the stamp test still decides.
  json typed = {{"parties", json::array({json{{"id", "p"}, {"balance", "lots"}, {"updated_at", stamp}}})}};
  apply_to(b, typed);
  EXPECT_EQ(dump(b.conn)["parties"], before["parties"]);
}

// A failure the row itself does not cause (here a trigger standing in for a
// busy or damaged file) rolls back the whole change set.
void fail_writes_of(db::Connection& conn, const std::string& table, const std::string& id) {
  exec(conn, "CREATE TRIGGER fail_" + table + " BEFORE INSERT ON " + table + " WHEN NEW.id = '" + id +
                 "' BEGIN SELECT RAISE(ABORT, 'disk I/O error'); END");
}

TEST_F(SyncChanges, AFailureInTheMiddleLeavesEveryTableAsBefore) {
  Replica b("atomic");
  const std::string stamp = now_rfc3339();
  exec(b.conn, "INSERT INTO parties (id, party_type, name, created_at, updated_at) VALUES ('p', 'customer', 'P', ?1, ?1)", {stamp});
  exec(b.conn, "INSERT INTO invoices (id, doc_type, invoice_number, party_id, invoice_date, created_at, updated_at) VALUES ('local', 'sale', 'S-9', 'p', '2026-01-01', ?1, ?1)", {stamp});
  fail_writes_of(b.conn, "invoices", "b");
  const std::string t = now_rfc3339();
  // One row waits on a number in use; the failure after it undoes that too.
  json changes = {{"item_units", json::array({json{{"id", "u"}, {"name", "Box"}, {"updated_at", t}}})},
                  {"parties", json::array({json{{"id", "q"}, {"name", "Q"}, {"updated_at", t}}})},
                  {"invoices", json::array({json{{"id", "a"}, {"party_id", "q"}, {"invoice_number", "S-9"}, {"updated_at", t}},
                                            json{{"id", "b"}, {"party_id", "q"}, {"invoice_number", "S-1"}, {"updated_at", t}}})},
                  {"settings", json::array({json{{"key", "shop.colour"}, {"value", "red"}}})}};
  auto before = dump(b.conn);
  auto failed = apply_change_set(b.conn, changes);
  ASSERT_FALSE(failed.ok());
  EXPECT_EQ(failed.error().display(), "database error: disk I/O error");
  EXPECT_EQ(dump(b.conn), before);
  EXPECT_EQ(count(b.conn, "SELECT COUNT(*) FROM sync_blocked_rows"), 0);

  // Inside a caller's transaction only the change set is undone.
  fail_writes_of(b.conn, "payments", "pay");
  auto tx = db::Transaction::begin(b.conn);
  ASSERT_TRUE(tx.ok());
  exec(b.conn, "INSERT INTO settings (key, value) VALUES ('caller.write', 'kept')");
  json failing_payment = {{"parties", json::array({json{{"id", "r"}, {"name", "R"}, {"updated_at", t}}})},
                          {"payments", json::array({json{{"id", "pay"}, {"updated_at", t}}})}};
  auto io = apply_change_set(b.conn, failing_payment);
  ASSERT_FALSE(io.ok());
  EXPECT_EQ(io.error().display(), "database error: disk I/O error");
  ASSERT_TRUE(tx->commit().ok());
  EXPECT_EQ(count(b.conn, "SELECT COUNT(*) FROM settings WHERE key = 'caller.write'"), 1);
  EXPECT_EQ(count(b.conn, "SELECT COUNT(*) FROM parties WHERE id = 'r'"), 0);
}

// --- Rows that cannot be applied ------------------------------------------------------

TEST_F(SyncChanges, ARefusedRowWaitsWithItsReasonAndTheRestGoesIn) {
  Replica server("refused");
  const std::string stamp = now_rfc3339();
  exec(server.conn, "INSERT INTO parties (id, party_type, name, created_at, updated_at) VALUES ('p', 'customer', 'Asha', ?1, ?1)", {stamp});
  exec(server.conn, "INSERT INTO invoices (id, doc_type, invoice_number, party_id, invoice_date, created_at, updated_at) "
                    "VALUES ('mine', 'sale', 'INV-0005', 'p', '2026-01-04', ?1, ?1)", {stamp});
  const std::string t = now_rfc3339();
  auto invoice = [&](const char* id, const char* number, const char* party, const char* party_name) {
    return json{{"id", id}, {"doc_type", "sale"}, {"invoice_number", number}, {"party_id", party},
                {"party_name", party_name}, {"invoice_date", "2026-01-05"}, {"grand_total", 100.0}, {"updated_at", t},
                {"lines", json::array({json{{"id", std::string(id) + "-l"}, {"item_name", "Tea"}}})}};
  };
  auto payment = [&](const char* id, const char* invoice_id) {
    return json{{"id", id}, {"party_id", "q"}, {"party_name", "Ravi"}, {"amount", 40.0}, {"payment_date", "2026-01-05"},
                {"updated_at", t}, {"allocations", json::array({json{{"id", std::string(id) + "-a"}, {"invoice_id", invoice_id}, {"amount", 40.0}}})}};
  };
  json changes = {
      {"parties", json::array({json{{"id", "q"}, {"name", "Ravi"}, {"updated_at", t}}})},
      {"invoices", json::array({invoice("a", "INV-0006", "q", "Ravi"), invoice("b", "INV-0005", "q", "Ravi"),
                                invoice("c", "INV-0007", "gone", "Mohan"), invoice("d", "INV-0008", "q", "Ravi")})},
      {"payments", json::array({payment("pay-c", "c"), payment("pay-a", "a")})},
      {"settings", json::array({json{{"key", "shop.colour"}, {"value", "red"}}})}};
  auto applied = apply_change_set(server.conn, changes);
  ASSERT_TRUE(applied.ok()) << applied.error().message;
  EXPECT_EQ(applied->counts.invoices, 4);
  EXPECT_EQ(applied->counts.payments, 2);

  // The rest went in, each whole; the refused rows and the payment of one of them wait.
  EXPECT_EQ(count(server.conn, "SELECT COUNT(*) FROM invoices WHERE id IN ('a', 'd')"), 2);
  EXPECT_EQ(count(server.conn, "SELECT COUNT(*) FROM invoice_lines WHERE invoice_id IN ('a', 'd')"), 2);
  EXPECT_EQ(count(server.conn, "SELECT COUNT(*) FROM invoices WHERE id IN ('b', 'c')"), 0);
  EXPECT_EQ(count(server.conn, "SELECT COUNT(*) FROM invoice_lines WHERE invoice_id IN ('b', 'c')"), 0);
  EXPECT_EQ(count(server.conn, "SELECT COUNT(*) FROM payments WHERE id = 'pay-a'"), 1);
  EXPECT_EQ(count(server.conn, "SELECT COUNT(*) FROM payments WHERE id = 'pay-c'"), 0);
  EXPECT_EQ(count(server.conn, "SELECT COUNT(*) FROM settings WHERE key = 'shop.colour' AND value = 'red'"), 1);
  EXPECT_EQ(count(server.conn, "SELECT COUNT(*) FROM invoices WHERE id = 'mine' AND invoice_number = 'INV-0005'"), 1);

  ASSERT_EQ(applied->blocked.size(), 3u);
  const std::vector<std::pair<std::string, std::string>> expected = {
      {"b", "Sale INV-0005 of 2026-01-05 for Ravi from another PC is not on this PC: this PC already has a different "
            "sale numbered INV-0005. Two PCs gave out one number; keep both bills and tell your Ledgora support"},
      {"c", "Sale INV-0007 of 2026-01-05 for Mohan is waiting for its party \u201cMohan\u201d (gone), which is not on "
            "this PC: sync the PC where it was made, then sync again"},
      {"pay-c", "Payment of 40.00 from Ravi on 2026-01-05 is waiting for the bill it pays, sale INV-0007 of "
                "2026-01-05 for Mohan, which is waiting too; it goes in once that one does"}};
  for (size_t k = 0; k < expected.size(); ++k) {
    EXPECT_EQ(applied->blocked[k].table, k < 2 ? "invoices" : "payments");
    EXPECT_EQ(applied->blocked[k].key, expected[k].first);
    EXPECT_EQ(applied->blocked[k].reason, expected[k].second);
  }
  auto listed = list_blocked_rows(server.conn);
  ASSERT_TRUE(listed.ok());
  ASSERT_EQ(listed->size(), 3u);
  EXPECT_EQ(encode_record((*listed)[1]), encode_record(applied->blocked[1]));
  EXPECT_EQ(blocked_rows_message(*listed).rfind("3 changes from other PCs are waiting; the first: Sale INV-0005", 0), 0u);
  EXPECT_EQ(blocked_rows_message({}), "");

  // The same set again: nothing new is written and the list stays as it was.
  const std::string since = (*listed)[0].blocked_at;
  auto before = dump(server.conn);
  auto again = apply_change_set(server.conn, changes);
  ASSERT_TRUE(again.ok());
  EXPECT_EQ(dump(server.conn), before);
  ASSERT_EQ(again->blocked.size(), 3u);
  EXPECT_EQ(again->blocked[0].blocked_at, since);
  EXPECT_EQ(again->taken_from_waiting, 0);

  // Once the missing party arrives, the rows that waited for it go in; the
  // clash of numbers still waits.
  const std::string later = now_rfc3339();
  auto arrived = apply_change_set(server.conn, json{{"parties", json::array({json{{"id", "gone"}, {"name", "Mohan"}, {"updated_at", later}}})}});
  ASSERT_TRUE(arrived.ok()) << arrived.error().message;
  EXPECT_EQ(arrived->taken_from_waiting, 2);
  // With the writer's stamp, and kept for the next push like a client's row.
  EXPECT_EQ(count(server.conn, "SELECT COUNT(*) FROM invoices WHERE id = 'c' AND updated_at = ?1 AND sync_id IS NULL", {t}), 1);
  EXPECT_EQ(count(server.conn, "SELECT COUNT(*) FROM invoice_lines WHERE invoice_id = 'c'"), 1);
  EXPECT_EQ(count(server.conn, "SELECT COUNT(*) FROM payment_allocations WHERE payment_id = 'pay-c' AND invoice_id = 'c'"), 1);
  ASSERT_EQ(arrived->blocked.size(), 1u);
  EXPECT_EQ(arrived->blocked[0].key, "b");
  EXPECT_EQ(arrived->blocked[0].blocked_at, since);
  EXPECT_EQ(count(server.conn, "SELECT COUNT(*) FROM sync_blocked_rows"), 1);
}

TEST_F(SyncChanges, TheNewestVersionOfAWaitingRowDecides) {
  Replica b("versions");
  exec(b.conn, "INSERT INTO parties (id, party_type, name, created_at, updated_at) VALUES ('q', 'customer', 'Ravi', 'x', 'x')");
  auto sale = [](const char* id, const char* party, const std::string& stamp) {
    return json{{"invoices", json::array({json{{"id", id}, {"invoice_number", id}, {"party_id", party}, {"updated_at", stamp}}})}};
  };
  auto waiting = [&]() { return count(b.conn, "SELECT COUNT(*) FROM sync_blocked_rows"); };
  const std::string t1 = now_rfc3339(), t2 = now_rfc3339(), t3 = now_rfc3339();

  // A newer version that can go in takes the waiting one's place.
  ASSERT_EQ(apply_change_set(b.conn, sale("c", "gone", t1))->blocked.size(), 1u);
  auto newer = apply_change_set(b.conn, sale("c", "q", t2));
  ASSERT_TRUE(newer.ok()) << newer.error().message;
  EXPECT_TRUE(newer->blocked.empty());
  EXPECT_EQ(waiting(), 0);
  EXPECT_EQ(count(b.conn, "SELECT COUNT(*) FROM invoices WHERE id = 'c' AND party_id = 'q'"), 1);

  // An older version that goes in leaves the newer one waiting; it wins once
  // its party arrives.
  ASSERT_EQ(apply_change_set(b.conn, sale("x", "gone", t3))->blocked.size(), 1u);
  auto older = apply_change_set(b.conn, sale("x", "q", t1));
  ASSERT_TRUE(older.ok());
  ASSERT_EQ(older->blocked.size(), 1u);
  EXPECT_EQ(older->blocked[0].key, "x");
  json party = {{"parties", json::array({json{{"id", "gone"}, {"name", "Mohan"}, {"updated_at", now_rfc3339()}}})}};
  ASSERT_TRUE(apply_change_set(b.conn, party).ok());
  EXPECT_EQ(waiting(), 0);
  EXPECT_EQ(count(b.conn, "SELECT COUNT(*) FROM invoices WHERE id = 'x' AND party_id = 'gone' AND updated_at = ?1", {t3}), 1);
}

TEST_F(SyncChanges, CountersNeverGoBackAndOneModeKeepsEachCode) {
  Replica b("rules");
  exec(b.conn, "INSERT INTO doc_counters (doc_type, next_number, updated_at) VALUES ('sale', 5, '2026-01-02'), "
               "('purchase', 5, NULL), ('estimate', 5, '2026-01-02')");
  json counters = {{"doc_counters", json::array({json{{"doc_type", "sale"}, {"next_number", 4}, {"updated_at", "2027"}},
                                                 json{{"doc_type", "purchase"}, {"next_number", 5}, {"updated_at", "2020"}},
                                                 json{{"doc_type", "estimate"}, {"next_number", 9}, {"updated_at", "2020"}},
                                                 json{{"doc_type", "challan"}, {"next_number", -3}}})}};
  apply_to(b, counters);
  EXPECT_EQ(count(b.conn, "SELECT next_number FROM doc_counters WHERE doc_type = 'sale' AND updated_at = '2026-01-02'"), 5);
  EXPECT_EQ(count(b.conn, "SELECT COUNT(*) FROM doc_counters WHERE doc_type = 'purchase' AND updated_at = '2020'"), 1);
  EXPECT_EQ(count(b.conn, "SELECT next_number FROM doc_counters WHERE doc_type = 'estimate'"), 9);
  EXPECT_EQ(count(b.conn, "SELECT next_number FROM doc_counters WHERE doc_type = 'challan'"), 1);

  const int64_t upi_modes = count(b.conn, "SELECT COUNT(*) FROM payment_modes WHERE code = 'upi'");
  ASSERT_EQ(upi_modes, 1);
  json mode = {{"payment_modes", json::array({json{{"id", "mode-b"}, {"code", "upi"}, {"name", "UPI B"}, {"updated_at", "2099-01-01"}}})}};
  apply_to(b, mode);
  EXPECT_EQ(count(b.conn, "SELECT COUNT(*) FROM payment_modes WHERE code = 'upi' AND id = 'mode-b'"), 1);
  EXPECT_EQ(count(b.conn, "SELECT COUNT(*) FROM payment_modes WHERE code = 'upi'"), 1);
  // A losing mode removes nothing.
  json older = {{"payment_modes", json::array({json{{"id", "mode-c"}, {"code", "upi"}, {"updated_at", "2000"}},
                                               json{{"id", "mode-b"}, {"code", "upi"}, {"updated_at", "2000"}}})}};
  auto before = dump(b.conn);
  apply_to(b, json{{"payment_modes", json::array({older["payment_modes"][1]})}});
  EXPECT_EQ(dump(b.conn), before);
}

TEST_F(SyncChanges, SettingsTravelByTheirHashAndDeviceLocalKeysStayHome) {
  Replica a("set-a"), b("set-b");
  exec(a.conn, "INSERT INTO settings (key, value) VALUES ('shop.colour', 'red'), ('backup_schedule', 'daily'), ('sync.cursor', 'x')");
  exec(b.conn, "INSERT INTO settings (key, value) VALUES ('backup_schedule', 'weekly')");
  push(a, b);
  EXPECT_EQ(count(b.conn, "SELECT COUNT(*) FROM settings WHERE key = 'shop.colour' AND value = 'red'"), 1);
  EXPECT_EQ(count(b.conn, "SELECT COUNT(*) FROM settings WHERE key = 'backup_schedule' AND value = 'weekly'"), 1);
  EXPECT_EQ(count(b.conn, "SELECT COUNT(*) FROM settings WHERE key = 'sync.cursor'"), 0);
  // Unchanged settings are not sent again; a change is.
  EXPECT_TRUE(collect(a).changes["settings"].empty());
  exec(a.conn, "UPDATE settings SET value = 'blue' WHERE key = 'shop.colour'");
  EXPECT_FALSE(collect(a).changes["settings"].empty());
  exec(a.conn, "UPDATE settings SET value = 'red' WHERE key = 'shop.colour'");
  exec(a.conn, "UPDATE settings SET value = 'never' WHERE key = 'backup_schedule'");
  EXPECT_TRUE(collect(a).changes["settings"].empty());
}

TEST_F(SyncChanges, ALocalNullUpdatedAtOfCostingLetsTheRemoteRowWin) {
  Replica b("null-stamp");
  // An older file's costing table, whose stamps may be NULL.
  ASSERT_TRUE(b.conn.execute_batch(
      "DROP TABLE bom_costing; CREATE TABLE bom_costing (finished_item_id TEXT PRIMARY KEY, labour_per_unit REAL "
      "NOT NULL DEFAULT 0, overhead_per_unit REAL NOT NULL DEFAULT 0, created_at TEXT, updated_at TEXT, sync_id "
      "TEXT)").ok());
  exec(b.conn, "INSERT INTO items (id, name, created_at, updated_at) VALUES ('fg', 'Chair', ?1, ?1)", {now_rfc3339()});
  exec(b.conn, "INSERT INTO bom_costing (finished_item_id, labour_per_unit) VALUES ('fg', 1)");
  json changes = {{"bom_costing", json::array({json{{"finished_item_id", "fg"}, {"labour_per_unit", 7.5},
                                                    {"updated_at", "2026-01-01T00:00:00Z"}}})}};
  apply_to(b, changes);
  EXPECT_EQ(count(b.conn, "SELECT COUNT(*) FROM bom_costing WHERE labour_per_unit = 7.5"), 1);
}

TEST_F(SyncChanges, APulledPageAndItsCursorAreStoredTogether) {
  Replica b("pull");
  auto start = read_sync_cursor(b.conn, "sync.cursor");
  ASSERT_TRUE(start.ok());
  EXPECT_EQ(*start, kSyncStartCursor);
  json good = {{"parties", json::array({json{{"id", "p"}, {"updated_at", "2026-02-01T00:00:00Z"}}})}};
  ASSERT_TRUE(apply_pull_page(b.conn, good, "2026-02-01T00:00:00Z").ok());
  EXPECT_EQ(*read_sync_cursor(b.conn, "sync.cursor"), "2026-02-01T00:00:00Z");
  fail_writes_of(b.conn, "invoices", "i");
  json bad = {{"parties", json::array({json{{"id", "q"}, {"updated_at", "2026-03-01T00:00:00Z"}}})},
              {"invoices", json::array({json{{"id", "i"}, {"updated_at", "2026-03-01T00:00:00Z"}}})}};
  EXPECT_FALSE(apply_pull_page(b.conn, bad, "2026-03-01T00:00:00Z").ok());
  EXPECT_EQ(*read_sync_cursor(b.conn, "sync.cursor"), "2026-02-01T00:00:00Z");
  EXPECT_EQ(count(b.conn, "SELECT COUNT(*) FROM parties WHERE id = 'q'"), 0);

  // A row that waits does not hold the cursor: the page goes in without it.
  json waits = {{"parties", json::array({json{{"id", "q"}, {"updated_at", "2026-03-01T00:00:00Z"}}})},
                {"invoices", json::array({json{{"id", "j"}, {"party_id", "nobody"}, {"updated_at", "2026-03-01T00:00:00Z"}}})}};
  auto page = apply_pull_page(b.conn, waits, "2026-03-01T00:00:00Z");
  ASSERT_TRUE(page.ok()) << page.error().message;
  EXPECT_EQ(page->blocked.size(), 1u);
  EXPECT_EQ(*read_sync_cursor(b.conn, "sync.cursor"), "2026-03-01T00:00:00Z");
  EXPECT_EQ(count(b.conn, "SELECT COUNT(*) FROM parties WHERE id = 'q'"), 1);
}

// --- Bookkeeping ---------------------------------------------------------------------------

TEST_F(SyncChanges, RecipeLinesAreMarkedAfterAPushAndVariantsCountForAPush) {
  Replica a("marks"), b("marks-b");
  const std::string now = now_rfc3339();
  exec(a.conn, "INSERT INTO items (id, name, created_at, updated_at) VALUES ('dish', 'Dish', ?1, ?1), ('rice', 'Rice', ?1, ?1)", {now});
  exec(a.conn, "INSERT INTO item_recipe_lines (id, menu_item_id, ingredient_item_id, qty, created_at, updated_at) VALUES ('r', 'dish', 'rice', 2, ?1, ?1)", {now});
  push(a, b);
  CollectedChanges again = collect(a);
  EXPECT_EQ(again.counts.item_recipe_lines, 0);
  EXPECT_EQ(again.counts.items, 0);
  EXPECT_EQ(count(a.conn, "SELECT COUNT(*) FROM item_recipe_lines WHERE sync_id = 'r'"), 1);

  // A variant changed alone still makes a push.
  exec(a.conn, "INSERT INTO item_variants (id, item_id, name, created_at, updated_at) VALUES ('v', 'dish', 'Large', ?1, ?1)", {now_rfc3339()});
  CollectedChanges variant_only = collect(a);
  EXPECT_EQ(variant_only.counts.item_variants, 1);
  EXPECT_EQ(variant_only.counts.items, 0);
  SyncCounts only_doc_counters;
  EXPECT_GT(total_sync_counts(variant_only.counts), total_sync_counts(only_doc_counters));
  SyncCounts sum;
  add_sync_counts(sum, variant_only.counts);
  add_sync_counts(sum, variant_only.counts);
  EXPECT_EQ(sum.item_variants, 2);
  EXPECT_EQ(sync_counts_value(sum)["item_variants"], 2);
  EXPECT_EQ(count(a.conn, "SELECT COUNT(*) FROM settings WHERE key = 'sync.organization_id' AND value = 'org-1'"), 1);
}

TEST_F(SyncChanges, RowsTheServerReceivedFromACounterGoToTheCloudWithItsNextPush) {
  Replica counter("counter"), server("server"), cloud("cloud"), third("third");
  // The counter PC bills before the server's push to the cloud...
  const std::string t1 = now_rfc3339();
  exec(counter.conn, "INSERT INTO parties (id, party_type, name, created_at, updated_at) VALUES ('pc', 'customer', 'Ravi', ?1, ?1)", {t1});
  exec(counter.conn, "INSERT INTO invoices (id, doc_type, invoice_number, party_id, invoice_date, created_at, updated_at) "
                     "VALUES ('ic', 'sale', 'INV-0001/K7QB', 'pc', '2026-01-05', ?1, ?1)", {t1});
  exec(counter.conn, "INSERT INTO invoice_lines (id, invoice_id, item_name, quantity) VALUES ('lc', 'ic', 'Tea', 2)");
  exec(counter.conn, "INSERT INTO business_profile (id, name, created_at, updated_at) VALUES (1, 'Asha Traders', ?1, ?1)", {t1});
  exec(counter.conn, "INSERT INTO doc_counters (doc_type, next_number, updated_at) VALUES ('challan', 9, ?1)", {t1});
  // ...which carries the server's push cursor past the counter's stamps.
  exec(server.conn, "INSERT INTO parties (id, party_type, name, created_at, updated_at) VALUES ('ps', 'customer', 'Asha', ?1, ?1)", {now_rfc3339()});
  push(server, cloud);
  ASSERT_GT(server.push_since, t1);

  // The counter's push reaches the server.
  CollectedChanges sent = collect(counter);
  const ApplyOptions from_a_counter{.keep_for_next_push = true};
  ASSERT_TRUE(apply_change_set(server.conn, sent.changes, from_a_counter).ok());
  ASSERT_TRUE(mark_changes_pushed(counter.conn, sent.changes, counter.push_since, "org-1").ok());

  CollectedChanges next = collect(server);
  EXPECT_EQ(next.counts.parties, 1);
  EXPECT_EQ(next.counts.invoices, 1);
  EXPECT_EQ(next.counts.business_profile, 1);
  EXPECT_EQ(next.counts.doc_counters, 1);
  ASSERT_EQ(next.changes["invoices"].size(), 1u);
  EXPECT_EQ(next.changes["invoices"][0]["updated_at"], t1);  // the writer's stamp
  EXPECT_EQ(next.changes["invoices"][0]["lines"].size(), 1u);
  push(server, cloud);

  // A PC that syncs only with the cloud gets them.
  CollectedChanges from_cloud = collect(cloud, 500, &kSyncStartCursorText);
  apply_to(third, from_cloud.changes);
  EXPECT_EQ(count(third.conn, "SELECT COUNT(*) FROM invoices WHERE id = 'ic' AND invoice_number = 'INV-0001/K7QB' AND updated_at = ?1", {t1}), 1);
  EXPECT_EQ(count(third.conn, "SELECT COUNT(*) FROM invoice_lines WHERE invoice_id = 'ic'"), 1);
  EXPECT_EQ(count(third.conn, "SELECT COUNT(*) FROM parties WHERE id IN ('pc', 'ps')"), 2);
  EXPECT_EQ(count(third.conn, "SELECT COUNT(*) FROM business_profile WHERE name = 'Asha Traders'"), 1);
  EXPECT_EQ(count(third.conn, "SELECT COUNT(*) FROM doc_counters WHERE doc_type = 'challan' AND next_number = 9"), 1);

  // Nothing echoes: once pushed they are done, and the same rows received
  // again are not written, so they are not marked for a push again.
  CollectedChanges after = collect(server);
  EXPECT_EQ(after.counts.parties + after.counts.invoices + after.counts.business_profile, 0);
  ASSERT_TRUE(apply_change_set(server.conn, sent.changes, from_a_counter).ok());
  CollectedChanges again = collect(server);
  EXPECT_EQ(again.counts.parties + again.counts.invoices + again.counts.business_profile, 0);
  // A pull leaves received rows as pushed.
  CollectedChanges pulled = collect(server, 500, &kSyncStartCursorText);
  apply_to(counter, pulled.changes);
  EXPECT_EQ(count(counter.conn, "SELECT COUNT(*) FROM parties WHERE id = 'ps' AND sync_id IS NOT NULL"), 1);
}

// --- Replicas --------------------------------------------------------------------------------

// Random edits of the kinds a shop makes, stamped as the commands stamp them.
class Editor {
 public:
  Editor(Replica& r, std::mt19937& rng, std::string tag) : r_(r), rng_(rng), tag_(std::move(tag)) {}

  void random_edit() {
    switch (pick(7)) {
      case 0: party(); break;
      case 1: item_with_variants(); break;
      case 2: invoice(); break;
      case 3: payment(); break;
      case 4: setting(); break;
      case 5: recipe_line(); break;
      default: rename_existing(); break;
    }
  }

 private:
  int pick(int n) { return std::uniform_int_distribution<int>(0, n - 1)(rng_); }
  std::string id(const char* kind) { return std::string(kind) + "-" + tag_ + "-" + std::to_string(++serial_); }
  std::string shared(const char* kind) { return std::string(kind) + "-shared-" + std::to_string(pick(4)); }

  void party() {
    const std::string now = now_rfc3339();
    exec(r_.conn,
         "INSERT INTO parties (id, party_type, name, balance, created_at, updated_at) VALUES (?1, 'customer', ?2, "
         "?3, ?4, ?4) ON CONFLICT(id) DO UPDATE SET name = excluded.name, balance = excluded.balance, updated_at = "
         "excluded.updated_at, sync_id = NULL",
         {pick(2) ? shared("party") : id("party"), "Party " + tag_, static_cast<double>(pick(1000)) / 4, now});
  }
  void item_with_variants() {
    const std::string now = now_rfc3339();
    const std::string item = pick(2) ? shared("item") : id("item");
    exec(r_.conn,
         "INSERT INTO items (id, name, sale_price, created_at, updated_at) VALUES (?1, ?2, ?3, ?4, ?4) ON "
         "CONFLICT(id) DO UPDATE SET name = excluded.name, sale_price = excluded.sale_price, updated_at = "
         "excluded.updated_at, sync_id = NULL",
         {item, "Item " + tag_, static_cast<double>(pick(100)), now});
    for (int v = 0; v < pick(3); ++v) {
      exec(r_.conn,
           "INSERT INTO item_variants (id, item_id, name, stock_qty, created_at, updated_at) VALUES (?1, ?2, ?3, "
           "?4, ?5, ?5) ON CONFLICT(id) DO UPDATE SET name = excluded.name, stock_qty = excluded.stock_qty, "
           "updated_at = excluded.updated_at, sync_id = NULL",
           {item + "-v" + std::to_string(v), item, "V " + tag_, static_cast<double>(pick(9)), now_rfc3339()});
    }
  }
  void invoice() {
    party();
    auto party_id = db::query_one_row(r_.conn, "SELECT id FROM parties ORDER BY updated_at DESC LIMIT 1", {}, db::text0);
    ASSERT_TRUE(party_id.ok());
    const std::string inv = pick(3) ? id("inv") : shared("inv");
    const std::string now = now_rfc3339();
    // Numbers from the invoice id: two PCs never clash on one number.
    exec(r_.conn,
         "INSERT INTO invoices (id, doc_type, invoice_number, party_id, invoice_date, grand_total, created_at, "
         "updated_at) VALUES (?1, 'sale', ?1, ?2, '2026-01-01', ?3, ?4, ?4) ON CONFLICT(id) DO UPDATE SET party_id "
         "= excluded.party_id, grand_total = excluded.grand_total, updated_at = excluded.updated_at, sync_id = NULL",
         {inv, *party_id, static_cast<double>(pick(500)), now});
    exec(r_.conn, "DELETE FROM payment_allocations WHERE invoice_id = ?1 AND payment_id NOT IN (SELECT id FROM payments)", {inv});
    exec(r_.conn, "DELETE FROM invoice_lines WHERE invoice_id = ?1", {inv});
    for (int l = 0; l < 1 + pick(3); ++l) {
      exec(r_.conn, "INSERT INTO invoice_lines (id, invoice_id, item_name, quantity, price) VALUES (?1, ?2, 'Line', ?3, 10)",
           {inv + "-l" + std::to_string(l), inv, static_cast<double>(1 + pick(5))});
    }
  }
  void payment() {
    auto inv = db::query_optional_row(r_.conn, "SELECT id FROM invoices ORDER BY random() LIMIT 1", {}, db::text0);
    ASSERT_TRUE(inv.ok());
    if (!*inv) return invoice();
    const std::string pay = id("pay");
    exec(r_.conn,
         "INSERT INTO payments (id, payment_type, amount, mode, payment_date, created_at, updated_at) VALUES (?1, "
         "'in', 10, 'cash', '2026-01-01', ?2, ?2)",
         {pay, now_rfc3339()});
    exec(r_.conn, "INSERT INTO payment_allocations (id, payment_id, invoice_id, amount) VALUES (?1, ?2, ?3, 10)",
         {pay + "-a", pay, **inv});
  }
  void setting() {
    exec(r_.conn, "INSERT INTO settings (key, value) VALUES (?1, ?2) ON CONFLICT(key) DO UPDATE SET value = excluded.value",
         {"shop.pref" + std::to_string(pick(3)), tag_ + std::to_string(pick(100))});
  }
  void recipe_line() {
    item_with_variants();
    auto items = db::query_all_rows(r_.conn, "SELECT id FROM items ORDER BY random() LIMIT 2", {}, db::text0);
    ASSERT_TRUE(items.ok());
    if (items->size() < 2) return;
    exec(r_.conn,
         "INSERT INTO item_recipe_lines (id, menu_item_id, ingredient_item_id, qty, created_at, updated_at) VALUES "
         "(?1, ?2, ?3, ?4, ?5, ?5) ON CONFLICT(id) DO UPDATE SET qty = excluded.qty, updated_at = "
         "excluded.updated_at, sync_id = NULL",
         {pick(2) ? shared("recipe") : id("recipe"), (*items)[0], (*items)[1], static_cast<double>(1 + pick(4)), now_rfc3339()});
  }
  void rename_existing() {
    exec(r_.conn, "UPDATE parties SET name = name || '+', updated_at = ?1, sync_id = NULL WHERE id IN (SELECT id FROM parties ORDER BY random() LIMIT 1)",
         {now_rfc3339()});
  }

  Replica& r_;
  std::mt19937& rng_;
  std::string tag_;
  int serial_ = 0;
};

// Only the doc counters always travel (they are stamped after every push).
bool only_what_always_travels(const CollectedChanges& c) {
  for (auto it = c.changes.begin(); it != c.changes.end(); ++it) {
    if (it.key() != "doc_counters" && !it->empty()) return false;
  }
  return true;
}

// Two PCs that push to each other (each with its own push cursor, as a
// client and its server do) in a random order and with random page sizes.
TEST_F(SyncChanges, ReplicasThatExchangeChangeSetsInAnyOrderEndEqual) {
  for (unsigned seed : {1u, 2u, 3u, 4u, 5u}) {
    SCOPED_TRACE("seed " + std::to_string(seed));
    std::mt19937 rng(seed);
    Replica a("rep-a-" + std::to_string(seed)), b("rep-b-" + std::to_string(seed));
    Replica* all[] = {&a, &b};
    std::vector<Editor> editors = {Editor(a, rng, "a"), Editor(b, rng, "b")};
    const int64_t pages[] = {2, 5, 500};
    for (int step = 0; step < 160; ++step) {
      const int who = std::uniform_int_distribution<int>(0, 1)(rng);
      if (std::uniform_int_distribution<int>(0, 2)(rng) != 0) {
        editors[who].random_edit();
        if (::testing::Test::HasFatalFailure()) return;
      } else {
        push(*all[who], *all[1 - who], pages[std::uniform_int_distribution<int>(0, 2)(rng)]);
        if (::testing::Test::HasFailure()) return;
      }
    }
    // Settle: both push until nothing but the counters moves.
    for (int round = 0; round < 40; ++round) {
      push(a, b, pages[round % 3]);
      push(b, a, pages[(round + 1) % 3]);
    }
    for (Replica* r : all) {
      CollectedChanges rest = collect(*r);
      EXPECT_TRUE(only_what_always_travels(rest)) << rest.changes.dump().substr(0, 400);
    }
    auto da = dump(a.conn, false), db_ = dump(b.conn, false);
    for (const auto& [table, rows] : da) EXPECT_EQ(rows, db_[table]) << table;
    EXPECT_GT(da["invoices"].size(), 3u);
  }
}

// --- Statements -------------------------------------------------------------------------------

TEST_F(SyncChanges, EveryBuiltStatementPreparesAndThePagedReadsUseAnIndex) {
  Replica a("plans");
  for (const sql::SyncTable& t : sql::sync_tables) {
    if (t.form == sql::SyncForm::Profile || t.form == sql::SyncForm::Settings) continue;
    std::vector<Result<std::string>> built = {sync_export_sql(t, SyncSelect::All)};
    std::vector<Result<SyncWrite>> writes;
    if (t.form != sql::SyncForm::Counters) {
      writes.push_back(sync_write_sql(t.table, t.key_column, t.columns, SyncConflict::Update));
      if (t.rule == sql::SyncRule::Core || t.rule == sql::SyncRule::Stamp) {
        writes.push_back(sync_write_sql(t.table, t.key_column, t.columns, SyncConflict::UpdateNewerOrUnstamped));
      }
      built.push_back(sync_stored_updated_at_sql(t));
      if (t.marked_after_push) built.push_back(sync_mark_pushed_sql(t));
    }
    for (const sql::SyncChild& c : t.children) {
      built.push_back(sync_children_sql(c));
      built.push_back(sync_delete_children_sql(c));
      writes.push_back(sync_write_sql(c.table, "id", c.columns, SyncConflict::Update));
    }
    if (t.paged) {
      for (SyncSelect part : {SyncSelect::After, SyncSelect::Unsynced, SyncSelect::PageEnd}) {
        auto text = sync_export_sql(t, part);
        ASSERT_TRUE(text.ok());
        auto plan = db::query_all_rows(a.conn, "EXPLAIN QUERY PLAN " + *text, {"2020", 500},
                                       [](const db::Row& r) { return r.read_text(3); });
        ASSERT_TRUE(plan.ok()) << *text << ": " << plan.error().message;
        std::string all;
        for (const std::string& p : *plan) all += p + "; ";
        EXPECT_NE(all.find("USING INDEX idx_" + std::string(t.table) + "_sync_"), std::string::npos) << all;
        EXPECT_EQ(all.find("TEMP B-TREE"), std::string::npos) << all;
      }
      built.push_back(sync_export_sql(t, SyncSelect::Ties));
    }
    for (auto& write : writes) {
      ASSERT_TRUE(write.ok()) << write.error().message;
      built.push_back(write->insert);
      if (write->update.empty()) continue;
      built.push_back(write->update);
      // The update takes the first update_params of the insert's values.
      auto st = a.conn.prepare_uncached(write->update);
      ASSERT_TRUE(st.ok()) << write->update;
      EXPECT_EQ(sqlite3_bind_parameter_count(st->raw()), write->update_params) << write->update;
    }
    for (auto& text : built) {
      ASSERT_TRUE(text.ok()) << text.error().message;
      auto st = a.conn.prepare_uncached(*text);
      EXPECT_TRUE(st.ok()) << *text << ": " << (st.ok() ? "" : st.error().message);
    }
  }
  // Names that are not plain SQL names are refused.
  const sql::SyncColumn bad[] = {sql::sync_key("id"), sql::sync_opt_text("x; DROP TABLE parties")};
  EXPECT_FALSE(sync_write_sql("parties", "id", bad, SyncConflict::Update).ok());
  EXPECT_FALSE(sync_write_sql("parties p", "id", {}, SyncConflict::Update).ok());
}

}  // namespace
}  // namespace ledgora
