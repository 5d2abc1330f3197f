/*
 * Prepares state for the settings commands without going through them. open_company() places the
 * connection and company id in the shared state, and exec() and scalar() then work on that same
 * connection, so it must come first. Preferences and the account row go to the installation's own
 * storage and need no open company.
 */
#include "support/settings_env.h"

#include "app/connections.h"
#include "records/db.h"
#include "schema/company_db.h"

namespace ledgora::testing {

void SettingsFixture::open_company(const std::string& id) {
  auto conn = open_company_db(id);
  // A fatal assertion leaves only this helper; the calling test goes on unless it checks for the
  // failure itself.
  ASSERT_TRUE(conn.ok()) << conn.error().message;
  **state_.conn.lock() = std::make_unique<db::Connection>(std::move(conn).value());
  **state_.company_id.lock() = id;
}

void SettingsFixture::exec(const std::string& sql) {
  auto guard = state_.conn.lock();
  ASSERT_TRUE(guard && **guard);
  auto done = (**guard)->execute_batch(sql);
  ASSERT_TRUE(done.ok()) << sql << ": " << done.error().message;
}

std::string SettingsFixture::scalar(const std::string& sql) {
  auto guard = state_.conn.lock();
  // ASSERT macros need a void function, so this one records the failure and returns an empty
  // string.
  if (!guard || !**guard) {
    ADD_FAILURE() << "no company open";
    return {};
  }
  auto value = db::query_one_row(**(*guard), sql, {}, [](const db::Row& row) -> Result<std::string> {
    // sqlite3_column_text gives a null pointer for NULL, from which a std::string must not be
    // built.
    if (row.column_type(0) == SQLITE_NULL) return std::string("NULL");
    return std::string(reinterpret_cast<const char*>(sqlite3_column_text(row.raw(), 0)));
  });
  if (!value.ok()) {
    ADD_FAILURE() << sql << ": " << value.error().message;
    return {};
  }
  return *value;
}

void SettingsFixture::set_pref(const std::string& key, const std::string& value) {
  auto done = app_pref_set(key, value);
  ASSERT_TRUE(done.ok()) << done.error().message;
}

std::optional<std::string> SettingsFixture::pref(const std::string& key) {
  auto value = app_pref_get(key);
  // A failed read is a test failure and also gives nullopt.
  EXPECT_TRUE(value.ok());
  return value.ok() ? *value : std::nullopt;
}

void SettingsFixture::sign_in_account(const std::string& email, const std::string& token) {
  auto app = open_app_db();
  ASSERT_TRUE(app.ok()) << app.error().message;
  // The upsert lets a repeated call replace the email and token.
  auto done = db::execute(*app,
                          "INSERT INTO account_session (id, email, token) VALUES (1, ?1, ?2) ON CONFLICT(id) DO "
                          "UPDATE SET email = excluded.email, token = excluded.token",
                          {email, token});
  ASSERT_TRUE(done.ok()) << done.error().message;
}

}  // namespace ledgora::testing
