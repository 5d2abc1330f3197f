// HttpServer: the event-driven HTTP/1.1 server under the program's own
// servers (the loopback shell server, ledgora-portal, the LAN server).
//
// One thread (libmicrohttpd in epoll mode) watches every connection; handlers
// run on a small pool of workers once a request is complete, so a slow or idle
// client holds no worker. Before any handler runs a request must fit the
// header caps (too many lines or bytes: 431), arrive within the idle time-out,
// and its client must be under the per-client connection cap. An event stream
// is a StreamSource pulled without blocking; while it has nothing to send its
// connection is parked and costs no thread.
//
// Thread-safety: start and stop from one thread. Handlers run on the workers,
// the guard and StreamSource::pull on the event thread; none may block long.
#pragma once

#include <chrono>
#include <cstddef>
#include <functional>
#include <memory>
#include <regex>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "base/result.h"

namespace ledgora::net {

struct HttpRequest {
  std::string method;
  std::string target;  // the path as sent, without the query
  std::string path;    // target with %XX decoded
  std::string body;
  std::string remote_addr;  // the client's address, e.g. "127.0.0.1"
  std::vector<std::pair<std::string, std::string>> headers;
  std::vector<std::string> matches;  // set by HttpRouter: [0] the path, then the groups

  bool has_header(std::string_view name) const;
  // The first header of that name (any case), or "".
  std::string get_header_value(std::string_view name) const;
};

// An endless body sent as it comes (an event stream).
class StreamSource {
 public:
  enum class Pull { Data, Wait, End };
  virtual ~StreamSource() = default;
  // Never blocks: Data with bytes in *out, Wait when there is nothing yet, End
  // to finish the body.
  virtual Pull pull(std::string* out) = 0;
  // Once, before the first pull: wake() asks for another pull; any thread may
  // call it at any time.
  virtual void on_wake(std::function<void()> wake) = 0;
  // Once, when the connection is done with the stream.
  virtual void closed() {}
};

struct HttpResponse {
  int status = 200;
  std::string content_type;
  std::vector<std::pair<std::string, std::string>> headers;
  // The body: owned text, or bytes that outlive the server (data/size).
  std::string body;
  const void* data = nullptr;
  std::size_t size = 0;
  std::shared_ptr<StreamSource> stream;
  // Runs once the answer is sent or the client has gone, off the event thread.
  std::function<void()> after;

  void set_header(std::string name, std::string value) { headers.emplace_back(std::move(name), std::move(value)); }
  void set_content(std::string text, std::string type) {
    body = std::move(text);
    content_type = std::move(type);
  }
};

using HttpHandler = std::function<void(const HttpRequest&, HttpResponse&)>;
// Runs on the event thread once the headers are in, before the body is read:
// answers a status to refuse the request with, or 0 to go on.
using HttpGuard = std::function<int(const HttpRequest&)>;

struct HttpServerOptions {
  int workers = 8;
  // A connection that sends nothing for this long is closed.
  std::chrono::seconds idle_timeout{5};
  std::size_t max_header_lines = 100;
  std::size_t max_header_bytes = std::size_t(32) << 10;
  std::size_t max_body = std::size_t(1) << 20;  // larger: 413
  unsigned max_connections = 512;
  unsigned max_per_client = 64;
  // Every open stream is woken this often (for its keep-alive pings).
  std::chrono::milliseconds stream_tick{1000};
  HttpGuard guard;
  // Like guard, and may fill the refusal's body (runs after guard).
  std::function<int(const HttpRequest&, HttpResponse&)> guard_reply;
  // The status of a body over max_body.
  int too_large_status = 413;
  // Fills the body of a refusal that has none (by status).
  std::function<void(HttpResponse&)> fill_empty;
};

class HttpServer {
 public:
  HttpServer(HttpHandler handler, HttpServerOptions options);
  ~HttpServer();
  HttpServer(const HttpServer&) = delete;
  HttpServer& operator=(const HttpServer&) = delete;

  // Binds host:port (port 0: a free one) and serves on threads of its own.
  // Answers the bound port.
  Result<int> start(const std::string& host, int port);
  // Ends the streams, lets running handlers finish, then closes every
  // connection. Safe to call twice.
  void stop();
  bool running() const;
  int port() const;

  struct Impl;

 private:
  std::unique_ptr<Impl> impl_;
};

// Routes by method and a whole-path pattern; the groups land in
// HttpRequest::matches. No route: 404 (405 when only the method differs).
class HttpRouter {
 public:
  void add(std::string method, const std::string& pattern, HttpHandler handler);
  void handle(const HttpRequest& req, HttpResponse& res) const;

 private:
  struct Route {
    std::string method;
    std::regex pattern;
    HttpHandler handler;
  };
  std::vector<Route> routes_;
};

}  // namespace ledgora::net
