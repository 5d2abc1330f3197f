// The blocking HTTP client of every portal, Google and barcode call.
//
// An HttpClient holds fixed settings (a total time-out per request, an
// optional connect time-out, default headers); each send() makes one request
// on a fresh libcurl handle. Every request passes the address policy of
// net/url.h first. Certificate checks stay on, redirects are not followed,
// and only http and https are spoken.
//
// Errors: a request that cannot be sent, or gets no complete reply head in
// time, fails with a Network AppError whose message is the client's own
// description of the failure ("the HTTP client's error text"). Any reply with
// a status, 4xx and 5xx included, is a Response.
//
// Thread-safety: an HttpClient is immutable after create(); send() may run
// on several threads at once.
#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/result.h"
#include "net/http_status.h"
#include "records/json.h"

namespace ledgora::net {

struct Header {
  std::string name;
  std::string value;
};

enum class Method { Get, Post, Put, Patch, Delete };

// One request. Build it with the named constructors and the chainable
// setters: Request::post(url).bearer(token).json(body).
struct Request {
  Method method = Method::Get;
  std::string url;
  std::vector<Header> headers;
  std::string body;             // bytes; sent as is
  bool carries_secret = false;  // a token, password or PIN: the policy limits plain http
  // Called as the reply's body arrives: bytes so far and the announced total
  // (0 when the reply names none). Runs on the sending thread.
  std::function<void(std::uint64_t received, std::uint64_t total)> on_progress;

  static Request get(std::string url) { return make(Method::Get, std::move(url)); }
  static Request post(std::string url) { return make(Method::Post, std::move(url)); }
  static Request put(std::string url) { return make(Method::Put, std::move(url)); }
  static Request patch(std::string url) { return make(Method::Patch, std::move(url)); }
  static Request del(std::string url) { return make(Method::Delete, std::move(url)); }
  static Request make(Method method, std::string url) {
    Request r;
    r.method = method;
    r.url = std::move(url);
    return r;
  }

  // Adds a header; an Authorization header marks the request as secret.
  Request& header(std::string name, std::string value);
  // "Authorization: Bearer {token}".
  Request& bearer(std::string_view token);
  // The value as compact JSON text with Content-Type "application/json".
  // InJson writes object keys sorted by name, OutJson in insertion order.
  // A top-level "password", "pin" or "pin_hash" key marks the request secret.
  Request& json(const InJson& value);
  Request& json(const OutJson& value);
  // Raw bytes with the given Content-Type (e.g. a multipart body).
  Request& bytes(std::string data, std::string content_type);
  // Marks a body that carries a secret the JSON check cannot see.
  Request& secret() {
    carries_secret = true;
    return *this;
  }
};

struct Response {
  int status = 0;
  std::vector<Header> headers;            // as received, in order
  std::string body;                       // bytes received
  std::optional<std::string> body_error;  // set when the body broke off

  bool is_success() const { return is_success_status(status); }
  // "404 Not Found"; "599 <unknown status code>".
  std::string status_text() const { return format_status(status); }
  // First header of that name, compared without regard to ASCII case.
  std::optional<std::string> header(std::string_view name) const;
  // The body as UTF-8 text (invalid bytes replaced); the empty text when the
  // body could not be read.
  std::string text() const;
  // The whole body, or the read failure as a Network error.
  Result<std::string> bytes() const;
  // The body parsed as JSON, or a Network error "error decoding response
  // body: ..." (or the read failure).
  Result<InJson> json() const;
};

struct ClientOptions {
  // Connecting, sending and reading the whole reply.
  std::chrono::milliseconds total_timeout{30000};
  // None: connecting is bounded by the total time-out only.
  std::optional<std::chrono::milliseconds> connect_timeout;
  // Sent with every request (e.g. User-Agent).
  std::vector<Header> default_headers;
  // Certificates trusted in place of the system's (a PEM file); for a
  // server with a certificate of its own, such as a test's.
  std::optional<std::string> ca_file;
};

class HttpClient {
 public:
  // Fails (Network) only when the HTTP library cannot be set up.
  static Result<HttpClient> create(ClientOptions options);
  // Shorthand: a total time-out and nothing else.
  static Result<HttpClient> with_timeout(std::chrono::milliseconds total);

  Result<Response> send(const Request& request) const;

  const ClientOptions& options() const { return options_; }

 private:
  explicit HttpClient(ClientOptions options) : options_(std::move(options)) {}
  ClientOptions options_;
};

}  // namespace ledgora::net
