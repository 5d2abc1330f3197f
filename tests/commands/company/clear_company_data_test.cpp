// clear_company_data: the name check, the locks, the cloud steps, what stays,
// and a wipe that either empties every business table or changes nothing.
#include "app/connections.h"
#include "app/process_locks.h"
#include "commands/company/shop_fixture.h"

namespace ledgora::testing {
namespace {

// Fills a company with linked business rows, runs clear_company_data and compares table counts,
// settings and portal requests before and after. The batch inserts parents before the rows that
// refer to them, and kWipedTables names the tables a successful clear must empty. ClearDataTest
// opens shop1 under the name Asha Stores, which clear() sends unless told otherwise. The helpers
// take their own database connection on each call, so they see what the command has committed. The
// later tests add a portal session or a held lock to reach the cloud steps and the refusals.
constexpr const char* kBusinessData =
    "INSERT INTO parties (id, party_type, name, created_at, updated_at) VALUES ('p1', 'customer', 'Ravi', 'x', 'x');"
    "INSERT INTO item_categories (id, name) VALUES ('cat1', 'Grains');"
    "INSERT INTO items (id, name, category_id, created_at, updated_at) VALUES ('i1', 'Rice', 'cat1', 'x', 'x'),"
    " ('i2', 'Bag', NULL, 'x', 'x');"
    "INSERT INTO invoices (id, doc_type, invoice_number, party_id, invoice_date, created_at, updated_at)"
    " VALUES ('inv1', 'sale', 'INV-1', 'p1', '2026-01-01', 'x', 'x');"
    "INSERT INTO invoice_lines (id, invoice_id, item_id, item_name) VALUES ('l1', 'inv1', 'i1', 'Rice');"
    "INSERT INTO payments (id, payment_type, party_id, amount, mode, payment_date, created_at)"
    " VALUES ('pay1', 'in', 'p1', 10, 'cash', '2026-01-01', 'x');"
    "INSERT INTO payment_allocations (id, payment_id, invoice_id, amount) VALUES ('a1', 'pay1', 'inv1', 10);"
    "INSERT INTO stock_movements (id, item_id, change_qty, reason, created_at) VALUES ('m1', 'i1', 5, 'opening', 'x');"
    "INSERT INTO godowns (id, name) VALUES ('g1', 'Main');"
    "INSERT INTO item_batches (id, item_id, godown_id, batch_no, created_at, updated_at)"
    " VALUES ('b1', 'i1', 'g1', 'B-1', 'x', 'x');"
    "INSERT INTO bom_lines (id, finished_item_id, component_item_id, created_at, updated_at)"
    " VALUES ('bl1', 'i2', 'i1', 'x', 'x');"
    "INSERT INTO bom_operations (id, finished_item_id, name, created_at, updated_at) VALUES ('bo1', 'i2', 'Fill', 'x', 'x');"
    "INSERT INTO bom_costing (finished_item_id, created_at, updated_at) VALUES ('i2', 'x', 'x');"
    "INSERT INTO work_centers (id, name, created_at, updated_at) VALUES ('wc1', 'Line', 'x', 'x');"
    "INSERT INTO production_orders (id, order_number, finished_item_id, qty_planned, order_date, created_at, updated_at)"
    " VALUES ('po1', 'PO-1', 'i2', 3, '2026-01-01', 'x', 'x');"
    "INSERT INTO production_order_lines (id, order_id, component_item_id, qty_per_unit, qty_required)"
    " VALUES ('pol1', 'po1', 'i1', 1, 3);"
    "INSERT INTO production_order_operations (id, order_id, name) VALUES ('poo1', 'po1', 'Fill');"
    "INSERT INTO schedule_entries (id, title, order_id, work_center_id, start_date, end_date, created_at, updated_at)"
    " VALUES ('s1', 'Run', 'po1', 'wc1', '2026-01-01', '2026-01-02', 'x', 'x');"
    "INSERT INTO job_work_orders (id, job_number, party_id, created_at, updated_at) VALUES ('j1', 'JW-1', 'p1', 'x', 'x');"
    "INSERT INTO job_work_lines (id, job_id, item_id) VALUES ('jl1', 'j1', 'i1');"
    "INSERT INTO godowns (id, name) VALUES ('g2', 'Van');"
    "INSERT INTO stock_transfers (id, transfer_number, from_godown_id, to_godown_id, transfer_date, created_at,"
    " updated_at) VALUES ('t1', 'TR-1', 'g1', 'g2', '2026-01-01', 'x', 'x');"
    "INSERT INTO stock_transfer_lines (id, transfer_id, item_id, qty) VALUES ('tl1', 't1', 'i1', 2);"
    "INSERT INTO van_dispatches (id, dispatch_number, warehouse_godown_id, van_godown_id, dispatch_date, created_at,"
    " updated_at) VALUES ('v1', 'VD-1', 'g1', 'g2', '2026-01-01', 'x', 'x');"
    "INSERT INTO van_dispatch_lines (id, dispatch_id, item_id, qty_loaded) VALUES ('vl1', 'v1', 'i1', 1);"
    "INSERT INTO item_variants (id, item_id, name, created_at, updated_at) VALUES ('iv1', 'i1', '5 kg', 'x', 'x');"
    "INSERT INTO item_recipe_lines (id, menu_item_id, ingredient_item_id, created_at, updated_at)"
    " VALUES ('r1', 'i2', 'i1', 'x', 'x');"
    "INSERT INTO dining_orders (id, created_at, updated_at) VALUES ('d1', 'x', 'x');"
    "INSERT INTO dining_order_lines (id, order_id, item_id, item_name, created_at, updated_at)"
    " VALUES ('dl1', 'd1', 'i1', 'Rice', 'x', 'x');"
    "INSERT INTO audit_log (id, action, created_at) VALUES ('au1', 'test', 'x');";

// Every table named here needs a row in kBusinessData, or the check before the clear fails, so a
// new entry needs an insert above too. godowns is filled above but left out here, because its rows
// stay.
const char* kWipedTables[] = {
    "parties", "items", "item_categories", "invoices", "invoice_lines", "payments", "payment_allocations",
    "stock_movements", "item_batches", "bom_lines", "bom_operations", "bom_costing", "work_centers",
    "production_orders", "production_order_lines", "production_order_operations", "schedule_entries",
    "job_work_orders", "job_work_lines", "stock_transfers", "stock_transfer_lines", "van_dispatches",
    "van_dispatch_lines", "item_variants", "item_recipe_lines", "dining_orders", "dining_order_lines", "audit_log"};

class ClearDataTest : public ShopFixture {
 protected:
  // The clear compares the typed name with the saved one and refuses a blank name, so the profile
  // has to be saved before clear() can succeed.
  void SetUp() override {
    open("shop1");
    ok("save_business_profile", R"({"profile":{"name":"Asha Stores"}})");
  }

  // The rows depend on one another: allocation a1, for example, points to payment pay1 and invoice
  // inv1, so the wipe has to cope with links as well as with filled tables. A failed ASSERT leaves
  // this helper but not the calling test.
  void add_business_data() {
    db::Connection conn = company_db("shop1");
    auto r = conn.execute_batch(kBusinessData);
    ASSERT_TRUE(r.ok()) << r.error().message;
  }

  // Row counts of every table of the company database.
  std::map<std::string, int64_t> all_counts() {
    // Table names come from sqlite_master, so a table added to the schema is covered without a
    // change here. Counts do not show a changed value inside a row, which is why settings are
    // compared separately.
    db::Connection conn = company_db("shop1");
    std::map<std::string, int64_t> out;
    auto tables = db::query_all_rows(conn, "SELECT name FROM sqlite_master WHERE type = 'table'", {}, db::text0);
    for (const auto& t : tables.value()) out[t] = count(conn, "SELECT COUNT(*) FROM \"" + t + "\"");
    return out;
  }

  // The empty default address suits the signed-out tests. With a session that has a token, a blank
  // address is refused.
  std::string clear(const std::string& confirm = "Asha Stores", const std::string& url = "") {
    return call("clear_company_data", json{{"confirmName", confirm}, {"apiBaseUrl", url}}.dump());
  }

  // Replaces a key that already exists, so a test can override what an earlier step or the clear
  // itself has stored.
  void put_settings(const std::vector<std::pair<std::string, std::string>>& kv) {
    db::Connection conn = company_db("shop1");
    for (const auto& [k, v] : kv) {
      ASSERT_TRUE(db::execute(conn, "INSERT OR REPLACE INTO settings (key, value) VALUES (?1, ?2)", {k, v}).ok());
    }
  }
  // Key and value travel as one text and are split at the first equals sign: a=b=c would give key
  // a and value b=c. A key must therefore not contain that sign.
  std::map<std::string, std::string> settings() {
    db::Connection conn = company_db("shop1");
    std::map<std::string, std::string> out;
    auto rows = db::query_all_rows(conn, "SELECT key || '=' || value FROM settings", {}, db::text0);
    for (const auto& row : rows.value()) out[row.substr(0, row.find('='))] = row.substr(row.find('=') + 1);
    return out;
  }
};

TEST_F(ClearDataTest, NameMustMatchExactlyAfterTrimming) {
  add_business_data();
  auto before = all_counts();
  const std::string refused = R"({"err":"invalid input: type the exact company name to confirm clear data"})";
  // This differs from the saved name in case alone, so the comparison is case-sensitive.
  EXPECT_EQ(clear("asha stores"), refused);
  EXPECT_EQ(clear(""), refused);
  EXPECT_EQ(all_counts(), before);
  EXPECT_EQ(clear("  Asha Stores \t"), R"({"ok":null})");

  // With a blank saved name, both sides are empty after trimming and would match. The refusal must
  // still come, or an empty confirmation would clear a nameless shop.
  ok("save_business_profile", R"({"profile":{"name":"   "}})");
  EXPECT_EQ(clear("   "), refused);
  EXPECT_EQ(clear(""), refused);
}

TEST_F(ClearDataTest, WingDataClearsCompletelyAndSetUpStays) {
  add_business_data();
  auto before = all_counts();
  // Each table must hold rows beforehand, otherwise a count of 0 after the clear would prove
  // nothing.
  for (const char* t : kWipedTables) ASSERT_GT(before[t], 0) << t;
  // kBusinessData does not fill these two tables, so their rows come with the company itself and
  // have to outlast the clear.
  ASSERT_GT(before["item_units"], 0);
  ASSERT_GT(before["payment_modes"], 0);

  EXPECT_EQ(clear(), R"({"ok":null})");
  auto after = all_counts();
  for (const char* t : kWipedTables) EXPECT_EQ(after[t], 0) << t;
  // Compared with the earlier count instead of a fixed number. For godowns that count includes g1
  // and g2, so places added by the user stay as well.
  for (const char* t : {"item_units", "payment_modes", "godowns", "business_profile", "printer_profiles",
                        "invoice_templates", "users_local"}) {
    EXPECT_EQ(after[t], before[t]) << t;
  }
  EXPECT_EQ(call("current_company_id"), R"({"ok":"shop1"})");
  EXPECT_EQ(portal_.request_count(), 0u);
}

TEST_F(ClearDataTest, FailureInTheMiddleLeavesEveryRow) {
  add_business_data();
  put_settings({{"invoice.footer", "Thanks"}, {"sync.cursor", "2026-05-01T00:00:00Z"}});
  {
    db::Connection conn = company_db("shop1");
    // The trigger aborts the first delete of an invoice row, so it needs inv1 to be there.
    // Anything the wipe removed before reaching invoices has to be rolled back with it, and the
    // trigger's text becomes the command's error.
    ASSERT_TRUE(conn.execute_batch("CREATE TRIGGER no_wipe BEFORE DELETE ON invoices BEGIN "
                                   "SELECT RAISE(ABORT, 'invoices are kept'); END;")
                    .ok());
  }
  auto before = all_counts();
  // A successful clear rewrites values such as sync.cursor without changing the number of rows, so
  // a half-done change to the settings could slip past the counts.
  auto settings_before = settings();
  EXPECT_EQ(clear(), R"({"err":"database error: invoices are kept"})");
  EXPECT_EQ(all_counts(), before);
  EXPECT_EQ(settings(), settings_before);
}

TEST_F(ClearDataTest, SettingsThatSurvive) {
  // These eleven keys meet different fates. The organization id, sync.last_at, the live epoch and
  // the two Google Drive keys stay as they are. The cursor, the local backup switch and the
  // retention days are reset. sync.push_since, owner_account_email and pos.coupons disappear.
  put_settings({{"sync.organization_id", "org-9"},
                {"sync.cursor", "2026-05-01T00:00:00Z"},
                {"sync.last_at", "2026-05-02T00:00:00Z"},
                {"sync.live_epoch", "4"},
                {"sync.push_since", "2026-05-01T00:00:00Z"},
                {"backup_gdrive_enabled", "1"},
                {"backup_gdrive_email", "asha@gmail.com"},
                {"backup_local_enabled", "1"},
                {"backup_retention_days", "7"},
                {"owner_account_email", "asha@example.com"},
                {"pos.coupons", "[]"}});
  {
    db::Connection conn = company_db("shop1");
    // One history row for each destination: the cloud and gdrive rows stay, the local and usb rows
    // go.
    ASSERT_TRUE(conn.execute_batch(
                        "INSERT INTO backup_history (id, company_id, created_at, destination, path_or_file_id) VALUES "
                        "('h1', 'shop1', 'x', 'local', '/a'), ('h2', 'shop1', 'x', 'cloud', 'f'), "
                        "('h3', 'shop1', 'x', 'gdrive', 'g'), ('h4', 'shop1', 'x', 'usb', '/b');")
                    .ok());
  }
  // The schedule is held in the app preferences as well as in the company settings, and the clear
  // has to turn off both. Starting from daily makes that change visible.
  ASSERT_TRUE(app_pref_set("backup_schedule", "daily").ok());

  EXPECT_EQ(clear(), R"({"ok":null})");
  // The whole map is compared, so an extra or missing key fails too. The retention goes from 7 to
  // 30 days and the cursor to the start of 1970. backup_cloud_enabled, backup_schedule,
  // backup_last_auto_at and backup_local_path were not put in above, so the clear writes them
  // itself.
  EXPECT_EQ(settings(), (std::map<std::string, std::string>{{"sync.organization_id", "org-9"},
                                                            {"sync.cursor", "1970-01-01T00:00:00.000Z"},
                                                            {"sync.last_at", "2026-05-02T00:00:00Z"},
                                                            {"sync.live_epoch", "4"},
                                                            {"backup_gdrive_enabled", "1"},
                                                            {"backup_gdrive_email", "asha@gmail.com"},
                                                            {"backup_local_enabled", "0"},
                                                            {"backup_cloud_enabled", "0"},
                                                            {"backup_schedule", "off"},
                                                            {"backup_last_auto_at", ""},
                                                            {"backup_local_path", ""},
                                                            {"backup_retention_days", "30"}}));
  db::Connection conn = company_db("shop1");
  EXPECT_EQ(count(conn, "SELECT COUNT(*) FROM backup_history WHERE id IN ('h2', 'h3')"), 2);
  // The count before proves that h2 and h3 are there; this one proves that nothing else is.
  EXPECT_EQ(count(conn, "SELECT COUNT(*) FROM backup_history"), 2);
  EXPECT_EQ(app_pref_get("backup_schedule").value(), std::optional<std::string>("off"));
  EXPECT_EQ(app_pref_get("backup_last_auto_at").value(), std::optional<std::string>(""));
}

TEST_F(ClearDataTest, SignedInResetsTheLiveCloudShopFirst) {
  sign_in("asha@example.com", "tok-1");
  put_settings({{"sync.live_epoch", "5"}});
  add_business_data();
  // An address of blanks counts as none. With a token present the clear stops here, before any
  // backup or wipe.
  EXPECT_EQ(clear("Asha Stores", "  "),
            R"({"err":"invalid input: cannot clear data while signed in without a cloud API URL — the old shop would be lost"})");

  portal_.reply("POST", "/api/backups", 201, R"({"id":"b1"})");  // the backup taken first
  // The order is backup, portal reset, local wipe. When the reset fails, the wipe must not start,
  // because the live cloud shop would still hold the old data.
  portal_.reply("POST", "/api/sync/reset", 500, "boom");
  auto before = all_counts();
  EXPECT_EQ(clear("Asha Stores", base()), R"({"err":"network error: could not reset live cloud shop (500 Internal Server Error): boom"})");
  // Only the cloud backup taken first is recorded.
  auto after = all_counts();
  EXPECT_EQ(after["backup_history"], 1);
  // The one table allowed to differ is taken out on both sides, so the comparison covers all the
  // others.
  after.erase("backup_history");
  before.erase("backup_history");
  EXPECT_EQ(after, before);

  portal_.reply("POST", "/api/sync/reset", 200, R"({"ok":true,"live_sync_epoch":8})");
  // The blanks and the slash around the address are dropped before the path is added.
  EXPECT_EQ(clear("Asha Stores", " " + base() + "/ "), R"({"ok":null})");
  // The reset being the last request shows that the clear sends the portal nothing after it.
  RecordedRequest reset = portal_.last_request();
  EXPECT_EQ(reset.path, "/api/sync/reset");
  EXPECT_EQ(reset.header("Authorization"), "Bearer tok-1");
  EXPECT_EQ(json::parse(reset.body), (json{{"organization_id", "shop1"}}));  // no sync.organization_id: the id
  // The epoch from the answer, 8, replaces the 5 stored at the start.
  EXPECT_EQ(settings()["sync.live_epoch"], "8");
  EXPECT_EQ(all_counts()["parties"], 0);

  // Zero, a number sent as text and an answer that is not JSON all carry no usable epoch. The
  // portal did accept the reset, so the clear goes on and the stored 8 stays.
  for (const char* reply : {R"({"live_sync_epoch":0})", R"({"live_sync_epoch":"9"})", "not json"}) {
    portal_.reply("POST", "/api/sync/reset", 200, reply);
    EXPECT_EQ(clear("Asha Stores", base()), R"({"ok":null})") << reply;
    EXPECT_EQ(settings()["sync.live_epoch"], "8") << reply;
  }
  // Unlike the 500 above, a 404 does not stop the clear. This call also shows that a stored
  // sync.organization_id is sent in place of the company id.
  portal_.reply("POST", "/api/sync/reset", 404, "");
  put_settings({{"sync.organization_id", "org-7"}});
  EXPECT_EQ(clear("Asha Stores", base()), R"({"ok":null})");
  EXPECT_EQ(json::parse(portal_.last_request().body), (json{{"organization_id", "org-7"}}));
}

TEST_F(ClearDataTest, EmptyTokenMakesNoRequest) {
  // A session with an e-mail but no token skips the cloud steps, so the blank address that was
  // refused for tok-1 is accepted here.
  sign_in("asha@example.com", std::nullopt);
  add_business_data();
  EXPECT_EQ(clear("Asha Stores", ""), R"({"ok":null})");
  EXPECT_EQ(portal_.request_count(), 0u);
  EXPECT_EQ(all_counts()["items"], 0);
}

TEST_F(ClearDataTest, RefusedWhileABackupRuns) {
  add_business_data();
  auto before = all_counts();
  {
    // The lock lasts as long as held does, so the clear has to run inside this block to be
    // refused.
    auto held = try_lock_backup();
    ASSERT_TRUE(held.ok());
    EXPECT_EQ(clear(), R"({"err":"backup error: A backup is already running"})");
  }
  EXPECT_EQ(all_counts(), before);
  EXPECT_EQ(clear(), R"({"ok":null})");  // both locks were released again
  // Each lock can be taken again if the clear has let it go, and the temporary that holds it is
  // gone at the end of the statement.
  EXPECT_TRUE(try_lock_backup().ok());
  EXPECT_TRUE(try_lock_sync().has_value());
}

TEST_F(ClearDataTest, NoCompanyOpen) {
  ok("close_company");
  // The default name would have matched, so the answer comes from the missing company alone.
  EXPECT_EQ(clear(), R"({"err":"not found: no company is currently open"})");
}

}  // namespace
}  // namespace ledgora::testing
