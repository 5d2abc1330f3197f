// The shared event-driven server: slow and idle clients and open streams
// hold no worker, the header and connection caps, the guard before the body.
#include "net/http_server.h"

#include <httplib.h>
#include <gtest/gtest.h>

#include <atomic>
#include <memory>
#include <thread>
#include <vector>

#include "support/raw_http.h"

namespace ledgora::net {
namespace {

using namespace std::chrono_literals;
using testing::RawConnection;

// A stream that never has anything to send.
class SilentStream : public StreamSource {
 public:
  Pull pull(std::string* out) override {
    // The first pull delivers a line starting with a colon, which is a comment in the event stream
    // format. That lets a test see that the stream is open; later pulls answer Wait for as long as
    // ended_ is false.
    if (!greeted_) {
      greeted_ = true;
      *out = ": hello\n\n";
      return Pull::Data;
    }
    return ended_ ? Pull::End : Pull::Wait;
  }
  // The callback is dropped, so this source never tells the server that more data is ready and the
  // stream simply stays open.
  void on_wake(std::function<void()>) override {}
  bool greeted_ = false;
  std::atomic<bool> ended_{false};
};

// Runs a real server on a loopback port for each test that calls start(). The handler answers
// /stream with a SilentStream and echoes other requests as method, path and body size, for example
// "echo POST /open 1000"; timed_request() depends on that exact text.
class HttpServerTest : public ::testing::Test {
 protected:
  void start(HttpServerOptions options = {}) {
    server_ = std::make_unique<HttpServer>(
        [](const HttpRequest& req, HttpResponse& res) {
          if (req.path == "/stream") {
            res.content_type = "text/event-stream";
            res.stream = std::make_shared<SilentStream>();
            return;
          }
          res.set_content("echo " + req.method + " " + req.path + " " + std::to_string(req.body.size()), "text/plain");
        },
        std::move(options));
    // Port 0 lets the system choose, so tests don't collide on a fixed port. The chosen one is
    // kept in port_, which client(), head_start() and the raw connections need, so start() must
    // come first.
    auto port = server_->start("127.0.0.1", 0);
    ASSERT_TRUE(port.ok()) << port.error().message;
    port_ = *port;
  }
  void TearDown() override { server_.reset(); }

  httplib::Client client() {
    httplib::Client c("127.0.0.1", port_);
    // With these limits a server that has run out of workers makes timed_request() return -1 after
    // a few seconds instead of hanging the test.
    c.set_read_timeout(5, 0);
    c.set_connection_timeout(5, 0);
    return c;
  }
  // Ends after the Host line without the blank line that closes a request head. Sent alone it
  // leaves the server waiting for more headers; a caller who wants a complete head appends "\r\n".
  std::string head_start() const { return "GET / HTTP/1.1\r\nHost: 127.0.0.1:" + std::to_string(port_) + "\r\n"; }

  // Milliseconds an ordinary request takes to answer; -1 when it does not.
  long timed_request() {
    auto started = std::chrono::steady_clock::now();
    auto res = client().Get("/ping");
    if (!res || res->status != 200 || res->body != "echo GET /ping 0") return -1;
    return static_cast<long>(
        std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - started).count());
  }

  std::unique_ptr<HttpServer> server_;
  int port_ = 0;
};

TEST_F(HttpServerTest, SilentConnectionsAndOpenStreamsHoldNoWorker) {
  HttpServerOptions o;
  // Two workers face 24 occupied connections. If waiting for headers or keeping a stream open held
  // a worker, the ordinary request at the end would find none free. The cap per client stays at
  // its default, which has to admit all of these plus that request, 25 from one address.
  o.workers = 2;
  start(o);
  std::vector<std::unique_ptr<RawConnection>> silent;
  for (int i = 0; i < 12; ++i) {
    silent.push_back(std::make_unique<RawConnection>(port_));
    ASSERT_TRUE(silent.back()->send(head_start() + "X-Half: "));  // the headers never end
  }
  std::vector<std::unique_ptr<RawConnection>> streams;
  for (int i = 0; i < 12; ++i) {
    streams.push_back(std::make_unique<RawConnection>(port_));
    ASSERT_TRUE(streams.back()->send("GET /stream HTTP/1.1\r\nHost: x\r\n\r\n"));
    // Waiting for the greeting makes sure the stream has really been opened before the ordinary
    // request is timed.
    ASSERT_TRUE(streams.back()->read_until(": hello", 2s));
  }
  long took = timed_request();
  EXPECT_GE(took, 0);
  EXPECT_LT(took, 2000);
}

TEST_F(HttpServerTest, AnIdleConnectionIsClosedAfterTheTimeout) {
  HttpServerOptions o;
  // The server should close after 1s. The test waits up to 4s but accepts less than 3s, which
  // leaves room for a busy machine.
  o.idle_timeout = 1s;
  start(o);
  RawConnection slow(port_);
  ASSERT_TRUE(slow.send(head_start()));
  auto started = std::chrono::steady_clock::now();
  EXPECT_TRUE(slow.closed_by_peer(4s));
  EXPECT_LT(std::chrono::steady_clock::now() - started, 3s);
}

TEST_F(HttpServerTest, HeaderCapsRefuseBeforeAnyHandler) {
  HttpServerOptions o;
  o.max_header_lines = 50;
  o.max_header_bytes = 8 << 10;
  start(o);
  // Each case breaks one cap. The first has 60 lines but only about 530 bytes. The second is a
  // single line of 16 KiB. The third stays at 40 lines of roughly 408 bytes, about 16 KiB
  // together, so the 8 KiB limit must apply to the sum and not just to one line.
  struct Case {
    const char* name;
    std::string headers;
  } cases[] = {
      {"too many lines", [] {
         std::string h;
         for (int i = 0; i < 60; ++i) h += "X-" + std::to_string(i) + ": a\r\n";
         return h;
       }()},
      {"one line too long", "X-Big: " + std::string(16 << 10, 'a') + "\r\n"},
      {"many lines too many bytes", [] {
         std::string h;
         for (int i = 0; i < 40; ++i) h += "X-" + std::to_string(i) + ": " + std::string(400, 'b') + "\r\n";
         return h;
       }()},
  };
  for (const Case& c : cases) {
    RawConnection conn(port_);
    // The result of send() is not checked, because the server may refuse and close before it has
    // taken everything.
    conn.send(head_start() + c.headers + "\r\n");
    // Twelve characters are just enough for the version and the status code.
    EXPECT_EQ(conn.read_some(3s, 12).substr(0, 12), "HTTP/1.1 431") << c.name;
  }
  EXPECT_GE(timed_request(), 0);
}

TEST_F(HttpServerTest, AHeaderFloodIsRefusedAndMemoryStaysFlat) {
  start();
  // Taken after start(), so that what the server allocates while starting is not counted as
  // growth.
  const long before = testing::resident_kib();
  RawConnection flood(port_);
  ASSERT_TRUE(flood.send(head_start()));
  const std::string lines = [] {
    std::string s;
    while (s.size() < (1 << 20)) s += "X-Flood: aaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaa\r\n";
    return s;
  }();
  size_t sent = 0;
  // Offers 256 blocks of at least 1 MiB and stops at the first send that fails. If every block
  // were accepted, sent would reach 256 MiB and the check below would fail.
  for (int i = 0; i < 256 && flood.send(lines); ++i) sent += lines.size();
  EXPECT_LT(sent, size_t(256) << 20) << "the server read the whole flood";
  // The refusal may be cut short by the reset of the unread flood.
  const std::string answer = flood.read_some(3s, 12);
  EXPECT_TRUE(answer.empty() || answer.starts_with("HTTP/1.1 431")) << answer;
  const long after = testing::resident_kib();
  // The server runs inside the test process, so its buffers show up in this figure. The limit is
  // 32 MiB, far below the size of the flood.
  EXPECT_LT(after - before, 32 * 1024) << before << " KiB before, " << after << " KiB after";
  EXPECT_GE(timed_request(), 0);
}

TEST_F(HttpServerTest, OneClientGetsNoMoreThanItsConnections) {
  HttpServerOptions o;
  o.max_per_client = 4;
  start(o);
  std::vector<std::unique_ptr<RawConnection>> held;
  for (int i = 0; i < 4; ++i) {
    held.push_back(std::make_unique<RawConnection>(port_));
    ASSERT_TRUE(held.back()->send(head_start()));
  }
  // Gives the server time to accept and count the four connections before the fifth arrives.
  std::this_thread::sleep_for(100ms);
  RawConnection fifth(port_);
  EXPECT_TRUE(fifth.closed_by_peer(2s));
  // Dropping the four must give their places back. After a short pause for the server to notice,
  // an ordinary request has to get through again.
  held.clear();
  std::this_thread::sleep_for(100ms);
  EXPECT_GE(timed_request(), 0);
}

TEST_F(HttpServerTest, TheGuardAnswersBeforeTheBodyAndBodiesAreCapped) {
  HttpServerOptions o;
  o.max_body = 1000;
  // A guard returns 0 to let a request pass, or the status to answer with.
  o.guard = [](const HttpRequest& req) { return req.path == "/private" ? 401 : 0; };
  start(o);
  auto c = client();
  // 500 bytes are within the body limit, so the 401 can only come from the guard. Below, 2000
  // bytes get 413 and exactly 1000 pass, so max_body is itself an allowed size.
  auto refused = c.Post("/private", std::string(500, 'x'), "text/plain");
  ASSERT_TRUE(refused);
  EXPECT_EQ(refused->status, 401);
  auto big = c.Post("/open", std::string(2000, 'x'), "text/plain");
  ASSERT_TRUE(big);
  EXPECT_EQ(big->status, 413);
  auto fits = c.Post("/open", std::string(1000, 'x'), "text/plain");
  ASSERT_TRUE(fits);
  EXPECT_EQ(fits->body, "echo POST /open 1000");
}

TEST_F(HttpServerTest, RouterMatchesWholePathsAndMethods) {
  HttpRouter router;
  // The group excludes slashes, so /items/7/more does not match. Group 1 holds the item, which is
  // "7" for /items/7.
  router.add("GET", R"(/items/([^/]+))", [](const HttpRequest& req, HttpResponse& res) {
    res.set_content("item " + req.matches.at(1), "text/plain");
  });
  struct Case {
    const char* method;
    const char* path;
    int status;
    const char* body;
  } cases[] = {
      {"GET", "/items/7", 200, "item 7"},
      {"HEAD", "/items/7", 200, "item 7"},
      {"POST", "/items/7", 405, ""},
      {"GET", "/items/7/more", 404, ""},
      {"GET", "/other", 404, ""},
  };
  // The router is called directly, with no server started. HEAD is served by the GET handler and
  // keeps its body at this level. A known path with the wrong method gives 405, an unknown path
  // 404.
  for (const Case& c : cases) {
    HttpRequest req;
    req.method = c.method;
    req.path = c.path;
    HttpResponse res;
    router.handle(req, res);
    EXPECT_EQ(res.status, c.status) << c.method << " " << c.path;
    EXPECT_EQ(res.body, c.body) << c.method << " " << c.path;
  }
}

}  // namespace
}  // namespace ledgora::net
