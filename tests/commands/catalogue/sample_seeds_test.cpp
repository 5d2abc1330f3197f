// The restaurant menu and raw-stock seeds and the clothing styles: what a
// first run writes, what a second run brings back, and what stops a run.
#include <nlohmann/json.hpp>

#include "base/uuid.h"
#include "commands/catalogue/sample_data.h"
#include "support/catalogue_fixture.h"

namespace ledgora::testing {
namespace {

using nlohmann::json;

// The tests run the seed commands on newly opened companies and look at the rows they leave in the
// company database. Sample rows have ids worked out from the company id and a key, so a test can
// address a row directly and a second run can meet the same row again. The usual path is to seed,
// or first plant a user's own rows, then seed again and compare what was restored with what was
// kept. The failure cases look for empty tables afterwards, since a run has to be all or nothing.
// Restaurant shops come first, then clothing shops with their variants and sample sale.
class RestaurantSeedTest : public CatalogueFixture {
 protected:
  void SetUp() override { open_company("restaurant"); }
  // The id depends on the company as well as the key, so the test that opens further companies
  // passes their ids to stable_seed_id itself.
  std::string id_of(const std::string& key) { return stable_seed_id(company_id_, key); }
};

TEST_F(RestaurantSeedTest, MenuFirstRunAndRerun) {
  // The answer counts the dishes added. The 5 categories written in the same run are not part of
  // it.
  EXPECT_EQ(ok("seed_restaurant_menu"), 10);
  EXPECT_EQ(count("item_categories"), 5);
  EXPECT_EQ(count("item_categories", "id = ?1 AND name = 'Starters' AND created_at IS NOT NULL", {id_of("cat-starters")}),
            1);
  EXPECT_EQ(count("items", "item_kind = 'dish' AND gst_rate = 5 AND allow_negative_stock = 1 AND unit_id = ?1",
                  {id_of("unit-pcs")}),
            10);
  EXPECT_EQ(count("items", "name = 'Chicken Wings' AND is_veg = 0 AND sale_price = 220 AND image_path = "
                           "'/sample-dishes/chicken-wings.jpg' AND category_id = ?1",
                  {id_of("cat-starters")}),
            1);
  EXPECT_EQ(count("items", "name = 'Gulab Jamun' AND is_veg = 1 AND category_id = ?1", {id_of("cat-desserts")}), 1);
  // Dishes start without stock, so the menu seed has no opening movement to write.
  EXPECT_EQ(count("stock_movements"), 0);
  EXPECT_EQ(ok("seed_restaurant_menu"), 0);
  EXPECT_EQ(count("items"), 10);
  EXPECT_EQ(count("item_categories"), 5);
}

TEST_F(RestaurantSeedTest, MenuUpdatesDishesAndCategoriesAlreadyThere) {
  // The first category differs from the sample's Starters only in case and must be used in its
  // place. The second is no sample category at all.
  exec("INSERT INTO item_categories (id, name) VALUES ('mine', 'STARTERS'), ('curries', 'Curries')");
  // The last two arguments of add_item are spliced into the INSERT as extra columns and their
  // values. This dish has the wrong kind, the wrong veg flag and an empty image, but a price of
  // the user's own.
  add_item("paneer butter MASALA", 0, "raw", ", sale_price, is_veg, image_path", ", 999, 0, ''");
  add_item("Dal Tadka", 0, "dish", ", category_id, image_path", ", 'curries', '/mine.jpg'");
  // Two of the 10 dishes are already there under names that match regardless of case, so 8 are
  // added.
  EXPECT_EQ(ok("seed_restaurant_menu"), 8);
  EXPECT_EQ(count("item_categories", "name = 'Starters'"), 0);
  EXPECT_EQ(count("items", "category_id = 'mine'"), 2);
  // The kind and veg flag are corrected and the missing image and category filled in, while the
  // user's spelling and price stay.
  EXPECT_EQ(count("items", "name = 'paneer butter MASALA' AND item_kind = 'dish' AND is_veg = 1 AND sale_price = 999 "
                           "AND image_path = '/sample-dishes/paneer-butter-masala.jpg' AND category_id = ?1",
                  {id_of("cat-mains")}),
            1);
  // A category and an image that are already set are left alone.
  EXPECT_EQ(count("items", "name = 'Dal Tadka' AND category_id = 'curries' AND image_path = '/mine.jpg'"), 1);
}

TEST_F(RestaurantSeedTest, RawStockFirstRunAndRerun) {
  EXPECT_EQ(ok("seed_restaurant_raw_stock"), 15);
  // Each of the 15 ingredients gets one opening movement, so its stock is backed by the ledger
  // from the start.
  EXPECT_EQ(count("stock_movements", "reason = 'opening' AND note = 'Sample raw stock'"), 15);
  EXPECT_EQ(text("SELECT i.name FROM stock_movements m JOIN items i ON i.id = m.item_id ORDER BY m.change_qty LIMIT 1"),
            "Mint leaves");
  EXPECT_EQ(num("SELECT MIN(change_qty) FROM stock_movements"), 0.5);
  EXPECT_EQ(count("items", "id = ?1 AND name = 'Paneer' AND unit_id = ?2 AND purchase_price = 320 AND stock_qty = 5 "
                           "AND opening_stock = 5 AND item_kind = 'raw'",
                  {id_of("raw-paneer"), id_of("unit-kg")}),
            1);
  EXPECT_EQ(count("items", "name = 'Fresh cream' AND unit_id = ?1", {id_of("unit-ltr")}), 1);
  EXPECT_EQ(count("items", "name = 'Chicken (boneless)' AND is_veg = 1"), 1);
  // The rerun must add no second opening movement, or the ledger would show double the stock.
  EXPECT_EQ(ok("seed_restaurant_raw_stock"), 0);
  EXPECT_EQ(count("items"), 15);
  EXPECT_EQ(count("stock_movements"), 15);
}

TEST_F(RestaurantSeedTest, RawStockKeepsAnExistingIngredientsStockAndUnit) {
  // This item matches a sample ingredient by name but has another kind, unit and price, and a
  // stock of 3.
  add_item("SALT", 3, "dish", ", unit_id, purchase_price", ", '" + id_of("unit-g") + "', 1");
  EXPECT_EQ(ok("seed_restaurant_raw_stock"), 14);
  // The price and kind are brought to the sample's values. The unit stays because the 3 in stock
  // are counted in it: in another unit the same number would be a different amount.
  EXPECT_EQ(count("items", "name = 'SALT' AND unit_id = ?1 AND purchase_price = 25 AND item_kind = 'raw' AND "
                           "stock_qty = 3",
                  {id_of("unit-g")}),
            1);
  // The stock was left as it was, so no movement may be written for it.
  EXPECT_EQ(count("stock_movements", "item_id = (SELECT id FROM items WHERE name = 'SALT')"), 0);
}

TEST_F(RestaurantSeedTest, RawStockUnitsByShortCodeThenFirstByName) {
  // With the seeded kilogram unit gone, the one with the short code kg has to be found, though its
  // id and name are different. 13 of the 15 ingredients use it.
  exec("DELETE FROM item_units WHERE id = ?1", {id_of("unit-kg")});
  exec("INSERT INTO item_units (id, name, short) VALUES ('my-kg', 'Kilos', 'kg')");
  ok("seed_restaurant_raw_stock");
  EXPECT_EQ(count("items", "unit_id = 'my-kg'"), 13);

  open_company("restaurant", "no-kg");
  // Now no unit has that short code in any case, so the 13 fall back to the first unit by name.
  exec("DELETE FROM item_units WHERE upper(short) = 'KG'");
  ok("seed_restaurant_raw_stock");
  EXPECT_EQ(count("items", "unit_id = ?1", {stable_seed_id("no-kg", "unit-box")}), 13);  // "Box" first by name

  open_company("restaurant", "no-units");
  // Without any unit there is nothing to fall back on. The run fails and leaves no items.
  exec("DELETE FROM item_units");
  EXPECT_EQ(err("seed_restaurant_raw_stock"), "database error: Query returned no rows");
  EXPECT_EQ(count("items"), 0);
}

TEST_F(RestaurantSeedTest, AFailingLastStatementLeavesNothing) {
  // ABORT undoes only the statement that failed, so the dishes and categories written before it
  // disappear only if the whole seed runs in one transaction. A TEMP trigger belongs to this
  // connection and is not stored in the company file.
  exec("CREATE TEMP TRIGGER fail_dish BEFORE INSERT ON items WHEN NEW.name = 'Gulab Jamun' "
       "BEGIN SELECT RAISE(ABORT, 'injected failure'); END");
  EXPECT_EQ(err("seed_restaurant_menu"), "database error: injected failure");
  EXPECT_EQ(count("items"), 0);
  EXPECT_EQ(count("item_categories"), 0);
  // SQLite allows no bound parameters inside a trigger, so the id is put into the text. The
  // earlier trigger can stay, as no raw ingredient has the name it waits for.
  exec("CREATE TEMP TRIGGER fail_salt BEFORE INSERT ON stock_movements WHEN NEW.item_id = '" + id_of("raw-salt") +
       "' BEGIN SELECT RAISE(ABORT, 'injected failure'); END");
  EXPECT_EQ(err("seed_restaurant_raw_stock"), "database error: injected failure");
  EXPECT_EQ(count("items"), 0);
  EXPECT_EQ(count("stock_movements"), 0);
  // Without an open company both commands refuse with the same message.
  close_company();
  EXPECT_EQ(err("seed_restaurant_menu"), "not found: no company is currently open");
  EXPECT_EQ(err("seed_restaurant_raw_stock"), "not found: no company is currently open");
}

class ClothingSeedTest : public CatalogueFixture {
 protected:
  void SetUp() override { open_company("clothing"); }
  std::string id_of(const std::string& key) { return stable_seed_id(company_id_, key); }
  // Reads the stock stored on the style itself, which has to equal the sum over its variants.
  double style_stock(const std::string& key) { return num("SELECT stock_qty FROM items WHERE id = ?1", {id_of(key)}); }
};

TEST_F(ClothingSeedTest, OnlyForClothingShops) {
  for (const std::string type : {"retail", "restaurant", "distributor", "manufacturing"}) {
    // Each type gets a company id of its own, so the empty tables checked below are that shop's
    // and not left from the last round.
    open_company(type, "not-" + type);
    EXPECT_EQ(err("seed_clothing_styles", R"({"unrelated":1})"),
              "invalid input: sample clothing data is only for clothing shops");
    EXPECT_EQ(count("items") + count("item_variants") + count("item_categories"), 0);
  }
  // Spaces and capitals around the type do not matter.
  open_company(" CLOTHING ", "caps");
  EXPECT_EQ(ok("seed_clothing_styles"), 3);
}

TEST_F(ClothingSeedTest, FirstRunWritesThreeStylesAndEighteenVariants) {
  // Arguments the command does not know are ignored.
  EXPECT_EQ(ok("seed_clothing_styles", R"({"unrelated":1})"), 3);
  // A style has six variants. The shirts hold 12 each, which gives 72.
  EXPECT_EQ(style_stock("style-formal-shirt"), 72);
  EXPECT_EQ(style_stock("style-denim-jeans"), 60);
  EXPECT_EQ(style_stock("style-cotton-kurta"), 48);
  EXPECT_EQ(count("item_variants"), 18);
  EXPECT_EQ(count("stock_movements", "reason = 'adjustment' AND note = 'Variant stock' AND variant_id IS NOT NULL"), 18);
  // The sku is built from the style, the size and the first three letters of the colour.
  // sort_order counts from 0 within the style, so the third variant has 2.
  EXPECT_EQ(count("item_variants", "id = ?1 AND name = 'M \u00B7 White' AND sku = 'FORMAL-SHIRT-M-WHI' AND barcode = "
                                   "'8903001001003' AND sort_order = 2 AND price = 899 AND stock_qty = 12",
                  {id_of("variant-formal-shirt-m-white")}),
            1);
  EXPECT_EQ(count("item_variants", "id = ?1 AND sku = 'DENIM-JEANS-32-BLU' AND barcode = '8903001001009'",
                  {id_of("variant-denim-jeans-32-blue")}),
            1);
  // Barcodes run on across the styles while sort_order starts again: the sixth variant of the
  // third style is 12 + 6 = 18, with a sort_order of 5.
  EXPECT_EQ(count("item_variants", "id = ?1 AND name = 'L \u00B7 White' AND barcode = '8903001001018' AND sort_order = 5",
                  {id_of("variant-cotton-kurta-l-white")}),
            1);
  EXPECT_EQ(count("items", "id = ?1 AND hsn_sac = '6203' AND low_stock_alert = 5 AND category_id = ?2 AND unit_id = ?3",
                  {id_of("style-denim-jeans"), id_of("cat-casual-wear"), id_of("unit-pcs")}),
            1);
  EXPECT_EQ(count("item_categories", "name = 'Women''s Kurtas' AND created_at IS NOT NULL"), 1);
}

TEST_F(ClothingSeedTest, ASecondRunPutsTheSamplesBack) {
  ok("seed_clothing_styles");
  const std::string shirt = id_of("style-formal-shirt");
  // These are a user's edits. The rerun below puts back the name and price but keeps the alert
  // level and the creation time.
  exec("UPDATE items SET name = 'My Shirt', sale_price = 1, low_stock_alert = 9, created_at = 'c0' WHERE id = ?1",
       {shirt});
  json v = ok("adjust_variant_stock",
              json{{"variantId", id_of("variant-formal-shirt-s-blue")}, {"changeQty", -2}}.dump());
  EXPECT_EQ(v["stock_qty"], 10.0);
  // A variant the sample knows nothing about, which the rerun must neither remove nor reset.
  ok("save_item_variant", json{{"itemId", shirt}, {"name", "XL Custom"}, {"price", 999}, {"stockQty", 4}}.dump());
  EXPECT_EQ(ok("seed_clothing_styles"), 0);
  EXPECT_EQ(count("items", "id = ?1 AND name = 'Cotton Formal Shirt' AND sale_price = 899 AND low_stock_alert = 9 AND "
                           "created_at = 'c0'",
                  {shirt}),
            1);
  EXPECT_EQ(num("SELECT stock_qty FROM item_variants WHERE id = ?1", {id_of("variant-formal-shirt-s-blue")}), 12);
  // The stock goes from 10 back to 12 through a movement of 2, not by overwriting the figure, so
  // the ledger still adds up.
  EXPECT_EQ(count("stock_movements", "variant_id = ?1 AND change_qty = 2 AND note = 'Variant stock'",
                  {id_of("variant-formal-shirt-s-blue")}),
            1);
  // Six sample variants at 12 make 72, and the custom one adds 4.
  EXPECT_EQ(style_stock("style-formal-shirt"), 76);  // the user's variant counts
  EXPECT_EQ(count("item_variants"), 19);
  EXPECT_EQ(count("items"), 3);
}

TEST_F(ClothingSeedTest, AUsersCategoryOfTheSameNameIsUsed) {
  exec("INSERT INTO item_categories (id, name) VALUES ('shirts', 'MEN''S SHIRTS')");
  ok("seed_clothing_styles");
  EXPECT_EQ(text("SELECT category_id FROM items WHERE id = ?1", {id_of("style-formal-shirt")}), "shirts");
  // The user's category stands in for one of the three sample categories, so only two are added.
  EXPECT_EQ(count("item_categories"), 3);
}

TEST_F(ClothingSeedTest, ASampleBarcodeHeldElsewhereStopsTheRun) {
  std::string mine = add_item("Mine");
  // This barcode is the fifth of the sample's 18, so the clash lies in the middle of the first
  // style and not at the start of the run.
  exec("INSERT INTO item_variants (id, item_id, name, barcode, created_at, updated_at) "
       "VALUES ('v-mine', ?1, 'X', '8903001001005', 't', 't')",
       {mine});
  EXPECT_EQ(err("seed_clothing_styles"), "invalid input: another variant already uses this barcode");
  // The one item and the one variant are those the test put in. Nothing of the sample stays.
  EXPECT_EQ(count("items"), 1);
  EXPECT_EQ(count("item_variants"), 1);
  EXPECT_EQ(count("item_categories"), 0);
  EXPECT_EQ(count("stock_movements"), 0);
}

TEST_F(ClothingSeedTest, SampleDataAddsOnePaidSaleWhileTheShopHasNone) {
  EXPECT_EQ(ok("seed_sample_data"), nullptr);
  // The sale takes one shirt and two pairs of jeans: 72 - 1 = 71 and 60 - 2 = 58.
  EXPECT_EQ(style_stock("style-formal-shirt"), 71);
  EXPECT_EQ(style_stock("style-denim-jeans"), 58);
  // The round_off of 0.15 lifts an exact total of 4091.85 to 4092.
  EXPECT_EQ(count("invoices", "invoice_number = 'INV-0001' AND grand_total = 4092 AND round_off = 0.15 AND "
                              "profit = 1677 AND status = 'paid' AND party_id = ?1",
                  {id_of("party-demo-customer")}),
            1);
  EXPECT_EQ(count("invoice_lines", "variant_id = ?1 AND variant_name = 'M \u00B7 White' AND quantity = 1",
                  {id_of("variant-formal-shirt-m-white")}),
            1);
  // There is one movement for each of the two lines. The subquery works as a single value because
  // the shop has just this one invoice.
  EXPECT_EQ(count("stock_movements", "reason = 'sale' AND note = 'Sample sale' AND ref_id = (SELECT id FROM invoices) "
                                     "AND variant_id IS NOT NULL AND updated_at = created_at"),
            2);
  EXPECT_EQ(count("payments", "amount = 4092 AND mode = 'cash' AND party_id = ?1", {id_of("party-demo-customer")}), 1);

  // Again: the catalogue is put back, the sale is not repeated.
  EXPECT_EQ(ok("seed_sample_data"), nullptr);
  EXPECT_EQ(count("invoices"), 1);
  EXPECT_EQ(count("parties"), 1);
  // The variants are set back to their sample stock although the sale still stands, so the count
  // is 72 again and not 71.
  EXPECT_EQ(style_stock("style-formal-shirt"), 72);
}

TEST_F(ClothingSeedTest, NoSaleWithoutTheSampleShirt) {
  // The function is called directly on a shop without styles, with a fixed time that can be
  // checked on the customer row.
  ASSERT_TRUE(commands::seed_clothing_sample_sale(conn(), company_id_, "2026-03-01T10:00:00+00:00", "2026-03-01").ok());
  EXPECT_EQ(count("parties", "id = ?1 AND created_at = '2026-03-01T10:00:00+00:00'", {id_of("party-demo-customer")}), 1);
  EXPECT_EQ(count("invoices"), 0);
  EXPECT_EQ(count("payments"), 0);
  // No invoice number may be used up when no sale is written.
  EXPECT_EQ(count("doc_counters"), 0);
}

TEST_F(ClothingSeedTest, AnExistingSaleMeansNoCustomerEither) {
  exec("INSERT INTO invoices (id, doc_type, invoice_number, invoice_date, created_at, updated_at) "
       "VALUES ('mine', 'sale', 'X-1', '2026-01-01', 't', 't')");
  EXPECT_EQ(ok("seed_sample_data"), nullptr);
  // The check for a sale comes before the customer, unlike the case above, where the customer is
  // written and only the sale is left out.
  EXPECT_EQ(count("parties"), 0);
  EXPECT_EQ(count("invoices"), 1);
  // The user's sale holds back the sample sale only. The catalogue is still seeded.
  EXPECT_EQ(count("item_variants"), 18);
}

}  // namespace
}  // namespace ledgora::testing
