/*
 * Extends the billing fixture with what production tests need: a business profile, items of a
 * given kind, bills of materials, work centres and production orders. Items and the profile are
 * written with SQL, while the rest goes through the commands, so their own checks apply to the
 * test data. The two readers at the end let a test see what an order did to stock.
 */
#include "support/manufacturing_fixture.h"

#include "base/uuid.h"

namespace ledgora::testing {

using nlohmann::json;

void ManufacturingFixture::SetUp() {
  // Must come first: the profile row is written through the connection that the base setup opens.
  BillingFixture::SetUp();
  // Stored exactly so, with the blanks and the capital letter, and code that reads the type gets
  // it in that form.
  set_business_type(" Manufacturing ");
}

// The profile is the single row with id 1, so calling this again changes only the type and keeps
// the name.
void ManufacturingFixture::set_business_type(const std::string& type) {
  auto r = db::execute(conn(),
                       "INSERT INTO business_profile (id, name, business_type, created_at, updated_at) VALUES (1, "
                       "'Works', ?1, 't', 't') ON CONFLICT(id) DO UPDATE SET business_type = excluded.business_type",
                       {type});
  ASSERT_TRUE(r.ok()) << r.error().message;
}

// Clears the shared state but not the base class's borrowed pointer, so conn() and the SQL helpers
// must not be used afterwards.
void ManufacturingFixture::close_company() {
  **state_.conn.lock() = nullptr;
  **state_.company_id.lock() = std::nullopt;
}

std::string ManufacturingFixture::add_kind_item(const std::string& name, const std::string& kind, double stock,
                                                double price, const std::optional<std::string>& barcode) {
  std::string id = new_uuid_v4();
  auto r = db::execute(conn(),
                       "INSERT INTO items (id, item_type, name, stock_qty, purchase_price, item_kind, barcode, "
                       "created_at, updated_at) VALUES (?1, 'product', ?2, ?3, ?4, ?5, ?6, 'seed', 'seed')",
                       {id, name, stock, price, kind, barcode});
  EXPECT_TRUE(r.ok()) << r.error().message;
  return id;
}

// The ids, quantity, scrap and order are sent as top-level arguments in camel case, and the new
// line's id is answered.
std::string ManufacturingFixture::add_bom_line(const std::string& finished, const std::string& component, double qty,
                                               double scrap_pct, int64_t sort_order) {
  json args = {{"finishedItemId", finished}, {"componentItemId", component}, {"qty", qty},
               {"scrapPct", scrap_pct},     {"sortOrder", sort_order}};
  return ok("save_bom_line", args.dump()).value("id", "");
}

std::string ManufacturingFixture::add_bom_operation(const std::string& finished, const std::string& name,
                                                    int64_t sort_order, double minutes,
                                                    const std::optional<std::string>& work_center) {
  json args = {{"finishedItemId", finished}, {"name", name}, {"sortOrder", sort_order}, {"estimatedMinutes", minutes}};
  // Left out when none is given, so the command sees no key at all.
  if (work_center) args["workCenterId"] = *work_center;
  return ok("save_bom_operation", args.dump()).value("id", "");
}

std::string ManufacturingFixture::add_work_center(const std::string& name) {
  return ok("save_work_center", json{{"name", name}}.dump()).value("id", "");
}

// The fields sit inside "order" in snake case, unlike the arguments above. Answers the command's
// whole reply, not just an id.
json ManufacturingFixture::create_order(const std::string& finished, double qty, const std::string& date,
                                        const std::optional<std::string>& godown,
                                        const std::optional<std::string>& worker) {
  json order = {{"finished_item_id", finished}, {"qty_planned", qty}, {"order_date", date}};
  if (godown) order["godown_id"] = *godown;
  if (worker) order["worker_name"] = *worker;
  return ok("create_production_order", json{{"order", order}}.dump());
}

double ManufacturingFixture::stock_of(const std::string& item_id) {
  return f64("SELECT stock_qty FROM items WHERE id = ?1", {item_id});
}

// Counts rows, not quantity: two movements of 5 answer 2.
int64_t ManufacturingFixture::movements(const std::string& item_id, const std::string& reason) {
  return i64("SELECT COUNT(*) FROM stock_movements WHERE item_id = ?1 AND reason = ?2", {item_id, reason});
}

}  // namespace ledgora::testing
