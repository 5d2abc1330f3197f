// Barcodes: classification and unit hints as tables, and the look-up through
// the dispatcher against fake public services on 127.0.0.1.
#include <nlohmann/json.hpp>

#include "commands/catalogue/barcode.h"
#include "support/catalogue_fixture.h"
#include "support/fake_http.h"

namespace ledgora::testing {
namespace {

using nlohmann::json;

// The rows show how the code is derived. Where the input holds ASCII digits, only those are kept,
// so "AB12CD" becomes "12"; with none, the trimmed text stands, as for "SHOP-ABC". Symbology
// follows from the digit count, and origin from the first three digits even when the length fits
// no symbology, as the ten digits of "8901234567" show.
TEST(BarcodeClassify, CodesSymbologiesCheckDigitsAndOrigins) {
  struct Case {
    const char* input;
    const char* code;
    const char* symbology;  // nullptr: none
    const char* origin;     // nullptr: none
    // False means wrong or not tested: the ITF-14 row and the rows without a symbology expect
    // false too.
    bool checksum_ok;
  } cases[] = {
      {"4006381333931", "4006381333931", "EAN-13", "Germany", true},
      {"4006381333932", "4006381333932", "EAN-13", "Germany", false},
      {"400-6381-33393-1", "4006381333931", "EAN-13", "Germany", true},
      {" \t4006381333931\n ", "4006381333931", "EAN-13", "Germany", true},
      {"96385074", "96385074", "EAN-8", nullptr, true},
      {"036000291452", "036000291452", "UPC-A", "USA / Canada", true},
      {"036000291453", "036000291453", "UPC-A", "USA / Canada", false},
      {"8901234567890", "8901234567890", "EAN-13", "India", true},
      {"10614141000415", "10614141000415", "ITF-14", "USA / Canada", false},  // correct check digit, not tested
      {"8901234567", "8901234567", nullptr, "India", false},
      {"  SHOP-ABC  ", "SHOP-ABC", nullptr, nullptr, false},
      {"AB12CD", "12", nullptr, nullptr, false},
      {"\u0661\u0662\u0663", "\u0661\u0662\u0663", nullptr, nullptr, false},  // other scripts' digits are not digits
      {"20123451", "20123451", "EAN-8", "In-store / private code", true},
      {"0451234567890", "0451234567890", "EAN-13", nullptr, false},
  };
  for (const Case& c : cases) {
    auto r = commands::classify_barcode(c.input);
    // An ASSERT, because the lines below read through r, which holds no value after an error.
    ASSERT_TRUE(r.ok()) << c.input;
    EXPECT_EQ(r->code, c.code) << c.input;
    // A std::string must not be built from nullptr, so a null column is turned into nullopt before
    // the comparison.
    EXPECT_EQ(r->symbology, c.symbology ? std::optional<std::string>(c.symbology) : std::nullopt) << c.input;
    EXPECT_EQ(r->origin, c.origin ? std::optional<std::string>(c.origin) : std::nullopt) << c.input;
    EXPECT_EQ(r->checksum_ok, c.checksum_ok) << c.input;
  }
  // The last text is a no-break space and an em space: trimming covers Unicode white space, not
  // just ASCII, and what is left empty is an error rather than an empty code.
  for (const char* blank : {"", "   ", " \t\r\n", "\u00A0\u2003"}) {
    auto r = commands::classify_barcode(blank);
    ASSERT_FALSE(r.ok());
    EXPECT_EQ(r.error().display(), "invalid input: scan a barcode first");
  }
}

// The rows sit on both sides of range edges, for instance 19 and 20, 29 and 30, 139 and 140, so a
// range that is one too long or too short fails here.
TEST(BarcodeClassify, PrefixBoundaries) {
  struct Case {
    // The three leading digits read as a number: 19 stands for codes that begin with 019.
    int prefix;
    const char* origin;
  } cases[] = {
      {0, "USA / Canada"},    {19, "USA / Canada"},  {20, "In-store / private code"}, {29, "In-store / private code"},
      {30, "USA / Canada"},   {40, nullptr},         {59, nullptr},                   {60, "USA / Canada"},
      {139, "USA / Canada"},  {140, nullptr},        {199, nullptr},                  {200, "In-store / private code"},
      {299, "In-store / private code"}, {379, "France"}, {380, nullptr},              {440, "Germany"},
      {441, nullptr},         {470, nullptr},        {471, "Taiwan"},                 {472, nullptr},
      {490, "Japan"},         {540, "Belgium / Luxembourg"}, {602, nullptr},          {610, nullptr},
      {629, "United Arab Emirates"}, {789, "Brazil"}, {790, "Brazil"},                {791, nullptr},
      {890, "India"},         {919, "Austria"},      {920, nullptr},                  {958, "Macau"},
      {959, nullptr},         {999, nullptr},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(commands::gs1_origin(c.prefix), c.origin ? std::optional<std::string>(c.origin) : std::nullopt)
        << c.prefix;
  }
  // Through the whole classification: the first three digits as they stand.
  EXPECT_EQ(commands::classify_barcode("0191234567890")->origin, "USA / Canada");
  // 959 is one past Macau's 958, so the whole classification must give no origin here as well.
  EXPECT_EQ(commands::classify_barcode("9591234567890")->origin, std::nullopt);
}

// The amount in front does not matter, nor do case or a missing space: "2KG" and "1.5 kg" both
// give KG. KG and ML have to be recognised ahead of the G and L they contain, or "500ml" would
// come out as L.
TEST(BarcodeClassify, UnitHints) {
  struct Case {
    const char* pack;
    const char* hint;
  } cases[] = {
      {"500 g", "G"},     {"1.5 kg", "KG"},    {"2KG", "KG"},      {"250g", "G"},     {"500 mg", "G"},
      {"1 kilogram", "G"}, {"500ml", "ML"},    {"2 x 330 ml", "ML"}, {"1 L", "L"},    {"100 cl", "L"},
      {"2 lb", "L"},       {"12 oz", nullptr}, {"1 litre pack", "L"}, {"6 pcs", nullptr},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(commands::parse_unit_hint(c.pack), c.hint ? std::optional<std::string>(c.hint) : std::nullopt)
        << c.pack;
  }
}

// Both public services are replaced by local servers that record what they are asked. GoogleTest
// builds a new fixture object for each test, so the request counts a test reads are its own.
class BarcodeLookupTest : public CatalogueFixture {
 protected:
  void SetUp() override {
    open_company();
    // The company has to be open first, since the addresses are rows in its settings table. One
    // address ends in a slash and the other does not; the recorded paths must come out the same
    // way, without a doubled slash.
    exec("INSERT INTO settings (key, value) VALUES ('barcode.off_base_url', ?1), ('barcode.upcitemdb_base_url', ?2)",
         {off_.base_url() + "/", upc_.base_url()});
  }
  json lookup(const std::string& code) { return ok("lookup_barcode", json{{"barcode", code}}.dump()); }
  static std::string off_path(const std::string& code) { return "/api/v2/product/" + code + ".json"; }

  FakeHttpServer off_, upc_;
};

TEST_F(BarcodeLookupTest, AVariantMatchComesFirstAndAsksNoService) {
  // The item is inactive, and so is its variant below; the look-up must find them nonetheless. The
  // second item carries the same barcode itself, which makes the order of the two matches visible.
  std::string kurta = add_item("Cotton Kurta", 4, "dish", ", is_active", ", 0");
  add_item("Other", 1, "dish", ", barcode", ", '4006381333931'");
  exec("INSERT INTO item_variants (id, item_id, name, barcode, stock_qty, is_active, created_at, updated_at) "
       "VALUES ('v1', ?1, 'M \u00B7 White', '4006381333931', 3, 0, 't', 't')",
       {kurta});
  // The hyphens are dropped before the catalogue is searched, otherwise the stored digits would
  // not match.
  json a = lookup("4006-3813-3393-1");
  EXPECT_EQ(a["barcode"], "4006381333931");
  EXPECT_EQ(a["existing"]["id"], kurta);
  EXPECT_EQ(a["existing"]["stock_qty"], 4.0);  // no active variant: its own stock
  EXPECT_EQ(a["existing_variant"]["id"], "v1");
  // The suggested name joins the item's name with the variant's in brackets; an item match alone
  // gives the plain item name.
  EXPECT_EQ(a["name"], "Cotton Kurta (M \u00B7 White)");
  EXPECT_EQ(a["source"], "catalogue");
  EXPECT_EQ(a["symbology"], "EAN-13");
  EXPECT_EQ(a["origin"], "Germany");
  EXPECT_EQ(a["checksum_ok"], true);
  for (const char* key : {"brand", "category", "pack_size", "unit_hint", "lookup_error"}) {
    EXPECT_TRUE(a[key].is_null()) << key;
  }
  std::vector<std::string> keys;
  for (auto it = a.begin(); it != a.end(); ++it) keys.push_back(it.key());
  // The eight keys checked one by one and the five null ones make thirteen, so a key added to the
  // answer fails here until it gets a check of its own.
  EXPECT_EQ(keys.size(), 13u);
  EXPECT_EQ(off_.request_count() + upc_.request_count(), 0u);
}

TEST_F(BarcodeLookupTest, AnItemMatchAndAnOrphanedVariant) {
  // Inactive again: an item match does not depend on is_active.
  std::string item = add_item("Ball Pen", 0, "dish", ", barcode, is_active", ", '8901234567890', 0");
  // A variant whose item was deleted does not hide the item match.
  exec("INSERT INTO item_variants (id, item_id, name, barcode, created_at, updated_at) "
       "VALUES ('orphan', 'gone', 'X', '8901234567890', 't', 't')");
  json a = lookup("8901234567890");
  EXPECT_EQ(a["existing"]["id"], item);
  EXPECT_TRUE(a["existing_variant"].is_null());
  EXPECT_EQ(a["name"], "Ball Pen");
  EXPECT_EQ(a["source"], "catalogue");
  EXPECT_EQ(a["origin"], "India");
  EXPECT_EQ(off_.request_count(), 0u);
}

TEST_F(BarcodeLookupTest, InStoreCodesAreNeverSentOut) {
  json a = lookup("2001234567893");
  EXPECT_EQ(a["source"], "none");
  // No error text, because nobody was asked. A code that was sent out and found nowhere has the
  // same source "none" but says that there is no public listing.
  EXPECT_TRUE(a["lookup_error"].is_null());
  EXPECT_EQ(a["origin"], "In-store / private code");
  EXPECT_EQ(off_.request_count() + upc_.request_count(), 0u);
}

TEST_F(BarcodeLookupTest, OpenFoodFactsNamesTheProduct) {
  off_.reply("GET", off_path("8901234567890"), 200,
             R"({"status":1,"product":{"product_name_en":"  ","product_name":" Mineral Water ","brands":"Aqua, Pure",)"
             R"("quantity":" 500 ml ","categories":"en:en:beverages, en:waters"}})");
  json a = lookup("8901234567890");
  // The English name is preferred but holds only spaces here, so the general name is used,
  // trimmed.
  EXPECT_EQ(a["name"], "Mineral Water");
  EXPECT_EQ(a["brand"], "Aqua, Pure");
  EXPECT_EQ(a["pack_size"], "500 ml");
  EXPECT_EQ(a["unit_hint"], "ML");
  // Only the text before the first comma counts, and the language prefix is removed repeatedly:
  // "en:en:beverages" becomes "beverages". The brands above keep their whole list.
  EXPECT_EQ(a["category"], "beverages");
  EXPECT_EQ(a["source"], "openfoodfacts");
  EXPECT_TRUE(a["lookup_error"].is_null());
  EXPECT_TRUE(a["existing"].is_null());
  // Stops the test here if nothing was sent, as there would be no last request to read.
  ASSERT_EQ(off_.request_count(), 1u);
  RecordedRequest r = off_.last_request();
  EXPECT_EQ(r.path, off_path("8901234567890"));
  EXPECT_EQ(r.query, "fields=product_name,product_name_en,brands,quantity,categories");
  EXPECT_EQ(r.header("User-Agent"), "Ledgora/1.0 (GST billing desktop app)");
  // A name from the first service ends the search, so the second one is not asked.
  EXPECT_EQ(upc_.request_count(), 0u);
}

TEST_F(BarcodeLookupTest, CategoryBeforeTheFirstCommaMayBeEmpty) {
  off_.reply("GET", off_path("4006381333931"), 200,
             R"({"status":1,"product":{"product_name":"Pencil","categories":", en:stationery","brands":7}})");
  json a = lookup("4006381333931");
  // The text before the comma is empty and is passed on as an empty string, not as null. The brand
  // is null for another reason: 7 is not a string. Without a quantity there is neither a pack size
  // nor a unit hint.
  EXPECT_EQ(a["category"], "");
  EXPECT_TRUE(a["brand"].is_null());
  EXPECT_TRUE(a["pack_size"].is_null());
  EXPECT_TRUE(a["unit_hint"].is_null());
}

TEST_F(BarcodeLookupTest, UpcItemDbAnswersWhenOpenFoodFactsDoesNot) {
  // Status 0 means not found, so the product name that comes with it must not be used.
  off_.reply("GET", off_path("036000291452"), 200, R"({"status":0,"product":{"product_name":"Ignored"}})");
  upc_.reply("GET", "/prod/trial/lookup", 200,
             R"({"items":[{"title":" Green Tea ","brand":"Tetley","size":"100 g","category":"Food > Beverages > Tea "},)"
             R"({"title":"Second"}]})");
  json a = lookup("036000291452");
  EXPECT_EQ(a["name"], "Green Tea");
  EXPECT_EQ(a["brand"], "Tetley");
  // The last step of the category path, trimmed. Open Food Facts categories are cut the other way,
  // to their first entry.
  EXPECT_EQ(a["category"], "Tea");
  EXPECT_EQ(a["unit_hint"], "G");
  EXPECT_EQ(a["source"], "upcitemdb");
  EXPECT_EQ(upc_.last_request().query, "upc=036000291452");
}

// The status must be the integer 1: both "1" and 1.0 send the look-up on to the second service.
// The later rows do the same with a blank name, a body that is not JSON and a missing product.
TEST_F(BarcodeLookupTest, OnlyAJsonIntegerStatusOfOneCounts) {
  struct Case {
    const char* off_body;
    const char* upc_body;
    const char* source;
  } cases[] = {
      {R"({"status":"1","product":{"product_name":"X"}})", R"({"items":[]})", "none"},
      {R"({"status":1.0,"product":{"product_name":"X"}})", R"({"items":[{"title":"Y"}]})", "upcitemdb"},
      {R"({"status":1,"product":{"product_name":"  "}})", R"({"items":[{"brand":"B"}]})", "none"},
      {"not json", "<html>", "none"},
      {R"({"status":1})", R"({"items":{"title":"Z"}})", "none"},
  };
  for (const Case& c : cases) {
    off_.reply("GET", off_path("4006381333931"), 200, c.off_body);
    // Sent with HTTP status 500 on purpose: the second row still expects its title to be used, so
    // the body decides and not the status code.
    upc_.reply("GET", "/prod/trial/lookup", 500, c.upc_body);
    json a = lookup("4006381333931");
    EXPECT_EQ(a["source"], c.source) << c.off_body;
    // Comparing the two const char pointers directly would compare addresses, not texts.
    if (std::string(c.source) == "none") {
      EXPECT_EQ(a["lookup_error"], "No public listing for this barcode") << c.off_body;
      // In the third row the listing has a brand but no title; without a name nothing of it is
      // taken over.
      EXPECT_TRUE(a["brand"].is_null()) << c.off_body;
    }
  }
}

TEST_F(BarcodeLookupTest, CodesGoIntoTheAddressPercentEncoded) {
  json a = lookup(" ab/c d? ");
  EXPECT_EQ(a["barcode"], "ab/c d?");
  EXPECT_EQ(a["lookup_error"], "No public listing for this barcode");
  ASSERT_EQ(upc_.request_count(), 1u);
  // The text has no digits, so it is kept whole after trimming. The slash becomes %2F, the space
  // %20 and the question mark %3F; sent as they are, they would change the path or the query.
  EXPECT_EQ(upc_.last_request().query, "upc=ab%2Fc%20d%3F");
  EXPECT_EQ(off_.request_count(), 1u);
}

TEST_F(BarcodeLookupTest, UnreachableServicesAreNoListing) {
  // The pattern matches both address rows written in SetUp, so neither service can be reached.
  exec("UPDATE settings SET value = 'http://127.0.0.1:1' WHERE key LIKE 'barcode.%'");
  json a = lookup("4006381333931");
  EXPECT_EQ(a["source"], "none");
  EXPECT_EQ(a["lookup_error"], "No public listing for this barcode");
  // The check digit is worked out locally and does not suffer from the failed requests.
  EXPECT_EQ(a["checksum_ok"], true);
}

TEST_F(BarcodeLookupTest, FindByBarcodeCommands) {
  std::string item = add_item("Pen", 0, "dish", ", barcode", ", '123'");
  exec("INSERT INTO item_variants (id, item_id, name, barcode, created_at, updated_at) "
       "VALUES ('v1', ?1, 'Blue', '123', 't', 't')",
       {item});
  // The item and its variant share '123'; each command searches its own table only.
  EXPECT_EQ(ok("find_item_by_barcode", R"({"barcode":"123"})")["id"], item);
  // The item command compares the text as given, so a leading space finds nothing, while the
  // variant command trims first.
  EXPECT_TRUE(ok("find_item_by_barcode", R"({"barcode":" 123"})").is_null());
  EXPECT_EQ(ok("find_variant_by_barcode", R"({"barcode":" 123"})")["id"], "v1");
  // A blank text is simply no match here, whereas lookup_barcode below rejects it as invalid
  // input.
  EXPECT_TRUE(ok("find_variant_by_barcode", R"({"barcode":"  "})").is_null());
  EXPECT_TRUE(ok("find_variant_by_barcode", R"({"barcode":"999"})").is_null());
  EXPECT_EQ(err("lookup_barcode", R"({"barcode":" "})"), "invalid input: scan a barcode first");
  close_company();
  EXPECT_EQ(err("find_item_by_barcode", R"({"barcode":"123"})"), "not found: no company is currently open");
  EXPECT_EQ(err("lookup_barcode", R"({"barcode":"123"})"), "not found: no company is currently open");
}

}  // namespace
}  // namespace ledgora::testing
