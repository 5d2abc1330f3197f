/*
 * Opens and closes a company when the test asks, not during setup, so a test can pick the business
 * type or open another company later. The helpers fetch the connection from the shared state at
 * each call and so follow whichever company is open; one must be open before they are used.
 */
#include "support/catalogue_fixture.h"

#include "base/uuid.h"
#include "schema/company_db.h"

namespace ledgora::testing {

void CatalogueFixture::open_company(const std::optional<std::string>& business_type, const std::string& id) {
  auto opened = open_company_db(id);
  ASSERT_TRUE(opened.ok()) << opened.error().display();
  **state_.conn.lock() = std::make_unique<db::Connection>(std::move(opened).value());
  **state_.company_id.lock() = id;
  company_id_ = id;
  if (business_type) {
    exec("INSERT INTO business_profile (id, name, business_type, created_at, updated_at) "
         "VALUES (1, 'Test Shop', ?1, 't', 't')",
         {*business_type});
  }
}

void CatalogueFixture::close_company() {
  **state_.conn.lock() = nullptr;
  **state_.company_id.lock() = std::nullopt;
}

// The lock is released on return while the reference lives on, which holds up only with one thread
// and until the company is closed. The last star dereferences the owning pointer, which is null
// after close_company.
db::Connection& CatalogueFixture::conn() {
  auto guard = state_.conn.lock();
  return ***guard;
}

void CatalogueFixture::exec(const std::string& sql, const db::Params& params) {
  auto r = db::execute(conn(), sql, params);
  // A fatal assertion leaves only this function; the calling test goes on.
  ASSERT_TRUE(r.ok()) << sql << ": " << r.error().display();
}

double CatalogueFixture::num(const std::string& sql, const db::Params& params) {
  auto r = db::query_one_row(conn(), sql, params, db::f64_0);
  EXPECT_TRUE(r.ok()) << sql << ": " << (r.ok() ? "" : r.error().display());
  return r.ok() ? *r : -999999;
}

std::string CatalogueFixture::text(const std::string& sql, const db::Params& params) {
  auto r = db::query_one_row(conn(), sql, params, db::text0);
  EXPECT_TRUE(r.ok()) << sql << ": " << (r.ok() ? "" : r.error().display());
  return r.ok() ? *r : "<error>";
}

int64_t CatalogueFixture::count(const std::string& table, const std::string& where, const db::Params& params) {
  // `where` is joined in as SQL, and its placeholders take their values from `params`.
  auto r = db::query_one_row(conn(), "SELECT COUNT(*) FROM " + table + " WHERE " + where, params, db::i64_0);
  EXPECT_TRUE(r.ok()) << table << ": " << (r.ok() ? "" : r.error().display());
  return r.ok() ? *r : -1;
}

// The extras are spliced after existing lists, so each must begin with a comma and they must pair
// up: ", barcode" with ", 'X1'".
std::string CatalogueFixture::add_item(const std::string& name, double stock, const std::string& kind,
                                       const std::string& extra_cols, const std::string& extra_vals) {
  std::string id = new_uuid_v4();
  exec("INSERT INTO items (id, name, stock_qty, item_kind, created_at, updated_at" + extra_cols +
           ") VALUES (?1, ?2, ?3, ?4, 't0', 't0'" + extra_vals + ")",
       {id, name, stock, kind});
  return id;
}

}  // namespace ledgora::testing
