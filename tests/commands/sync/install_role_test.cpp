// set_install_role: this PC as the shop's server PC or a client PC, read back
// by get_install_role.
#include "support/test_env.h"

namespace ledgora {
namespace {

class InstallRole : public testing::CommandFixture {};

TEST_F(InstallRole, StoresTheRoleTrimmedAndLowerCased) {
  EXPECT_EQ(call("get_install_role"), R"({"ok":null})");
  EXPECT_EQ(call("set_install_role", R"({"role":"  Server "})"), R"({"ok":"server"})");
  EXPECT_EQ(call("get_install_role"), R"({"ok":"server"})");
  EXPECT_EQ(call("set_install_role", R"({"role":"CLIENT"})"), R"({"ok":"client"})");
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
