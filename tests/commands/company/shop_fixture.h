// A command fixture for the company store: a fresh data folder, a fake portal
// on 127.0.0.1, and direct access to the application and company databases.
#pragma once

#include <optional>
#include <string>

#include "records/db.h"
#include "support/fake_http.h"
#include "support/test_env.h"

namespace ledgora::testing {

using nlohmann::json;

class ShopFixture : public CommandFixture {
 protected:
  std::string base() const { return portal_.base_url(); }

  // Writes the account session directly (token none: a NULL column).
  void sign_in(const std::string& email = "asha@example.com", std::optional<std::string> token = "tok-1");
  // The fake portal accepts registrations: POST /api/organizations answers
  // 201 for the body's id and the ensure-schema request of that id is ready.
  void accept_registrations();
  // create_company through the dispatcher against the fake portal; answers the id.
  std::string create(const std::string& name, const std::string& business_type = "");
  // open_company without a portal address.
  void open(const std::string& id);

  db::Connection app_db();
  db::Connection company_db(const std::string& id);  // private connection, no migration
  std::optional<std::string> setting(const std::string& id, const std::string& key);
  int64_t count(db::Connection& conn, const std::string& sql);
  bool company_file_exists(const std::string& id);
  // Writes a database file with a business profile and no registry row.
  void make_unregistered_file(const std::string& id, const std::string& name, const std::string& owner = "");

  FakeHttpServer portal_;
};

// A loopback port on which nothing listens.
int closed_port();

}  // namespace ledgora::testing
