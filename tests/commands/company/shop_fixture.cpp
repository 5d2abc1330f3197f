/*
 * Prepares and inspects the state that the shop tests share: the application database, the company
 * databases and the fake portal's replies. Creating and opening a shop go through the real
 * commands, while sessions, settings and unregistered shops are written or read with SQL, so a
 * test can set up states and check results without relying on the command under test. Database
 * helpers open a new connection on each call and hand it to the caller or close it on return.
 */
#include "commands/company/shop_fixture.h"

#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <filesystem>

#include "app/connections.h"
#include "schema/company_db.h"

namespace ledgora::testing {

void ShopFixture::sign_in(const std::string& email, std::optional<std::string> token) {
  db::Connection app = app_db();
  // The fixed id 1 keeps a single session: a second call replaces the first. A missing token is
  // stored as NULL, while an empty string stays an empty string.
  ASSERT_TRUE(db::execute(app, "INSERT OR REPLACE INTO account_session (id, email, token) VALUES (1, ?1, ?2)",
                          {email, token})
                  .ok());
}

void ShopFixture::accept_registrations() {
  portal_.reply_with("POST", "/api/organizations", [this](const RecordedRequest& r) {
    std::string id = json::parse(r.body).value("id", "");
    // Set up inside the handler because the path contains the shop id, which is known only once
    // the registration arrives.
    portal_.reply("POST", "/api/organizations/" + id + "/ensure-schema", 200,
                  json{{"schema_ready", true}, {"schema_name", "shop_x"}}.dump());
    FakeReply reply;
    reply.status = 201;
    reply.body = json{{"organization", {{"id", id}}}, {"created", true}}.dump();
    return reply;
  });
}

std::string ShopFixture::create(const std::string& name, const std::string& business_type) {
  json args = {{"name", name}, {"apiBaseUrl", base()}};
  if (!business_type.empty()) args["businessType"] = business_type;
  json company = ok("create_company", args.dump());
  // An answer that is not an object, or has no id, gives an empty string instead of throwing.
  return company.is_object() ? company.value("id", "") : "";
}

void ShopFixture::open(const std::string& id) { ok("open_company", json{{"companyId", id}}.dump()); }

db::Connection ShopFixture::app_db() { return std::move(open_app_db()).value(); }

db::Connection ShopFixture::company_db(const std::string& id) {
  auto conn = open_company_connection(id);
  EXPECT_TRUE(conn.ok()) << id;
  return std::move(conn).value();
}

std::optional<std::string> ShopFixture::setting(const std::string& id, const std::string& key) {
  db::Connection conn = company_db(id);
  // A missing row gives nullopt, which tests can tell apart from a stored empty value.
  return db::query_optional_row(conn, "SELECT value FROM settings WHERE key = ?1", {key}, db::text0).value();
}

int64_t ShopFixture::count(db::Connection& conn, const std::string& sql) {
  auto n = db::query_one_row(conn, sql, {}, db::i64_0);
  EXPECT_TRUE(n.ok()) << sql << ": " << (n.ok() ? "" : n.error().message);
  // No real count is -1, so a failed query cannot pass for an empty table.
  return n.ok() ? *n : -1;
}

bool ShopFixture::company_file_exists(const std::string& id) {
  return std::filesystem::exists(data_dir_.path() + "/companies/" + id + ".db");
}

void ShopFixture::make_unregistered_file(const std::string& id, const std::string& name, const std::string& owner) {
  db::Connection conn = std::move(open_company_db(id)).value();
  ASSERT_TRUE(db::execute(conn,
                          "INSERT INTO business_profile (id, name, created_at, updated_at) VALUES (1, ?1, 'x', 'x')",
                          {name})
                  .ok());
  // An empty owner writes no row at all, rather than a row with an empty value.
  if (!owner.empty()) {
    ASSERT_TRUE(db::execute(conn, "INSERT INTO settings (key, value) VALUES ('owner_account_email', ?1)", {owner}).ok());
  }
}

int closed_port() {
  int fd = socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in addr{};
  addr.sin_family = AF_INET;
  addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  // The port in addr is still zero, so the system picks a free one, which getsockname then reads
  // back. The socket never listens, and closing it leaves the port free, so a connection there is
  // refused.
  bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr);
  socklen_t len = sizeof addr;
  getsockname(fd, reinterpret_cast<sockaddr*>(&addr), &len);
  close(fd);
  return ntohs(addr.sin_port);
}

}  // namespace ledgora::testing
