// set_install_role: this PC as the shop's server PC or a client PC, read back
// by get_install_role.
#include "app/connections.h"
#include "commands/sync/lan_server_testing.h"
#include "commands/sync/sync_service.h"
#include "support/test_env.h"

namespace ledgora {
namespace {

// Choosing "server" starts the LAN sync server: here on loopback, any port.
class InstallRole : public testing::CommandFixture {
 protected:
  void SetUp() override {
    commands::LanServerTesting hooks;
    hooks.host = "127.0.0.1";
    commands::set_lan_server_testing(hooks);
    ASSERT_TRUE(app_pref_set(commands::kLanPortPref, "0").ok());
  }
  void TearDown() override { commands::set_lan_server_testing({}); }
};

TEST_F(InstallRole, StoresTheRoleTrimmedAndLowerCased) {
  EXPECT_EQ(call("get_install_role"), R"({"ok":null})");
  EXPECT_EQ(call("set_install_role", R"({"role":"  Server "})"), R"({"ok":"server"})");
  EXPECT_EQ(call("get_install_role"), R"({"ok":"server"})");
  EXPECT_GT(commands::lan_server_port(), 0);
  EXPECT_EQ(call("set_install_role", R"({"role":"CLIENT"})"), R"({"ok":"client"})");
  EXPECT_GT(commands::lan_server_port(), 0);  // choosing "client" stops nothing
  EXPECT_EQ(call("get_install_role"), R"({"ok":"client"})");
}

TEST_F(InstallRole, AnyOtherWordChangesNothing) {
  ASSERT_EQ(call("set_install_role", R"({"role":"server"})"), R"({"ok":"server"})");
  for (const char* args : {R"({"role":"admin"})", R"({"role":""})", R"({"role":"server pc"})"}) {
    EXPECT_EQ(call("set_install_role", args), R"({"err":"invalid input: install role must be server or client"})")
        << args;
  }
  EXPECT_EQ(call("set_install_role", "{}"),
            R"({"err":"invalid args `role` for command `set_install_role`: )"
            R"(command set_install_role missing required key role"})");
  EXPECT_EQ(call("get_install_role"), R"({"ok":"server"})");
}

}  // namespace
}  // namespace ledgora
