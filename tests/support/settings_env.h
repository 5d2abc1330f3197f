// Test support of the settings and shop-user commands: a command fixture
// with a company open (straight from the schema, no portal), and the
// installation's preferences and signed-in account set by hand.
#pragma once

#include <optional>
#include <string>

#include "support/test_env.h"

namespace ledgora::testing {

class SettingsFixture : public CommandFixture {
 protected:
  // Opens a fresh company database as the shared connection.
  void open_company(const std::string& id = "shop-1");
  // Runs one statement on the open company's connection; fails the test on error.
  void exec(const std::string& sql);
  // Column 0 of the first row as text ("NULL" for NULL); fails the test when no row.
  std::string scalar(const std::string& sql);

  static void set_pref(const std::string& key, const std::string& value);
  static std::optional<std::string> pref(const std::string& key);
  // Writes the signed-in account row (id 1).
  static void sign_in_account(const std::string& email, const std::string& token);
};

}  // namespace ledgora::testing
