// What the portal's route files share: the reply shape, body and field
// reading, the bearer check and the sign-in throttle.
#pragma once

#include <chrono>
#include <functional>
#include <map>
#include <mutex>
#include <optional>
#include <string>

#include "base/result.h"
#include "net/http_server.h"
#include "portal/portal_server.h"
#include "portal/portal_store.h"
#include "records/json.h"

namespace ledgora::portal {

// Refuses a key for a while after repeated failed sign-ins, so that a
// password or a short PIN cannot be guessed by trying them all. Every check
// is counted before it runs, so a burst of parallel tries gets no more than
// kMaxFailures checks.
class LoginThrottle {
 public:
  static constexpr int kMaxFailures = 10;
  static constexpr std::chrono::minutes kLockout{5};

  // False while the key is locked out; otherwise counts one try against it.
  bool admit(const std::string& key);
  // The try was right: the key starts afresh.
  void succeeded(const std::string& key);
  // Gives back a try that turned out not to be one for this key.
  void refund(const std::string& key);

 private:
  struct Entry {
    int failures = 0;
    std::chrono::steady_clock::time_point locked_until{};
  };
  std::mutex mu_;
  std::map<std::string, Entry> entries_;  // guarded by mu_
};

struct RouteContext {
  const PortalOptions& options;
  PortalStore& store;
  LoginThrottle& throttle;
};

// A route's answer: a status and a JSON body.
struct Reply {
  int status = 200;
  InJson body = InJson::object();
};

// A hash to check a secret against when there is no stored one, so that an
// unknown name takes as long to refuse as a known one.
const std::string& decoy_hash(int iterations);

// {"error": message} with the status.
Reply refuse(int status, std::string message);

// Turns a route into a server handler. A failed Result answers by kind:
// InvalidInput 400, Account 401, NotFound 404, anything else 500; each with
// {"error": message}.
using Route = std::function<Result<Reply>(const net::HttpRequest&)>;
net::HttpHandler serve(Route route);

// The body as a JSON object (an empty body reads as {}).
Result<InJson> read_object(const net::HttpRequest& req);
// A member that must be text; absent or null is an error.
Result<std::string> required_text(const InJson& obj, const char* key);
// A member that may be absent or null; any other non-text is an error.
Result<std::optional<std::string>> optional_text(const InJson& obj, const char* key);

// The e-mail of the account whose token the request carries, or an Account
// error (401).
Result<std::string> require_account(RouteContext& ctx, const net::HttpRequest& req);

void install_account_routes(net::HttpRouter& http, RouteContext& ctx);
void install_shop_user_routes(net::HttpRouter& http, RouteContext& ctx);
void install_einvoice_routes(net::HttpRouter& http, RouteContext& ctx);
void install_backup_routes(net::HttpRouter& http, RouteContext& ctx);
void install_sync_routes(net::HttpRouter& http, RouteContext& ctx);

}  // namespace ledgora::portal
