// Records of the company store: the registry's companies, the business
// profile, the signed-in account, the portal's organizations and the merged
// list of the account's shops; and the statements of the company registry.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "records/queries_company.h"
#include "records/record.h"

namespace ledgora {

// A shop registered on this PC (a row of `companies`).
struct Company {
  std::string id;  // stem of the database file name
  std::string name;
  std::optional<std::string> gstin;
  std::optional<std::string> state_code;
  std::string created_at;
  std::optional<std::string> last_opened;
  std::optional<std::string> account_email;  // the account the shop belongs to on this PC
  static const RecordSpec<Company>& spec();
};

// Row 1 of `business_profile`.
struct BusinessProfile {
  std::string name;
  std::optional<std::string> legal_name, gstin, pan, state_code, address, city, pincode, phone, email,
      logo_path;
  std::string invoice_prefix;  // a NULL column reads as "INV"
  std::optional<std::string> financial_year_start;
  std::string business_type;  // any stored text; see normalize_business_type
  static const RecordSpec<BusinessProfile>& spec();
};

// The account kept in `account_session`.
struct SignedInAccount {
  std::string email;  // as stored, never empty
  std::string token;  // empty when the column is NULL
  static const RecordSpec<SignedInAccount>& spec();
};

// What the interface sees of the signed-in account (never the token).
struct AccountSession {
  std::string email;
  static const RecordSpec<AccountSession>& spec();
};

// One organization (shop) of the account as the portal describes it.
struct CloudOrg {
  std::string id;  // = company id
  std::string name;
  std::optional<std::string> gstin, state_code, legal_name, phone, email, address;
  std::optional<std::string> created_at;     // stored unchanged
  std::optional<std::string> business_type;  // also accepted as "businessType"
  std::optional<std::string> lan_key;        // the shop's LAN sync key, once its server PC registered one
  static const RecordSpec<CloudOrg>& spec();
};

// The portal's answer to GET /api/organizations.
struct OrgListResponse {
  std::vector<CloudOrg> organizations;
  std::optional<std::string> org_id;  // decoded, not used
  static const RecordSpec<OrgListResponse>& spec();
};

// One line of the merged list of the account's shops.
struct AccountShop {
  std::string id;
  std::string name;
  std::optional<std::string> gstin;
  std::optional<std::string> state_code;
  bool on_this_pc = false;  // has a registry row here
  bool from_cloud = false;  // the portal lists it for the account
  std::string business_type;
  static const RecordSpec<AccountShop>& spec();
};

struct AccountShopList {
  std::vector<AccountShop> shops;
  static const RecordSpec<AccountShopList>& spec();
};

// Reads a `companies` row selected in the record's field order.
Result<Company> company_from_row(const db::Row& row);

}  // namespace ledgora
