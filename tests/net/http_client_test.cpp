/*
 * Runs the HTTP client against servers on loopback and checks both directions: what reached the
 * server and what came back to the caller. A request is built by chaining calls on Request and
 * sent through a client with a total time limit; the outcome is either a reply or an error with a
 * kind and a message. A reply with a failing status still counts as a reply, while errors stand
 * for refusals before sending, failed connections and time running out. Routes are registered on
 * the fake server before the request goes out, and its record of requests is read afterwards.
 */
#include "net/http_client.h"

#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <thread>

#include "support/fake_http.h"

namespace ledgora::net {
namespace {

using testing::FakeHttpServer;
using testing::FakeReply;
using namespace std::chrono_literals;

// The limit covers the whole request, so 5000ms also bounds how long a hanging test can wait. The
// check inside is EXPECT_TRUE because gtest's ASSERT macros return without a value and don't
// compile in a function that returns one.
HttpClient client(std::chrono::milliseconds total = 5000ms) {
  auto c = HttpClient::with_timeout(total);
  EXPECT_TRUE(c.ok());
  return std::move(c).value();
}

// A port on which nothing listens: bound, then closed again.
int closed_port() {
  int fd = ::socket(AF_INET, SOCK_STREAM, 0);
  // The braces zero the structure, so sin_port is 0 and bind() lets the system pick a free port.
  sockaddr_in addr{};
  addr.sin_family = AF_INET;
  addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  ::bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr);
  // getsockname() writes the picked port back into addr. It has to run before close(), while the
  // descriptor still refers to the bound socket.
  socklen_t len = sizeof addr;
  ::getsockname(fd, reinterpret_cast<sockaddr*>(&addr), &len);
  ::close(fd);
  return ntohs(addr.sin_port);
}

TEST(HttpClient, SendsMethodPathHeadersAndJsonBody) {
  FakeHttpServer server;
  server.reply("POST", "/api/shop-users/login", 200, R"({"ok":true,"user_id":"u1"})");
  // The blanks around 12 must survive: the body is compared byte for byte below, so trimming the
  // pin on the way out would show up there.
  InJson body = {{"pin", " 12 "}, {"name", "Asha"}, {"device_id", "dev-1"}};
  auto r = client().send(Request::post(server.base_url() + "/api/shop-users/login").json(body));
  ASSERT_TRUE(r.ok()) << r.error().message;
  EXPECT_EQ(r->status, 200);
  EXPECT_TRUE(r->is_success());
  auto parsed = r->json();
  ASSERT_TRUE(parsed.ok());
  EXPECT_EQ((*parsed)["user_id"], "u1");

  auto req = server.last_request();
  EXPECT_EQ(req.method, "POST");
  EXPECT_EQ(req.path, "/api/shop-users/login");
  EXPECT_EQ(req.body, R"({"device_id":"dev-1","name":"Asha","pin":" 12 "})");  // keys sorted
  EXPECT_EQ(req.header("Content-Type"), "application/json");
  EXPECT_FALSE(req.has_header("Authorization"));
  // With an Expect header the client could hold the body back until the server sends an interim
  // reply, so none may be sent.
  EXPECT_FALSE(req.has_header("Expect"));
}

TEST(HttpClient, EveryMethodWithBearerAndDefaultHeaders) {
  FakeHttpServer server;
  // A route belongs to one method and path, so /x is registered once for each of the five methods.
  for (const char* m : {"GET", "POST", "PUT", "PATCH", "DELETE"}) server.reply(m, "/x", 204);
  ClientOptions options;
  options.total_timeout = 5000ms;
  options.default_headers = {{"User-Agent", "Ledgora/1.0 (GST billing desktop app)"}};
  auto c = HttpClient::create(options);
  ASSERT_TRUE(c.ok());
  const std::string url = server.base_url() + "/x";
  // The order of this list must match the methods array below, because the recorded requests are
  // compared by position. The loop variable is a copy, as the elements of an initializer list are
  // const.
  for (auto req : {Request::get(url), Request::post(url), Request::put(url), Request::patch(url),
                   Request::del(url)}) {
    auto r = c->send(req.bearer("tok-1"));
    ASSERT_TRUE(r.ok()) << r.error().message;
    EXPECT_EQ(r->status, 204);
  }
  auto reqs = server.requests();
  // This has to be fatal: the loop below indexes up to reqs[4].
  ASSERT_EQ(reqs.size(), 5u);
  const char* methods[] = {"GET", "POST", "PUT", "PATCH", "DELETE"};
  for (size_t i = 0; i < 5; ++i) {
    EXPECT_EQ(reqs[i].method, methods[i]);
    EXPECT_EQ(reqs[i].header("Authorization"), "Bearer tok-1");
    EXPECT_EQ(reqs[i].header("User-Agent"), "Ledgora/1.0 (GST billing desktop app)");
    EXPECT_EQ(reqs[i].body, "");
  }
  // A POST without a body (ensure-schema) says so and claims no form type.
  EXPECT_EQ(reqs[1].header("Content-Length"), "0");
  EXPECT_FALSE(reqs[1].has_header("Content-Type"));
}

TEST(HttpClient, BytesBodiesArriveExactly) {
  FakeHttpServer server;
  server.reply("POST", "/upload", 200, "{}");
  // The length is passed explicitly because the data contains a zero byte; the constructor that
  // takes only a char pointer would end the string there.
  std::string bytes("--b\r\nContent-Type: application/octet-stream\r\n\r\n\x00\x01\xff\r\n--b--\r\n", 56);
  auto r = client().send(Request::post(server.base_url() + "/upload?uploadType=multipart")
                             .json(InJson::object())  // replaced below, type and all
                             .bytes(bytes, "multipart/related; boundary=b"));
  ASSERT_TRUE(r.ok()) << r.error().message;
  auto req = server.last_request();
  EXPECT_EQ(req.body, bytes);
  EXPECT_EQ(req.query, "uploadType=multipart");
  EXPECT_EQ(req.header("Content-Type"), "multipart/related; boundary=b");
  // One entry shows that the type set by json() was replaced by the one from bytes() and not sent
  // beside it.
  EXPECT_EQ(req.headers.count("content-type"), 1u);
}

TEST(HttpClient, ErrorStatusesAreRepliesWithTheirReasonPhrase) {
  FakeHttpServer server;
  server.reply("GET", "/fail", 500);
  server.reply("GET", "/denied", 401, R"({"error":"bad token"})");
  // No route is registered for this path, so the fake server answers 404 with an empty body. ok()
  // is still true, because it tells whether a reply arrived and not whether the status is good.
  auto missing = client().send(Request::get(server.base_url() + "/nothing-here"));
  ASSERT_TRUE(missing.ok());
  EXPECT_EQ(missing->status, 404);
  EXPECT_EQ(missing->status_text(), "404 Not Found");
  EXPECT_EQ(missing->text(), "");
  EXPECT_FALSE(missing->is_success());

  auto fail = client().send(Request::get(server.base_url() + "/fail"));
  ASSERT_TRUE(fail.ok());
  EXPECT_EQ(fail->status_text(), "500 Internal Server Error");
  EXPECT_EQ(fail->text(), "");

  auto denied = client().send(Request::get(server.base_url() + "/denied"));
  ASSERT_TRUE(denied.ok());
  EXPECT_EQ(denied->status_text(), "401 Unauthorized");
  EXPECT_EQ(denied->text(), R"({"error":"bad token"})");
}

// Decoding happens in json(), after a successful send. Its failure is therefore reported by json()
// alone: r stays ok, and text() still hands out the raw body.
TEST(HttpClient, UndecodableJsonIsANetworkError) {
  FakeHttpServer server;
  server.reply("GET", "/html", 200, "<html>portal</html>");
  auto r = client().send(Request::get(server.base_url() + "/html"));
  ASSERT_TRUE(r.ok());
  auto parsed = r->json();
  ASSERT_FALSE(parsed.ok());
  EXPECT_EQ(parsed.error().kind, ErrorKind::Network);
  EXPECT_TRUE(parsed.error().message.starts_with("error decoding response body: "))
      << parsed.error().message;
  EXPECT_EQ(r->text(), "<html>portal</html>");
}

TEST(HttpClient, RedirectsAreNotFollowed) {
  FakeHttpServer server;
  FakeReply moved;
  moved.status = 302;
  moved.headers = {{"Location", server.base_url() + "/elsewhere"}};
  server.reply("GET", "/start", moved);
  // This route exists so that a followed redirect would succeed visibly: the status would be 200
  // and the request count 2, instead of 302 and 1.
  server.reply("GET", "/elsewhere", 200, "{}");
  auto r = client().send(Request::get(server.base_url() + "/start").bearer("tok"));
  ASSERT_TRUE(r.ok());
  EXPECT_EQ(r->status, 302);
  // The server sent the name as "Location"; finding it as "location" shows that the lookup ignores
  // case.
  EXPECT_EQ(r->header("location"), server.base_url() + "/elsewhere");
  EXPECT_EQ(server.request_count(), 1u);
}

TEST(HttpClient, TotalTimeOutEndsASlowRequest) {
  FakeHttpServer server;
  FakeReply slow;
  // The three times are kept well apart: the client gives up after 300ms, the server would answer
  // after 3000ms, and the bound of 2000ms lies between them. A client that waited for the reply
  // would fail the bound even on a fast machine.
  slow.delay = 3000ms;
  server.reply("GET", "/slow", slow);
  auto started = std::chrono::steady_clock::now();
  auto r = client(300ms).send(Request::get(server.base_url() + "/slow"));
  // Measured right after send() returns, so the time the server needs to shut down is not counted.
  auto took = std::chrono::steady_clock::now() - started;
  ASSERT_FALSE(r.ok());
  EXPECT_EQ(r.error().kind, ErrorKind::Network);
  EXPECT_TRUE(r.error().message.starts_with("error sending request for url (" + server.base_url() +
                                            "/slow): operation timed out"))
      << r.error().message;
  EXPECT_LT(took, 2000ms);
}

TEST(HttpClient, RefusedConnectionNamesTheAddressWithoutItsQuery) {
  int port = closed_port();
  const std::string base = "http://127.0.0.1:" + std::to_string(port);
  auto r = client().send(Request::get(base + "/oauth2/v3/tokeninfo?access_token=SECRET"));
  ASSERT_FALSE(r.ok());
  EXPECT_EQ(r.error().kind, ErrorKind::Network);
  // The closing bracket directly after the path shows that the query was cut off. The search for
  // the token below covers the rest of the message, including the reason that follows.
  EXPECT_TRUE(r.error().message.starts_with("error sending request for url (" + base +
                                            "/oauth2/v3/tokeninfo): "))
      << r.error().message;
  EXPECT_EQ(r.error().message.find("SECRET"), std::string::npos);
}

TEST(HttpClient, PolicyRefusalHappensBeforeSending) {
  // The test program is loopback-only; a LAN host is refused at once.
  auto r = client().send(Request::get("http://192.168.1.5:3000/api/organizations").bearer("t"));
  // A bearer token over plain http is fine for a private LAN address under the ordinary rules, so
  // the loopback switch is what refuses this one. The ftp address below is on loopback, so there
  // it is the scheme that is refused.
  ASSERT_FALSE(r.ok());
  EXPECT_TRUE(r.error().message.starts_with("network access is off in tests")) << r.error().message;
  auto ftp = client().send(Request::get("ftp://127.0.0.1/x"));
  ASSERT_FALSE(ftp.ok());
  EXPECT_TRUE(ftp.error().message.starts_with("unsupported address")) << ftp.error().message;
}

TEST(HttpClient, SecretsAreRecognisedFromHeadersAndJsonKeys) {
  // These requests are only built and never sent, so "u" need not be a real address.
  EXPECT_FALSE(Request::get("u").carries_secret);
  EXPECT_TRUE(Request::get("u").bearer("t").carries_secret);
  EXPECT_TRUE(Request::get("u").header("authorization", "Basic x").carries_secret);
  EXPECT_TRUE(Request::post("u").json(InJson{{"email", "a"}, {"password", "p"}}).carries_secret);
  EXPECT_TRUE(Request::post("u").json(OutJson{{"name", "a"}, {"pin", "1"}}).carries_secret);
  // A key such as pin_hash counts as secret too, while lan_ip in the next check does not.
  EXPECT_TRUE(Request::post("u").json(InJson{{"id", "a"}, {"pin_hash", "ab"}}).carries_secret);
  EXPECT_FALSE(Request::post("u").json(InJson{{"lan_ip", "10.0.0.2"}}).carries_secret);
  // Raw bytes have no keys to inspect, so the caller marks such a request with secret().
  EXPECT_TRUE(Request::post("u").bytes("x", "text/plain").secret().carries_secret);
}

TEST(HttpClient, HeaderLineBreaksAreRefused) {
  FakeHttpServer server;
  // Sent as it stands, the value would end its line and start a second header, X-B. The path has
  // no route, but a request that got through would still come back as an ok 404, so a failed
  // result means refusal.
  auto r = client().send(Request::get(server.base_url() + "/x").header("X-A", "1\r\nX-B: 2"));
  ASSERT_FALSE(r.ok());
  EXPECT_EQ(server.request_count(), 0u);
}

// A reply whose head arrives but whose body breaks off keeps its status.
TEST(HttpClient, BodyThatBreaksOffKeepsTheStatus) {
  int listener = ::socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in addr{};
  addr.sin_family = AF_INET;
  addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  ASSERT_EQ(::bind(listener, reinterpret_cast<sockaddr*>(&addr), sizeof addr), 0);
  // The socket listens before the thread starts, so the client's connection waits in the backlog
  // even if accept() has not been reached yet.
  ASSERT_EQ(::listen(listener, 1), 0);
  socklen_t len = sizeof addr;
  ::getsockname(listener, reinterpret_cast<sockaddr*>(&addr), &len);
  std::thread serve([listener] {
    int conn = ::accept(listener, nullptr, nullptr);
    // Reading the request before closing matters: closing a socket with unread input can reset the
    // connection and cost the client the reply.
    char buf[4096];
    (void)::recv(conn, buf, sizeof buf, 0);
    // The head promises 100 bytes but "partial" has 7, so the connection closes with 93 missing.
    // The size is reduced by one to leave out the terminating zero.
    const char reply[] = "HTTP/1.1 500 Internal Server Error\r\nContent-Length: 100\r\n\r\npartial";
    (void)::send(conn, reply, sizeof reply - 1, 0);
    ::close(conn);
  });
  auto r = client().send(Request::get("http://127.0.0.1:" + std::to_string(ntohs(addr.sin_port)) + "/b"));
  // Join before closing the listener, which the thread uses in accept(), and before any ASSERT:
  // returning early with a joinable thread would terminate the program.
  serve.join();
  ::close(listener);
  ASSERT_TRUE(r.ok()) << r.error().message;
  EXPECT_EQ(r->status_text(), "500 Internal Server Error");
  EXPECT_TRUE(r->body_error.has_value());
  // The 7 bytes that did arrive are not passed off as a body: text() is empty, json() fails, and
  // body_error tells this apart from a reply that was really empty.
  EXPECT_EQ(r->text(), "");
  EXPECT_FALSE(r->json().ok());
}

}  // namespace
}  // namespace ledgora::net
