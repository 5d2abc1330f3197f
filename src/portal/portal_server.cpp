#include "portal/portal_server.h"

#include <charconv>

#include "base/ascii.h"
#include "base/text.h"
#include "net/http_status.h"
#include "portal/portal_routes.h"
#include "portal/portal_store.h"
#include "net/http_server.h"

namespace ledgora::portal {

Result<std::unique_ptr<PortalServer>> PortalServer::open(const PortalOptions& options) {
  if (options.db_path.empty()) return AppError::invalid("the portal needs a database file (--db PATH)");
  if (options.hash_iterations < 1) return AppError::invalid("hash iterations must be at least 1");
  auto store = LG_TRY(PortalStore::open(options.db_path));
  if (options.max_page_bytes > 0) store->set_max_page_bytes(options.max_page_bytes);
  return std::unique_ptr<PortalServer>(new PortalServer(options, std::move(store)));
}

namespace {

constexpr size_t kMaxSmallBody = size_t(1) << 20;
constexpr size_t kMaxBackupBody = size_t(512) << 20;

bool small_length(const std::string& length) {
  size_t n = 0;
  auto [p, ec] = std::from_chars(length.data(), length.data() + length.size(), n);
  return ec == std::errc() && p == length.data() + length.size() && n <= kMaxSmallBody;
}

}  // namespace

PortalServer::PortalServer(PortalOptions options, std::unique_ptr<PortalStore> store)
    : options_(std::move(options)),
      store_(std::move(store)),
      throttle_(std::make_unique<LoginThrottle>()),
      router_(std::make_unique<net::HttpRouter>()) {
  install_routes();
}

PortalServer::~PortalServer() { stop(); }

void PortalServer::install_routes() {
  // The routes keep a reference to this context for the server's life.
  context_ = std::make_unique<RouteContext>(RouteContext{options_, *store_, *throttle_});
  install_account_routes(*router_, *context_);
  install_shop_user_routes(*router_, *context_);
  install_einvoice_routes(*router_, *context_);
  install_backup_routes(*router_, *context_);
  install_sync_routes(*router_, *context_);
  net::HttpServerOptions o;
  // Backup uploads carry a whole shop database; every other body stays small
  // (the guard refuses a larger one before it is read).
  o.max_body = kMaxBackupBody;
  o.guard = [this](const net::HttpRequest& req) { return guard(req); };
  o.fill_empty = [](net::HttpResponse& res) {
    std::string text(net::reason_phrase(res.status));
    if (text.empty()) text = "request refused";
    res.set_content(InJson{{"error", ascii_lower(text)}}.dump(), "application/json");
  };
  http_ = std::make_unique<net::HttpServer>(
      [this](const net::HttpRequest& req, net::HttpResponse& res) { router_->handle(req, res); }, std::move(o));
}

namespace {

// "name:port" split; an IPv6 name keeps its brackets.
std::pair<std::string, std::string> split_host(const std::string& host) {
  size_t colon = host.rfind(':');
  if (colon == std::string::npos || host.find(']', colon) != std::string::npos) return {host, ""};
  return {host.substr(0, colon), host.substr(colon + 1)};
}

bool is_ip_literal(const std::string& name) {
  if (name.empty()) return false;
  if (name.front() == '[') return name.back() == ']';
  return name.find_first_not_of("0123456789.") == std::string::npos;
}

}  // namespace

int PortalServer::guard(const net::HttpRequest& req) const {
  // Host must name the portal: the address it listens on, or the loopback
  // names; a wildcard listener takes any address but no other name (a
  // foreign name is a page rebinding its own name to us).
  auto [name, port] = split_host(ascii_lower(req.get_header_value("Host")));
  bool name_ok = name == "localhost" || name == "127.0.0.1" || name == "[::1]" || name == host_ || name == "[" + host_ + "]" ||
                 ((host_ == "0.0.0.0" || host_ == "::") && is_ip_literal(name));
  if (!name_ok || port != std::to_string(port_)) return 403;
  const std::string length = req.get_header_value("Content-Length");
  const bool has_body = (!length.empty() && length != "0") || req.has_header("Transfer-Encoding");
  if (has_body) {
    std::string type = ascii_lower(req.get_header_value("Content-Type"));
    type = trim_lower(type.substr(0, type.find(';')));
    if (type != "application/json") return 415;
    const bool backup_upload = req.method == "POST" && req.target == "/api/backups";
    if (!backup_upload && (req.has_header("Transfer-Encoding") || length.size() > 7 ||
                           (!length.empty() && !small_length(length)))) {
      return 413;
    }
  }
  return 0;
}

Result<int> PortalServer::bind(const std::string& host, int port) {
  if (port < 0 || port > 65535) return AppError::invalid("port must be 0 to 65535");
  {
    std::lock_guard<std::mutex> lock(mu_);
    stopped_ = false;
  }
  host_ = ascii_lower(host);
  auto bound = http_->start(host, port);
  if (!bound.ok()) return AppError::io("could not listen on " + host + ":" + std::to_string(port));
  port_ = bound.value();
  return port_;
}

void PortalServer::run() {
  std::unique_lock<std::mutex> lock(mu_);
  cv_.wait(lock, [this] { return stopped_; });
}

void PortalServer::stop() {
  // The server first: run() returning lets the caller destroy this.
  if (http_) http_->stop();
  std::lock_guard<std::mutex> lock(mu_);
  stopped_ = true;
  cv_.notify_all();
}

bool PortalServer::running() const { return http_ && http_->running(); }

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
