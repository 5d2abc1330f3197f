// A fake HTTP server for tests: listens on 127.0.0.1 on a free port, answers
// each method + path with a scripted reply, and records every request.
//
//   testing::FakeHttpServer server;
//   server.reply("GET", "/api/organizations", 200, R"({"organizations":[]})");
//   ... call code with server.base_url() ...
//   EXPECT_EQ(server.requests()[0].header("Authorization"), "Bearer tok");
//
// A path with no scripted reply answers 404 with an empty body. Paths are
// matched exactly, without the query string (recorded apart).
//
// Linking this file also turns on net::set_loopback_only_for_tests(true) for
// the whole test program, so no test can reach the network.
//
// Thread-safety: scripting and reading may happen while requests run.
#pragma once

#include <chrono>
#include <condition_variable>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

namespace httplib {
class Server;
}

namespace ledgora::testing {

struct FakeReply {
  int status = 200;
  std::string body;
  std::string content_type = "application/json";
  std::vector<std::pair<std::string, std::string>> headers;  // extra reply headers
  std::chrono::milliseconds delay{0};                         // wait before answering
};

struct RecordedRequest {
  std::string method;
  std::string path;   // without the query
  std::string query;  // the text after "?", empty when none
  std::multimap<std::string, std::string> headers;  // names in lower case
  std::string body;

  // The first header of that name (any case), or the empty text.
  std::string header(const std::string& name) const;
  bool has_header(const std::string& name) const;
};

class FakeHttpServer {
 public:
  FakeHttpServer();  // starts listening at once
  ~FakeHttpServer();
  FakeHttpServer(const FakeHttpServer&) = delete;
  FakeHttpServer& operator=(const FakeHttpServer&) = delete;

  int port() const { return port_; }
  std::string base_url() const;  // "http://127.0.0.1:PORT"

  // Scripts the reply to method + path, replacing an earlier one.
  void reply(const std::string& method, const std::string& path, FakeReply reply);
  void reply(const std::string& method, const std::string& path, int status, std::string body = "");
  // Computes the reply from the request.
  void reply_with(const std::string& method, const std::string& path,
                  std::function<FakeReply(const RecordedRequest&)> handler);

  std::vector<RecordedRequest> requests() const;
  size_t request_count() const;
  // The last request; fails the test when none arrived.
  RecordedRequest last_request() const;
  void clear_requests();

 private:
  FakeReply answer(const RecordedRequest& request);

  std::unique_ptr<httplib::Server> server_;
  std::thread thread_;
  int port_ = 0;
  mutable std::mutex mu_;
  std::condition_variable stopping_cv_;
  bool stopping_ = false;  // guarded by mu_; cuts delays short on shutdown
  std::map<std::string, std::function<FakeReply(const RecordedRequest&)>> script_;  // guarded by mu_
  std::vector<RecordedRequest> requests_;                                         // guarded by mu_
};

}  // namespace ledgora::testing
