// Change sets between company files: collection and its paging, applying by
// last-writer-wins, the bookkeeping after a push, and the properties that
// hold between replicas (idempotence, convergence, all-or-nothing).
#include "records/sync_changes.h"

#include <gtest/gtest.h>
#include <sqlite3.h>

#include <algorithm>
#include <atomic>
#include <map>
#include <random>
#include <set>
#include <string>
#include <vector>

#include "app/connections.h"
#include "base/clock.h"
#include "records/ledger_figures.h"
#include "records/queries_sync.h"
#include "records/queries_sync_marks.h"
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
  int64_t position = 0;  // pushed up to here
};

// A page of what `r` pushes: its own writes after its push place (or
// `after`), without what it pulled.
CollectedChanges collect(Replica& r, int64_t page = kSyncPageRows, std::optional<int64_t> after = std::nullopt,
                         std::optional<std::string> left_out = std::string(kPulledOrigin)) {
  auto c = collect_change_set(r.conn, after.value_or(r.position), left_out, page);
  EXPECT_TRUE(c.ok()) << c.error().message;
  return c.ok() ? std::move(c).value() : CollectedChanges{};
}

ApplyReport apply_to(Replica& r, const json& changes, const ApplyOptions& options = {}) {
  auto a = apply_change_set(r.conn, changes, options);
  EXPECT_TRUE(a.ok()) << a.error().message;
  return a.ok() ? std::move(a).value() : ApplyReport{};
}

// One push of one page from `from` to `to` (its upstream), as the sync
// service does it.
void push(Replica& from, Replica& to, int64_t page = kSyncPageRows, const ApplyOptions& options = {}) {
  CollectedChanges c = collect(from, page);
  apply_to(to, c.changes, options);
  ASSERT_TRUE(mark_changes_pushed(from.conn, c, "org-1").ok());
  from.position = c.position;
}

// The journal entry of a row: (seq, origin), or (-1, "") for none.
std::pair<int64_t, std::string> journal_of(Replica& r, const std::string& table, const std::string& key) {
  auto row = db::query_optional_row(r.conn, "SELECT seq, origin FROM sync_journal WHERE tbl = ?1 AND row_key = ?2",
                                    {table, key}, read_tuple<int64_t, std::string>);
  EXPECT_TRUE(row.ok());
  if (!row.ok() || !*row) return {-1, ""};
  return {std::get<0>(**row), std::get<1>(**row)};
}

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

// Every row goes in the order it was written, a page at a time, whatever its
// stamp (a bulk of one stamp, stamps from another PC's clock); a row written
// again goes to the end; the last page says that nothing more follows.
TEST_F(SyncChanges, PagesFollowTheOrderOfWritingAndLoseNoRow) {
  Replica a("pages"), b("pages-b");
  exec(a.conn, "INSERT INTO parties (id, party_type, name, created_at, updated_at) VALUES ('p', 'customer', 'P', ?1, ?1)",
       {now_rfc3339()});
  ASSERT_TRUE(a.conn.execute_batch("BEGIN").ok());
  for (int i = 0; i < 1200; ++i) {
    const std::string id = "inv" + std::to_string(10000 + i);
    // Stamps running backwards, as from a PC whose clock is behind.
    exec(a.conn,
         "INSERT INTO invoices (id, doc_type, invoice_number, party_id, invoice_date, created_at, updated_at) "
         "VALUES (?1, 'sale', ?1, 'p', '2026-01-01', ?2, ?2)",
         {id, "2025-01-01T00:00:00." + std::to_string(9999 - i) + "Z"});
    exec(a.conn, "INSERT INTO invoice_lines (id, invoice_id, item_name) VALUES (?1, ?2, 'x')", {id + "-l", id});
  }
  ASSERT_TRUE(a.conn.execute_batch("COMMIT").ok());
  exec(a.conn, "INSERT INTO items (id, name, created_at, updated_at) VALUES ('it', 'Item', ?1, ?1)", {now_rfc3339()});
  const std::string ms = now_rfc3339();
  exec(a.conn,
       "WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < 1100) INSERT INTO stock_movements "
       "(id, item_id, change_qty, reason, created_at, updated_at) SELECT printf('m%05d', i), 'it', 1, 'sale', ?1, "
       "?1 FROM n",
       {ms});
  exec(a.conn, "INSERT INTO settings (key, value) VALUES ('late.setting', 'x')");
  // The party, written again last, goes last.
  exec(a.conn, "UPDATE parties SET name = 'Asha', updated_at = ?1 WHERE id = 'p'", {now_rfc3339()});

  std::vector<int64_t> positions;
  bool last_said_more = true;
  for (int round = 0; round < 20 && last_said_more; ++round) {
    CollectedChanges c = collect(a, 500);
    EXPECT_LE(c.counts.invoices + c.counts.stock_movements + c.counts.items + c.counts.parties, 500 + 2);
    apply_to(b, c.changes);
    ASSERT_TRUE(mark_changes_pushed(a.conn, c, "org").ok());
    a.position = c.position;
    positions.push_back(c.position);
    last_said_more = c.more;
  }
  EXPECT_FALSE(last_said_more);
  EXPECT_TRUE(std::is_sorted(positions.begin(), positions.end()));
  EXPECT_GE(positions.size(), 5u);
  EXPECT_EQ(count(b.conn, "SELECT COUNT(*) FROM invoices"), 1200);
  EXPECT_EQ(count(b.conn, "SELECT COUNT(*) FROM invoice_lines"), 1200);
  EXPECT_EQ(count(b.conn, "SELECT COUNT(*) FROM stock_movements"), 1100);
  EXPECT_EQ(count(b.conn, "SELECT COUNT(*) FROM parties WHERE name = 'Asha'"), 1);
  EXPECT_EQ(count(b.conn, "SELECT COUNT(*) FROM settings WHERE key = 'late.setting'"), 1);
  // Pushed: nothing is left, and the push place is stored.
  CollectedChanges rest = collect(a);
  EXPECT_EQ(total_sync_counts(rest.counts), 0);
  EXPECT_FALSE(rest.more);
  auto stored = read_push_position(a.conn);
  ASSERT_TRUE(stored.ok());
  EXPECT_EQ(*stored, a.position);
}

// What a PC pulled from its upstream is not pushed back there, until it is
// edited here; what a client PC pushed to the server goes on to the portal
// and to the other client PCs, not back to that client.
TEST_F(SyncChanges, AVersionIsNotSentBackToWhereItCameFrom) {
  Replica a("echo");
  const std::string t = "2026-02-01T10:00:00.000Z";
  json pulled = {{"parties", json::array({json{{"id", "from-cloud"}, {"name", "C"}, {"updated_at", t}}})}};
  apply_to(a, pulled);
  json pushed = {{"parties", json::array({json{{"id", "from-x"}, {"name", "X"}, {"updated_at", t}}})}};
  apply_to(a, pushed, {.origin = lan_push_origin("pcx")});
  exec(a.conn, "INSERT INTO parties (id, party_type, name, created_at, updated_at) VALUES ('mine', 'customer', 'M', ?1, ?1)",
       {now_rfc3339()});
  auto ids = [](const CollectedChanges& c) {
    std::set<std::string> out;
    for (const json& r : c.changes["parties"]) out.insert(r["id"]);
    return out;
  };
  EXPECT_EQ(ids(collect(a, 500, 0, std::string(kPulledOrigin))), (std::set<std::string>{"from-x", "mine"}));
  EXPECT_EQ(ids(collect(a, 500, 0, lan_push_origin("pcx"))), (std::set<std::string>{"from-cloud", "mine"}));
  EXPECT_EQ(ids(collect(a, 500, 0, lan_push_origin("pcy"))), (std::set<std::string>{"from-cloud", "from-x", "mine"}));
  EXPECT_EQ(ids(collect(a, 500, 0, std::nullopt)), (std::set<std::string>{"from-cloud", "from-x", "mine"}));
  // The place moves past what was left out, so it is not read again.
  CollectedChanges all_left_out = collect(a, 500, journal_of(a, "parties", "mine").first, std::string(kPulledOrigin));
  EXPECT_EQ(total_sync_counts(all_left_out.counts), 0);
  // Edited here, it is this PC's own change.
  exec(a.conn, "UPDATE parties SET name = 'C2', updated_at = ?1 WHERE id = 'from-cloud'", {now_rfc3339()});
  EXPECT_EQ(journal_of(a, "parties", "from-cloud").second, "");
  EXPECT_EQ(lan_push_origin(""), "lan");
  EXPECT_EQ(lan_push_origin("a b"), "lan");
  EXPECT_EQ(lan_push_origin("0a1B"), "lan:0a1B");
}

// A client PC's older version (its clock is behind, or it edited offline
// before the other edit) loses on the server, and the server's newer one
// goes out again to that client: the two end equal.
TEST_F(SyncChanges, ALosingVersionFromAClientSendsTheStoredOneBackToIt) {
  Replica server("requeue"), client("requeue-client");
  exec(server.conn, "INSERT INTO parties (id, party_type, name, created_at, updated_at) VALUES ('p', 'customer', 'New', ?1, ?1)",
       {"2026-02-01T10:00:01.000Z"});
  const int64_t served = journal_of(server, "parties", "p").first;
  json older = {{"parties", json::array({json{{"id", "p"}, {"name", "Old"}, {"updated_at", "2026-02-01T10:00:00.000Z"}}})}};
  const ApplyOptions from_client{.origin = lan_push_origin("pc1"), .requeue_losers = true};
  apply_to(server, older, from_client);
  EXPECT_EQ(count(server.conn, "SELECT COUNT(*) FROM parties WHERE name = 'New'"), 1);
  const auto [seq, origin] = journal_of(server, "parties", "p");
  EXPECT_GT(seq, served);
  EXPECT_EQ(origin, "");
  CollectedChanges back = collect(server, 500, served, lan_push_origin("pc1"));
  ASSERT_EQ(back.changes["parties"].size(), 1u);
  apply_to(client, older);
  apply_to(client, back.changes);
  EXPECT_EQ(count(client.conn, "SELECT COUNT(*) FROM parties WHERE name = 'New'"), 1);
  // An equal version, or a pull, sends nothing again.
  apply_to(server, back.changes, from_client);
  apply_to(server, older);
  EXPECT_EQ(journal_of(server, "parties", "p").first, seq);
}

// A page of payments can refer to a bill written after them (and the bill
// to its party): it comes along, or the receiver would refuse the page on
// its foreign keys; a row the receiver was sent already does not.
TEST_F(SyncChanges, RowsReferredToFromOutsideTheirPageComeAlong) {
  Replica a("refs"), b("refs-b");
  for (int i = 0; i < 3; ++i) {
    exec(a.conn, "INSERT INTO parties (id, party_type, name, created_at, updated_at) VALUES (?1, 'customer', 'P', ?2, ?2)",
         {"p" + std::to_string(i), now_rfc3339()});
  }
  exec(a.conn,
       "INSERT INTO invoices (id, doc_type, invoice_number, party_id, invoice_date, created_at, updated_at) "
       "VALUES ('old', 'sale', 'S-1', 'p0', '2026-01-01', ?1, ?1)",
       {now_rfc3339()});
  push(a, b);
  exec(a.conn, "INSERT INTO parties (id, party_type, name, created_at, updated_at) VALUES ('pn', 'customer', 'N', ?1, ?1)",
       {now_rfc3339()});
  exec(a.conn,
       "INSERT INTO invoices (id, doc_type, invoice_number, party_id, invoice_date, created_at, updated_at) "
       "VALUES ('new', 'sale', 'S-2', 'pn', '2026-01-01', ?1, ?1)",
       {now_rfc3339()});
  exec(a.conn, "INSERT INTO payments (id, payment_type, amount, mode, payment_date, created_at, updated_at) VALUES ('pay', 'in', 1, 'cash', '2026-01-01', ?1, ?1)",
       {now_rfc3339()});
  exec(a.conn, "INSERT INTO payment_allocations (id, payment_id, invoice_id, amount) VALUES ('al', 'pay', 'new', 1), ('al2', 'pay', 'old', 1)");
  // The bill is edited after the payment: its place is now after it.
  exec(a.conn, "UPDATE invoices SET notes = 'paid', updated_at = ?1 WHERE id = 'new'", {now_rfc3339()});
  exec(a.conn, "UPDATE parties SET notes = 'x', updated_at = ?1 WHERE id = 'pn'", {now_rfc3339()});
  CollectedChanges c = collect(a, 1);  // the payment alone
  ASSERT_EQ(c.changes["payments"].size(), 1u);
  ASSERT_EQ(c.changes["invoices"].size(), 1u);
  EXPECT_EQ(c.changes["invoices"][0]["id"], "new");
  EXPECT_EQ(c.changes["invoices"][0]["lines"], json::array());
  ASSERT_EQ(c.changes["parties"].size(), 1u);
  EXPECT_EQ(c.changes["parties"][0]["id"], "pn");
  ApplyReport r = apply_to(b, c.changes);
  EXPECT_TRUE(r.blocked.empty());
  EXPECT_EQ(count(b.conn, "SELECT COUNT(*) FROM payment_allocations"), 2);
}

// Pages bounded by bytes (the LAN pull's) stop before their rows pass the
// bound, but for a first row larger than it, which goes alone. They follow
// the journal, losing and repeating nothing, over entries without a row and
// across the slices a page is read in; the settings marker comes once, last.
TEST_F(SyncChanges, PagesBoundedByBytesStopBeforeTheBoundAndLoseNoRow) {
  // A write: a party with notes of that many bytes, "=" the setting
  // shop.colour, "@" the shop's profile (its key a number), "-" a journal
  // entry of a party that is not there.
  struct Write {
    std::string id;
    size_t notes = 0;
  };
  auto parties = [](const std::string& prefix, int n, size_t notes) {
    std::vector<Write> out;
    for (int i = 0; i < n; ++i) out.push_back({prefix + std::to_string(i), notes});
    return out;
  };
  auto joined = [](std::initializer_list<std::vector<Write>> parts) {
    std::vector<Write> out;
    for (const auto& p : parts) out.insert(out.end(), p.begin(), p.end());
    return out;
  };
  struct Case {
    const char* what;
    size_t bound;
    std::vector<Write> writes;
  } cases[] = {
      {"long rows around entries without a row and a setting", 10000,
       joined({{{"-gone"}, {"big0", 30000}, {"="}}, parties("p", 40, 1000), {{"@"}, {"-gone2"}, {"big1", 30000}},
               parties("q", 5, 1000)})},
      {"short rows, each page read in several slices", 60000, parties("s", 300, 100)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Replica a("bytes-a"), b("bytes-b");
    int64_t position = count(a.conn, "SELECT IFNULL(MAX(seq), 0) FROM sync_journal");
    std::vector<std::string> expected;  // the rows in the order written
    for (const Write& w : c.writes) {
      if (w.id == "=") {
        exec(a.conn, "INSERT INTO settings (key, value) VALUES ('shop.colour', 'red')");
        expected.push_back("=shop.colour");
      } else if (w.id == "@") {
        exec(a.conn, "INSERT INTO business_profile (id, name, created_at, updated_at) VALUES (1, 'Asha Traders', ?1, ?1) "
                     "ON CONFLICT(id) DO UPDATE SET name = excluded.name, updated_at = excluded.updated_at",
             {now_rfc3339()});
        expected.push_back("@1");
      } else if (w.id.starts_with("-")) {
        exec(a.conn, "INSERT INTO sync_journal (tbl, row_key, seq) SELECT 'parties', ?1, MAX(seq) + 1 FROM sync_journal",
             {w.id});
      } else {
        exec(a.conn,
             "INSERT INTO parties (id, party_type, name, notes, created_at, updated_at) VALUES (?1, 'customer', ?1, "
             "?2, ?3, ?3)",
             {w.id, std::string(w.notes, 'n'), now_rfc3339()});
        expected.push_back(w.id);
      }
    }
    // Each page's rows in the order written, and the text each took.
    std::map<std::string, size_t> order, bytes;
    for (size_t i = 0; i < expected.size(); ++i) order[expected[i]] = i;
    std::vector<std::vector<std::string>> pages;
    for (bool more = true; more;) {
      ASSERT_LT(pages.size(), 200u);
      auto page = collect_change_set(a.conn, position, std::string(kPulledOrigin), kSyncPageRows, c.bound);
      ASSERT_TRUE(page.ok()) << page.error().message;
      std::vector<std::string> ids;
      for (const json& row : page->changes["parties"]) {
        ids.push_back(row["id"].get<std::string>());
        bytes[ids.back()] = row.dump().size();
      }
      for (const json& row : page->changes["business_profile"]) {
        ids.push_back("@" + row["id"].dump());
        bytes[ids.back()] = row.dump().size();
      }
      const json& settings = page->changes["settings"];
      for (size_t i = 0; i < settings.size(); ++i) {
        const std::string key = settings[i]["key"].get<std::string>();
        if (key == "__settings_hash__") {
          EXPECT_EQ(i + 1, settings.size()) << "the marker comes last, once";
          continue;
        }
        ids.push_back("=" + key);
        bytes[ids.back()] = settings[i].dump().size();
      }
      if (!settings.empty()) {
        EXPECT_EQ(settings.back()["key"], "__settings_hash__");
      }
      std::sort(ids.begin(), ids.end(), [&](const std::string& x, const std::string& y) { return order[x] < order[y]; });
      ASSERT_TRUE(apply_to(b, page->changes).blocked.empty());
      position = page->position;
      more = page->more;
      if (!ids.empty() || more) pages.push_back(ids);
    }
    std::vector<std::string> arrived;
    for (const auto& page : pages) arrived.insert(arrived.end(), page.begin(), page.end());
    EXPECT_EQ(arrived, expected) << "every row once, in the order written";
    EXPECT_GT(pages.size(), 2u);
    for (size_t k = 0; k < pages.size(); ++k) {
      ASSERT_FALSE(pages[k].empty()) << "page " << k;
      size_t text = 0;
      for (const std::string& id : pages[k]) text += bytes[id];
      if (pages[k].size() > 1) {
        EXPECT_LE(text, c.bound) << "page " << k;
      }
      if (k + 1 < pages.size()) {
        EXPECT_GT(text + bytes[pages[k + 1].front()], c.bound) << "page " << k;
      }
    }
    const auto parties_written = std::count_if(expected.begin(), expected.end(), [](const std::string& id) {
      return !id.starts_with("=") && !id.starts_with("@");
    });
    EXPECT_EQ(count(b.conn, "SELECT COUNT(*) FROM parties WHERE notes LIKE 'n%'"), parties_written);
  }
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
       "INSERT INTO stock_movements (id, item_id, variant_id, change_qty, reason, created_at, updated_at) VALUES "
       "('m1', 'i', 'v1', 3, 'adjustment', ?1, ?1), ('m2', 'i', 'v2', 4, 'adjustment', ?1, ?1)",
       {now});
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
  // The variants' 3 + 4, less the sale's 2 of the item itself.
  EXPECT_EQ(count(b.conn, "SELECT CAST(stock_qty AS INTEGER) FROM items WHERE id = 'i'"), 5);
}

// A deleted row travels as its last version marked deleted, stamped with
// the deletion; on the receiver it goes with what hangs on it, and the
// later of a deletion and an edit stands.
TEST_F(SyncChanges, ADeletionTravelsAsTheLastVersionAndTheLaterStampDecides) {
  Replica a("deleting"), b("receiving");
  const std::string t0 = "2026-01-01T00:00:00+00:00";
  exec(a.conn, "INSERT INTO parties (id, party_type, name, created_at, updated_at) VALUES ('p', 'customer', 'P', ?1, ?1)", {t0});
  exec(a.conn,
       "INSERT INTO invoices (id, doc_type, invoice_number, party_id, invoice_date, grand_total, created_at, updated_at) "
       "VALUES ('inv', 'sale', 'S-1', 'p', '2026-01-01', 50, ?1, ?1)",
       {t0});
  exec(a.conn, "INSERT INTO invoice_lines (id, invoice_id, item_name, quantity, price) VALUES ('l', 'inv', 'Tea', 1, 50)");
  push(a, b);
  EXPECT_EQ(count(b.conn, "SELECT CAST(balance AS INTEGER) FROM parties WHERE id = 'p'"), 50);

  exec(a.conn, "DELETE FROM invoice_lines WHERE invoice_id = 'inv'");
  exec(a.conn, "DELETE FROM invoices WHERE id = 'inv'");
  CollectedChanges sent = collect(a);
  ASSERT_EQ(sent.changes["invoices"].size(), 1u) << sent.changes.dump();
  const json& gone = sent.changes["invoices"][0];
  EXPECT_EQ(gone["deleted"], true);
  EXPECT_EQ(gone["invoice_number"], "S-1");
  EXPECT_EQ(gone["lines"], json::array());
  ASSERT_TRUE(gone["deleted_at"].is_string());
  EXPECT_EQ(gone["updated_at"], gone["deleted_at"]);
  EXPECT_GT(gone["deleted_at"].get<std::string>(), t0);
  apply_to(b, sent.changes);
  EXPECT_EQ(count(b.conn, "SELECT COUNT(*) FROM invoices"), 0);
  EXPECT_EQ(count(b.conn, "SELECT COUNT(*) FROM invoice_lines"), 0);
  EXPECT_EQ(count(b.conn, "SELECT CAST(balance AS INTEGER) FROM parties WHERE id = 'p'"), 0);
  // It goes on from there to a PC that never had the bill.
  CollectedChanges onwards = collect(b, kSyncPageRows, 0, std::nullopt);
  ASSERT_EQ(onwards.changes["invoices"].size(), 1u);
  EXPECT_EQ(onwards.changes["invoices"][0]["deleted"], true);

  // An older version arriving after the deletion leaves it deleted; one
  // stamped after it brings the bill back.
  json older = {{"id", "inv"}, {"doc_type", "sale"}, {"invoice_number", "S-1"}, {"party_id", "p"},
                {"grand_total", 50}, {"updated_at", "2026-01-02T00:00:00+00:00"}};
  apply_to(b, {{"invoices", json::array({older})}});
  EXPECT_EQ(count(b.conn, "SELECT COUNT(*) FROM invoices"), 0);
  json later = older;
  later["updated_at"] = format_rfc3339(now());  // later, within the bound of the clock
  apply_to(b, {{"invoices", json::array({later})}});
  EXPECT_EQ(count(b.conn, "SELECT COUNT(*) FROM invoices"), 1);
  EXPECT_EQ(count(b.conn, "SELECT CAST(balance AS INTEGER) FROM parties WHERE id = 'p'"), 50);
  // And a deletion older than the stored version changes nothing.
  json stale = gone;
  apply_to(b, {{"invoices", json::array({stale})}});
  EXPECT_EQ(count(b.conn, "SELECT COUNT(*) FROM invoices"), 1);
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
      {"stock_movements", json::array({json{{"id", "m"}, {"item_id", "j"}, {"variant_id", "v"}, {"change_qty", 4}, {"updated_at", t1}}})},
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
  // Worked out here, the stock keeps the item's stamp: nothing to send back.
  EXPECT_EQ(count(b.conn, "SELECT COUNT(*) FROM items WHERE id = 'j' AND updated_at = ?1", {t1}), 1);

  // A newer invoice without lines leaves it without lines.
  json later = {{"invoices", json::array({json{{"id", "inv"}, {"party_id", "p"}, {"updated_at", "2024-06-01T00:00:00Z"}}})}};
  apply_to(b, later);
  EXPECT_EQ(count(b.conn, "SELECT COUNT(*) FROM invoice_lines"), 0);
}

TEST_F(SyncChanges, UnknownKeysColumnsAndTypesChangeNothingAndAreReported) {
  Replica b("unknown");
  const std::string stamp = now_rfc3339();
  exec(b.conn,
       "INSERT INTO parties (id, party_type, name, opening_balance, balance, created_at, updated_at) VALUES ('p', "
       "'customer', 'P', 5, 5, ?1, ?1)",
       {stamp});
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

  // The rest went in, each whole (the sale whose number this PC holds
  // marked); the refused row and the payment of it wait.
  EXPECT_EQ(count(server.conn, "SELECT COUNT(*) FROM invoices WHERE id IN ('a', 'd') AND number_clash = 0"), 2);
  EXPECT_EQ(count(server.conn, "SELECT COUNT(*) FROM invoice_lines WHERE invoice_id IN ('a', 'b', 'd')"), 3);
  EXPECT_EQ(count(server.conn, "SELECT COUNT(*) FROM invoices WHERE id = 'b' AND number_clash = 1"), 1);
  EXPECT_EQ(count(server.conn, "SELECT COUNT(*) FROM invoices WHERE id = 'c'"), 0);
  EXPECT_EQ(count(server.conn, "SELECT COUNT(*) FROM invoice_lines WHERE invoice_id = 'c'"), 0);
  EXPECT_EQ(count(server.conn, "SELECT COUNT(*) FROM payments WHERE id = 'pay-a'"), 1);
  EXPECT_EQ(count(server.conn, "SELECT COUNT(*) FROM payments WHERE id = 'pay-c'"), 0);
  EXPECT_EQ(count(server.conn, "SELECT COUNT(*) FROM settings WHERE key = 'shop.colour' AND value = 'red'"), 1);
  EXPECT_EQ(count(server.conn, "SELECT COUNT(*) FROM invoices WHERE id = 'mine' AND invoice_number = 'INV-0005'"), 1);

  // Both sales numbered INV-0005 are listed, this PC's first.
  auto clashes = list_number_clashes(server.conn);
  ASSERT_TRUE(clashes.ok());
  ASSERT_EQ(clashes->size(), 2u);
  EXPECT_EQ((*clashes)[0].id, "mine");
  EXPECT_EQ((*clashes)[1].id, "b");
  EXPECT_EQ(number_clashes_message(*clashes),
            "2 sales share the number INV-0005 (two PCs gave it out): this PC keeps them all; give all but one a new "
            "number");

  ASSERT_EQ(applied->blocked.size(), 2u);
  const std::vector<std::pair<std::string, std::string>> expected = {
      {"c", "Sale INV-0007 of 2026-01-05 for Mohan is waiting for its party \u201cMohan\u201d (gone), which is not on "
            "this PC: sync the PC where it was made, then sync again"},
      {"pay-c", "Payment of 40.00 from Ravi on 2026-01-05 is waiting for the bill it pays, sale INV-0007 of "
                "2026-01-05 for Mohan, which is waiting too; it goes in once that one does"}};
  for (size_t k = 0; k < expected.size(); ++k) {
    EXPECT_EQ(applied->blocked[k].table, k < 1 ? "invoices" : "payments");
    EXPECT_EQ(applied->blocked[k].key, expected[k].first);
    EXPECT_EQ(applied->blocked[k].reason, expected[k].second);
  }
  auto listed = list_blocked_rows(server.conn);
  ASSERT_TRUE(listed.ok());
  ASSERT_EQ(listed->size(), 2u);
  EXPECT_EQ(encode_record((*listed)[1]), encode_record(applied->blocked[1]));
  EXPECT_EQ(blocked_rows_message(*listed).rfind("2 changes from other PCs are waiting; the first: Sale INV-0007", 0), 0u);
  EXPECT_EQ(blocked_rows_message({}), "");

  // The same set again: nothing new is written and the list stays as it was.
  const std::string since = (*listed)[0].blocked_at;
  auto before = dump(server.conn);
  auto again = apply_change_set(server.conn, changes);
  ASSERT_TRUE(again.ok());
  EXPECT_EQ(dump(server.conn), before);
  ASSERT_EQ(again->blocked.size(), 2u);
  EXPECT_EQ(again->blocked[0].blocked_at, since);
  EXPECT_EQ(again->taken_from_waiting, 0);

  // Once the missing party arrives, the rows that waited for it go in.
  const std::string later = now_rfc3339();
  auto arrived = apply_change_set(server.conn, json{{"parties", json::array({json{{"id", "gone"}, {"name", "Mohan"}, {"updated_at", later}}})}});
  ASSERT_TRUE(arrived.ok()) << arrived.error().message;
  EXPECT_EQ(arrived->taken_from_waiting, 2);
  // With the writer's stamp, and as a row of the peer it came from, after
  // every row written before.
  EXPECT_EQ(count(server.conn, "SELECT COUNT(*) FROM invoices WHERE id = 'c' AND updated_at = ?1", {t}), 1);
  EXPECT_EQ(journal_of(server, "invoices", "c").second, kPulledOrigin);
  EXPECT_GT(journal_of(server, "invoices", "c").first, journal_of(server, "parties", "gone").first);
  EXPECT_EQ(count(server.conn, "SELECT COUNT(*) FROM invoice_lines WHERE invoice_id = 'c'"), 1);
  EXPECT_EQ(count(server.conn, "SELECT COUNT(*) FROM payment_allocations WHERE payment_id = 'pay-c' AND invoice_id = 'c'"), 1);
  EXPECT_TRUE(arrived->blocked.empty());
  EXPECT_EQ(count(server.conn, "SELECT COUNT(*) FROM sync_blocked_rows"), 0);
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
  json counters = {{"doc_counters", json::array({json{{"doc_type", "sale"}, {"next_number", 4}, {"updated_at", "2026-06"}},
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
  json mode = {{"payment_modes", json::array({json{{"id", "mode-b"}, {"code", "upi"}, {"name", "UPI B"}, {"updated_at", "2026-06-01"}}})}};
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

TEST_F(SyncChanges, SettingsTravelWhenTheyChangeAndDeviceLocalKeysStayHome) {
  Replica a("set-a"), b("set-b");
  exec(a.conn, "INSERT INTO settings (key, value) VALUES ('shop.colour', 'red'), ('backup_schedule', 'daily'), "
               "('sync.cursor', 'x'), ('device.number_series', 'K7QB')");
  exec(b.conn, "INSERT INTO settings (key, value) VALUES ('backup_schedule', 'weekly')");
  push(a, b);
  EXPECT_EQ(count(b.conn, "SELECT COUNT(*) FROM settings WHERE key = 'shop.colour' AND value = 'red'"), 1);
  EXPECT_EQ(count(b.conn, "SELECT COUNT(*) FROM settings WHERE key = 'backup_schedule' AND value = 'weekly'"), 1);
  EXPECT_EQ(count(b.conn, "SELECT COUNT(*) FROM settings WHERE key IN ('sync.cursor', 'device.number_series')"), 0);
  // Unchanged settings are not sent again; a change is, with the marker.
  EXPECT_TRUE(collect(a).changes["settings"].empty());
  exec(a.conn, "UPDATE settings SET value = 'blue' WHERE key = 'shop.colour'");
  CollectedChanges changed = collect(a);
  ASSERT_EQ(changed.changes["settings"].size(), 2u);
  EXPECT_EQ(changed.changes["settings"][0]["value"], "blue");
  EXPECT_EQ(changed.changes["settings"][1]["key"], "__settings_hash__");
  EXPECT_EQ(changed.counts.settings, 1);
  push(a, b);
  exec(a.conn, "UPDATE settings SET value = 'never' WHERE key = 'backup_schedule'");
  exec(a.conn, "UPDATE settings SET value = 'M2X9' WHERE key = 'device.number_series'");
  EXPECT_TRUE(collect(a).changes["settings"].empty());
  // Received settings are not sent back.
  EXPECT_TRUE(collect(b).changes["settings"].empty());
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

// A file from before the journal: its push goes on where the stamp-based
// one stood, with what that one still owed and nothing it had sent.
TEST_F(SyncChanges, AFileWithoutAJournalPushesWhatItStillOwed) {
  const std::string sent = "2026-01-01T10:00:00.000Z", cursor = "2026-01-01T11:00:00.000Z",
                    later = "2026-01-01T12:00:00.000Z";
  {
    Replica old_file("old");
    db::Connection& c = old_file.conn;
    exec(c, "INSERT INTO parties (id, party_type, name, created_at, updated_at, sync_id) VALUES "
            "('sent', 'customer', 'S', ?1, ?1, 'sent'), ('edited', 'customer', 'E', ?2, ?2, 'edited'), "
            "('unmarked', 'customer', 'U', ?1, ?1, NULL)",
         {sent, later});
    const std::string hash = *settings_hash(c);
    exec(c, "INSERT INTO settings (key, value) VALUES ('sync.push_since', ?1), ('sync.settings_hash', ?2)",
         {cursor, hash});
    // As the file was: no journal, no triggers.
    ASSERT_TRUE(c.execute_batch("DROP TABLE sync_journal; DROP TABLE sync_apply_origin;").ok());
    auto triggers = db::query_all_rows(c, "SELECT name FROM sqlite_master WHERE type = 'trigger' AND name LIKE 'sync_journal_%'", {}, db::text0);
    ASSERT_TRUE(triggers.ok());
    for (const std::string& t : *triggers) exec(c, "DROP TRIGGER " + t);
    // Opened again (as by the next start of the program).
    auto again = open_company_db("shop-1");
    ASSERT_TRUE(again.ok()) << again.error().message;
    auto position = read_push_position(*again);
    ASSERT_TRUE(position.ok());
    auto c2 = collect_change_set(*again, *position, std::string(kPulledOrigin));
    ASSERT_TRUE(c2.ok());
    std::set<std::string> ids;
    for (const json& r : c2->changes["parties"]) ids.insert(r["id"]);
    EXPECT_EQ(ids, (std::set<std::string>{"edited", "unmarked"}));
    // The settings went by their hash, which was pushed: none is owed.
    EXPECT_TRUE(c2->changes["settings"].empty());
  }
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

// A client PC's rows reach the portal with the server's next push and a PC
// that syncs only with the portal, with their writers' stamps, however old
// they are; nothing comes back to where it came from.
TEST_F(SyncChanges, RowsTheServerReceivedFromACounterGoToTheCloudWithItsNextPush) {
  Replica counter("counter"), server("server"), cloud("cloud"), third("third");
  // The counter PC bills offline, before the server's push to the cloud...
  const std::string t1 = now_rfc3339();
  exec(counter.conn, "INSERT INTO parties (id, party_type, name, created_at, updated_at) VALUES ('pc', 'customer', 'Ravi', ?1, ?1)", {t1});
  exec(counter.conn, "INSERT INTO invoices (id, doc_type, invoice_number, party_id, invoice_date, created_at, updated_at) "
                     "VALUES ('ic', 'sale', 'INV-0001/K7QB', 'pc', '2026-01-05', ?1, ?1)", {t1});
  exec(counter.conn, "INSERT INTO invoice_lines (id, invoice_id, item_name, quantity) VALUES ('lc', 'ic', 'Tea', 2)");
  exec(counter.conn, "INSERT INTO business_profile (id, name, created_at, updated_at) VALUES (1, 'Asha Traders', ?1, ?1)", {t1});
  exec(server.conn, "INSERT INTO parties (id, party_type, name, created_at, updated_at) VALUES ('ps', 'customer', 'Asha', ?1, ?1)", {now_rfc3339()});
  exec(server.conn, "INSERT INTO doc_counters (doc_type, next_number, updated_at) VALUES ('challan', 9, ?1)", {now_rfc3339()});
  push(server, cloud);

  // ...and then reaches the server.
  const ApplyOptions from_a_counter{.origin = lan_push_origin("counter"), .requeue_losers = true};
  push(counter, server, kSyncPageRows, from_a_counter);

  CollectedChanges next = collect(server);
  EXPECT_EQ(next.counts.parties, 1);
  EXPECT_EQ(next.counts.invoices, 1);
  EXPECT_EQ(next.counts.business_profile, 1);
  EXPECT_EQ(next.counts.doc_counters, 0);  // pushed already, unchanged since
  ASSERT_EQ(next.changes["invoices"].size(), 1u);
  EXPECT_EQ(next.changes["invoices"][0]["updated_at"], t1);  // the writer's stamp
  EXPECT_EQ(next.changes["invoices"][0]["lines"].size(), 1u);
  push(server, cloud);

  // A PC that syncs only with the cloud gets them all.
  CollectedChanges from_cloud = collect(cloud, 500, 0, std::nullopt);
  apply_to(third, from_cloud.changes);
  EXPECT_EQ(count(third.conn, "SELECT COUNT(*) FROM invoices WHERE id = 'ic' AND invoice_number = 'INV-0001/K7QB' AND updated_at = ?1", {t1}), 1);
  EXPECT_EQ(count(third.conn, "SELECT COUNT(*) FROM invoice_lines WHERE invoice_id = 'ic'"), 1);
  EXPECT_EQ(count(third.conn, "SELECT COUNT(*) FROM parties WHERE id IN ('pc', 'ps')"), 2);
  EXPECT_EQ(count(third.conn, "SELECT COUNT(*) FROM business_profile WHERE name = 'Asha Traders'"), 1);
  EXPECT_EQ(count(third.conn, "SELECT COUNT(*) FROM doc_counters WHERE doc_type = 'challan' AND next_number = 9"), 1);

  // Nothing echoes: pushed rows are done, the same rows received again are
  // not written, and the counter's pull leaves out what it pushed.
  EXPECT_EQ(total_sync_counts(collect(server).counts), 0);
  push(counter, server, kSyncPageRows, from_a_counter);
  apply_to(server, next.changes, from_a_counter);
  EXPECT_EQ(total_sync_counts(collect(server).counts), 0);
  CollectedChanges for_counter = collect(server, 500, 0, lan_push_origin("counter"));
  std::set<std::string> parties;
  for (const json& r : for_counter.changes["parties"]) parties.insert(r["id"]);
  EXPECT_EQ(parties, (std::set<std::string>{"ps"}));
  apply_to(counter, for_counter.changes);
  EXPECT_EQ(total_sync_counts(collect(counter).counts), 0);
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
    hold_ledger();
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
  // The figures as a PC's own writes keep them: from its rows.
  void hold_ledger() {
    TouchedFigures all;
    auto ids = [&](const char* sql, std::set<std::string>& into) {
      auto rows = db::query_all_rows(r_.conn, sql, {}, db::text0);
      ASSERT_TRUE(rows.ok());
      into.insert(rows->begin(), rows->end());
    };
    ids("SELECT id FROM items", all.items);
    ids("SELECT id FROM item_variants", all.variants);
    ids("SELECT id FROM parties", all.parties);
    ids("SELECT id FROM invoices", all.invoices);
    ASSERT_TRUE(recompute_figures(r_.conn, all).ok());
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

// Nothing is left to send: every array is empty.
bool nothing_left(const CollectedChanges& c) {
  for (auto it = c.changes.begin(); it != c.changes.end(); ++it) {
    if (!it->empty()) return false;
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
    // Settle: both push until nothing moves.
    for (int round = 0; round < 40; ++round) {
      push(a, b, pages[round % 3]);
      push(b, a, pages[(round + 1) % 3]);
    }
    for (Replica* r : all) {
      CollectedChanges rest = collect(*r);
      EXPECT_TRUE(nothing_left(rest)) << rest.changes.dump().substr(0, 400);
    }
    auto da = dump(a.conn, false), db_ = dump(b.conn, false);
    for (const auto& [table, rows] : da) EXPECT_EQ(rows, db_[table]) << table;
    EXPECT_GT(da["invoices"].size(), 3u);
  }
}

// --- Statements -------------------------------------------------------------------------------

TEST_F(SyncChanges, EveryBuiltStatementPreparesAndTheJournalReadsUseAnIndex) {
  Replica a("plans");
  for (const sql::SyncTable& t : sql::sync_tables) {
    std::vector<Result<std::string>> built = {sync_journal_backfill_sql(t)};
    if (t.form == sql::SyncForm::Settings) {
      for (auto& text : built) EXPECT_TRUE(text.ok() && a.conn.prepare_uncached(*text).ok());
      continue;
    }
    built.push_back(sync_export_by_keys_sql(t));
    std::vector<Result<SyncWrite>> writes;
    if (t.form != sql::SyncForm::Counters && t.form != sql::SyncForm::Profile) {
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
    // Every table has its two triggers.
    for (bool update : {false, true}) {
      EXPECT_EQ(count(a.conn, "SELECT COUNT(*) FROM sqlite_master WHERE type = 'trigger' AND name = ?1",
                      {sync_journal_trigger_name(t, update)}), 1) << t.key;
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
  // The plan of a statement, one step per line, with the values of its three
  // parameters when it has them.
  auto plan_of = [&](const char* query, db::Params args) {
    if (std::string(query).find("?3") == std::string::npos) args.clear();
    auto plan = db::query_all_rows(a.conn, std::string("EXPLAIN QUERY PLAN ") + query, args,
                                   [](const db::Row& r) { return r.read_text(3); });
    EXPECT_TRUE(plan.ok()) << query;
    return plan.ok() ? *plan : std::vector<std::string>{};
  };
  // The journal is read by its place, not scanned.
  for (const char* query : {sql::query_sync_journal_page, sql::query_sync_journal_last_seq}) {
    std::string all;
    for (const std::string& p : plan_of(query, {int64_t{5}, "pull", int64_t{500}})) all += p + "; ";
    EXPECT_NE(all.find("idx_sync_journal_seq"), std::string::npos) << all;
    EXPECT_EQ(all.find("TEMP B-TREE"), std::string::npos) << all;
  }
  // Every write's trigger and a requeue take the next place from the index,
  // without reading the journal (a scan would make each write slower than
  // the last).
  for (const char* query : {"SELECT 'items', 'x', seq, origin FROM sync_journal_next WHERE 1",
                            sql::requeue_sync_journal_row}) {
    std::string all;
    for (const std::string& p : plan_of(query, {"items", "x", "lan:p"})) {
      all += p + "; ";
      EXPECT_FALSE(p == "SCAN sync_journal" || p.starts_with("SCAN sync_journal ")) << query << ": " << p;
    }
    EXPECT_NE(all.find("idx_sync_journal_seq"), std::string::npos) << all;
  }
  // The pruning after a push reads the old marks only.
  {
    std::string all;
    for (const std::string& p : plan_of(sql::query_sync_marks_to_prune, {"2026-01-01", int64_t{5}, int64_t{1000}})) {
      all += p + "; ";
    }
    EXPECT_NE(all.find("idx_sync_deleted_rows_at"), std::string::npos) << all;
  }
  // The statement that keeps a row over a deletion, for every table a deletion travels in.
  for (const sql::SyncTable& t : sql::sync_tables) {
    if (!sync_deletion_travels(t)) continue;
    auto text = sync_restamp_row_sql(t);
    ASSERT_TRUE(text.ok()) << t.key;
    EXPECT_TRUE(a.conn.prepare_uncached(*text).ok()) << *text;
  }
  // Names that are not plain SQL names are refused.
  const sql::SyncColumn bad[] = {sql::sync_key("id"), sql::sync_opt_text("x; DROP TABLE parties")};
  EXPECT_FALSE(sync_write_sql("parties", "id", bad, SyncConflict::Update).ok());
  EXPECT_FALSE(sync_write_sql("parties p", "id", {}, SyncConflict::Update).ok());
}

// The company file's triggers are SQLite's own SQL: another SQLite program
// deletes a row, and the deletion's mark comes after the version it deleted.
// A `deleted` member that is not true is no version of the row.
TEST_F(SyncChanges, AnySqliteProgramDeletesARowAndOnlyTrueDeletes) {
  Replica a("plain");
  const std::string stamp = now_rfc3339();
  exec(a.conn, "INSERT INTO parties (id, party_type, name, created_at, updated_at) VALUES ('p', 'customer', 'P', ?1, ?1)",
       {stamp});
  const std::string path = company_db_path("shop-1").value();
  sqlite3* raw = nullptr;
  ASSERT_EQ(sqlite3_open_v2(path.c_str(), &raw, SQLITE_OPEN_READWRITE, nullptr), SQLITE_OK);
  char* message = nullptr;
  const int rc = sqlite3_exec(raw, "PRAGMA foreign_keys = ON; DELETE FROM parties WHERE id = 'p';", nullptr, nullptr,
                              &message);
  EXPECT_EQ(rc, SQLITE_OK) << (message ? message : "");
  sqlite3_free(message);
  sqlite3_close(raw);
  auto mark = db::query_one_row(a.conn, "SELECT deleted_at FROM sync_deleted_rows WHERE tbl = 'parties' AND row_key = 'p'",
                                {}, db::text0);
  ASSERT_TRUE(mark.ok());
  EXPECT_GT(compare_stamps(*mark, stamp), 0) << *mark << " " << stamp;

  exec(a.conn, "INSERT INTO parties (id, party_type, name, created_at, updated_at) VALUES ('q', 'customer', 'Q', ?1, ?1)",
       {"2026-01-01T00:00:00+00:00"});
  for (const json& deleted : {json(1), json("true"), json(false), json(nullptr)}) {
    SCOPED_TRACE(deleted.dump());
    json row = {{"id", "q"}, {"deleted", deleted}, {"updated_at", format_rfc3339(now())}};
    ApplyReport report = apply_to(a, {{"parties", json::array({row})}});
    EXPECT_EQ(report.ignored_total, 1);
    EXPECT_EQ(count(a.conn, "SELECT COUNT(*) FROM parties WHERE id = 'q' AND name = 'Q'"), 1);
  }
}

// A deletion does not hold while a bill names the row: a received deletion
// of a party a bill here names leaves the party as a new version of this PC
// (stamped after the deletion, due to go out to every PC); a received bill
// for a party deleted here brings the party back from its mark and goes in,
// and this PC lists the party with the bill, named once in a sync result.
TEST_F(SyncChanges, ARowABillNamesOutlivesItsDeletion) {
  Replica a("kept");
  const std::string stamp = now_rfc3339();
  exec(a.conn, "INSERT INTO parties (id, party_type, name, created_at, updated_at) VALUES ('p', 'customer', 'Asha', ?1, ?1)", {stamp});
  exec(a.conn, "INSERT INTO invoices (id, doc_type, invoice_number, party_id, invoice_date, created_at, updated_at) "
               "VALUES ('mine', 'sale', 'INV-0005', 'p', '2026-01-04', ?1, ?1)", {stamp});
  exec(a.conn, "INSERT INTO parties (id, party_type, name, phone, created_at, updated_at) "
               "VALUES ('q', 'customer', 'Ravi', '98450', ?1, ?1)", {stamp});
  exec(a.conn, "DELETE FROM parties WHERE id = 'q'");
  const std::string deleted_there = now_rfc3339();
  json changes = {
      {"parties", json::array({json{{"id", "p"}, {"name", "Asha"}, {"deleted", true}, {"updated_at", deleted_there}}})},
      {"invoices", json::array({json{{"id", "b"}, {"doc_type", "sale"}, {"invoice_number", "INV-0009"},
                                     {"party_id", "q"}, {"party_name", "Ravi"}, {"invoice_date", "2026-01-05"},
                                     {"grand_total", 100.0}, {"updated_at", now_rfc3339()},
                                     {"lines", json::array({json{{"id", "b-l"}, {"item_name", "Tea"}}})}}})}};
  ApplyReport report = apply_to(a, changes);
  EXPECT_TRUE(report.blocked.empty());

  auto p_stamp = db::query_one_row(a.conn, "SELECT updated_at FROM parties WHERE id = 'p'", {}, db::text0);
  ASSERT_TRUE(p_stamp.ok());
  EXPECT_GT(compare_stamps(*p_stamp, deleted_there), 0) << *p_stamp;
  EXPECT_EQ(journal_of(a, "parties", "p").second, "");
  EXPECT_EQ(report.deletions_kept, (std::vector<std::pair<std::string, std::string>>{{"parties", "p"}}));
  EXPECT_EQ(count(a.conn, "SELECT COUNT(*) FROM sync_deleted_rows WHERE row_key = 'p'"), 0);

  EXPECT_EQ(count(a.conn, "SELECT COUNT(*) FROM parties WHERE id = 'q' AND name = 'Ravi' AND phone = '98450'"), 1);
  EXPECT_EQ(count(a.conn, "SELECT COUNT(*) FROM invoices WHERE id = 'b' AND party_id = 'q'"), 1);
  EXPECT_EQ(count(a.conn, "SELECT COUNT(*) FROM sync_deleted_rows WHERE row_key = 'q'"), 0);
  EXPECT_EQ(journal_of(a, "parties", "q").second, "");
  const std::string note =
      "Party \u201cRavi\u201d, deleted on this PC, is back: sale INV-0009 of 2026-01-05 names it. It stays while "
      "documents name it; delete those first if it should go.";
  ASSERT_EQ(report.kept.size(), 1u);
  EXPECT_EQ(report.kept[0].key, "q");
  EXPECT_EQ(report.kept[0].note, note);
  auto first = take_unnamed_kept_rows(a.conn);
  ASSERT_TRUE(first.ok());
  EXPECT_EQ(kept_rows_message(*first), "A deletion on this PC did not hold: " + note);
  EXPECT_TRUE(take_unnamed_kept_rows(a.conn)->empty());
  EXPECT_EQ(list_kept_rows(a.conn)->size(), 1u);
}

// A sale of an item deleted here brings the item back from its mark: the
// sale goes in with its stock movement, and this PC lists the item with it.
TEST_F(SyncChanges, AnItemASaleNamesComesBackWithTheSale) {
  Replica a("item");
  const std::string stamp = now_rfc3339();
  exec(a.conn, "INSERT INTO items (id, name, sale_price, stock_qty, created_at, updated_at) "
               "VALUES ('x', 'Soap', 40, 0, ?1, ?1)", {stamp});
  exec(a.conn, "DELETE FROM items WHERE id = 'x'");
  json sale = {{"id", "s"}, {"doc_type", "sale"}, {"invoice_number", "INV-0010"}, {"invoice_date", "2026-01-05"},
               {"grand_total", 80.0}, {"updated_at", now_rfc3339()},
               {"lines", json::array({json{{"id", "s-l"}, {"item_id", "x"}, {"item_name", "Soap"}, {"quantity", 2}}})}};
  ApplyReport report = apply_to(a, {{"invoices", json::array({sale})}});
  EXPECT_TRUE(report.blocked.empty());
  EXPECT_EQ(count(a.conn, "SELECT COUNT(*) FROM items WHERE id = 'x' AND name = 'Soap'"), 1);
  EXPECT_EQ(count(a.conn, "SELECT COUNT(*) FROM invoices WHERE id = 's'"), 1);
  EXPECT_EQ(count(a.conn, "SELECT CAST(SUM(change_qty) AS INTEGER) FROM stock_movements WHERE item_id = 'x'"), -2);
  EXPECT_EQ(count(a.conn, "SELECT CAST(stock_qty AS INTEGER) FROM items WHERE id = 'x'"), -2);
  ASSERT_EQ(report.kept.size(), 1u);
  EXPECT_EQ(report.kept[0].note,
            "Item \u201cSoap\u201d, deleted on this PC, is back: sale INV-0010 of 2026-01-05 names it. It stays while "
            "documents name it; delete those first if it should go.");
}

// A deletion's mark stays until this PC has pushed the deletion and
// kDeletionMarkKeep has passed since it was made; then it goes, with the
// journal entry of the row that is gone.
TEST_F(SyncChanges, DeletionMarksGoOncePushedAndOlderThanTheirKeep) {
  Replica a("a"), b("b");
  struct Case {
    const char* key;
    int days_old;
    bool pushed;
    bool pruned;
  };
  const Case cases[] = {
      {"old-pushed", 91, true, true},
      {"young-pushed", 89, true, false},
      {"old-unpushed", 200, false, false},
  };
  for (const Case& c : cases) {
    exec(a.conn, "INSERT INTO parties (id, party_type, name, created_at, updated_at) VALUES (?1, 'customer', ?1, ?2, ?2)",
         {c.key, now_rfc3339()});
  }
  push(a, b);
  for (const Case& c : cases) {
    if (c.pushed) exec(a.conn, "DELETE FROM parties WHERE id = ?1", {c.key});
  }
  push(a, b);
  for (const Case& c : cases) {
    if (!c.pushed) exec(a.conn, "DELETE FROM parties WHERE id = ?1", {c.key});
  }
  const TimePoint at = now();
  for (const Case& c : cases) {
    exec(a.conn, "UPDATE sync_deleted_rows SET deleted_at = ?2 WHERE tbl = 'parties' AND row_key = ?1",
         {c.key, format_rfc3339(at - std::chrono::days(c.days_old))});
  }
  auto gone = prune_deletion_marks(a.conn, at);
  ASSERT_TRUE(gone.ok()) << gone.error().message;
  EXPECT_EQ(*gone, 1);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.key);
    EXPECT_EQ(count(a.conn, "SELECT COUNT(*) FROM sync_deleted_rows WHERE tbl = 'parties' AND row_key = ?1", {c.key}),
              c.pruned ? 0 : 1);
    EXPECT_EQ(journal_of(a, "parties", c.key).first == -1, c.pruned);
  }
  // The deletion not yet pushed still goes out as one.
  CollectedChanges next = collect(a);
  ASSERT_EQ(next.changes["parties"].size(), 1u) << next.changes["parties"].dump();
  EXPECT_EQ(next.changes["parties"][0]["id"], "old-unpushed");
  EXPECT_EQ(next.changes["parties"][0]["deleted"], true);
}

}  // namespace
}  // namespace ledgora
