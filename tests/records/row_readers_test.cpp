// Row readers on a small in-memory fixture: records read from their
// selects (with the columns that take a default when their read fails),
// list readers, sync rows, the single-row look-ups and the failure
// treatments of call sites.
#include <gtest/gtest.h>

#include <optional>

#include "records/billing_records.h"
#include "records/catalogue_records.h"
#include "records/restaurant_records.h"
#include "records/list_readers.h"
#include "records/queries_catalogue.h"
#include "records/queries_company.h"
#include "records/queries_restaurant.h"
#include "records/queries_manufacturing.h"
#include "records/queries_settings.h"
#include "records/queries_sync.h"
#include "records/settings_records.h"
#include "records/sync_rows.h"

namespace ledgora {
namespace {

// Each test gets a new in-memory database holding a few small tables. Many cases select literals
// in a record's column order, which lets them put a wrong type or a NULL in one chosen column;
// others run the real query constants against the tables. Strict columns fail the row with a text
// naming type, index and column, while lenient ones take a default. The last fixture test covers
// the helpers that turn a failed read into a fallback, a not-found error or a value.
class RowReaders : public ::testing::Test {
 protected:
  // A failed ASSERT here keeps the test body from running, so conn() is not reached with an empty
  // optional.
  void SetUp() override {
    auto c = db::Connection::open_memory();
    ASSERT_TRUE(c.ok());
    conn_.emplace(std::move(c).value());
    // The rows are chosen as contrasts: a setting that is NULL, empty or filled; a
    // bill-of-materials line whose deleted_at is a stamp, empty or NULL; order lines that are
    // short, complete or of unknown issue.
    ASSERT_TRUE(conn().execute_batch(
                         "CREATE TABLE settings (key TEXT PRIMARY KEY, value TEXT);"
                         "INSERT INTO settings VALUES ('null_value', NULL), ('empty', ''), ('x', 'v');"
                         "CREATE TABLE items (id TEXT, name TEXT);"
                         "INSERT INTO items VALUES ('i1', 'Rice');"
                         "CREATE TABLE bom_lines (id TEXT, finished_item_id TEXT, component_item_id TEXT,"
                         " deleted_at TEXT);"
                         "INSERT INTO bom_lines VALUES ('gone', 'f1', 'c1', '2024-05-01T00:00:00+00:00'),"
                         " ('live', 'f1', 'c2', ''), ('live-null', 'f1', 'c3', NULL);"
                         "CREATE TABLE production_order_lines (order_id TEXT, qty_issued REAL, qty_required REAL);"
                         "INSERT INTO production_order_lines VALUES ('o2', 1, 2), ('o2', 2, 2), ('o2', NULL, 1);")
                    .ok());
  }
  // Valid only after SetUp has filled the optional.
  db::Connection& conn() { return *conn_; }

  // Gives the message of a read that must fail. If the read succeeds, it records a failure and
  // returns an empty string, so the caller's comparison fails too.
  template <class F>
  std::string one_row_error(const char* sql, F reader) {
    auto r = db::query_one_row(conn(), sql, {}, reader);
    EXPECT_FALSE(r.ok()) << sql;
    return r.ok() ? std::string() : r.error().message;
  }

  std::optional<db::Connection> conn_;
};

TEST_F(RowReaders, SettingValueRowMissingNullAndEmpty) {
  auto read = [&](const char* key) {
    return db::query_optional_row(conn(), sql::query_setting_value, {key}, read_column0<std::string>);
  };
  // A missing row is a successful read with no value, an empty string is a value, and a stored
  // NULL is an error, because the string reader does not take it as absent.
  EXPECT_EQ(read("missing").value(), std::nullopt);
  EXPECT_EQ(read("empty").value(), std::optional<std::string>(""));
  auto null_value = read("null_value");
  ASSERT_FALSE(null_value.ok());
  // display() puts the kind of error before the text; message, used elsewhere, is the bare text.
  EXPECT_EQ(null_value.error().display(), "database error: Invalid column type Null at index: 0, name: value");

  auto category = [](const db::Row& r) { return read_record<ItemCategory>(r); };
  // Byte 41 is a valid "A" and FF cannot occur in UTF-8, so the error points at byte 1. The cast
  // keeps the bytes and only makes the value text.
  EXPECT_EQ(one_row_error("SELECT 'c1', CAST(X'41FF' AS TEXT)", category),
            "Conversion error from type Text at index: 1, invalid utf-8 sequence of 1 bytes from index 1");
  // A column without an alias is named after its expression, which is why the text ends in "name:
  // 5".
  EXPECT_EQ(one_row_error("SELECT 5, 'Snacks'", category), "Invalid column type Integer at index: 0, name: 5");
  // Indexes count from zero, so index 1 is the second column, which this select lacks.
  EXPECT_EQ(one_row_error("SELECT 'c1'", category), "Invalid column index: 1");
}

TEST_F(RowReaders, RecordColumnsThatFallBackOnFailure) {
  // allow_negative_stock NULL, wholesale_price text, is_veg NULL, image_path
  // an integer, item_kind NULL: each takes its default.
  auto item = db::query_one_row(
      conn(),
      "SELECT 'i1', 'product', 'Rice', NULL, '890', NULL, NULL, 'unit-kg', 5, 60, 50, NULL, 1, 3, 2, 10, NULL,"
      " 'x', 10, NULL, 7, NULL, 1",
      {}, [](const db::Row& r) { return read_record<Item>(r); });
  ASSERT_TRUE(item.ok()) << item.error().message;
  EXPECT_EQ(item->barcode, "890");
  EXPECT_EQ(item->sale_price, 60.0);
  EXPECT_TRUE(item->price_includes_tax);
  EXPECT_EQ(item->stock_qty, 3.0);
  EXPECT_EQ(item->low_stock_alert, 2.0);
  EXPECT_FALSE(item->allow_negative_stock);
  // Text in the price column gives 0 here, where a strict column would have failed the row.
  EXPECT_EQ(item->wholesale_price, 0.0);
  EXPECT_EQ(item->wholesale_min_qty, 10.0);
  EXPECT_EQ(item->is_veg, 1);
  // The integer 7 is not turned into text; the path is simply absent.
  EXPECT_FALSE(item->image_path.has_value());
  EXPECT_EQ(item->item_kind, "dish");
  // Other columns fail the row.
  EXPECT_EQ(one_row_error("SELECT 'i1', 'product', 'Rice', NULL, NULL, NULL, NULL, NULL, 5, 60, 50, NULL, 1, 3,"
                          " NULL, 10, 0, 0, 0, 1, NULL, 'dish', NULL AS is_active",
                          [](const db::Row& r) { return read_record<Item>(r); }),
            "Invalid column type Null at index: 22, name: is_active");

  // Puts the given expression in the fourteenth column, index 13, so each call tests one stored
  // form of the price mode.
  auto price_mode = [&](const char* column) {
    std::string sql = std::string("SELECT 'p1', 'customer', 'Ravi', NULL, NULL, NULL, NULL, NULL, NULL, 0, 0,"
                                  " NULL, NULL, ") + column;
    return db::query_one_row(conn(), sql, {}, [](const db::Row& r) { return read_record<Party>(r); })
        .value()
        .price_mode;
  };
  EXPECT_EQ(price_mode("'wholesale'"), "wholesale");
  // The match is by exact case, and a value that is not recognised counts as retail.
  EXPECT_EQ(price_mode("'WHOLESALE'"), "retail");
  EXPECT_EQ(price_mode("NULL"), "retail");
  EXPECT_EQ(price_mode("3"), "retail");

  auto profile = db::query_one_row(conn(), "SELECT 'pp1', 'Kitchen', NULL, 'thermal_80', 2, 1, 0, NULL", {},
                                   [](const db::Row& r) { return read_record<PrinterProfile>(r); });
  ASSERT_TRUE(profile.ok());
  // The eighth column is NULL here and reads as false.
  EXPECT_FALSE(profile->is_kot);
  EXPECT_TRUE(profile->is_thermal);
  EXPECT_EQ(profile->copies, 2);

  // The select has no pin column. Naming pin as skipped makes the reader pass over the field
  // without using up a column, which keeps the later fields in line with theirs.
  auto user = db::query_one_row(conn(), "SELECT 'u1', 'Asha', 'owner', 2, '2024-05-01T00:00:00+00:00'", {},
                                [](const db::Row& r) { return read_record<LocalUser>(r, {"pin"}); });
  ASSERT_TRUE(user.ok());
  // The stored value is 2: a flag is true for a number other than 1 as well.
  EXPECT_TRUE(user->is_active);
  EXPECT_TRUE(encode_record(*user)["pin"].is_null());
}

TEST_F(RowReaders, InvoiceHeaderSkipsLinesAndStamp) {
  // godown_id an integer reads absent; source_doc_id text is kept.
  auto inv = db::query_one_row(
      conn(),
      "SELECT 'inv1', 'sale', 'INV-1', NULL, 'Walk-in', NULL, '2024-05-01', NULL, 0, 100, 0, 100, 2.5, 2.5, 0, 5,"
      " 0, 105, 105, 0, 20, 'paid', NULL, NULL, NULL, NULL, 7, 'po1'",
      {}, [](const db::Row& r) { return read_record<Invoice>(r, {"lines", "deleted_at"}); });
  // The 28 values match the fields left once lines and deleted_at are skipped, with godown_id at
  // index 26 and source_doc_id at 27. Both skipped fields keep their empty defaults.
  ASSERT_TRUE(inv.ok()) << inv.error().message;
  EXPECT_EQ(inv->grand_total, 105.0);
  EXPECT_EQ(inv->status, "paid");
  EXPECT_FALSE(inv->godown_id.has_value());
  EXPECT_EQ(inv->source_doc_id, "po1");
  EXPECT_TRUE(inv->lines.empty());
  EXPECT_FALSE(inv->deleted_at.has_value());
}

TEST_F(RowReaders, DiningLineColumnsInSelectOrder) {
  auto line = db::query_one_row(
      conn(), "SELECT 'l1', NULL, 'Tea', 2, NULL, 15, 5, 2, 3, 'v1', 'Large', '[{\"id\":\"a\"}]', 0", {},
      dining_order_line_from_row);
  ASSERT_TRUE(line.ok()) << line.error().message;
  EXPECT_EQ(line->id, "l1");
  EXPECT_FALSE(line->item_id.has_value());
  EXPECT_EQ(line->quantity, 2.0);
  // A NULL unit becomes an empty string, while the NULL item_id above stays absent.
  EXPECT_EQ(line->unit, "");
  EXPECT_EQ(line->price, 15.0);
  // Column 7 holds 2, which again reads as true.
  EXPECT_TRUE(line->kot_sent);
  EXPECT_EQ(line->sort_order, 3);
  EXPECT_EQ(line->variant_name, "Large");
  EXPECT_EQ(line->addons_json, "[{\"id\":\"a\"}]");
  EXPECT_FALSE(line->voided);
  // A NULL is forgiven in some columns of this reader, but a fractional sort_order still fails the
  // row.
  EXPECT_EQ(one_row_error("SELECT 'l1', NULL, 'Tea', 2, 'pc', 15, 5, 0, 1.5 AS sort_order, NULL, NULL, NULL, 0",
                          dining_order_line_from_row),
            "Invalid column type Real at index: 8, name: sort_order");
}

TEST_F(RowReaders, ListReadersAreAllOrNothing) {
  auto ops = db::query_all_rows(conn(),
                                "SELECT 'op1', 'f1', 'Cut', 1, 30, NULL, NULL UNION ALL"
                                " SELECT 'op2', 'f1', 'Sew', 2, 12.5, 'w1', 'Line A'",
                                {}, next_bom_operation_row);
  ASSERT_TRUE(ops.ok());
  ASSERT_EQ(ops->size(), 2u);
  EXPECT_EQ((*ops)[0].estimated_minutes, 30.0);
  EXPECT_EQ((*ops)[1].work_center_name, "Line A");

  // The first row is good and the second has a fractional sort_order, so the whole call fails and
  // the good row is not handed out. A compound select takes its column names from the first part,
  // so the alias belongs there although the second part fails.
  auto bad = db::query_all_rows(conn(),
                                "SELECT 'op1', 'f1', 'Cut', 1 AS sort_order, 30, NULL, NULL UNION ALL"
                                " SELECT 'op2', 'f1', 'Sew', 1.5, 12, NULL, NULL",
                                {}, next_bom_operation_row);
  ASSERT_FALSE(bad.ok());
  EXPECT_EQ(bad.error().message, "Invalid column type Real at index: 3, name: sort_order");

  // A select without rows is a success with an empty list, not an error.
  auto none = db::query_all_rows(conn(), "SELECT 'x', 1.0 WHERE 0", {}, next_recipe_ingredient_row);
  ASSERT_TRUE(none.ok());
  EXPECT_TRUE(none->empty());

  auto tables = db::query_all_rows(conn(), "SELECT 't1', 'T1', 0, NULL", {}, next_free_table_row_second);
  ASSERT_TRUE(tables.ok());
  // The fourth column may be NULL and then reads as no value.
  EXPECT_EQ(std::get<3>(tables->at(0)), std::nullopt);

  auto pending = db::query_one_row(conn(), sql::query_production_lines_pending, {"none"},
                                   production_lines_pending_from_row);
  ASSERT_TRUE(pending.ok()) << pending.error().message;
  // An order without lines still gives one row, so the read succeeds with zero short lines out of
  // zero.
  EXPECT_EQ(*pending, std::make_pair(int64_t{0}, int64_t{0}));
  // Issued 1 of 2 and NULL of 1 are short; 2 of 2 is not.
  EXPECT_EQ(db::query_one_row(conn(), sql::query_production_lines_pending, {"o2"}, production_lines_pending_from_row)
                .value(),
            std::make_pair(int64_t{2}, int64_t{3}));
}

TEST_F(RowReaders, SyncRowsByStorageClass) {
  // Keys are paired with columns by position. The array is static, so it outlives a reader that
  // keeps only a span of it.
  static constexpr std::string_view keys[] = {"a", "b", "c", "d", "e", "f", "g", "is_kot"};
  auto row = db::query_one_row(conn(),
                               "SELECT 5, 5.0, NULL, '', X'00', CAST(X'41FF' AS TEXT), 1e999, COALESCE(NULL, 0)",
                               {}, sync_export_reader(keys));
  ASSERT_TRUE(row.ok()) << row.error().message;
  // 5 and 5.0 stay distinct, the blob and the infinity from 1e999 become null, and the bad byte FF
  // becomes the replacement character. This reader repairs the text that read_record refuses. A
  // flag column stays the number 0 and does not become false.
  EXPECT_EQ(to_json_text(*row),
            "{\"a\":5,\"b\":5.0,\"c\":null,\"d\":\"\",\"e\":null,\"f\":\"A\xEF\xBF\xBD\",\"g\":null,\"is_kot\":0}");

  static constexpr std::string_view two[] = {"id", "name"};
  // One column for two keys fails at index 1 instead of giving a row with a key missing.
  auto short_row = db::query_all_rows(conn(), "SELECT 'x'", {}, sync_export_reader(two));
  ASSERT_FALSE(short_row.ok());
  EXPECT_EQ(short_row.error().message, "Invalid column index: 1");
  EXPECT_EQ(std::size(sql::export_parties_changes_keys), 18u);
  // Index 7 is also the place of is_kot in the PrinterProfile select of an earlier test.
  EXPECT_EQ(sql::export_printer_profiles_changes_keys[7], "is_kot");
}

TEST_F(RowReaders, LookUpsAndFailureTreatments) {
  // No business_profile table at all: any failure gives "INV".
  EXPECT_EQ(query_seed_invoice_prefix(conn()), "INV");
  // The table is created only now, since the check above needs it to be missing. An empty prefix
  // then gives the same fallback as no table at all, and only a filled one is used.
  ASSERT_TRUE(conn().execute_batch("CREATE TABLE business_profile (id INTEGER, invoice_prefix TEXT);"
                                   "INSERT INTO business_profile VALUES (1, '');")
                  .ok());
  EXPECT_EQ(query_seed_invoice_prefix(conn()), "INV");
  ASSERT_TRUE(db::execute(conn(), "UPDATE business_profile SET invoice_prefix = 'SHOP'").ok());
  EXPECT_EQ(query_seed_invoice_prefix(conn()), "SHOP");

  EXPECT_EQ(query_recipe_ingredient_label(conn(), "i1"), "Rice");
  // An unknown item gets a general label instead of an error.
  EXPECT_EQ(query_recipe_ingredient_label(conn(), "gone"), "Ingredient");

  EXPECT_EQ(query_existing_bom_line_id(conn(), "f1", "c1").value(), std::nullopt);  // soft-deleted
  // An empty deleted_at counts as live, just like NULL in the next check; only the stamped line is
  // passed over.
  EXPECT_EQ(query_existing_bom_line_id(conn(), "f1", "c2").value(), "live");
  EXPECT_EQ(query_existing_bom_line_id(conn(), "f1", "c3").value(), "live-null");

  // Two different failures to compare: one read finds no row, the other finds a row whose NULL
  // cannot be read as text.
  auto missing = db::query_one_row(conn(), sql::query_setting_value, {"missing"}, db::text0);
  auto null_value = db::query_one_row(conn(), sql::query_setting_value, {"null_value"}, db::text0);
  // or_value replaces both failures, whereas no_row_or replaces only the missing row and passes
  // the NULL error on. A caller that must not hide a bad column needs the second.
  EXPECT_EQ(or_value(missing, "fallback"), "fallback");
  EXPECT_EQ(or_value(null_value, "fallback"), "fallback");
  EXPECT_EQ(or_not_found(missing, "party").error().display(), "not found: party");
  EXPECT_EQ(no_row_or(missing, "zero").value(), "zero");
  EXPECT_EQ(no_row_or(null_value, "zero").error().message, "Invalid column type Null at index: 0, name: value");
  EXPECT_EQ(or_value(db::query_one_row(conn(), sql::query_setting_value, {"x"}, db::text0), "fallback"), "v");
}

TEST(StatementBuilders, TakeOnlyPlainTableNames) {
  EXPECT_EQ(schema_row_exists_sql("payment_modes").value(), "SELECT COUNT(*) FROM payment_modes WHERE id = ?1");
  // A stamp of blanks trims to an empty string, becomes NULL and gives way to the next:
  // updated_at, then created_at, then an empty string. The result is therefore not NULL for a row
  // that exists.
  EXPECT_EQ(local_row_stamp_sql("item_units").value(),
            "SELECT COALESCE(NULLIF(TRIM(updated_at), ''), NULLIF(TRIM(created_at), ''), '') FROM item_units "
            "WHERE id = ?1");
  // A table name cannot be a bound parameter and has to be placed in the text itself, so the
  // builders refuse an empty name, a capital letter, a leading digit and punctuation such as a
  // semicolon or a dash.
  for (const char* bad : {"", "items; DROP TABLE items", "Items", "1items", "items--"}) {
    EXPECT_FALSE(schema_row_exists_sql(bad).ok()) << bad;
    EXPECT_FALSE(local_row_stamp_sql(bad).ok()) << bad;
  }
}

}  // namespace
}  // namespace ledgora
