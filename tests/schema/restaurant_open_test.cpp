// Opening a restaurant company re-classifies its items and re-totals variant
// stock: the rows it leaves are those of the plain zero-then-re-total steps,
// and an open of a company that is already right writes nothing.
#include <gtest/gtest.h>
#include <sqlite3.h>

#include "schema/company_db.h"
#include "support/test_env.h"

namespace ledgora {
namespace {

// The catalogue's shapes: dishes with active, inactive and no variants, raw
// stock, and items that the open re-classifies either way.
void seed(db::Connection& conn) {
  // ASSERT_TRUE returns only from seed() when the batch fails; the calling test records the
  // failure and runs on.
  ASSERT_TRUE(conn.execute_batch(R"SQL(
    INSERT INTO business_profile (id, name, business_type, created_at, updated_at)
      VALUES (1, 'Dhaba', 'restaurant', 't', 't');
    INSERT INTO items (id, name, sale_price, purchase_price, stock_qty, opening_stock, item_kind, image_path,
                       created_at, updated_at) VALUES
      ('dish-var', 'Thali', 120, 0, 9, 2, 'dish', NULL, 't', 't'),
      ('dish-var-zero', 'Lassi', 40, 0, 5, 0, 'dish', NULL, 't', 't'),
      ('dish-var-right', 'Dal', 80, 0, 7, 0, 'dish', NULL, 't', 't'),
      ('dish-inactive', 'Soup', 60, 0, 4, 1, 'dish', NULL, 't', 't'),
      ('dish-plain', 'Roti', 10, 0, 3, 3, 'dish', NULL, 't', 't'),
      ('dish-clean', 'Naan', 15, 0, 0, 0, 'dish', NULL, 't', 't'),
      ('to-raw', 'Flour', 0, 30, 12, 12, 'dish', NULL, 't', 't'),
      ('to-dish', 'Kulfi', 50, 20, 6, 6, 'raw', NULL, 't', 't'),
      ('pic', 'Special', 0, 20, 2, 0, 'raw', 'a.png', 't', 't'),
      ('raw-var', 'Oil', 0, 100, 1, 1, 'raw', NULL, 't', 't');
    INSERT INTO item_variants (id, item_id, name, stock_qty, is_active, created_at, updated_at) VALUES
      ('v1', 'dish-var', 'Full', 2.5, 1, 't', 't'), ('v2', 'dish-var', 'Half', 1.25, 1, 't', 't'),
      ('v3', 'dish-var', 'Old', 100, 0, 't', 't'),
      ('v4', 'dish-var-zero', 'Glass', 0, 1, 't', 't'),
      ('v5', 'dish-var-right', 'Bowl', 7, 1, 't', 't'),
      ('v6', 'dish-inactive', 'Cup', 8, 0, 't', 't'),
      ('v7', 'raw-var', '1 L', 4, 1, 't', 't');
  )SQL")
                  .ok());
}

// The filter keeps out rows whose id starts with "seed", so the text covers this test's own items,
// and the sort by id gives two databases the same row order.
constexpr const char* kItems =
    "SELECT id, item_kind, stock_qty, opening_stock FROM items WHERE id NOT LIKE 'seed%' ORDER BY id";

// Turns the items into one text, a line per row, so that two companies compare in a single check.
// std::to_string prints six decimals: a stock of 3.75 reads "3.750000".
std::string items_text(db::Connection& conn) {
  auto rows = db::query_all_rows(conn, kItems, {}, [](const db::Row& r) -> Result<std::string> {
    return LG_TRY(r.read_text(0)) + "|" + LG_TRY(r.read_text(1)) + "|" + std::to_string(LG_TRY(r.read_f64(2))) + "|" +
           std::to_string(LG_TRY(r.read_f64(3)));
  });
  EXPECT_TRUE(rows.ok());
  std::string out;
  for (const auto& row : *rows) out += row + "\n";
  return out;
}

// Two companies get the same rows. The twin's are corrected by SQL run here, the shop's by
// reopening it; both must read alike, and a further open must then find nothing to change.
TEST(RestaurantOpen, LeavesTheRowsOfZeroThenReTotalAndWritesNothingWhenRight) {
  testing::TempDataDir data;
  // Reference: the steps as they stood, run by hand on a twin company.
  std::string expected;
  {
    // The twin is seeded after its open and never reopened, so the SQL below is what corrects its
    // items.
    auto twin = open_company_db("twin");
    ASSERT_TRUE(twin.ok());
    seed(*twin);
    // The order matters: kinds are settled first, because they decide which rows are zeroed, and
    // the totals come last, because zeroing would wipe them. For dish-var, 9 becomes 0 and then
    // 2.5 + 1.25 = 3.75; the inactive 100 is left out. dish-inactive has no active variant, so no
    // total reaches it and it stays 0.
    ASSERT_TRUE(twin->execute_batch(
                        "UPDATE items SET item_kind = 'raw' WHERE sale_price = 0 AND purchase_price > 0 "
                        "AND (image_path IS NULL OR trim(image_path) = '') AND item_kind IS NOT 'raw';"
                        "UPDATE items SET item_kind = 'dish' WHERE (sale_price > 0 "
                        "OR (image_path IS NOT NULL AND trim(image_path) <> '')) AND item_kind IS NOT 'dish';"
                        "UPDATE items SET stock_qty = 0, opening_stock = 0 WHERE item_kind = 'dish' "
                        "AND (stock_qty != 0 OR opening_stock != 0);"
                        "UPDATE items SET stock_qty = v.total FROM (SELECT item_id, SUM(stock_qty) AS total "
                        "FROM item_variants WHERE COALESCE(is_active, 1) = 1 GROUP BY item_id) AS v "
                        "WHERE items.id = v.item_id AND items.stock_qty != v.total;")
                    .ok());
    expected = items_text(*twin);
  }
  // Pins the reference to literal rows, so a slip in the SQL above cannot become the expected
  // result unnoticed. raw-var shows that raw stock is re-totalled too, 1 to 4, while its opening
  // stock of 1 stays.
  EXPECT_EQ(expected,
            "dish-clean|dish|0.000000|0.000000\n"
            "dish-inactive|dish|0.000000|0.000000\n"
            "dish-plain|dish|0.000000|0.000000\n"
            "dish-var|dish|3.750000|0.000000\n"
            "dish-var-right|dish|7.000000|0.000000\n"
            "dish-var-zero|dish|0.000000|0.000000\n"
            "pic|dish|0.000000|0.000000\n"
            "raw-var|raw|4.000000|1.000000\n"
            "to-dish|dish|0.000000|0.000000\n"
            "to-raw|raw|12.000000|12.000000\n");
  {
    auto shop = open_company_db("shop");
    ASSERT_TRUE(shop.ok());
    seed(*shop);
  }
  {
    // The first open that meets the seeded items, so the corrections happen here.
    auto first = open_company_db("shop");
    ASSERT_TRUE(first.ok());
    EXPECT_EQ(items_text(*first), expected);
    // SQLite counts the rows changed on this connection since it was opened, and items_text() only
    // reads, so the count comes from the open itself.
    EXPECT_GT(sqlite3_total_changes(first->raw()), 0);
  }
  auto again = open_company_db("shop");
  ASSERT_TRUE(again.ok());
  // Comparing rows alone would miss needless writes: taking dish-var-right from 7 to 0 and back to
  // 7 leaves the same row but counts two changes.
  EXPECT_EQ(sqlite3_total_changes(again->raw()), 0);
  EXPECT_EQ(items_text(*again), expected);
}

}  // namespace
}  // namespace ledgora
