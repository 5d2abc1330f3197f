// Runs ledgora-portal in-process on a free loopback port, over a fresh
// database file, and drives it through the product's own HTTP client.
#pragma once

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <thread>

#include "net/http_client.h"
#include "portal/portal_server.h"
#include "support/test_env.h"

namespace ledgora::portal {

class PortalFixture : public ::testing::Test {
 protected:
  // Cheap hashes keep the tests fast; the stored form is the same.
  static constexpr int kTestIterations = 1000;

  void start(bool open_signup = true, int hash_iterations = kTestIterations);
  size_t page_bytes_ = 0;  // a pull page's text bound for start(); 0: the portal's own
  void TearDown() override;

  std::string db_path() const { return dir_.path() + "/portal.db"; }
  std::string url(const std::string& path) const;
  int port() const { return port_; }

  net::Response send(net::Request request);
  net::Response get(const std::string& path, const std::string& token = "");
  net::Response post(const std::string& path, const InJson& body, const std::string& token = "");
  net::Response del(const std::string& path, const std::string& token = "");
  // Signs in (creating the account with open sign-up) and answers the token.
  std::string sign_in(const std::string& email, const std::string& password = "correct horse");
  // Registers an organization for the token's account; answers the status.
  int register_org(const std::string& token, const std::string& id, const std::string& name,
                   const std::string& business_type = "retail");

  static InJson body_of(const net::Response& r);

  std::unique_ptr<PortalServer> server_;

 private:
  testing::TempDir dir_;
  std::thread thread_;
  int port_ = 0;
};

}  // namespace ledgora::portal
