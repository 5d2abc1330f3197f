/*
 * Gives the portal's routes their common handling of input, errors and sign-in attempts. serve
 * wraps a route as an HTTP handler and turns its reply, AppError or exception into a JSON
 * response; read_object, the text readers and require_account return errors that serve maps to a
 * status. LoginThrottle counts attempts per key under a mutex: admit comes first, then succeeded
 * clears the key or refund takes one attempt back.
 */
#include "portal/portal_routes.h"

#include <map>
#include <mutex>

#include "portal/portal_crypto.h"

namespace ledgora::portal {

// Counts the attempt before its outcome is known. The one that brings the count to kMaxFailures is
// still admitted but starts the lockout: with a limit of 3, say, the third passes and the fourth
// is refused until locked_until. A refused call leaves the entry as it is, so it does not prolong
// the lockout.
bool LoginThrottle::admit(const std::string& key) {
  std::lock_guard<std::mutex> lock(mu_);
  const auto now = std::chrono::steady_clock::now();
  if (entries_.size() > 10000) {  // keep memory bounded: forget keys not locked out
    for (auto it = entries_.begin(); it != entries_.end();) {
      it = it->second.failures < kMaxFailures ? entries_.erase(it) : std::next(it);
    }
  }
  Entry& e = entries_[key];
  if (e.failures >= kMaxFailures) {
    if (now < e.locked_until) return false;
    e = Entry{};  // the lockout is over: start counting again
  }
  if (++e.failures >= kMaxFailures) e.locked_until = now + kLockout;
  return true;
}

void LoginThrottle::succeeded(const std::string& key) {
  std::lock_guard<std::mutex> lock(mu_);
  entries_.erase(key);
}

void LoginThrottle::refund(const std::string& key) {
  std::lock_guard<std::mutex> lock(mu_);
  auto it = entries_.find(key);
  if (it == entries_.end()) return;
  // Dropping below kMaxFailures also ends a lockout, because admit looks at locked_until only once
  // the limit is reached.
  if (--it->second.failures <= 0) entries_.erase(it);
}

const std::string& decoy_hash(int iterations) {
  // One per cost: a decoy made for another portal's cost would answer faster.
  static std::mutex mu;
  static std::map<int, std::string> hashes;
  // Held while hashing, so concurrent first calls for one cost compute it once. The returned
  // reference stays valid after unlocking, since map nodes do not move and nothing is erased.
  std::lock_guard<std::mutex> lock(mu);
  auto it = hashes.find(iterations);
  if (it == hashes.end()) it = hashes.emplace(iterations, hash_secret("not a password", iterations)).first;
  return it->second;
}

Reply refuse(int status, std::string message) { return {status, InJson{{"error", std::move(message)}}}; }

net::HttpHandler serve(Route route) {
  return [route = std::move(route)](const net::HttpRequest& req, net::HttpResponse& res) {
    Reply reply;
    try {
      Result<Reply> r = route(req);
      if (r.ok()) {
        reply = std::move(r).value();
      } else {
        const AppError& e = r.error();
        int status = e.kind == ErrorKind::InvalidInput ? 400
                     : e.kind == ErrorKind::Account    ? 401
                     : e.kind == ErrorKind::NotFound   ? 404
                                                       : 500;
        reply = refuse(status, e.message);
      }
    } catch (const std::exception& e) {
      reply = refuse(500, std::string("portal failure: ") + e.what());
    }
    res.status = reply.status;
    // Invalid UTF-8 in a string is replaced; by default dump would throw, and this line is outside
    // the try.
    res.set_content(reply.body.dump(-1, ' ', false, InJson::error_handler_t::replace),
                    "application/json");
  };
}

Result<InJson> read_object(const net::HttpRequest& req) {
  // An empty body counts as {}, so a route whose fields are all optional accepts it, and otherwise
  // required_text names the missing field.
  if (req.body.empty()) return InJson::object();
  InJson body = parse_json_or_discarded(req.body);
  if (body.is_discarded() || !body.is_object()) {
    return AppError::invalid("the request body must be a JSON object");
  }
  return body;
}

Result<std::string> required_text(const InJson& obj, const char* key) {
  auto it = obj.find(key);
  if (it == obj.end() || it->is_null()) return AppError::invalid(std::string(key) + " is required");
  if (!it->is_string()) return AppError::invalid(std::string(key) + " must be text");
  return it->get<std::string>();
}

Result<std::optional<std::string>> optional_text(const InJson& obj, const char* key) {
  auto it = obj.find(key);
  if (it == obj.end() || it->is_null()) return std::optional<std::string>();
  if (!it->is_string()) return AppError::invalid(std::string(key) + " must be text or null");
  return std::optional<std::string>(it->get<std::string>());
}

Result<std::string> require_account(RouteContext& ctx, const net::HttpRequest& req) {
  const std::string header = req.get_header_value("Authorization");
  constexpr std::string_view kBearer = "Bearer ";
  // "Bearer abc" gives the token abc, while a bare "Bearer " fails the size test. The store is
  // asked for the token's SHA-256, not the token, and an unknown token falls through to the same
  // error as a missing one, which serve answers with 401.
  if (header.size() > kBearer.size() && header.starts_with(kBearer)) {
    auto email = LG_TRY(ctx.store.account_for_token(sha256_hex(header.substr(kBearer.size()))));
    if (email) return *email;
  }
  return AppError::account("sign in first: missing or invalid bearer token");
}

}  // namespace ledgora::portal
