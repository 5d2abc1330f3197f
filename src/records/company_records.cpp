/*
 * Ties the members of the company store's records to the names they carry outside the program.
 * Each spec() builds its field table on the first call and hands out a reference to that same
 * table afterwards, so callers share it and must not expect a fresh copy. The quoted names are the
 * outside format: renaming a member is a local change, while renaming its string changes what is
 * read and written. company_from_row sends a database row through Company's table.
 */
#include "records/company_records.h"

namespace ledgora {

const RecordSpec<Company>& Company::spec() {
  // A static local is built once even when several threads make the first call together, and it
  // lives until the process exits, so the returned reference stays valid.
  static const RecordSpec<Company> s{
      "Company",
      {field("id", &Company::id), field("name", &Company::name), field("gstin", &Company::gstin),
       field("state_code", &Company::state_code), field("created_at", &Company::created_at),
       field("last_opened", &Company::last_opened), field("account_email", &Company::account_email)}};
  return s;
}

const RecordSpec<BusinessProfile>& BusinessProfile::spec() {
  using P = BusinessProfile;
  auto invoice_prefix_column = [](P& p, const db::Row& row, int i) -> Result<void> {
    // Only a NULL column becomes "INV": an empty text stays empty, and a column of another type is
    // returned as an error. The default in the field table below is an empty string instead, so
    // the two sources differ.
    p.invoice_prefix = LG_TRY(row.read_optional_text(i)).value_or("INV");
    return {};
  };
  static const RecordSpec<P> s{
      "BusinessProfile",
      {field("name", &P::name, std::string()), field("legal_name", &P::legal_name), field("gstin", &P::gstin),
       field("pan", &P::pan), field("state_code", &P::state_code), field("address", &P::address),
       field("city", &P::city), field("pincode", &P::pincode), field("phone", &P::phone),
       field("email", &P::email), field("logo_path", &P::logo_path),
       field("invoice_prefix", &P::invoice_prefix, std::string()).read_with(invoice_prefix_column),
       field("financial_year_start", &P::financial_year_start),
       field("business_type", &P::business_type, std::string())}};
  return s;
}

// The token is part of this table, so encoding this record would write it out. AccountSession is
// the form without it.
const RecordSpec<SignedInAccount>& SignedInAccount::spec() {
  static const RecordSpec<SignedInAccount> s{
      "SignedInAccount", {field("email", &SignedInAccount::email), field("token", &SignedInAccount::token)}};
  return s;
}

const RecordSpec<AccountSession>& AccountSession::spec() {
  static const RecordSpec<AccountSession> s{"AccountSession", {field("email", &AccountSession::email)}};
  return s;
}

const RecordSpec<CloudOrg>& CloudOrg::spec() {
  // The optional fields have a default, so an array may leave them off.
  static const RecordSpec<CloudOrg> s{
      "CloudOrg",
      {field("id", &CloudOrg::id), field("name", &CloudOrg::name), field("gstin", &CloudOrg::gstin, std::nullopt),
       field("state_code", &CloudOrg::state_code, std::nullopt),
       field("legal_name", &CloudOrg::legal_name, std::nullopt), field("phone", &CloudOrg::phone, std::nullopt),
       field("email", &CloudOrg::email, std::nullopt), field("address", &CloudOrg::address, std::nullopt),
       field("created_at", &CloudOrg::created_at, std::nullopt),
       field("business_type", &CloudOrg::business_type, std::nullopt).also("businessType"),
       field("lan_key", &CloudOrg::lan_key, std::nullopt)}};
  return s;
}

const RecordSpec<OrgListResponse>& OrgListResponse::spec() {
  // The organizations go through the vector codec, which stops at the first element that fails, so
  // one bad entry fails the whole list.
  static const RecordSpec<OrgListResponse> s{
      "OrgListResponse",
      {field("organizations", &OrgListResponse::organizations, std::vector<CloudOrg>()),
       field("org_id", &OrgListResponse::org_id)}};
  return s;
}

const RecordSpec<AccountShop>& AccountShop::spec() {
  static const RecordSpec<AccountShop> s{
      "AccountShop",
      {field("id", &AccountShop::id), field("name", &AccountShop::name), field("gstin", &AccountShop::gstin),
       field("state_code", &AccountShop::state_code), field("on_this_pc", &AccountShop::on_this_pc),
       field("from_cloud", &AccountShop::from_cloud), field("business_type", &AccountShop::business_type)}};
  return s;
}

const RecordSpec<AccountShopList>& AccountShopList::spec() {
  static const RecordSpec<AccountShopList> s{"AccountShopList", {field("shops", &AccountShopList::shops)}};
  return s;
}

// Columns are matched by position, so a change to the order in Company::spec() needs the same
// change in the SELECT lists that feed this function.
Result<Company> company_from_row(const db::Row& row) { return read_record<Company>(row); }

}  // namespace ledgora
