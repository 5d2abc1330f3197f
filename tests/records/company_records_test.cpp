// JSON forms of the company store's records.
#include <gtest/gtest.h>

#include "records/company_records.h"

namespace ledgora {
namespace {

// Returns the error text of a decode that is expected to fail. An unexpected success is recorded
// as a non-fatal failure that shows the input, and the caller's comparison with the wanted text
// still runs.
template <class R>
std::string decode_error(const char* text) {
  R r{};
  std::string err;
  EXPECT_FALSE(decode_record(InJson::parse(text), r, err)) << text;
  return err;
}

TEST(CompanyRecords, CloudOrgForms) {
  // business_type is read from the key businessType, and the unknown key extra is skipped.
  auto org = decode_record_from_text<CloudOrg>(R"({"id":"o1","name":"Asha","businessType":"retail","extra":1})");
  ASSERT_TRUE(org.ok()) << org.error().message;
  EXPECT_EQ(org->business_type, std::optional<std::string>("retail"));
  EXPECT_EQ(org->gstin, std::nullopt);
  EXPECT_EQ(decode_error<CloudOrg>(R"({"id":"o1"})"), "missing field `name`");
  // One element fills id, so the gap is name at position 1.
  EXPECT_EQ(decode_error<CloudOrg>(R"(["o1"])"), "invalid length 1, expected struct CloudOrg with 11 elements");
  EXPECT_EQ(decode_error<CloudOrg>("7"), "invalid type: integer `7`, expected struct CloudOrg");
  CloudOrg two{};
  std::string err;
  // Two elements are enough, as the other nine positions may be left out.
  EXPECT_TRUE(decode_record(InJson::parse(R"(["o1","Asha"])"), two, err)) << err;
}

TEST(CompanyRecords, OrgListDefaultsAndBusinessProfileArrays) {
  auto empty = decode_record_from_text<OrgListResponse>("{}");
  ASSERT_TRUE(empty.ok());
  EXPECT_TRUE(empty->organizations.empty());
  // Position 0 has a default, so an empty array is reported at position 1.
  EXPECT_EQ(decode_error<BusinessProfile>("[]"), "invalid length 1, expected struct BusinessProfile with 14 elements");
  // Eleven elements fill positions 0 to 10. Position 11 has a default, which moves the reported
  // gap on to 12.
  EXPECT_EQ(decode_error<BusinessProfile>(R"(["a",null,null,null,null,null,null,null,null,null,null])"),
            "invalid length 12, expected struct BusinessProfile with 14 elements");
}

TEST(CompanyRecords, EncodedKeysInOrder) {
  // The values follow member order, and the two nullopt entries must come out as null keys, not
  // vanish.
  Company c{"id1", "Asha", std::nullopt, "29", "t0", std::nullopt, "a@x.in"};
  EXPECT_EQ(to_json_text(encode_record(c)),
            R"({"id":"id1","name":"Asha","gstin":null,"state_code":"29","created_at":"t0","last_opened":null,)"
            R"("account_email":"a@x.in"})");
  // The outer braces build the list record and the inner ones its vector of shops, here with one
  // entry.
  AccountShopList list{{AccountShop{"s", "S", std::nullopt, std::nullopt, true, false, "retail"}}};
  EXPECT_EQ(to_json_text(encode_record(list)),
            R"({"shops":[{"id":"s","name":"S","gstin":null,"state_code":null,"on_this_pc":true,"from_cloud":false,)"
            R"("business_type":"retail"}]})");
}

}  // namespace
}  // namespace ledgora
