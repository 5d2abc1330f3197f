#include "portal/portal_fixture.h"
#include "records/db.h"

namespace ledgora::portal {
namespace {

class PortalAccounts : public PortalFixture {};

TEST_F(PortalAccounts, EveryEndpointButTheSignInsNeedsAValidToken) {
  start();
  std::string token = sign_in("owner@shop.in");
  ASSERT_EQ(register_org(token, "shop-1", "Asha Stores"), 201);
  struct Case {
    net::Method method;
    const char* path;
  };
  const Case cases[] = {
      {net::Method::Get, "/api/organizations"},
      {net::Method::Post, "/api/organizations"},
      {net::Method::Delete, "/api/organizations/shop-1"},
      {net::Method::Post, "/api/organizations/shop-1/ensure-schema"},
      {net::Method::Post, "/api/sync/reset"},
      {net::Method::Post, "/api/shop-users"},
      {net::Method::Post, "/api/shop-users/server-ip"},
  };
  for (const auto& c : cases) {
    for (const char* header : {"", "Bearer not-a-token", "Bearer "}) {
      auto req = net::Request::make(c.method, url(c.path));
      if (c.method == net::Method::Post) req.json(InJson{{"organization_id", "shop-1"}});
      if (*header) req.header("Authorization", header);
      auto r = send(req);
      EXPECT_EQ(r.status, 401) << c.path << " with '" << header << "'";
      EXPECT_EQ(body_of(r), (InJson{{"error", "sign in first: missing or invalid bearer token"}}))
          << c.path;
    }
  }
  // A token passed without "Bearer " is no token either.
  auto raw = send(net::Request::get(url("/api/organizations")).header("Authorization", token));
  EXPECT_EQ(raw.status, 401);
  // Nothing was deleted by the refused calls.
  EXPECT_EQ(body_of(get("/api/organizations", token))["organizations"].size(), 1u);
}

TEST_F(PortalAccounts, OpenSignUpCreatesAnAccountOnFirstSignIn) {
  start(/*open_signup=*/true);
  auto first = post("/api/auth/login", {{"email", "  Owner@Shop.IN "}, {"password", "correct horse"}});
  ASSERT_EQ(first.status, 200) << first.body;
  InJson body = body_of(first);
  EXPECT_EQ(body["email"], "owner@shop.in");
  std::string token = body["token"];
  EXPECT_EQ(token.size(), 64u);
  EXPECT_EQ(token.find_first_not_of("0123456789abcdef"), std::string::npos);

  auto wrong = post("/api/auth/login", {{"email", "owner@shop.in"}, {"password", "wrong horse"}});
  EXPECT_EQ(wrong.status, 401);
  EXPECT_EQ(body_of(wrong), (InJson{{"error", "invalid email or password"}}));

  std::string second = sign_in("OWNER@shop.in");
  EXPECT_NE(second, token);
  EXPECT_EQ(get("/api/organizations", token).status, 200);  // both tokens stay valid
  EXPECT_EQ(get("/api/organizations", second).status, 200);

  auto short_password = post("/api/auth/login", {{"email", "new@shop.in"}, {"password", "short"}});
  EXPECT_EQ(short_password.status, 400);
  EXPECT_EQ(body_of(short_password)["error"], "password must be at least 8 characters");
}

TEST_F(PortalAccounts, WithoutOpenSignUpOnlyAddedAccountsSignIn) {
  start(/*open_signup=*/false);
  auto unknown = post("/api/auth/login", {{"email", "owner@shop.in"}, {"password", "correct horse"}});
  EXPECT_EQ(unknown.status, 401);
  EXPECT_EQ(body_of(unknown), (InJson{{"error", "invalid email or password"}}));

  auto added = server_->add_account(" Owner@Shop.in", "correct horse");
  ASSERT_TRUE(added.ok());
  EXPECT_TRUE(*added);
  auto again = server_->add_account("owner@shop.in", "other password");
  ASSERT_TRUE(again.ok());
  EXPECT_FALSE(*again);
  EXPECT_FALSE(sign_in("owner@shop.in", "correct horse").empty());
}

TEST_F(PortalAccounts, SignInRefusesMissingFields) {
  start();
  const InJson bodies[] = {
      InJson::object(),
      {{"email", "owner@shop.in"}},
      {{"password", "correct horse"}},
      {{"email", "   "}, {"password", "correct horse"}},
      {{"email", "owner@shop.in"}, {"password", ""}},
      {{"email", 7}, {"password", "correct horse"}},
  };
  for (const auto& b : bodies) {
    auto r = post("/api/auth/login", b);
    EXPECT_EQ(r.status, 400) << b.dump();
    EXPECT_EQ(body_of(r)["error"], "email and password are required") << b.dump();
  }
  auto not_json = send(net::Request::post(url("/api/auth/login")).bytes("email=a", "text/plain"));
  EXPECT_EQ(not_json.status, 415);
}

TEST_F(PortalAccounts, PasswordsAndTokensAreNotStoredInTheClear) {
  start();
  std::string token = sign_in("owner@shop.in", "correct horse");
  auto conn = db::Connection::open(db_path(), db::OpenOptions{});
  ASSERT_TRUE(conn.ok());
  auto hash = db::query_one_row(*conn, "SELECT password_hash FROM accounts", {}, db::text0);
  ASSERT_TRUE(hash.ok());
  EXPECT_TRUE(hash->starts_with("pbkdf2-sha256$1000$")) << *hash;
  EXPECT_EQ(hash->find("correct horse"), std::string::npos);
  auto clear_tokens = db::query_one_row(*conn, "SELECT COUNT(*) FROM tokens WHERE token_digest = ?1",
                                        {token}, db::i64_0);
  ASSERT_TRUE(clear_tokens.ok());
  EXPECT_EQ(*clear_tokens, 0);
}

TEST_F(PortalAccounts, RepeatedWrongPasswordsLockTheAccountForAWhile) {
  start();
  sign_in("owner@shop.in", "correct horse");
  for (int i = 0; i < 10; ++i) {
    EXPECT_EQ(post("/api/auth/login", {{"email", "owner@shop.in"}, {"password", "guess"}}).status, 401);
  }
  auto locked = post("/api/auth/login", {{"email", "owner@shop.in"}, {"password", "correct horse"}});
  EXPECT_EQ(locked.status, 429);
  EXPECT_EQ(body_of(locked)["error"], "too many failed sign-ins; try again in a few minutes");
  // Another account is not affected.
  EXPECT_FALSE(sign_in("other@shop.in").empty());
}

}  // namespace
}  // namespace ledgora::portal
