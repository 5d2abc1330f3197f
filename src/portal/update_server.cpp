/*
 * Answers desktop update checks and package downloads over HTTPS from one folder. open() checks
 * the options, builds the server and installs the routes; bind() must then succeed before start()
 * hands the blocking listen loop to a thread. The update description is read anew for each check,
 * so a replaced update.json counts from the next request on. stop() ends the loop and joins the
 * thread, and the destructor calls it too.
 */
#include "portal/update_server.h"

#include <httplib.h>

#include <filesystem>
#include <fstream>
#include <sstream>

#include "base/version_compare.h"
#include "records/json.h"

namespace ledgora::portal {
namespace {

constexpr const char* kJson = "application/json";

std::string error_body(const std::string& text) { return InJson{{"error", text}}.dump(); }

}  // namespace

Result<std::unique_ptr<UpdateServer>> UpdateServer::open(const UpdateServerOptions& options) {
  std::error_code ec;
  if (options.folder.empty() || !std::filesystem::is_directory(options.folder, ec)) {
    return AppError::invalid("the updates folder " + options.folder + " does not exist");
  }
  if (options.cert_file.empty() || options.key_file.empty()) {
    return AppError::invalid("HTTPS needs a certificate and its key (--tls-cert FILE --tls-key FILE)");
  }
  // The constructor is private, so std::make_unique could not call it.
  std::unique_ptr<UpdateServer> server(new UpdateServer(options));
  if (!server->server_->is_valid()) {
    return AppError::invalid("the certificate " + options.cert_file + " or its key " + options.key_file +
                             " could not be loaded");
  }
  server->install_routes();
  return server;
}

// The server is built from options_, not from the parameter, which has been moved from by then.
// This relies on options_ being declared before server_.
UpdateServer::UpdateServer(UpdateServerOptions options)
    : options_(std::move(options)),
      server_(std::make_unique<httplib::SSLServer>(options_.cert_file.c_str(), options_.key_file.c_str())) {}

UpdateServer::~UpdateServer() { stop(); }

void UpdateServer::install_routes() {
  server_->set_read_timeout(5, 0);
  server_->set_write_timeout(30, 0);
  server_->set_keep_alive_timeout(2);
  // Request bodies are capped at 65536 bytes; the routes here read none.
  server_->set_payload_max_length(1 << 16);
  const std::string folder = options_.folder;

  server_->Get(R"(/api/desktop/updater/([^/]+)/([^/]+)/([^/]+))", [folder](const httplib::Request& req,
                                                                           httplib::Response& res) {
    // Match 0 is the whole path, so the version is match 3. Target and arch are matched but not
    // used: they all share one update.json.
    const std::string current = req.matches[3];
    std::ifstream in(folder + "/update.json", std::ios::binary);
    // No update.json means no update on offer, so the updater gets 204 and not an error.
    if (!in) {
      res.status = 204;
      return;
    }
    std::stringstream text;
    text << in.rdbuf();
    InJson update = InJson::parse(text.str(), nullptr, false);
    if (!update.is_object() || !update.contains("version") || !update["version"].is_string()) {
      res.status = 500;
      res.set_content(error_body("update.json is not an update description"), kJson);
      return;
    }
    if (!version_newer(update["version"].get<std::string>(), current)) {
      res.status = 204;
      return;
    }
    res.set_header("Cache-Control", "no-store");
    res.set_content(text.str(), kJson);
  });
  // httplib refuses paths that leave the mounted folder.
  server_->set_mount_point("/downloads", folder + "/downloads");
  server_->set_file_request_handler([](const httplib::Request&, httplib::Response& res) {
    res.set_header("Cache-Control", "no-store");
  });
  server_->set_error_handler([](const httplib::Request&, httplib::Response& res) {
    // Runs for error statuses and fills in just an empty body, so the 500 text set by the updater
    // route is kept.
    if (res.body.empty()) res.set_content(error_body(res.status == 404 ? "not found" : "request refused"), kJson);
  });
}

Result<int> UpdateServer::bind(const std::string& host, int port) {
  if (port < 0 || port > 65535) return AppError::invalid("port must be 0 to 65535");
  // bind_to_port answers a bool, turned here into the port or -1 to match what bind_to_any_port
  // returns.
  int bound = port == 0 ? server_->bind_to_any_port(host.c_str()) : (server_->bind_to_port(host.c_str(), port) ? port : -1);
  if (bound < 0) return AppError::io("could not listen on " + host + ":" + std::to_string(port));
  return bound;
}

// Needs a successful bind() first, and a stop() before it is called again: assigning to a
// std::thread that is still joinable ends the process.
void UpdateServer::start() {
  thread_ = std::thread([this] { server_->listen_after_bind(); });
}

void UpdateServer::stop() {
  // The listen loop must be told to end before the join, which would otherwise wait forever. A
  // second call finds nothing to join.
  if (server_) server_->stop();
  if (thread_.joinable()) thread_.join();
}

}  // namespace ledgora::portal
