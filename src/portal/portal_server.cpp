#include "portal/portal_server.h"

#include "base/ascii.h"
#include "base/text.h"
#include "net/http_status.h"
#include "portal/portal_routes.h"
#include "portal/portal_store.h"

namespace ledgora::portal {

Result<std::unique_ptr<PortalServer>> PortalServer::open(const PortalOptions& options) {
  if (options.db_path.empty()) return AppError::invalid("the portal needs a database file (--db PATH)");
  if (options.hash_iterations < 1) return AppError::invalid("hash iterations must be at least 1");
  auto store = LG_TRY(PortalStore::open(options.db_path));
  return std::unique_ptr<PortalServer>(new PortalServer(options, std::move(store)));
}

PortalServer::PortalServer(PortalOptions options, std::unique_ptr<PortalStore> store)
    : options_(std::move(options)),
      store_(std::move(store)),
      throttle_(std::make_unique<LoginThrottle>()),
      http_(std::make_unique<httplib::Server>()) {
  install_routes();
}

PortalServer::~PortalServer() { stop(); }

void PortalServer::install_routes() {
  // The routes keep a reference to this context for the server's life.
  context_ = std::make_unique<RouteContext>(RouteContext{options_, *store_, *throttle_});
  http_->set_payload_max_length(1 << 20);
  httplib::Server::HandlerWithResponse fill_empty = [](const httplib::Request&,
                                                        httplib::Response& res) {
    if (!res.body.empty()) return httplib::Server::HandlerResponse::Unhandled;
    std::string text(net::reason_phrase(res.status));
    if (text.empty()) text = "request refused";
    text = ascii_lower(text);
    res.set_content(InJson{{"error", text}}.dump(), "application/json");
    return httplib::Server::HandlerResponse::Handled;
  };
  http_->set_error_handler(fill_empty);
  install_account_routes(*http_, *context_);
  install_shop_user_routes(*http_, *context_);
  install_einvoice_routes(*http_, *context_);
}

Result<int> PortalServer::bind(const std::string& host, int port) {
  if (port < 0 || port > 65535) return AppError::invalid("port must be 0 to 65535");
  int bound = port == 0 ? http_->bind_to_any_port(host) : (http_->bind_to_port(host, port) ? port : -1);
  if (bound <= 0) {
    return AppError::io("could not listen on " + host + ":" + std::to_string(port));
  }
  return bound;
}

void PortalServer::run() { http_->listen_after_bind(); }

void PortalServer::stop() {
  if (http_) http_->stop();
}

bool PortalServer::running() const { return http_ && http_->is_running(); }

Result<bool> PortalServer::add_account(const std::string& email, const std::string& password) {
  std::string normalised = trim_lower(email);
  if (normalised.empty() || password.empty()) {
    return AppError::invalid("email and password are required");
  }
  std::string hash = hash_secret(password, options_.hash_iterations);
  if (hash.empty()) return AppError::crypto("could not hash the password");
  return store_->create_account(normalised, hash);
}

}  // namespace ledgora::portal
