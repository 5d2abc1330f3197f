// The shared stock helpers: movements, item and variant changes, roll-up.
#include "domain/item_stock.h"

#include "support/catalogue_fixture.h"

namespace ledgora::testing {
namespace {

// Each test gets a freshly opened company. Rows are seeded by plain SQL with the time 't0', so an
// item's updated_at shows later whether a stock helper stamped it.
class ItemStockTest : public CatalogueFixture {
 protected:
  void SetUp() override { open_company(); }

  // The insert leaves the item's own stock_qty alone, so item and variants disagree until a
  // roll-up runs. The id doubles as the name, and 'synced' is there so a test can see whether the
  // mark survives.
  void add_variant(const std::string& id, const std::string& item, double stock, int active = 1) {
    exec("INSERT INTO item_variants (id, item_id, name, stock_qty, is_active, created_at, updated_at, sync_id) "
         "VALUES (?1, ?2, ?1, ?3, ?4, 't0', 't0', 'synced')",
         {id, item, stock, active});
  }
  static ledgora::StockMovement movement(const std::string& item, double change, const std::string& reason,
                                          const std::string& at) {
    ledgora::StockMovement m;
    m.item_id = item;
    m.change_qty = change;
    m.reason = reason;
    m.created_at = at;
    return m;
  }
  double item_stock(const std::string& id) { return num("SELECT stock_qty FROM items WHERE id = ?1", {id}); }
  std::string item_updated(const std::string& id) { return text("SELECT updated_at FROM items WHERE id = ?1", {id}); }
};

TEST_F(ItemStockTest, RollUpSumsActiveVariantsOnlyAndWritesOnlyOnADifference) {
  // The active variants give 2 + 3 = 5. With v3 counted it would be 12, and without any roll-up it
  // would stay 10, so 5 tells the cases apart.
  std::string item = add_item("Shirt", 10);
  add_variant("v1", item, 2);
  add_variant("v2", item, 3);
  add_variant("v3", item, 7, 0);
  ASSERT_TRUE(ledgora::recompute_item_stock_from_variants(conn(), item).ok());
  EXPECT_DOUBLE_EQ(item_stock(item), 5);
  EXPECT_EQ(item_updated(item), "t0");  // a figure, not a new version of the item

  exec("UPDATE items SET updated_at = 't1' WHERE id = ?1", {item});
  ASSERT_TRUE(ledgora::recompute_item_stock_from_variants(conn(), item).ok());
  EXPECT_EQ(item_updated(item), "t1");  // nothing to write

  exec("UPDATE items SET stock_qty = 5 + 1e-10 WHERE id = ?1", {item});
  ASSERT_TRUE(ledgora::recompute_item_stock_from_variants(conn(), item).ok());
  EXPECT_EQ(item_updated(item), "t1");  // within 1e-9

  // Here the difference is 0.001, above the tolerance, so the sum is written back.
  exec("UPDATE items SET stock_qty = 5.001 WHERE id = ?1", {item});
  ASSERT_TRUE(ledgora::recompute_item_stock_from_variants(conn(), item).ok());
  EXPECT_DOUBLE_EQ(item_stock(item), 5);
  // The roll-up changed the stock twice, from 10 and from 5.001, and neither change counts as a
  // movement.
  EXPECT_EQ(count("stock_movements"), 0);
}

TEST_F(ItemStockTest, RollUpLeavesItemsWithoutActiveVariantsAndUnknownItemsAlone) {
  std::string plain = add_item("Plain", 4);
  std::string inactive = add_item("Old", 9);
  // With its sole variant inactive, there is nothing to sum. Treating that as a sum of 0 would
  // wipe the 9 held on the item itself.
  add_variant("v1", inactive, 2, 0);
  ASSERT_TRUE(ledgora::recompute_item_stock_from_variants(conn(), plain).ok());
  ASSERT_TRUE(ledgora::recompute_item_stock_from_variants(conn(), inactive).ok());
  ASSERT_TRUE(ledgora::recompute_item_stock_from_variants(conn(), "no-such-item").ok());
  EXPECT_DOUBLE_EQ(item_stock(plain), 4);
  EXPECT_DOUBLE_EQ(item_stock(inactive), 9);
  EXPECT_EQ(item_updated(inactive), "t0");
}

TEST_F(ItemStockTest, ItemAdjustmentMovesStockAndWritesTheMovement) {
  std::string item = add_item("Rice", 3);
  ledgora::StockMovement m = movement(item, -5, "sale", "t2");
  m.note = "Invoice stock";
  m.ref_id = "doc1";
  m.updated_at = "t2";
  ASSERT_TRUE(ledgora::adjust_item_stock(conn(), m).ok());
  // 3 - 5 = -2: stock may go below zero, and the sale is not refused.
  EXPECT_DOUBLE_EQ(item_stock(item), -2);
  EXPECT_EQ(item_updated(item), "t0");  // a figure, not a new version of the item
  // The fields that movement() leaves unset, variant_id and godown_id, must be stored as NULL and
  // not as empty text.
  EXPECT_EQ(count("stock_movements",
                  "item_id = ?1 AND change_qty = -5 AND reason = 'sale' AND ref_id = 'doc1' AND "
                  "note = 'Invoice stock' AND variant_id IS NULL AND godown_id IS NULL AND updated_at = 't2'",
                  {item}),
            1);
}

TEST_F(ItemStockTest, AMovementOfAnUnknownItemUndoesTheWholeAdjustment) {
  ledgora::StockMovement m = movement("ghost", 1, "adjustment", "t2");
  auto r = ledgora::adjust_item_stock(conn(), m);
  ASSERT_FALSE(r.ok());
  EXPECT_EQ(r.error().display(), "database error: FOREIGN KEY constraint failed");
  EXPECT_EQ(count("stock_movements"), 0);
  // The helper opens its own transaction, so on failure it must also close it; one left open would
  // swallow the caller's next writes.
  EXPECT_FALSE(conn().in_transaction());
}

TEST_F(ItemStockTest, VariantAdjustmentMovesTheVariantKeepsItsSyncMarkAndRollsUp) {
  std::string item = add_item("Kurta", 0);
  add_variant("v1", item, 2);
  add_variant("v2", item, 3);
  ASSERT_TRUE(ledgora::recompute_item_stock_from_variants(conn(), item).ok());  // as saving them does
  ledgora::StockMovement m = movement(item, -1.5, "sale", "t3");
  // The variant goes from 2 to 0.5, and the roll-up then gives the item 0.5 + 3 = 3.5. The
  // movement names both the variant and its item.
  m.variant_id = "v1";
  ASSERT_TRUE(ledgora::adjust_variant_stock(conn(), m).ok());
  EXPECT_DOUBLE_EQ(num("SELECT stock_qty FROM item_variants WHERE id = 'v1'"), 0.5);
  EXPECT_EQ(count("item_variants", "sync_id = 'synced'"), 2);
  EXPECT_DOUBLE_EQ(item_stock(item), 3.5);
  EXPECT_EQ(count("stock_movements", "variant_id = 'v1' AND item_id = ?1 AND change_qty = -1.5", {item}), 1);
}

}  // namespace
}  // namespace ledgora::testing
