/*
 * Runs an httplib server on a background thread, with one catch-all handler for the five methods
 * it registers. The handler copies a request into a RecordedRequest, and answer() records it,
 * looks up the script by method and path, and waits out any delay before the reply is sent. The
 * mutex guards the scripts, the recorded requests and the stopping flag, which the test and the
 * server's threads share.
 */
#include "support/fake_http.h"

#include <gtest/gtest.h>
#include <httplib.h>

#include <algorithm>
#include <cctype>

#include "net/url.h"

namespace ledgora::testing {
namespace {

// Every test program that links the fake refuses non-loopback addresses.
const bool kLoopbackOnly = [] {
  net::set_loopback_only_for_tests(true);
  return true;
}();

std::string lower(std::string s) {
  // tolower is undefined for negative values, so bytes above 127 must pass as unsigned char.
  std::transform(s.begin(), s.end(), s.begin(), [](unsigned char c) { return char(std::tolower(c)); });
  return s;
}

std::string key(const std::string& method, const std::string& path) { return method + " " + path; }

}  // namespace

std::string RecordedRequest::header(const std::string& name) const {
  auto it = headers.find(lower(name));
  return it == headers.end() ? std::string() : it->second;
}

bool RecordedRequest::has_header(const std::string& name) const {
  return headers.count(lower(name)) > 0;
}

FakeHttpServer::FakeHttpServer() : server_(std::make_unique<httplib::Server>()) {
  (void)kLoopbackOnly;
  auto handle = [this](const httplib::Request& req, httplib::Response& res) {
    RecordedRequest rec;
    rec.method = req.method;
    rec.path = req.path;
    size_t q = req.target.find('?');
    // The query is cut from the raw target, so it stays undecoded: "/a?x=1" gives "x=1".
    if (q != std::string::npos) rec.query = req.target.substr(q + 1);
    for (const auto& [name, value] : req.headers) rec.headers.emplace(lower(name), value);
    rec.body = req.body;
    FakeReply reply = answer(rec);
    res.status = reply.status;
    for (const auto& [name, value] : reply.headers) res.set_header(name, value);
    if (!reply.body.empty()) res.set_content(reply.body, reply.content_type.c_str());
  };
  server_->Get(".*", handle);
  server_->Post(".*", handle);
  server_->Put(".*", handle);
  server_->Patch(".*", handle);
  server_->Delete(".*", handle);
  // Binding before the thread starts makes the port known to the caller, and a failure can throw
  // while there is no thread to join.
  port_ = server_->bind_to_any_port("127.0.0.1");
  if (port_ <= 0) throw std::runtime_error("fake server could not bind 127.0.0.1");
  thread_ = std::thread([this] { server_->listen_after_bind(); });
  // stop() only works once the accept loop runs.
  while (!server_->is_running()) std::this_thread::sleep_for(std::chrono::milliseconds(1));
}

FakeHttpServer::~FakeHttpServer() {
  {
    // The flag is set under the lock so that a delayed reply cannot miss the wake-up between
    // testing it and going to sleep. Waking the waiters before stop and join keeps shutdown from
    // lasting as long as the longest delay.
    std::lock_guard<std::mutex> lock(mu_);
    stopping_ = true;
  }
  stopping_cv_.notify_all();
  server_->stop();
  if (thread_.joinable()) thread_.join();
}

std::string FakeHttpServer::base_url() const { return "http://127.0.0.1:" + std::to_string(port_); }

void FakeHttpServer::reply(const std::string& method, const std::string& path, FakeReply reply) {
  // The reply is captured by value and served again for each matching request until it is
  // replaced.
  reply_with(method, path, [reply](const RecordedRequest&) { return reply; });
}

void FakeHttpServer::reply(const std::string& method, const std::string& path, int status,
                           std::string body) {
  FakeReply r;
  r.status = status;
  r.body = std::move(body);
  reply(method, path, std::move(r));
}

void FakeHttpServer::reply_with(const std::string& method, const std::string& path,
                                std::function<FakeReply(const RecordedRequest&)> handler) {
  std::lock_guard<std::mutex> lock(mu_);
  script_[key(method, path)] = std::move(handler);
}

FakeReply FakeHttpServer::answer(const RecordedRequest& request) {
  std::function<FakeReply(const RecordedRequest&)> handler;
  {
    std::lock_guard<std::mutex> lock(mu_);
    // Recorded before the lookup, so requests that end in 404 or are still being delayed are
    // listed too.
    requests_.push_back(request);
    auto it = script_.find(key(request.method, request.path));
    if (it != script_.end()) handler = it->second;
  }
  FakeReply reply;
  if (handler) {
    // The handler is a copy and runs without the lock, so it may call this server's own methods
    // without a deadlock, and a new script cannot destroy it while it runs.
    reply = handler(request);
  } else {
    reply.status = 404;
  }
  if (reply.delay.count() > 0) {
    std::unique_lock<std::mutex> lock(mu_);
    // Waiting releases the mutex, so other requests are served during the delay.
    stopping_cv_.wait_for(lock, reply.delay, [this] { return stopping_; });
  }
  return reply;
}

std::vector<RecordedRequest> FakeHttpServer::requests() const {
  std::lock_guard<std::mutex> lock(mu_);
  return requests_;
}

size_t FakeHttpServer::request_count() const {
  std::lock_guard<std::mutex> lock(mu_);
  return requests_.size();
}

RecordedRequest FakeHttpServer::last_request() const {
  std::lock_guard<std::mutex> lock(mu_);
  EXPECT_FALSE(requests_.empty()) << "the fake server received no request";
  return requests_.empty() ? RecordedRequest{} : requests_.back();
}

// Forgets the requests only; the scripted replies stay.
void FakeHttpServer::clear_requests() {
  std::lock_guard<std::mutex> lock(mu_);
  requests_.clear();
}

}  // namespace ledgora::testing
