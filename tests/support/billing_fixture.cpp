/*
 * Prepares a company database for billing tests and reads single values back out of it. SetUp
 * opens the company, hands the connection to the shared command state and keeps a plain pointer to
 * it, so the SQL helpers and the commands under test work on the same database. Catalogue, godown
 * and batch rows are inserted directly, while parties and invoices go through their commands. The
 * helpers work only after SetUp, because the pointer is null until then.
 */
#include "support/billing_fixture.h"

#include "base/clock.h"
#include "base/uuid.h"
#include "domain/item_stock.h"
#include "schema/company_db.h"

namespace ledgora::testing {

void BillingFixture::SetUp() {
  auto opened = open_company_db("shop");
  ASSERT_TRUE(opened.ok()) << opened.error().message;
  // The connection goes on the heap so that its address stays the same when ownership moves into
  // state_. conn_ only borrows it and is valid for as long as state_ holds this connection.
  auto owned = std::make_unique<db::Connection>(std::move(opened).value());
  conn_ = owned.get();
  **state_.conn.lock() = std::move(owned);
  **state_.company_id.lock() = "shop";
}

// The insert writes the items row alone, with no stock movement to explain the stock. created_at
// and updated_at hold the text 'seed', not a time.
std::string BillingFixture::add_item(const std::string& name, double stock, const std::string& item_type,
                                     bool allow_negative) {
  std::string id = new_uuid_v4();
  auto r = db::execute(conn(),
                       "INSERT INTO items (id, item_type, name, stock_qty, allow_negative_stock, created_at, "
                       "updated_at) VALUES (?1, ?2, ?3, ?4, ?5, 'seed', 'seed')",
                       {id, item_type, name, stock, allow_negative});
  EXPECT_TRUE(r.ok()) << r.error().message;
  return id;
}

// The recompute after the insert can change the item's own row, so read the item's stock after its
// last variant is added. The item must already exist.
std::string BillingFixture::add_variant(const std::string& item_id, const std::string& name, double stock,
                                        bool active) {
  std::string id = new_uuid_v4();
  auto r = db::execute(conn(),
                       "INSERT INTO item_variants (id, item_id, name, stock_qty, is_active, sync_id, created_at, "
                       "updated_at) VALUES (?1, ?2, ?3, ?4, ?5, 'pushed', 'seed', 'seed')",
                       {id, item_id, name, stock, active});
  EXPECT_TRUE(r.ok()) << r.error().message;
  // As saving a variant does: the item holds its active variants' stock.
  auto rolled = recompute_item_stock_from_variants(conn(), item_id);
  EXPECT_TRUE(rolled.ok()) << rolled.error().message;
  return id;
}

std::string BillingFixture::add_godown(const std::string& name) {
  std::string id = new_uuid_v4();
  auto r = db::execute(conn(),
                       "INSERT INTO godowns (id, name, is_default, created_at, updated_at) "
                       "VALUES (?1, ?2, 0, 'seed', 'seed')",
                       {id, name});
  EXPECT_TRUE(r.ok()) << r.error().message;
  return id;
}

// Adds the movement row alone and does not update items.stock_qty, so a test that needs both to
// agree sets the item's stock itself.
void BillingFixture::add_godown_movement(const std::string& item_id, const std::string& godown_id, double qty) {
  auto r = db::execute(conn(),
                       "INSERT INTO stock_movements (id, item_id, godown_id, change_qty, reason, ref_id, note, "
                       "created_at) VALUES (?1, ?2, ?3, ?4, 'transfer_in', 'seed', 'seed', 'seed')",
                       {new_uuid_v4(), item_id, godown_id, qty});
  EXPECT_TRUE(r.ok()) << r.error().message;
}

// The quantity goes on the batch only; the insert does not raise the item's stock to match.
std::string BillingFixture::add_batch(const std::string& item_id, const std::string& batch_no,
                                      const std::optional<std::string>& expiry, double qty,
                                      const std::optional<std::string>& godown_id) {
  std::string id = new_uuid_v4();
  auto r = db::execute(conn(),
                       "INSERT INTO item_batches (id, item_id, batch_no, expiry_date, godown_id, qty, sync_id, "
                       "created_at, updated_at) VALUES (?1, ?2, ?3, ?4, ?5, ?6, 'pushed', 'seed', 'seed')",
                       {id, item_id, batch_no, expiry, godown_id, qty});
  EXPECT_TRUE(r.ok()) << r.error().message;
  return id;
}

std::string BillingFixture::add_party(const std::string& party_type, const std::string& name,
                                      double opening_balance, std::optional<double> credit_limit) {
  nlohmann::json party = {{"party_type", party_type}, {"name", name}, {"opening_balance", opening_balance}};
  // Without a limit the key is left out altogether, while a limit of 0 is still sent as 0.
  if (credit_limit) party["credit_limit"] = *credit_limit;
  auto saved = ok("save_party", nlohmann::json{{"party", party}}.dump());
  return saved.value("id", "");
}

double BillingFixture::f64(const std::string& sql, const db::Params& params) {
  auto r = db::query_one_row(conn(), sql, params, db::f64_0);
  EXPECT_TRUE(r.ok()) << sql << ": " << r.error().message;
  // A failed read marks the test as failed but lets it run on, so it answers a number that is
  // unlikely to match an expected one.
  return r.ok() ? *r : -999999;
}

int64_t BillingFixture::i64(const std::string& sql, const db::Params& params) {
  auto r = db::query_one_row(conn(), sql, params, db::i64_0);
  EXPECT_TRUE(r.ok()) << sql << ": " << r.error().message;
  return r.ok() ? *r : -999999;
}

std::string BillingFixture::text(const std::string& sql, const db::Params& params) {
  auto r = db::query_one_row(conn(), sql, params, db::text0);
  EXPECT_TRUE(r.ok()) << sql << ": " << r.error().message;
  return r.ok() ? *r : "<none>";
}

// A table name cannot be a bound parameter, so it is joined into the SQL and must be a plain
// identifier.
int64_t BillingFixture::count(const std::string& table) { return i64("SELECT COUNT(*) FROM " + table); }

// The text is spliced in unparsed, so it must be one whole JSON value: {"a":1} is sent as
// {"input":{"a":1}}.
nlohmann::json BillingFixture::save(const std::string& input_json) {
  return ok("save_invoice", "{\"input\":" + input_json + "}");
}

// Wraps the input as save does, for a save that the test expects to be refused.
std::string BillingFixture::save_err(const std::string& input_json) {
  return err("save_invoice", "{\"input\":" + input_json + "}");
}

}  // namespace ledgora::testing
