// ShellServer: the loopback HTTP server that both hosts show the page from.
// It serves the embedded files (no token), and under /api/ (token needed)
// the command bridge, the event stream and the shell actions:
//
//   POST /api/invoke/{command}   body: JSON arguments  -> {"ok":..}/{"err":..}
//   GET  /api/events             text/event-stream of the back end's events
//   POST /api/shell/{action}     body: JSON arguments  -> {"ok":..}/{"err":..}
//
// Every request must name the server in Host (127.0.0.1:PORT or
// localhost:PORT) and, when it has an Origin, come from the page's own
// origin; others get 403. No CORS header is ever sent. The server binds
// 127.0.0.1 only.
//
// It runs on net::HttpServer: a slow or idle client and an open event stream
// hold no request thread; the header caps refuse a flood before the token is
// looked at.
//
// Thread-safety: start and stop from one thread; requests are handled on the
// server's own pool, which never touches GTK (the host marshals).
#pragma once

#include <chrono>
#include <memory>
#include <string>

#include "base/result.h"
#include "dispatch/bridge.h"
#include "net/http_server.h"
#include "shell/app_context.h"
#include "shell/event_hub.h"
#include "shell/saved_file_grant.h"
#include "shell/shell_host.h"

namespace ledgora::shell {

struct ServerOptions {
  std::chrono::milliseconds ping_interval{15000};
  int threads = 12;  // for commands; event streams hold none
  std::chrono::seconds idle_timeout{5};
};

class ShellServer {
 public:
  ShellServer(dispatch::Bridge& bridge, EventHub& hub, ShellHost& host, const AppContext& context, std::string token,
              ServerOptions options = {});
  ~ShellServer();
  ShellServer(const ShellServer&) = delete;
  ShellServer& operator=(const ShellServer&) = delete;

  // Binds 127.0.0.1:port (0: a free port) and serves on a thread of its own.
  // Answers the bound port.
  Result<int> start(int port);
  // Closes the event streams, stops serving and waits for the server threads.
  void stop();

  int port() const { return port_; }
  const std::string& token() const { return token_; }
  // http://127.0.0.1:PORT/#ledgora-token=TOKEN
  std::string page_url() const;

 private:
  int guard(const net::HttpRequest& req) const;
  void handle(const net::HttpRequest& req, net::HttpResponse& res);
  void serve_asset(const net::HttpRequest& req, net::HttpResponse& res);
  void serve_events(net::HttpResponse& res);

  dispatch::Bridge& bridge_;
  EventHub& hub_;
  ShellHost& host_;
  const AppContext& context_;
  const std::string token_;
  const ServerOptions options_;
  SavedFileGrant saved_;
  std::unique_ptr<net::HttpServer> server_;
  int port_ = 0;
};

}  // namespace ledgora::shell
