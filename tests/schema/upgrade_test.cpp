// Databases left by older builds: each reaches the current schema with its
// rows kept and references to re-keyed seeded rows repointed.
#include <gtest/gtest.h>

#include "describe_db.h"
#include "fixtures.h"
#include "schema/company_db.h"
#include "support/test_env.h"

namespace ledgora {
namespace {
using namespace schema_test;

// Ids worked out independently (Python's uuid.uuid5 in the seed namespace).
constexpr const char* kOld1Pcs = "039792c0-b2a6-5e42-967a-df90bdd1e880";
// The kOld1 ids are those expected for company "old1", which has no organization to take its scope
// from.
constexpr const char* kOld1Kg = "16ad7c25-a759-58c1-ae9b-aeaea9ecaa8f";
constexpr const char* kOld1Box = "c9f3730b-8292-55fc-acc0-eca3267d3bd1";
constexpr const char* kOld1Godown = "77c409a7-e1b0-54c4-a46c-20e6d6cab2ff";
constexpr const char* kOld1Mains = "e77e7b32-bcd4-5f8f-8a53-57299f7e0abc";
constexpr const char* kOld1Cash = "63c26318-5c42-565d-a3c7-4421ce3cac1b";
// The kOrg ids belong to organization "org-42". Companies shopx and shopy both expect them, so the
// organization decides the id and the company does not.
constexpr const char* kOrgPcs = "34ed9b7f-d3ce-5135-b669-0761faed0f9a";
constexpr const char* kOrgKg = "038a0215-52cb-5e95-b269-30c3be35a959";
constexpr const char* kOrgGodown = "94d7fbce-5fcd-54ac-a34b-f7396524667b";
constexpr const char* kOrgMains = "b202eaed-8ff2-5619-bb92-5092644f761e";
constexpr const char* kOrgCash = "96ef8123-aa0a-535b-abe0-322bb6d14f90";
// The ids a version 16 database holds for its seeded units. shopy and shopz start from the same
// ones, so they do not depend on the company.
constexpr const char* kLegacyPcs = "43840108-5214-54a5-98e6-475e35be9dc4";
constexpr const char* kLegacyKg = "956ffeea-d498-5d3c-a408-44d7fe6b7b86";

// Each test builds an old file in an inner scope, so that its connection is closed, and then calls
// open() to have the file upgraded.
class Upgrade : public ::testing::Test {
 protected:
  // Throws instead of asserting, because an ASSERT macro cannot leave a function that returns a
  // value; the test framework reports the exception as a failure of the running test.
  db::Connection open(const std::string& company_id) {
    auto c = open_company_db(company_id);
    if (!c.ok()) throw std::runtime_error(c.error().display());
    return std::move(c).value();
  }
  // Takes the schema part alone, since an upgraded shop holds rows of its own and can match a
  // fresh company only in its structure.
  static std::string golden_schema() { return schema_part(read_test_file("fresh_company_db.golden")); }

  // Made before the test body runs and destroyed after it, so it outlasts the connections opened
  // there.
  testing::TempDataDir data_;
};

// The oldest form goes through the whole upgrade. Seeded rows change their ids and the references
// follow, while rows the shop added itself keep theirs.
TEST_F(Upgrade, Version0ShopKeepsItsRowsAndRepointsSeededKeys) {
  {
    auto old = open_unmigrated("old1");
    exec(old, kVersion0Shop);
  }
  auto conn = open("old1");
  // An upgraded file must end with the same structure as a newly made one.
  EXPECT_TRUE(same_text(describe_schema(conn), golden_schema()));

  EXPECT_EQ(value_of(conn, "SELECT unit_id FROM items WHERE id = 'i-pen'"), kOld1Pcs);
  EXPECT_EQ(value_of(conn, "SELECT unit_id || ' ' || category_id FROM items WHERE id = 'i-rice'"),
            std::string(kOld1Kg) + " " + kOld1Mains);
  // A category the user created is not re-keyed, unlike the seeded one of i-rice above.
  EXPECT_EQ(value_of(conn, "SELECT category_id FROM items WHERE id = 'i-pen'"), "c-user");
  // The shop's own edit of a seeded unit survives the base batch and the re-keying.
  EXPECT_EQ(value_of(conn, "SELECT name || '/' || short FROM item_units WHERE id = '" +
                               std::string(kOld1Box) + "'"),
            "Carton/CTN");
  EXPECT_EQ(value_of(conn, "SELECT unit_id FROM items WHERE id = 'i-pens'"), kOld1Box);
  // The total shows that re-keying replaced the seeded units: an old row left beside its new one
  // would push the count past 8.
  EXPECT_EQ(count_of(conn, "SELECT COUNT(*) FROM item_units"), 8);
  // A UUID in text form has 36 characters, 32 digits and 4 hyphens, so a readable key such as
  // unit-pcs would be counted here.
  EXPECT_EQ(count_of(conn, "SELECT COUNT(*) FROM item_units WHERE length(id) <> 36"), 0);
  EXPECT_EQ(value_of(conn, "SELECT name FROM item_categories WHERE id = '" + std::string(kOld1Mains) + "'"),
            "Mains");

  // The first movement pointed at the seeded godown and follows its new id; the second points at
  // the shop's own and stays as it was.
  EXPECT_EQ(value_of(conn, "SELECT godown_id FROM stock_movements WHERE id = 'mv-1'"), kOld1Godown);
  EXPECT_EQ(value_of(conn, "SELECT godown_id FROM stock_movements WHERE id = 'mv-2'"), "g-back");
  EXPECT_EQ(
      value_of(conn, "SELECT name || '|' || address || '|' || godown_kind FROM godowns WHERE id = 'g-back'"),
      "Back room|Lane 2|warehouse");
  EXPECT_EQ(count_of(conn, "SELECT COUNT(*) FROM godowns WHERE created_at IS NULL OR updated_at IS NULL"), 0);

  EXPECT_EQ(value_of(conn, "SELECT updated_at FROM payments WHERE id = 'pay-1'"),
            "2023-04-04T10:00:00+00:00");
  // Joining with || also pins the stored types, as a REAL reads "118.0" and an INTEGER "0". A NULL
  // in one column would make the whole text NULL, so this covers missing values as well.
  EXPECT_EQ(value_of(conn, "SELECT grand_total || '|' || print_count || '|' || party_id FROM invoices"),
            "118.0|0|p-ravi");
  EXPECT_EQ(value_of(conn, "SELECT item_name || '|' || quantity FROM invoice_lines WHERE id = 'line-1'"),
            "Pen|10.0");
  // The brackets make an empty business type visible in the joined text.
  EXPECT_EQ(
      value_of(conn, "SELECT name || '|' || gstin || '|[' || business_type || ']' FROM business_profile"),
      "Old Shop|27AAAAA0000A1Z5|[]");
  EXPECT_EQ(value_of(conn, "SELECT price_mode FROM parties WHERE id = 'p-ravi'"), "retail");
  EXPECT_EQ(value_of(conn, "SELECT value FROM settings WHERE key = 'invoice.footer'"), "Thank you");
  EXPECT_EQ(value_of(conn, "SELECT name FROM payment_modes WHERE id = '" + std::string(kOld1Cash) + "'"),
            "Cash");
  EXPECT_EQ(count_of(conn, "SELECT COUNT(*) FROM pragma_foreign_key_check"), 0);
}

// In the first form an order had to name a table. The upgrade rebuilds dining_orders to lift that
// rule and must carry over the orders and their lines.
TEST_F(Upgrade, FirstFormDiningOrdersAreRebuiltWithTheirRows) {
  {
    auto old = open_unmigrated("cafe");
    build_at_version(old, "cafe", 10);
    // Guards the setup: if the file did not start in the first form, the checks below would pass
    // without a rebuild. The column name is quoted because NOTNULL is an SQL keyword.
    ASSERT_EQ(
        value_of(old, "SELECT \"notnull\" FROM pragma_table_info('dining_orders') WHERE name = 'table_id'"),
        "1");
    // One open and one paid order, so that notes and invoice_id are each seen both filled and
    // NULL. The line of o1 shows whether child rows survive the replacement of their parent table.
    exec(old,
         "INSERT INTO dining_tables (id, name, created_at, updated_at) VALUES ('t1', 'Table 1', 'c', 'u');"
         "INSERT INTO dining_orders (id, table_id, status, notes, invoice_id, created_at, updated_at) VALUES"
         " ('o1', 't1', 'open', 'window seat', NULL, '2024-01-05T10:00:00+00:00', "
         "'2024-01-05T10:05:00+00:00'),"
         " ('o2', 't1', 'paid', NULL, 'inv-9', '2024-01-04T10:00:00+00:00', '2024-01-04T11:00:00+00:00');"
         "INSERT INTO dining_order_lines (id, order_id, item_name, quantity, price, kot_sent, created_at, "
         "updated_at)"
         " VALUES ('l1', 'o1', 'Tea', 2, 15, 1, 'c', 'u');");
  }
  auto conn = open("cafe");
  EXPECT_TRUE(same_text(describe_schema(conn), golden_schema()));
  // Ends in "id = " so that each check can append a quoted id. quote() writes a NULL as the word
  // NULL; joined bare, it would turn the whole text NULL.
  const char* row =
      "SELECT id || '|' || table_id || '|' || order_type || '|' || quote(token_no) || '|' || status || '|' ||"
      " quote(notes) || '|' || quote(invoice_id) || '|' || bill_discount || '|' || guest_count || '|' ||"
      " created_at || '|' || updated_at FROM dining_orders WHERE id = ";
  EXPECT_EQ(
      value_of(conn, std::string(row) + "'o1'"),
      "o1|t1|dine_in|NULL|open|'window seat'|NULL|0.0|0|2024-01-05T10:00:00+00:00|2024-01-05T10:05:00+00:00");
  EXPECT_EQ(value_of(conn, std::string(row) + "'o2'"),
            "o2|t1|dine_in|NULL|paid|NULL|'inv-9'|0.0|0|2024-01-04T10:00:00+00:00|2024-01-04T11:00:00+00:00");
  EXPECT_EQ(value_of(conn, "SELECT item_name || '|' || kot_sent || '|' || voided FROM dining_order_lines"),
            "Tea|1|0");
  // In LIKE, "_" stands for one character, so the pattern matches names with something after
  // "dining_orders", such as dining_orders_v11 or dining_orders__svc, but not the table itself.
  EXPECT_EQ(count_of(conn, "SELECT COUNT(*) FROM sqlite_master WHERE name LIKE 'dining_orders_%'"), 0);
  // A parcel order has no table once rebuilt.
  exec(
      conn,
      "INSERT INTO dining_orders (id, order_type, created_at, updated_at) VALUES ('p1', 'parcel', 'c', 'u')");
}

// A rebuild by an older build stopped after dropping dining_orders and before
// renaming its new table; and a run where two leftovers qualify.
TEST_F(Upgrade, InterruptedDiningRebuildsAreRecovered) {
  // The columns without the table name, so that one text can create either leftover table.
  const char* new_form =
      " (id TEXT PRIMARY KEY, table_id TEXT, order_type TEXT NOT NULL DEFAULT 'dine_in', token_no TEXT,"
      " status TEXT NOT NULL DEFAULT 'open', notes TEXT, invoice_id TEXT, bill_discount REAL NOT NULL "
      "DEFAULT 0,"
      " guest_count INTEGER NOT NULL DEFAULT 0, created_at TEXT NOT NULL, updated_at TEXT NOT NULL);";
  // The leftovers are SQL run on the old file, and kept_order is the full text expected from
  // dining_orders afterwards.
  struct Case {
    const char* company;
    std::string leftovers;
    const char* kept_order;
  };
  // In svc1 the single leftover is taken over with its values, such as the discount of 12.5. In
  // both1 each leftover holds an order and the one in dining_orders_v11 is kept; it sets no type
  // or discount, so the defaults dine_in and 0.0 appear.
  const Case cases[] = {
      {"svc1",
       std::string("DROP TABLE dining_orders; CREATE TABLE dining_orders__svc") + new_form +
           "INSERT INTO dining_orders__svc (id, order_type, token_no, bill_discount, created_at, updated_at)"
           " VALUES ('svc-order', 'parcel', 'T7', 12.5, 'c', 'u');",
       "svc-order|parcel|T7|12.5"},
      {"both1",
       std::string("DROP TABLE dining_orders; CREATE TABLE dining_orders_v11") + new_form +
           "CREATE TABLE dining_orders__svc" + new_form +
           "INSERT INTO dining_orders_v11 (id, table_id, token_no, created_at, updated_at)"
           " VALUES ('v11-order', 't2', 'T1', 'c', 'u');"
           "INSERT INTO dining_orders__svc (id, token_no, created_at, updated_at) VALUES ('svc-order', 'T9', "
           "'c', 'u');",
       "v11-order|dine_in|T1|0.0"},
  };
  for (const Case& c : cases) {
    {
      auto old = open_unmigrated(c.company);
      // Version 11 is built normally first; the leftovers then drop its dining_orders, which gives
      // the state of a rebuild that stopped halfway.
      build_at_version(old, c.company, 11);
      exec(old, c.leftovers);
    }
    auto conn = open(c.company);
    EXPECT_TRUE(same_text(describe_schema(conn), golden_schema())) << c.company;
    // No WHERE clause, on purpose: if the orders of both leftovers were merged, group_concat would
    // join them with a comma and the text would differ.
    EXPECT_EQ(
        value_of(conn,
                 "SELECT group_concat(id || '|' || order_type || '|' || token_no || '|' || bill_discount)"
                 " FROM dining_orders"),
        c.kept_order);
    // The leftover that was not chosen must be gone too.
    EXPECT_EQ(count_of(conn, "SELECT COUNT(*) FROM sqlite_master WHERE name LIKE 'dining_orders_%'"), 0)
        << c.company;
  }
}

// With a current dining_orders in place, leftovers are not a source of orders: they are dropped
// and the existing order stays.
TEST_F(Upgrade, LeftoverTablesAreDroppedOnceDiningOrdersIsCurrent) {
  {
    // The first open makes a current database, and the leftovers are then put beside it. Their
    // columns are too few for an orders table, which does not matter as they are to be dropped.
    auto conn = open("cafe2");
    exec(conn,
         "INSERT INTO dining_orders (id, token_no, created_at, updated_at) VALUES ('o1', 'T3', 'c', 'u');"
         "CREATE TABLE dining_orders_v11 (id TEXT PRIMARY KEY, token_no TEXT);"
         "CREATE TABLE dining_orders__svc (id TEXT PRIMARY KEY);");
  }
  auto conn = open("cafe2");
  EXPECT_TRUE(same_text(describe_schema(conn), golden_schema()));
  EXPECT_EQ(value_of(conn, "SELECT id || token_no FROM dining_orders"), "o1T3");
}

// Readable keys such as unit-pcs go straight to the ids of the organization, even though the
// company has an id of its own.
TEST_F(Upgrade, ReadableKeysAtVersion15TakeTheOrganizationScope) {
  {
    auto old = open_unmigrated("shopx");
    build_at_version(old, "shopx", 15);
    // The organization id is stored with spaces and a tab around it, and the ids expected below
    // are those of plain "org-42", so it has to be trimmed before it is used. The category is
    // added here under its readable key, to be re-keyed with the rest.
    exec(old,
         "INSERT INTO settings VALUES ('sync.organization_id', '  org-42 \t');"
         "INSERT INTO item_categories (id, name) VALUES ('cat-mains', 'Mains');"
         "INSERT INTO items (id, name, unit_id, category_id, created_at, updated_at)"
         " VALUES ('i1', 'Thali', 'unit-pcs', 'cat-mains', 'c', 'u');"
         "INSERT INTO stock_movements (id, item_id, godown_id, change_qty, reason, created_at)"
         " VALUES ('m1', 'i1', 'godown-main', 4, 'opening', 'c');");
  }
  auto conn = open("shopx");
  EXPECT_TRUE(same_text(describe_schema(conn), golden_schema()));
  EXPECT_EQ(value_of(conn, "SELECT unit_id || ' ' || category_id FROM items"),
            std::string(kOrgPcs) + " " + kOrgMains);
  EXPECT_EQ(value_of(conn, "SELECT godown_id FROM stock_movements"), kOrgGodown);
  EXPECT_EQ(value_of(conn, "SELECT name FROM item_units WHERE id = '" + std::string(kOrgPcs) + "'"), "Piece");
  EXPECT_EQ(value_of(conn, "SELECT name FROM payment_modes WHERE id = '" + std::string(kOrgCash) + "'"),
            "Cash");
  EXPECT_EQ(value_of(conn, "SELECT name FROM godowns WHERE id = '" + std::string(kOrgGodown) + "'"),
            "Main Store");
  // The sum covers three seeded tables at once. With the 8 units that the other upgrades end with,
  // 6 rows remain for payment modes and godowns; a readable row left beside its new one would
  // raise it.
  EXPECT_EQ(count_of(conn,
                     "SELECT (SELECT COUNT(*) FROM item_units) + (SELECT COUNT(*) FROM payment_modes)"
                     " + (SELECT COUNT(*) FROM godowns)"),
            14);
  EXPECT_EQ(count_of(conn, "SELECT COUNT(*) FROM pragma_foreign_key_check"), 0);
}

// Two rows stand for the same unit, one under its legacy id and one under its readable key. Both
// must end as a single row, with the items of each pointing at it.
TEST_F(Upgrade, LegacyKeysAtVersion16AndAReadableDuplicate) {
  {
    auto old = open_unmigrated("shopy");
    build_at_version(old, "shopy", 16);
    // Guards the setup: the file has to start from the legacy ids, or their change would not be
    // tested.
    ASSERT_EQ(value_of(old, "SELECT id FROM item_units WHERE name = 'Piece'"), kLegacyPcs);
    // A readable-key row beside the legacy one, as a second PC could leave it.
    exec(old,
         "INSERT INTO settings VALUES ('sync.organization_id', 'org-42');"
         "INSERT INTO item_units (id, name, short) VALUES ('unit-kg', 'Kilo (old row)', 'KILO');"
         "INSERT INTO items (id, name, unit_id, created_at, updated_at) VALUES"
         " ('i1', 'Pen', '" +
             std::string(kLegacyPcs) +
             "', 'c', 'u'), ('i2', 'Rice', 'unit-kg', 'c', 'u'),"
             " ('i3', 'Dal', '" +
             std::string(kLegacyKg) + "', 'c', 'u');");
  }
  auto conn = open("shopy");
  EXPECT_TRUE(same_text(describe_schema(conn), golden_schema()));
  // i2 used the readable key and i3 the legacy id, and both end at the same kilogram. The inner
  // query sorts by id, so that group_concat takes the items in that order.
  EXPECT_EQ(value_of(conn, "SELECT group_concat(unit_id, ' ') FROM (SELECT unit_id FROM items ORDER BY id)"),
            std::string(kOrgPcs) + " " + kOrgKg + " " + kOrgKg);
  // The legacy row's name and short form win over those of the duplicate, "Kilo (old row)" and
  // "KILO".
  EXPECT_EQ(
      value_of(conn, "SELECT name || '/' || short FROM item_units WHERE id = '" + std::string(kOrgKg) + "'"),
      "Kilogram/KG");
  // 8 rather than 9, as the duplicate was merged and not re-keyed into a row of its own.
  EXPECT_EQ(count_of(conn, "SELECT COUNT(*) FROM item_units"), 8);
  EXPECT_EQ(count_of(conn, "SELECT COUNT(*) FROM pragma_foreign_key_check"), 0);
}

// An organization id of spaces counts as none, so there is no new scope and the seeded rows keep
// the ids they had. Taking the spaces as a scope would move them all to other ids.
TEST_F(Upgrade, BlankOrganizationKeepsTheLegacyIds) {
  {
    auto old = open_unmigrated("shopz");
    build_at_version(old, "shopz", 16);
    exec(old, "INSERT INTO settings VALUES ('sync.organization_id', '   ')");
  }
  auto conn = open("shopz");
  EXPECT_TRUE(same_text(describe_schema(conn), golden_schema()));
  EXPECT_EQ(value_of(conn, "SELECT id FROM item_units WHERE name = 'Piece'"), kLegacyPcs);
  // Found by code, so the check on the id does not depend on the id itself.
  EXPECT_EQ(value_of(conn, "SELECT id FROM payment_modes WHERE code = 'cash'"),
            "961ad776-f995-58fc-a7d0-7097691c6fe6");
}

// Two restaurants take different ways: rest1 is a real one and has its items re-classified, rest2
// is a retail shop with the wrong type and is set back.
TEST_F(Upgrade, RestaurantAtVersion17) {
  // The type has spaces and a capital letter. It must still count as a restaurant, while the
  // stored text stays as the user wrote it.
  const char* profile =
      "INSERT INTO business_profile (id, name, business_type, created_at, updated_at)"
      " VALUES (1, 'Dosa Corner', ' Restaurant ', '2024-01-01T00:00:00+00:00', '2024-01-01T00:00:00+00:00');";
  // One item for each way a kind is decided. leaves has only a purchase price and becomes raw;
  // dosa has a sale price and becomes a dish, its blank image path not counting as a picture;
  // special becomes a dish by its picture alone; sugar has no sign either way and stays raw.
  // batter has no price or picture, just a recipe line that uses it as an ingredient, and ends
  // raw.
  const char* menu =
      "INSERT INTO items (id, name, sale_price, purchase_price, image_path, item_kind, stock_qty, "
      "opening_stock,"
      " created_at, updated_at) VALUES"
      " ('leaves', 'Tea leaves', 0, 200, NULL, 'dish', 5, 5, 'c', 'u'),"
      " ('dosa', 'Masala Dosa', 80, 0, '  ', 'raw', 3, 3, 'c', 'u'),"
      " ('special', 'Special', 0, 0, 'special.png', 'raw', 0, 0, 'c', 'u'),"
      " ('sugar', 'Sugar', 0, 0, NULL, 'raw', 2, 2, 'c', 'u'),"
      " ('batter', 'Rice batter', 0, 0, NULL, 'dish', 0, 0, 'c', 'u');"
      "INSERT INTO item_recipe_lines (id, menu_item_id, ingredient_item_id, qty, created_at, updated_at)"
      " VALUES ('r1', 'dosa', 'batter', 0.2, 'c', 'u');";
  {
    auto old = open_unmigrated("rest1");
    build_at_version(old, "rest1", 17);
    exec(old, std::string(profile) + menu);
  }
  {
    auto conn = open("rest1");
    EXPECT_TRUE(same_text(describe_schema(conn), golden_schema()));
    // The old updated_at shows that the profile row was not rewritten.
    EXPECT_EQ(value_of(conn, "SELECT business_type || '|' || updated_at FROM business_profile"),
              " Restaurant |2024-01-01T00:00:00+00:00");
    // Items that end as dishes lose their counted stock, dosa going from 3 to 0, while leaves
    // keeps its 5 because it is settled as raw before dishes are zeroed.
    EXPECT_EQ(
        value_of(
            conn,
            "SELECT group_concat(id || ':' || item_kind || ':' || stock_qty || ':' || opening_stock, ' ')"
            " FROM (SELECT * FROM items ORDER BY id)"),
        "batter:raw:0.0:0.0 dosa:dish:0.0:0.0 leaves:raw:5.0:5.0 special:dish:0.0:0.0 sugar:raw:2.0:2.0");
  }
  // The retail sample data left a restaurant type behind: back to retail.
  {
    auto old = open_unmigrated("rest2");
    build_at_version(old, "rest2", 17);
    exec(old, std::string(profile) +
                  "INSERT INTO items (id, name, sale_price, stock_qty, created_at, updated_at)"
                  " VALUES ('nb', 'Notebook A4', 50, 10, 'c', 'u');");
  }
  auto conn = open("rest2");
  EXPECT_EQ(value_of(conn, "SELECT business_type FROM business_profile"), "retail");
  // The pattern is a date, a space and a time. The inserted value has a "T" and an offset and
  // cannot match, so a count of 1 proves that the row was stamped anew without knowing the moment.
  EXPECT_EQ(count_of(conn,
                     "SELECT COUNT(*) FROM business_profile WHERE updated_at GLOB "
                     "'[0-9][0-9][0-9][0-9]-[0-9][0-9]-[0-9][0-9] [0-9][0-9]:[0-9][0-9]:[0-9][0-9]'"),
            1);
  // The stock of 10 survives although the item is a dish, so the type was set back to retail
  // before dish stock could be zeroed.
  EXPECT_EQ(value_of(conn, "SELECT item_kind || ':' || stock_qty FROM items"), "dish:10.0");
}

// For a manufacturer, the kind "dish" becomes "fg" whatever its spacing or letter case, as the
// business type is also matched here with a capital. The kinds raw and semi are left alone.
TEST_F(Upgrade, ManufacturingShopAtVersion26TurnsDishesIntoFinishedGoods) {
  {
    auto old = open_unmigrated("mfg1");
    build_at_version(old, "mfg1", 26);
    exec(old,
         "INSERT INTO business_profile (id, name, business_type, created_at, updated_at)"
         " VALUES (1, 'Chairs Ltd', 'Manufacturing', 'c', 'u');"
         "INSERT INTO items (id, name, item_kind, created_at, updated_at) VALUES"
         " ('a', 'Chair', ' Dish ', 'c', 'u'), ('b', 'Table', 'DISH', 'c', 'u'), ('c', 'Stool', 'dish', 'c', "
         "'u'),"
         " ('d', 'Wood', 'raw', 'c', 'u'), ('e', 'Leg', 'semi', 'c', 'u');");
  }
  auto conn = open("mfg1");
  EXPECT_TRUE(same_text(describe_schema(conn), golden_schema()));
  EXPECT_EQ(
      value_of(conn, "SELECT group_concat(item_kind, ',') FROM (SELECT item_kind FROM items ORDER BY id)"),
      "fg,fg,fg,raw,semi");
}

// A file whose version is above the current one skips the numbered steps, and the open only
// restores what every company needs, such as a missing index and variant totals.
TEST_F(Upgrade, LaterVersionRunsOnlyTheEnsureBlock) {
  {
    auto conn = open("future");
    // Each statement sets up one check: a table this build does not know, an index to be restored,
    // a readable key that a re-keying step would change, and an item whose stock differs from its
    // variants.
    exec(conn,
         "PRAGMA user_version = 33;"
         "CREATE TABLE future_table (x TEXT);"
         "DROP INDEX idx_stock_variant;"
         "INSERT INTO item_units (id, name, short) VALUES ('unit-pcs', 'Piece (kept)', 'PCS');"
         "INSERT INTO items (id, name, stock_qty, created_at, updated_at) VALUES ('shirt', 'Shirt', 0, 'c', "
         "'u');"
         "INSERT INTO item_variants (id, item_id, name, is_active, stock_qty, created_at, updated_at) VALUES"
         " ('s', 'shirt', 'S', 1, 2, 'c', 'u'), ('m', 'shirt', 'M', 1, 3, 'c', 'u'),"
         " ('xl', 'shirt', 'XL', 0, 10, 'c', 'u');");
  }
  auto conn = open("future");
  // The higher number stays; lowering it would make a later open run steps the file is already
  // past.
  EXPECT_EQ(count_of(conn, "PRAGMA user_version"), 33);
  // The unknown table was left in place and the dropped index was made again, which gives 2.
  EXPECT_EQ(
      count_of(conn,
               "SELECT COUNT(*) FROM sqlite_master WHERE name IN ('future_table', 'idx_stock_variant')"),
      2);
  EXPECT_EQ(value_of(conn, "SELECT name FROM item_units WHERE id = 'unit-pcs'"), "Piece (kept)");
  // The active variants give 2 + 3 = 5; the inactive XL with its 10 is not counted.
  EXPECT_EQ(value_of(conn, "SELECT stock_qty FROM items WHERE id = 'shirt'"), "5");
}

// A version below zero is handled like a new file, so everything runs again over tables and rows
// that already exist.
TEST_F(Upgrade, NegativeVersionRunsTheBaseBatchAndEveryStep) {
  {
    auto conn = open("shop1");
    exec(conn, "PRAGMA user_version = -3");
  }
  auto conn = open("shop1");
  // Compares the whole golden text rather than its schema part, so running the steps twice must
  // not add or alter seeded rows either.
  EXPECT_TRUE(same_text(describe_database(conn), read_test_file("fresh_company_db.golden")));
}

}  // namespace
}  // namespace ledgora
