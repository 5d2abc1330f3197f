// Godown stock as the sum of its movements, and batches consumed earliest
// expiry first.
#include "domain/godown_stock.h"

#include <gtest/gtest.h>

#include "support/billing_fixture.h"

namespace ledgora {
namespace {

using ledgora::consume_batches_fefo;
using ledgora::godown_item_stock;

// Runs godown_item_stock and consume_batches_fefo against the fixture's database and reads the
// rows back with SQL. Tests add items, godowns, batches or movements, call the function, then look
// at what is left through qty and at whether a row was written through stamp. A new batch carries
// the stamp "seed|pushed"; taking from it sets the given time and clears sync_id, so the stamp
// reveals a write even where the quantity hardly moves.
class GodownStock : public testing::BillingFixture {
 protected:
  double qty(const std::string& batch) { return f64("SELECT qty FROM item_batches WHERE id = ?1", {batch}); }
  std::string stamp(const std::string& batch) {
    // IFNULL is needed because joining text with NULL gives NULL in SQL, which would lose
    // updated_at too.
    return text("SELECT updated_at || '|' || IFNULL(sync_id, 'NULL') FROM item_batches WHERE id = ?1", {batch});
  }
};

TEST_F(GodownStock, SumOfTheGodownsMovements) {
  const std::string item = add_item("Rice", 0);
  const std::string other = add_item("Dal", 0);
  const std::string g = add_godown("G");
  EXPECT_EQ(*godown_item_stock(conn(), g, item), 0);
  add_godown_movement(item, g, 5);
  add_godown_movement(item, g, -7.5);
  add_godown_movement(other, g, 100);
  add_godown_movement(item, add_godown("H"), 100);
  // 5 - 7.5 = -2.5: stock may go below zero, and the 100 of the other item and the 100 in the
  // other godown are left out.
  EXPECT_EQ(*godown_item_stock(conn(), g, item), -2.5);
  EXPECT_EQ(*godown_item_stock(conn(), "no-such-godown", item), 0);
}

TEST_F(GodownStock, EarliestExpiryFirst) {
  const std::string item = add_item("Syrup", 0);
  // Added before B2 although it expires later, so taking batches in the order of insertion or of
  // their names would fail.
  const std::string a1 = add_batch(item, "A1", "2025-05-31", 4);
  const std::string b2 = add_batch(item, "B2", "2025-03-31", 6);
  const std::string c3 = add_batch(item, "C3", std::nullopt, 10);
  // 8: all 6 of B2, then 2 of A1; C3 untouched.
  ASSERT_TRUE(consume_batches_fefo(conn(), item, std::nullopt, 8, "t1").ok());
  EXPECT_EQ(qty(b2), 0);
  EXPECT_EQ(qty(a1), 2);
  EXPECT_EQ(qty(c3), 10);
  EXPECT_EQ(stamp(b2), "t1|NULL");
  EXPECT_EQ(stamp(c3), "seed|pushed");  // a batch not taken from is not written
  // 15: 2 of A1 and 10 of C3; the 3 left over are recorded nowhere.
  ASSERT_TRUE(consume_batches_fefo(conn(), item, std::string(), 15, "t2").ok());
  EXPECT_EQ(qty(a1), 0);
  EXPECT_EQ(qty(c3), 0);
  EXPECT_EQ(stamp(b2), "t1|NULL");  // at 0, no longer a candidate
}

TEST_F(GodownStock, OrderAmongEqualAndMissingDates) {
  const std::string item = add_item("Soap", 0);
  const std::string empty_b = add_batch(item, "B", std::string(), 1);
  const std::string null_z = add_batch(item, "Z", std::nullopt, 1);
  const std::string null_a = add_batch(item, "A", std::nullopt, 1);
  const std::string dated_y = add_batch(item, "Y", "2024-01-01", 1);
  const std::string dated_x = add_batch(item, "X", "2024-01-01", 1);
  const std::string expired = add_batch(item, "Q", "2001-01-01", 1);
  // The expected order: dated batches first, the long expired one included, with equal dates
  // settled by batch name; then those without a date, A before Z. B comes after both, though its
  // name sorts between them.
  const std::string order[] = {expired, dated_x, dated_y, null_a, null_z, empty_b};
  for (size_t taken = 0; taken < 6; ++taken) {
    ASSERT_TRUE(consume_batches_fefo(conn(), item, std::nullopt, 1, "t").ok());
    // Each round takes 1, exactly one batch. After the round with taken = 2 the first three are at
    // 0 and the other three still hold 1.
    for (size_t i = 0; i < 6; ++i) EXPECT_EQ(qty(order[i]), i <= taken ? 0 : 1) << "after " << taken << ", " << i;
  }
}

TEST_F(GodownStock, OnlyTheGodownsBatches) {
  const std::string item = add_item("Oil", 0);
  const std::string g = add_godown("G");
  const std::string h = add_godown("H");
  const std::string in_g = add_batch(item, "G1", "2025-01-01", 5, g);
  const std::string in_h = add_batch(item, "H1", "2024-01-01", 5, h);
  const std::string nowhere = add_batch(item, "N1", "2023-01-01", 5);
  // Asks for 7 where the godown has 5. The missing 2 are not drawn from H or from the batch
  // without a godown, though both expire earlier.
  ASSERT_TRUE(consume_batches_fefo(conn(), item, g, 7, "t").ok());
  EXPECT_EQ(qty(in_g), 0);
  EXPECT_EQ(qty(in_h), 5);
  EXPECT_EQ(qty(nowhere), 5);
}

TEST_F(GodownStock, TinyQuantitiesTouchNothing) {
  const std::string item = add_item("Salt", 0);
  const std::string b = add_batch(item, "S", "2025-01-01", 5);
  // 1e-9 itself still counts as nothing, while 2e-9 below is taken. A negative quantity succeeds
  // without putting stock back.
  for (double q : {0.0, 1e-9, -3.0}) {
    ASSERT_TRUE(consume_batches_fefo(conn(), item, std::nullopt, q, "t").ok());
    EXPECT_EQ(stamp(b), "seed|pushed");
  }
  ASSERT_TRUE(consume_batches_fefo(conn(), item, std::nullopt, 2e-9, "t").ok());
  EXPECT_EQ(stamp(b), "t|NULL");
}

}  // namespace
}  // namespace ledgora
