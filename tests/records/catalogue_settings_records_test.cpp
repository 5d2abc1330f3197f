// Catalogue, settings and backup records: defaults, required keys, the
// shortest and longest array forms, the second key of CloudRemoteFile and
// the encoded forms.
#include <gtest/gtest.h>

#include "records/backup_records.h"
#include "records/catalogue_records.h"
#include "records/settings_records.h"
#include "record_test_util.h"

namespace ledgora {
namespace {

using testing::decode_error;
using testing::decode_ok;
using testing::encode_text;
using testing::ErrorCase;

// Positions 0..14 of an Item; position 14 (low_stock_alert) has no default.
const std::string kItem15 = R"(["", "product", "Tea", null, null, null, null, null, 5, 10, 8, null, false, 0, null)";
// Holds positions 15 to 22, which brings an Item to its full 23 elements. It starts with a comma
// and, like kItem15, has no closing bracket, so each use appends "]" or further elements itself.
const std::string kItemRest = R"(, 0, false, 0, 0, 1, null, "dish", true)";

// Only name is required. is_veg is an integer that defaults to 1, so it is compared as a number
// and not as a flag.
TEST(CatalogueRecords, ItemDefaults) {
  Item i = decode_ok<Item>(R"({"name":"Tea"})");
  EXPECT_EQ(i.id, "");
  EXPECT_EQ(i.item_type, "product");
  EXPECT_EQ(i.item_kind, "dish");
  EXPECT_EQ(i.is_veg, 1);
  EXPECT_TRUE(i.is_active);
  EXPECT_FALSE(i.price_includes_tax || i.allow_negative_stock);
  EXPECT_EQ(i.gst_rate + i.sale_price + i.purchase_price + i.stock_qty + i.opening_stock + i.wholesale_price +
                i.wholesale_min_qty,
            0.0);
  EXPECT_FALSE(i.sku || i.barcode || i.hsn_sac || i.category_id || i.unit_id || i.mrp || i.low_stock_alert ||
               i.image_path);

  // This is the shortest array that decodes: it ends at position 14, the last one without a
  // default, and the eight positions after it are filled in. The optional fields before that point
  // need an explicit null here, although an object may simply omit their keys.
  Item arr = decode_ok<Item>(kItem15 + "]");
  EXPECT_EQ(arr.gst_rate, 5.0);
  EXPECT_EQ(arr.is_veg, 1);
  EXPECT_FALSE(arr.image_path.has_value());
  EXPECT_EQ(arr.item_kind, "dish");
  EXPECT_TRUE(arr.is_active);
  // A given 0 must survive and not be mistaken for a missing value, which would turn it into 1.
  EXPECT_EQ(decode_ok<Item>(R"({"name":"Tea","is_veg":0})").is_veg, 0);
}

TEST(CatalogueRecords, ItemErrors) {
  // Cutting at the last comma drops the final null, leaving 14 elements and making position 14 the
  // first one absent.
  const std::string fourteen = kItem15.substr(0, kItem15.rfind(',')) + "]";
  const std::string twenty_four = kItem15 + kItemRest + R"(, "extra"])";
  // The empty array reports length 2 because positions 0 and 1, id and item_type, have defaults
  // and name at position 2 has none. With three elements the first gap is position 3. Only the
  // 24-element array reports its own count as too long. For is_veg neither true nor 1.0 is turned
  // into the integer 1.
  const ErrorCase cases[] = {
      {R"({"sku":"S1"})", "missing field `name`"},
      {fourteen.c_str(), "invalid length 14, expected struct Item with 23 elements"},
      {R"(["", "product", "Tea"])", "invalid length 3, expected struct Item with 23 elements"},
      {twenty_four.c_str(), "invalid length 24, expected fewer elements in array"},
      {R"([])", "invalid length 2, expected struct Item with 23 elements"},
      {R"({"name":"Tea","is_veg":true})", "invalid type: boolean `true`, expected i64"},
      {R"({"name":"Tea","is_veg":1.0})", "invalid type: floating point `1.0`, expected i64"},
      {R"({"name":"Tea","item_type":null})", "invalid type: null, expected a string"},
  };
  for (const auto& c : cases) EXPECT_EQ(decode_error<Item>(c.json), c.want) << c.json;
  // The full array decodes.
  EXPECT_EQ(decode_ok<Item>(kItem15 + kItemRest + "]").name, "Tea");
}

TEST(CatalogueRecords, CategoriesProfilesTemplatesUsers) {
  EXPECT_EQ(decode_ok<ItemCategory>(R"({"name":"Snacks"})").id, "");
  // The single value fills id at position 0, so name at position 1 is what is missing.
  EXPECT_EQ(decode_error<ItemCategory>(R"(["x"])"), "invalid length 1, expected struct ItemCategory with 2 elements");

  PrinterProfile p = decode_ok<PrinterProfile>(R"({"name":"Bill"})");
  EXPECT_EQ(p.paper_size, "A4");
  EXPECT_EQ(p.copies, 1);
  EXPECT_FALSE(p.is_thermal || p.is_default || p.is_kot);
  // An object with just a name decodes, but the array form also needs position 2, which has no
  // default there.
  EXPECT_EQ(decode_error<PrinterProfile>(R"(["", "Bill"])"),
            "invalid length 2, expected struct PrinterProfile with 8 elements");

  EXPECT_EQ(decode_ok<InvoiceTemplate>(R"({"name":"T","config_json":"{}"})").format, "a4");
  EXPECT_EQ(decode_error<InvoiceTemplate>(R"({"name":"T"})"), "missing field `config_json`");

  LocalUser u = decode_ok<LocalUser>(R"({"name":"Asha","role":"cashier","pin":"1234"})");
  EXPECT_TRUE(u.is_active);
  EXPECT_EQ(u.created_at, "");
  EXPECT_EQ(u.pin, "1234");
  // Three elements are enough for a LocalUser: is_active, created_at and pin may all be left off
  // the end.
  EXPECT_EQ(decode_ok<LocalUser>(R"(["", "Asha", "owner"])").pin, std::nullopt);
  EXPECT_EQ(decode_error<LocalUser>(R"({"name":"Asha"})"), "missing field `role`");

  u.id = "u1";
  // Clearing the pin shows that an empty one is still encoded, as a null under its key, after the
  // other fields.
  u.pin.reset();
  EXPECT_EQ(encode_text(u),
            R"({"id":"u1","name":"Asha","role":"cashier","is_active":true,"created_at":"","pin":null})");
}

TEST(BackupRecords, SettingsForms) {
  // Seven elements leave out only last_auto_at, which then reads as empty and is written back as
  // null.
  const char* seven = R"([true, "", false, "", false, 30, "1d"])";
  BackupSettings s = decode_ok<BackupSettings>(seven);
  EXPECT_EQ(s.retention_days, 30);
  EXPECT_FALSE(s.last_auto_at.has_value());
  EXPECT_EQ(encode_text(s), R"({"local_enabled":true,"local_path":"","gdrive_enabled":false,"gdrive_email":"",)"
                            R"("cloud_enabled":false,"retention_days":30,"schedule":"1d","last_auto_at":null})");
  // Its texts missing or null read as empty; its flags and numbers are still required.
  const BackupSettings loose = decode_ok<BackupSettings>(
      R"({"local_enabled":true,"local_path":null,"gdrive_enabled":false,"gdrive_email":null,"cloud_enabled":false,)"
      R"("retention_days":30})");
  // Joining the three texts checks them together: local_path and gdrive_email were null and
  // schedule was missing, and the result is empty only if all of them are.
  EXPECT_EQ(loose.local_path + loose.gdrive_email + loose.schedule, "");
  // Six elements also suffice, since schedule at position 6 reads as empty when absent, and null
  // texts are accepted by position too.
  EXPECT_EQ(decode_ok<BackupSettings>(R"([true, null, false, null, false, 30])").schedule, "");
  // The leniency covers null and missing texts only: a number for local_path or a null flag still
  // fails. In the first case retention_days is missing as well, but cloud_enabled comes earlier in
  // field order and is the one named. Four elements stop at cloud_enabled, position 4, while nine
  // exceed the eight fields and report their real count.
  const ErrorCase cases[] = {
      {R"({"local_enabled":true,"local_path":"","gdrive_enabled":false,"gdrive_email":null})",
       "missing field `cloud_enabled`"},
      {R"({"local_enabled":null,"local_path":""})", "invalid type: null, expected a boolean"},
      {R"({"local_enabled":true,"local_path":7})", "invalid type: integer `7`, expected a string"},
      {R"([true, "", false, ""])", "invalid length 4, expected struct BackupSettings with 8 elements"},
      {R"([true, "", false, "", false, 30, "1d", null, 1])", "invalid length 9, expected fewer elements in array"},
      {R"([true, "", false, "", false, 30.5, "1d"])", "invalid type: floating point `30.5`, expected i64"},
  };
  for (const auto& c : cases) EXPECT_EQ(decode_error<BackupSettings>(c.json), c.want) << c.json;
}

TEST(BackupRecords, CloudRemoteFileSecondKey) {
  CloudRemoteFile f = decode_ok<CloudRemoteFile>(R"({"id":"b1"})");
  EXPECT_EQ(f.company_id + f.filename + f.created_at, "");
  EXPECT_EQ(f.size_bytes, 0);
  EXPECT_FALSE(f.key_id.has_value());
  // createdAt is accepted as a second spelling of created_at and fills the same field.
  EXPECT_EQ(decode_ok<CloudRemoteFile>(R"({"id":"b1","createdAt":"2024-05-01T00:00:00Z"})").created_at,
            "2024-05-01T00:00:00Z");
  // Both spellings in one object count as the same key given twice, so neither value wins. The
  // error names the field as created_at whichever spelling was used.
  EXPECT_EQ(decode_error<CloudRemoteFile>(R"({"id":"b1","createdAt":"a","created_at":"b"})"),
            "duplicate field `created_at`");
  EXPECT_EQ(decode_error<CloudRemoteFile>(R"({"filename":"x"})"), "missing field `id`");
  // Everything after id may be left off, in the array form as well as in the object form.
  EXPECT_EQ(decode_ok<CloudRemoteFile>(R"(["b1"])").id, "b1");

  // The values are matched to members by position, so they must follow the declaration order of
  // BackupRecord.
  BackupRecord r{"r1", "c1", "2024-05-01T10:00:00+00:00", "local", "/b/x.ledgorabak", 2048, "ok"};
  EXPECT_EQ(encode_text(r), R"({"id":"r1","company_id":"c1","created_at":"2024-05-01T10:00:00+00:00",)"
                            R"("destination":"local","path_or_file_id":"/b/x.ledgorabak","size_bytes":2048,)"
                            R"("status":"ok"})");
}

}  // namespace
}  // namespace ledgora
