// ledgora-portal: a small local stand-in for the maker's portal, so that the
// program can be used and tested without any outside service.
//
// It answers the requests the desktop program sends: sign-in, the account's
// organizations (list, register, delete, ensure-schema), the live-shop reset,
// and the shop-user calls of a shop's server PC and client PCs. Every
// endpoint but the two sign-ins needs "Authorization: Bearer {token}" from
// POST /api/auth/login and answers 401 without a valid one; an account sees
// and changes only its own organizations. Answers are JSON; refusals carry
// an "error" text.
//
// Thread-safety: the HTTP server answers on a pool of threads; all shared
// state sits in PortalStore and LoginThrottle, each behind its own lock.
#pragma once

#include <condition_variable>
#include <memory>
#include <mutex>
#include <string>

#include "base/result.h"
#include "portal/portal_crypto.h"

namespace ledgora::net {
class HttpServer;
class HttpRouter;
struct HttpRequest;
}  // namespace ledgora::net

namespace ledgora::portal {

struct PortalOptions {
  std::string db_path;
  // The first sign-in of an unknown e-mail creates that account.
  bool open_signup = false;
  int hash_iterations = kDefaultHashIterations;
  // A pull page's text bound; 0: PortalStore::kMaxPageBytes.
  size_t max_page_bytes = 0;
};

class PortalStore;
class LoginThrottle;
struct RouteContext;

class PortalServer {
 public:
  static Result<std::unique_ptr<PortalServer>> open(const PortalOptions& options);
  ~PortalServer();

  // Binds host:port (port 0 picks a free one) and serves from then on.
  // Answers the bound port.
  Result<int> bind(const std::string& host, int port);
  // Waits until stop(); call after bind().
  void run();
  void stop();
  // True while bound and serving.
  bool running() const;
  const PortalStore& store() const { return *store_; }

  // Creates an account (the command line's --add-account); false when the
  // e-mail has one already.
  Result<bool> add_account(const std::string& email, const std::string& password);

 private:
  PortalServer(PortalOptions options, std::unique_ptr<PortalStore> store);
  void install_routes();
  // Refuses before the body is read: a Host that does not name the portal
  // (403) and a body that is not JSON (415).
  int guard(const net::HttpRequest& req) const;

  PortalOptions options_;
  std::unique_ptr<PortalStore> store_;
  std::unique_ptr<LoginThrottle> throttle_;
  std::unique_ptr<RouteContext> context_;
  std::unique_ptr<net::HttpRouter> router_;
  std::unique_ptr<net::HttpServer> http_;
  std::string host_;
  int port_ = 0;
  std::mutex mu_;
  std::condition_variable cv_;
  bool stopped_ = false;  // guarded by mu_
};

}  // namespace ledgora::portal
