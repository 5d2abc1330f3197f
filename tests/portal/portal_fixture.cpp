#include "portal/portal_fixture.h"

#include <chrono>

namespace ledgora::portal {

void PortalFixture::start(bool open_signup, int hash_iterations) {
  PortalOptions options;
  options.db_path = db_path();
  options.open_signup = open_signup;
  options.hash_iterations = hash_iterations;
  options.max_page_bytes = page_bytes_;
  auto opened = PortalServer::open(options);
  ASSERT_TRUE(opened.ok()) << opened.error().display();
  server_ = std::move(opened).value();
  auto port = server_->bind("127.0.0.1", 0);
  ASSERT_TRUE(port.ok()) << port.error().display();
  port_ = *port;
  thread_ = std::thread([this] { server_->run(); });
  while (!server_->running()) std::this_thread::sleep_for(std::chrono::milliseconds(1));
}

void PortalFixture::TearDown() {
  if (server_) server_->stop();
  if (thread_.joinable()) thread_.join();
  server_.reset();
}

std::string PortalFixture::url(const std::string& path) const {
  return "http://127.0.0.1:" + std::to_string(port_) + path;
}

net::Response PortalFixture::send(net::Request request) {
  auto client = net::HttpClient::with_timeout(std::chrono::seconds(10));
  EXPECT_TRUE(client.ok());
  auto r = client->send(request);
  EXPECT_TRUE(r.ok()) << (r.ok() ? "" : r.error().message);
  return r.ok() ? std::move(r).value() : net::Response{};
}

net::Response PortalFixture::get(const std::string& path, const std::string& token) {
  auto req = net::Request::get(url(path));
  if (!token.empty()) req.bearer(token);
  return send(std::move(req));
}

net::Response PortalFixture::post(const std::string& path, const InJson& body,
                                  const std::string& token) {
  auto req = net::Request::post(url(path));
  if (!body.is_null()) req.json(body);
  if (!token.empty()) req.bearer(token);
  return send(std::move(req));
}

net::Response PortalFixture::del(const std::string& path, const std::string& token) {
  auto req = net::Request::del(url(path));
  if (!token.empty()) req.bearer(token);
  return send(std::move(req));
}

std::string PortalFixture::sign_in(const std::string& email, const std::string& password) {
  auto r = post("/api/auth/login", {{"email", email}, {"password", password}});
  EXPECT_EQ(r.status, 200) << r.body;
  return body_of(r).value("token", "");
}

int PortalFixture::register_org(const std::string& token, const std::string& id,
                                const std::string& name, const std::string& business_type) {
  InJson body = {{"id", id},           {"name", name},     {"legal_name", nullptr},
                 {"gstin", nullptr},   {"phone", nullptr}, {"email", nullptr},
                 {"address", nullptr}, {"state_code", nullptr}, {"business_type", business_type}};
  return post("/api/organizations", body, token).status;
}

InJson PortalFixture::body_of(const net::Response& r) {
  auto parsed = r.json();
  EXPECT_TRUE(parsed.ok()) << r.body;
  return parsed.ok() ? *parsed : InJson();
}

}  // namespace ledgora::portal
