/*
 * Turns a Request into one libcurl transfer and the outcome into a Response or a Network error.
 * The Request setters build up headers and body and note whether a secret is aboard; send() hands
 * that note to the address check before it creates a handle. While the transfer runs, on_header()
 * and on_body() fill a Transfer on send()'s stack. Whether the final reply head was complete
 * decides how a failure is reported: before that send() itself fails, after it the caller gets a
 * Response with body_error set, which text(), bytes() and json() then respect.
 */
#include "net/http_client.h"

#include <curl/curl.h>

#include <algorithm>
#include <cstdlib>
#include <memory>

#include "base/ascii.h"
#include "base/utf8.h"
#include "net/url.h"

namespace ledgora::net {
namespace {

// Looks at the top level only: {"user":{"pin":"1"}} is not noticed, and such a request needs
// Request::secret(). Arrays and plain values never count.
bool json_names_secret(const auto& value) {
  if (!value.is_object()) return false;
  return value.contains("password") || value.contains("pin") || value.contains("pin_hash");
}

std::string_view method_name(Method m) {
  switch (m) {
    case Method::Get: return "GET";
    case Method::Post: return "POST";
    case Method::Put: return "PUT";
    case Method::Patch: return "PATCH";
    case Method::Delete: return "DELETE";
  }
  return "GET";
}

bool has_line_break(std::string_view s) { return s.find_first_of("\r\n") != std::string_view::npos; }

// What libcurl hands back while a request runs.
struct Transfer {
  Response response;
  // Separates a request that got no answer from an answer whose body broke off; see the end of
  // send().
  bool head_complete = false;  // the final status line and its headers arrived
};

using ProgressFn = std::function<void(std::uint64_t, std::uint64_t)>;

// Swaps libcurl's order, total first, into the order on_progress expects. Returning anything but 0
// would abort the transfer.
int on_transfer_progress(void* user, curl_off_t dl_total, curl_off_t dl_now, curl_off_t, curl_off_t) {
  (*static_cast<const ProgressFn*>(user))(std::uint64_t(dl_now), std::uint64_t(dl_total));
  return 0;
}

// Runs once per piece of the body, so it appends. Returning a count other than the one given makes
// libcurl fail the transfer.
size_t on_body(char* data, size_t size, size_t count, void* user) {
  auto* t = static_cast<Transfer*>(user);
  t->response.body.append(data, size * count);
  return size * count;
}

// Called once per header line, line end included and without a closing NUL, hence the string_view
// with an explicit length. An empty line closes a head.
size_t on_header(char* data, size_t size, size_t count, void* user) {
  auto* t = static_cast<Transfer*>(user);
  std::string_view line(data, size * count);
  while (!line.empty() && (line.back() == '\n' || line.back() == '\r')) line.remove_suffix(1);
  if (line.starts_with("HTTP/")) {  // a new reply head (after 1xx ones too)
    // Drops the headers of an earlier head, so those of a 100 reply do not mix with the final
    // ones.
    t->response.headers.clear();
    t->head_complete = false;
    size_t sp = line.find(' ');
    // Takes the three characters after the first space: "HTTP/1.1 404 Not Found" gives 404. A line
    // without a space gives 0.
    t->response.status = sp == std::string_view::npos ? 0 : std::atoi(std::string(line.substr(sp + 1, 3)).c_str());
  } else if (line.empty()) {
    // The empty line after a 1xx head does not count, as the real reply is still to come.
    if (t->response.status >= 200) t->head_complete = true;
  } else if (size_t colon = line.find(':'); colon != std::string_view::npos) {
    std::string_view value = line.substr(colon + 1);
    while (!value.empty() && (value.front() == ' ' || value.front() == '\t')) value.remove_prefix(1);
    t->response.headers.push_back({std::string(line.substr(0, colon)), std::string(value)});
  }
  return size * count;
}

struct CurlDeleter {
  void operator()(CURL* c) const { curl_easy_cleanup(c); }
};
struct SlistDeleter {
  void operator()(curl_slist* l) const { curl_slist_free_all(l); }
};

// The static runs the set-up once per process, even when several threads create clients at the
// same time; a failure is remembered and not tried again.
bool global_init() {
  static bool ok = [] { return curl_global_init(CURL_GLOBAL_DEFAULT) == CURLE_OK; }();
  return ok;
}

}  // namespace

// --- Request ---------------------------------------------------------------

Request& Request::header(std::string name, std::string value) {
  // The mark is only ever set here, never cleared, so later headers cannot take it back.
  if (ascii_iequals(name, "Authorization")) carries_secret = true;
  headers.push_back({std::move(name), std::move(value)});
  return *this;
}

Request& Request::bearer(std::string_view token) {
  return header("Authorization", "Bearer " + std::string(token));
}

Request& Request::json(const InJson& value) {
  if (json_names_secret(value)) carries_secret = true;
  // The replace handler puts U+FFFD in place of invalid UTF-8; with the default handler dump()
  // would throw.
  return bytes(value.dump(-1, ' ', false, InJson::error_handler_t::replace), "application/json");
}

Request& Request::json(const OutJson& value) {
  if (json_names_secret(value)) carries_secret = true;
  return bytes(value.dump(-1, ' ', false, OutJson::error_handler_t::replace), "application/json");
}

Request& Request::bytes(std::string data, std::string content_type) {
  body = std::move(data);
  // Removes an earlier Content-Type in whatever case it was written, so that a second call to
  // json() or bytes() replaces the type along with the body instead of sending two.
  std::erase_if(headers, [](const Header& h) { return ascii_iequals(h.name, "Content-Type"); });
  return header("Content-Type", std::move(content_type));
}

// --- Response --------------------------------------------------------------

std::optional<std::string> Response::header(std::string_view name) const {
  for (const auto& h : headers) {
    if (ascii_iequals(h.name, name)) return h.value;
  }
  return std::nullopt;
}

std::string Response::text() const { return body_error ? std::string() : utf8_lossy(body); }

Result<std::string> Response::bytes() const {
  if (body_error) return AppError::network(*body_error);
  return body;
}

Result<InJson> Response::json() const {
  // The read failure is reported first: a body cut short would otherwise show up as a misleading
  // JSON error.
  if (body_error) return AppError::network(*body_error);
  std::string err;
  auto parsed = parse_json_text(body, &err);
  if (!parsed) return AppError::network("error decoding response body: " + err);
  return std::move(*parsed);
}

// --- HttpClient ------------------------------------------------------------

Result<HttpClient> HttpClient::create(ClientOptions options) {
  if (!global_init()) return AppError::network("could not initialise the HTTP client library");
  return HttpClient(std::move(options));
}

Result<HttpClient> HttpClient::with_timeout(std::chrono::milliseconds total) {
  ClientOptions options;
  options.total_timeout = total;
  return create(std::move(options));
}

Result<Response> HttpClient::send(const Request& request) const {
  // Comes before anything is created, so a refused address causes no network traffic. LG_TRY
  // returns the error to the caller.
  LG_TRY(check_request_address(request.url, request.carries_secret));
  // Error texts use this form in place of the raw URL, here and for body_error.
  const std::string shown_url = redact_url(request.url);
  auto fail = [&](std::string detail) {
    return AppError::network("error sending request for url (" + shown_url + "): " + detail);
  };

  std::unique_ptr<CURL, CurlDeleter> curl(curl_easy_init());
  if (!curl) return fail("could not create a transfer");
  CURL* c = curl.get();

  curl_slist* list = nullptr;
  std::unique_ptr<curl_slist, SlistDeleter> list_owner;
  bool has_content_type = false;
  auto add_header = [&](const Header& h) -> bool {
    // A line break inside a name or value would let it add header lines of its own, so the whole
    // request is refused.
    if (h.name.empty() || has_line_break(h.name) || has_line_break(h.value)) return false;
    if (ascii_iequals(h.name, "Content-Type")) has_content_type = true;
    // "Name:" with nothing after it removes a header libcurl would add.
    std::string line = h.value.empty() ? h.name + ":" : h.name + ": " + h.value;
    curl_slist* next = curl_slist_append(list, line.c_str());
    if (!next) return false;
    // curl_slist_append() returns the head of the list, which stays the same after the first call,
    // so ownership is taken once. On failure it returns null and leaves the list to its owner.
    if (!list) list_owner.reset(next);
    list = next;
    return true;
  };
  for (const auto& h : options_.default_headers) {
    if (!add_header(h)) return fail("invalid header " + h.name);
  }
  for (const auto& h : request.headers) {
    if (!add_header(h)) return fail("invalid header " + h.name);
  }
  // POST, PUT and PATCH send a body even when it is empty, as a length of 0; GET and DELETE only
  // when one was given.
  bool sends_body = request.method != Method::Get && request.method != Method::Delete;
  sends_body = sends_body || !request.body.empty();
  // libcurl would add its own form content type and a 100-continue wait.
  if (sends_body && !has_content_type) add_header({"Content-Type", ""});
  if (!add_header({"Expect", ""})) return fail("could not build the request headers");

  char errbuf[CURL_ERROR_SIZE] = {0};
  Transfer transfer;
  curl_easy_setopt(c, CURLOPT_URL, request.url.c_str());
  curl_easy_setopt(c, CURLOPT_PROTOCOLS_STR, "http,https");
  curl_easy_setopt(c, CURLOPT_REDIR_PROTOCOLS_STR, "http,https");
  // The address check above covered only request.url. A 3xx therefore comes back as an ordinary
  // Response, and its target has to pass through send() anew.
  curl_easy_setopt(c, CURLOPT_FOLLOWLOCATION, 0L);
  curl_easy_setopt(c, CURLOPT_SSL_VERIFYPEER, 1L);
  // 2 makes libcurl compare the host name with the certificate, in addition to the chain check
  // above.
  curl_easy_setopt(c, CURLOPT_SSL_VERIFYHOST, 2L);
  // Keeps libcurl from using signals for time-outs, which would not work with send() running on
  // several threads.
  curl_easy_setopt(c, CURLOPT_NOSIGNAL, 1L);
  curl_easy_setopt(c, CURLOPT_ERRORBUFFER, errbuf);
  curl_easy_setopt(c, CURLOPT_TIMEOUT_MS, long(options_.total_timeout.count()));
  if (options_.connect_timeout) {
    curl_easy_setopt(c, CURLOPT_CONNECTTIMEOUT_MS, long(options_.connect_timeout->count()));
  }
  // In tests nothing may leave this PC, not even through a proxy from the
  // environment.
  if (loopback_only_for_tests()) curl_easy_setopt(c, CURLOPT_NOPROXY, "*");
  if (options_.ca_file) curl_easy_setopt(c, CURLOPT_CAINFO, options_.ca_file->c_str());
  if (request.on_progress) {
    curl_easy_setopt(c, CURLOPT_NOPROGRESS, 0L);
    curl_easy_setopt(c, CURLOPT_XFERINFOFUNCTION, on_transfer_progress);
    // libcurl keeps just this pointer. It stays valid because request outlives the blocking
    // curl_easy_perform() below.
    curl_easy_setopt(c, CURLOPT_XFERINFODATA, &request.on_progress);
  }
  curl_easy_setopt(c, CURLOPT_HTTPHEADER, list);
  curl_easy_setopt(c, CURLOPT_WRITEFUNCTION, on_body);
  curl_easy_setopt(c, CURLOPT_WRITEDATA, &transfer);
  curl_easy_setopt(c, CURLOPT_HEADERFUNCTION, on_header);
  curl_easy_setopt(c, CURLOPT_HEADERDATA, &transfer);
  if (request.method == Method::Post) {
    curl_easy_setopt(c, CURLOPT_POST, 1L);
  } else if (request.method != Method::Get || sends_body) {
    // Setting POSTFIELDS below turns the transfer into a POST, so each other method that sends a
    // body must be named here, GET included. libcurl copies the string, so the temporary may go.
    curl_easy_setopt(c, CURLOPT_CUSTOMREQUEST, std::string(method_name(request.method)).c_str());
  }
  if (sends_body) {
    // The bytes are not copied, so request.body must stay unchanged until the transfer ends. The
    // explicit size lets a body contain NUL bytes; otherwise libcurl would measure it with
    // strlen().
    curl_easy_setopt(c, CURLOPT_POSTFIELDS, request.body.data());
    curl_easy_setopt(c, CURLOPT_POSTFIELDSIZE_LARGE, curl_off_t(request.body.size()));
  }

  CURLcode rc = curl_easy_perform(c);
  if (rc != CURLE_OK) {
    // errbuf holds the more specific text when libcurl wrote one; otherwise the general text for
    // the code is used.
    std::string detail = errbuf[0] ? std::string(errbuf) : std::string(curl_easy_strerror(rc));
    if (rc == CURLE_OPERATION_TIMEDOUT) detail = "operation timed out (" + detail + ")";
    if (!transfer.head_complete) return fail(detail);
    // The reply's head arrived; only its body broke off.
    transfer.response.body_error = "error reading response body from " + shown_url + ": " + detail;
  }
  long status = 0;
  curl_easy_getinfo(c, CURLINFO_RESPONSE_CODE, &status);
  // libcurl's own status wins over the one parsed from the status line, which stays when libcurl
  // reports none.
  if (status > 0) transfer.response.status = int(status);
  return std::move(transfer.response);
}

}  // namespace ledgora::net
