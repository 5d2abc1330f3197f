/*
 * Checks how shop users saved under an owner's account sign in with a name and PIN. Each test
 * starts the portal, signs an owner in for a token, usually registers a shop, and saves users with
 * that token; the sign-in itself carries none. The portal therefore has to find the account from
 * the name, the PIN and, where two shops match, the server PC's address. The expected statuses
 * tell the outcomes apart: 401 for no match, 404 for no organization, 409 for an unclear shop and
 * 429 for a locked name.
 */
#include "portal/portal_fixture.h"

namespace ledgora::portal {
namespace {

// SHA-256 of "abc", the FIPS 180-2 example: the digest a server PC sends
// as pin_hash for the PIN "abc".
constexpr const char* kAbcDigest = "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad";

class PortalShopUsers : public PortalFixture {
 protected:
  // Signs in as a client PC would, without a token. Tests with a single shop never register the
  // default server_ip and still succeed, so the address only matters when the name and PIN fit
  // more than one shop.
  net::Response login(const std::string& name, const std::string& pin,
                      const std::string& server_ip = "192.168.1.20") {
    return post("/api/shop-users/login", {{"device_id", "dev-1"},
                                          {"device_name", "COUNTER-2"},
                                          {"name", name},
                                          {"pin", pin},
                                          {"server_ip", server_ip}});
  }
  // Gives only the status; tests that look at the error text call post themselves.
  int save_user(const std::string& token, InJson user) {
    return post("/api/shop-users", user, token).status;
  }
};

TEST_F(PortalShopUsers, AUserSavedByTheServerPcSignsInOnAClientPc) {
  start();
  std::string token = sign_in("owner@shop.in");
  ASSERT_EQ(register_org(token, "shop-1", "Asha Stores", "clothing"), 201);
  // The PIN starts with a blank on purpose: "1234" must fail further down, which shows that PINs
  // are not trimmed as names are.
  ASSERT_EQ(save_user(token, {{"id", "u1"}, {"name", "Ravi"}, {"role", "manager"}, {"is_active", true},
                              {"pin", " 1234"}}),
            200);
  // No token is needed; the name is matched without case or blanks, the PIN exactly.
  auto ok = login("  RAVI ", " 1234");
  ASSERT_EQ(ok.status, 200) << ok.body;
  EXPECT_EQ(body_of(ok), (InJson{{"ok", true},
                                 {"user_id", "u1"},
                                 {"name", "Ravi"},
                                 {"role", "manager"},
                                 {"org_id", "shop-1"},
                                 {"org_name", "Asha Stores"},
                                 {"business_type", "clothing"}}));
  auto wrong = login("Ravi", "1234");
  EXPECT_EQ(wrong.status, 401);
  EXPECT_EQ(body_of(wrong), (InJson{{"ok", false}, {"error", "invalid name or PIN"}}));
  // An unknown name gets the same status as a wrong PIN, whereas an empty PIN is refused as an
  // incomplete request with 400.
  auto nobody = login("Sita", " 1234");
  EXPECT_EQ(nobody.status, 401);
  auto missing = login("Ravi", "");
  EXPECT_EQ(missing.status, 400);
  EXPECT_EQ(body_of(missing), (InJson{{"ok", false}, {"error", "name and PIN are required"}}));
}

TEST_F(PortalShopUsers, PinDigestsActiveFlagAndKeptPins) {
  start();
  std::string token = sign_in("owner@shop.in");
  ASSERT_EQ(register_org(token, "shop-1", "Asha Stores"), 201);
  ASSERT_EQ(save_user(token, {{"id", "u2"}, {"name", "Meena"}, {"role", "cashier"}, {"is_active", true},
                              {"pin_hash", kAbcDigest}}),
            200);
  // The user was saved with a digest only, yet signs in with the plain PIN: the portal hashes what
  // is typed and compares digests.
  EXPECT_EQ(login("Meena", "abc").status, 200);

  // Saved again without a PIN: the stored PIN stays; inactive users cannot sign in.
  ASSERT_EQ(save_user(token, {{"id", "u2"}, {"name", "Meena"}, {"role", "cashier"}, {"is_active", false}}), 200);
  EXPECT_EQ(login("Meena", "abc").status, 401);
  // This save leaves out the PIN too, so the sign-in below shows that the digest outlived two
  // saves, a spell as inactive and a change of name.
  ASSERT_EQ(save_user(token, {{"id", "u2"}, {"name", "Meena K"}, {"role", ""}, {"is_active", true}}), 200);
  auto back = login("meena k", "abc");
  ASSERT_EQ(back.status, 200) << back.body;
  EXPECT_EQ(body_of(back)["role"], "cashier");  // a blank role reads as cashier
  EXPECT_EQ(login("Meena", "abc").status, 401);  // the old name is gone

  auto bad_digest = post("/api/shop-users", {{"id", "u3"}, {"name", "X"}, {"pin_hash", "ABC"}}, token);
  EXPECT_EQ(bad_digest.status, 400);
  EXPECT_EQ(body_of(bad_digest)["error"], "pin_hash must be 64 lower-case hex digits");
  // A name of blanks counts as missing, and on the next line is_active must be a JSON boolean: the
  // string "yes" is refused, not converted.
  EXPECT_EQ(post("/api/shop-users", {{"id", "u3"}, {"name", " "}, {"pin", "1"}}, token).status, 400);
  EXPECT_EQ(post("/api/shop-users", {{"id", "u3"}, {"name", "X"}, {"is_active", "yes"}}, token).status, 400);
}

TEST_F(PortalShopUsers, ServerAddressNeedsAnOrganizationAndAValidAddress) {
  start();
  std::string token = sign_in("owner@shop.in");
  // This has to run before register_org: the address is valid, so the 404 can only come from the
  // missing organization.
  auto no_org = post("/api/shop-users/server-ip", {{"lan_ip", "192.168.1.20"}}, token);
  EXPECT_EQ(no_org.status, 404);
  EXPECT_NE(no_org.body.find("no organization"), std::string::npos) << no_org.body;

  ASSERT_EQ(register_org(token, "shop-1", "Asha Stores"), 201);
  // In order: loopback, a part above 255, three parts, five parts, letters, and nothing at all.
  for (const char* bad : {"127.0.0.1", "300.1.1.1", "10.0.0", "10.0.0.1.5", "a.b.c.d", ""}) {
    auto r = post("/api/shop-users/server-ip", {{"lan_ip", bad}}, token);
    EXPECT_EQ(r.status, 400) << bad;
    EXPECT_EQ(body_of(r)["error"], "valid LAN IPv4 required") << bad;
  }
  // Leading zeros are accepted, and the address comes back as it was sent, not rewritten to
  // 192.168.1.20.
  auto ok = post("/api/shop-users/server-ip", {{"lan_ip", "192.168.001.20"}}, token);
  EXPECT_EQ(ok.status, 200);
  EXPECT_EQ(body_of(ok), (InJson{{"ok", true}, {"lan_ip", "192.168.001.20"}}));
}

TEST_F(PortalShopUsers, TheServerAddressTellsApartUsersOfTwoShops) {
  start();
  std::string a = sign_in("a@shop.in");
  std::string b = sign_in("b@shop.in");
  ASSERT_EQ(register_org(a, "shop-a", "A Stores"), 201);
  ASSERT_EQ(register_org(b, "shop-b", "B Stores"), 201);
  // Both accounts save the same id, name and PIN. Neither save may replace the other, and only the
  // server address is left to tell the two users apart.
  InJson user = {{"id", "u1"}, {"name", "Ravi"}, {"role", "cashier"}, {"is_active", true}, {"pin", "1234"}};
  ASSERT_EQ(save_user(a, user), 200);
  ASSERT_EQ(save_user(b, user), 200);
  ASSERT_EQ(post("/api/shop-users/server-ip", {{"lan_ip", "192.168.1.20"}}, a).status, 200);
  ASSERT_EQ(post("/api/shop-users/server-ip", {{"lan_ip", "10.0.0.7"}}, b).status, 200);

  EXPECT_EQ(body_of(login("Ravi", "1234", "10.0.0.7"))["org_id"], "shop-b");
  // Blanks around the address are ignored in the match.
  EXPECT_EQ(body_of(login("Ravi", "1234", " 192.168.1.20 "))["org_id"], "shop-a");
  auto unclear = login("Ravi", "1234", "10.0.0.9");
  EXPECT_EQ(unclear.status, 409);
  EXPECT_EQ(body_of(unclear)["ok"], false);
}

TEST_F(PortalShopUsers, AUserOfAnAccountWithoutShopsGetsNoOrganization) {
  start();
  std::string token = sign_in("owner@shop.in");
  // A user can be saved before any shop exists. is_active is left out, and the sign-in gets past
  // the PIN check to the 404, so a missing flag counts as active.
  ASSERT_EQ(save_user(token, {{"id", "u1"}, {"name", "Ravi"}, {"pin", "1234"}}), 200);
  auto r = login("Ravi", "1234");
  EXPECT_EQ(r.status, 404);
  EXPECT_EQ(body_of(r), (InJson{{"ok", false}, {"error", "no organization for this account"}}));
}

TEST_F(PortalShopUsers, RepeatedWrongPinsLockTheName) {
  start();
  std::string token = sign_in("owner@shop.in");
  ASSERT_EQ(register_org(token, "shop-1", "Asha Stores"), 201);
  ASSERT_EQ(save_user(token, {{"id", "u1"}, {"name", "Ravi"}, {"pin", "1234"}}), 200);
  // The PINs "0" to "9" are ten failures, each still answered with 401. The eleventh attempt has
  // the right PIN and gets 429, so the lock is checked ahead of the PIN.
  for (int pin = 0; pin < 10; ++pin) EXPECT_EQ(login("Ravi", std::to_string(pin)).status, 401);
  auto locked = login("Ravi", "1234");
  EXPECT_EQ(locked.status, 429);
  EXPECT_EQ(body_of(locked)["ok"], false);
}

}  // namespace
}  // namespace ledgora::portal
