// The loopback server on a free port, with a fixture table of files and the
// real command bridge.
#include "shell/http_server.h"

#include <brotli/encode.h>
#include <gtest/gtest.h>

#include <atomic>

#include <thread>

#include "app/connections.h"
#include "commands/program/program_table.h"
#include "shell/asset_lookup.h"
#include "shell/asset_table.h"
#include "shell/headless_host.h"
#include "shell/security.h"
#include "shell/shell_app_handle.h"
#include "support/raw_http.h"
#include "support/test_env.h"

namespace ledgora::shell {
namespace {

using namespace std::chrono_literals;

// Runs a real ShellServer on a free loopback port for each test and checks it over HTTP: files,
// refusals, command calls, event streams and shutdown. The fixture builds the app context from a
// small asset table, then a Bridge over a command table, then the server that uses both. Requests
// go through client(), and commands mostly through invoke(). Events go from app_ through hub_ to
// the open streams, and tests watch the hub's subscriber count to know when streams have joined or
// left. The server refers to the bridge, so it is always taken down first.
std::string brotli(const std::string& raw) {
  // size goes in as the room available and comes back from the encoder as the number of bytes
  // written.
  size_t size = BrotliEncoderMaxCompressedSize(raw.size()) + 16;
  std::string out(size, '\0');
  EXPECT_TRUE(BrotliEncoderCompress(5, 22, BROTLI_MODE_GENERIC, raw.size(),
                                    reinterpret_cast<const uint8_t*>(raw.data()), &size,
                                    reinterpret_cast<uint8_t*>(out.data())));
  // Cuts the unused tail, which would otherwise be stored as part of the compressed file.
  out.resize(size);
  return out;
}

// A small table like the build's: sorted paths, compressed bytes.
struct FixtureAssets {
  // Keep the order: the table expects sorted paths, and a test below takes packed[1] to be app.js.
  std::vector<std::pair<std::string, std::string>> files = {
      {"assets/app.css", "body { color: teal; }"},
      {"assets/app.js", "console.log('ledgora');"},
      {"index.html", "<!doctype html><title>fixture page</title>"},
  };
  // Owns the compressed bytes; entries only points into them, and table points into entries. A
  // copy of the struct would still point at the original's data.
  std::vector<std::string> packed;
  std::vector<EmbeddedAsset> entries;
  AssetTable table;
  FixtureAssets() {
    for (auto& [path, raw] : files) packed.push_back(brotli(raw));
    // A second loop, because packed must have stopped growing: adding to it could move the strings
    // and leave earlier entries with dangling pointers.
    for (size_t i = 0; i < files.size(); ++i) {
      entries.push_back({files[i].first, content_type_for(files[i].first),
                         reinterpret_cast<const unsigned char*>(packed[i].data()), packed[i].size()});
    }
    table = AssetTable{entries.data(), entries.size()};
  }
};

// A command with one required argument, so a call that lacks a usable name has something to fail
// on.
Result<std::string> takes_name(std::string name) { return "hello " + name; }

// Built on first use and static, so the reference stays valid for any Bridge made from it.
const dispatch::CommandTable& bytes_table() {
  static const dispatch::CommandTable t = [] {
    dispatch::CommandTable t;
    dispatch::add(t, "takes_name", {"name"}, takes_name);
    return t;
  }();
  return t;
}

class ServerTest : public ::testing::Test {
 protected:
  void SetUp() override {
    auto built = create_app_context(assets_.table);
    ASSERT_TRUE(built.ok());
    context_ = built.value();
    start(commands::program_table());
  }
  // Also called inside a test to swap the command table. That replaces the server and its port, so
  // a client made earlier would no longer reach it.
  void start(const dispatch::CommandTable& table) {
    // The server goes before the bridge it refers to; the other order would leave it running on a
    // destroyed object.
    server_.reset();
    bridge_.reset();
    bridge_ = std::make_unique<dispatch::Bridge>(table, state_, app_);
    // 200ms is the ping interval, short enough for the stream tests to see a ping quickly.
    server_ = std::make_unique<ShellServer>(*bridge_, hub_, host_, context_, token_, ServerOptions{200ms, 8});
    // Port 0 asks for a free port; the one returned is what clients and the Host and Origin
    // headers must use.
    auto port = server_->start(0);
    ASSERT_TRUE(port.ok());
    port_ = port.value();
  }
  void TearDown() override {
    server_.reset();
    bridge_.reset();
  }
  // Makes a fresh client on each call, with the current port_. Decompression is off so that tests
  // see the body exactly as sent, and the 10 second read timeout turns a silent server into a
  // failure instead of a hang.
  httplib::Client client() {
    httplib::Client c("127.0.0.1", port_);
    c.set_decompress(false);
    c.set_read_timeout(10, 0);
    return c;
  }
  // Takes the headers by value and adds the right token, so a refusal in such a request must come
  // from something else in it.
  httplib::Headers with_token(httplib::Headers h = {}) {
    h.emplace(kTokenHeader, token_);
    return h;
  }
  // Expects status 200 even when the command fails, because the error travels in the body as
  // {"err":...}. A failed connection records a failure and returns "".
  std::string invoke(const std::string& name, const std::string& body) {
    // As a browser asks: the answer must still come back plain.
    auto res = client().Post(("/api/invoke/" + name).c_str(), with_token({{"Accept-Encoding", "gzip, deflate, br"}}),
                             body, "application/json");
    EXPECT_TRUE(res);
    if (!res) return "";
    EXPECT_EQ(res->status, 200);
    EXPECT_EQ(res->get_header_value("Content-Type"), "application/json");
    return res->body;
  }
  // Checks that no header name begins with the prefix; rfind with position 0 matches at the start
  // only.
  static void expect_no_cors(const httplib::Result& res) {
    ASSERT_TRUE(res);
    for (const auto& [name, value] : res->headers) {
      EXPECT_NE(name.rfind("Access-Control-", 0), 0u) << name << ": " << value;
    }
  }

  testing::TempDataDir data_dir_;
  FixtureAssets assets_;
  AppContext context_;
  DbState state_;
  EventHub hub_;
  // Built from hub_, which therefore has to be declared before it.
  ShellAppHandle app_{hub_};
  HeadlessHost host_;
  // A new token for every test, since each test gets its own fixture object.
  const std::string token_ = make_launch_token();
  std::unique_ptr<dispatch::Bridge> bridge_;
  std::unique_ptr<ShellServer> server_;
  int port_ = 0;
};

TEST_F(ServerTest, ServesThePageAndItsFiles) {
  // This path is not in the table, yet it gets the page, as a route handled inside the page needs
  // on reload.
  auto page = client().Get("/app/parties");
  ASSERT_TRUE(page);
  EXPECT_EQ(page->status, 200);
  EXPECT_EQ(page->body, "<!doctype html><title>fixture page</title>");
  EXPECT_EQ(page->get_header_value("Content-Type"), "text/html; charset=utf-8");
  EXPECT_EQ(page->get_header_value("Content-Security-Policy"), kContentSecurityPolicy);
  // The table holds compressed bytes only, so the plain body above means the server unpacked them
  // for this client.
  EXPECT_FALSE(page->has_header("Content-Encoding"));

  // The query must be dropped before the lookup, as the table knows only "assets/app.css".
  auto css = client().Get("/assets/app.css?v=2");
  ASSERT_TRUE(css);
  EXPECT_EQ(css->status, 200);
  EXPECT_EQ(css->body, "body { color: teal; }");
  EXPECT_EQ(css->get_header_value("Content-Type"), "text/css; charset=utf-8");
  EXPECT_FALSE(css->has_header("Content-Security-Policy"));

  // Unlike an unknown page path, a missing asset is a 404; answering with the page would hand HTML
  // to a script tag.
  auto missing = client().Get("/assets/missing.js");
  ASSERT_TRUE(missing);
  EXPECT_EQ(missing->status, 404);

  auto api_missing = client().Get("/api/nothing", with_token());
  ASSERT_TRUE(api_missing);
  EXPECT_EQ(api_missing->status, 404);  // not the page
}

TEST_F(ServerTest, BrotliBytesGoOutAsStoredOnce) {
  auto res = client().Get("/assets/app.js", {{"Accept-Encoding", "gzip, deflate, br"}});
  ASSERT_TRUE(res);
  EXPECT_EQ(res->status, 200);
  EXPECT_EQ(res->get_header_value("Content-Encoding"), "br");
  // A second header would tell the browser to decompress twice, though the bytes were packed once.
  EXPECT_EQ(res->get_header_value_count("Content-Encoding"), 1u);
  EXPECT_EQ(res->body, assets_.packed[1]);
  // q=0 means "not acceptable", so finding the letters br in the header is not enough to send
  // brotli.
  auto refused = client().Get("/assets/app.js", {{"Accept-Encoding", "br;q=0, gzip"}});
  ASSERT_TRUE(refused);
  EXPECT_EQ(refused->body, "console.log('ledgora');");
  EXPECT_FALSE(refused->has_header("Content-Encoding"));
}

TEST_F(ServerTest, ApiNeedsTheToken) {
  // No token, one far too short, and the right one with an extra character; each must fail on
  // commands, events and shell actions alike.
  for (const httplib::Headers& headers : {httplib::Headers{}, httplib::Headers{{kTokenHeader, "0"}},
                                          httplib::Headers{{kTokenHeader, token_ + "0"}}}) {
    auto res = client().Post("/api/invoke/get_install_role", headers, "{}", "application/json");
    ASSERT_TRUE(res);
    EXPECT_EQ(res->status, 401);
    EXPECT_EQ(res->body, "");
    auto events = client().Get("/api/events", headers);
    ASSERT_TRUE(events);
    EXPECT_EQ(events->status, 401);
    auto shell = client().Post("/api/shell/version", headers, "{}", "application/json");
    ASSERT_TRUE(shell);
    EXPECT_EQ(shell->status, 401);
  }
  auto page = client().Get("/");  // the files need none
  ASSERT_TRUE(page);
  EXPECT_EQ(page->status, 200);
}

TEST_F(ServerTest, ForeignHostOrOriginIsRefused) {
  const std::string own = "127.0.0.1:" + std::to_string(port_);
  // A case that sets no Host lets the client send its own correct one, so the Origin alone decides
  // the status.
  struct Case {
    httplib::Headers headers;
    int status;
  } cases[] = {
      {{{"Host", "evil.example:" + std::to_string(port_)}}, 403},
      {{{"Host", "127.0.0.1:1"}}, 403},
      {{{"Origin", "http://evil.example"}}, 403},
      {{{"Origin", "null"}}, 403},
      {{{"Origin", "https://" + own}}, 403},
      {{{"Origin", "http://" + own}}, 200},
      {{{"Host", "localhost:" + std::to_string(port_)}, {"Origin", "http://localhost:" + std::to_string(port_)}}, 200},
  };
  for (const Case& c : cases) {
    auto page = client().Get("/", c.headers);
    ASSERT_TRUE(page);
    EXPECT_EQ(page->status, c.status) << c.headers.begin()->second;
    // The token is right here, so a 403 comes from the Host or Origin, and the API must agree with
    // the page.
    auto api = client().Post("/api/invoke/get_install_role", with_token(c.headers), "{}", "application/json");
    ASSERT_TRUE(api);
    EXPECT_EQ(api->status, c.status) << c.headers.begin()->second;
    expect_no_cors(api);
  }
}

TEST_F(ServerTest, NoCorsHeadersEver) {
  // What a browser sends as a preflight for a cross-origin POST with a custom header. Without
  // Access-Control headers in the answer it does not go on to send the real request.
  const httplib::Headers cross = {{"Origin", "http://evil.example"},
                                  {"Access-Control-Request-Method", "POST"},
                                  {"Access-Control-Request-Headers", "x-ledgora-token"}};
  expect_no_cors(client().Options("/api/invoke/get_install_role", cross));
  expect_no_cors(client().Get("/", {{"Origin", "http://127.0.0.1:" + std::to_string(port_)}}));
  expect_no_cors(client().Post("/api/invoke/get_install_role", with_token(), "{}", "application/json"));
}

TEST_F(ServerTest, InvokeAnswersLikeTheBridge) {
  EXPECT_EQ(invoke("get_install_role", "{}"), R"({"ok":null})");
  EXPECT_EQ(invoke("get_install_role", ""), R"({"ok":null})");  // an empty body is {}
  // Command names are matched by exact case, and the error repeats the name as it was given.
  EXPECT_EQ(invoke("List_Companies", "{}"), R"({"err":"Command List_Companies not found"})");
  // Two calls must agree: the id is kept, not made anew each time.
  EXPECT_EQ(invoke("get_device_id", "{}"), invoke("get_device_id", "{}"));
}

TEST_F(ServerTest, ABodyThatIsNotJsonIsABytesPayload) {
  start(bytes_table());
  EXPECT_EQ(invoke("takes_name", R"({"name":"Asha"})"), R"({"ok":"hello Asha"})");
  // Four bytes starting with control characters, which cannot begin a JSON text.
  EXPECT_EQ(invoke("takes_name", std::string("\x01\x02PK", 4)),
            "{\"err\":\"invalid args `name` for command `takes_name`: command takes_name expected a value for key "
            "name but the IPC call used a bytes payload\"}");
  EXPECT_EQ(invoke("takes_name", "{\"name\":"),  // cut short: not JSON either
            "{\"err\":\"invalid args `name` for command `takes_name`: command takes_name expected a value for key "
            "name but the IPC call used a bytes payload\"}");
}

TEST_F(ServerTest, EmittedEventsReachEveryStream) {
  // Atomic because both stream threads raise it while the main thread polls it.
  std::atomic<int> pinged{0};  // streams that have had their first ping
  auto read_stream = [this, &pinged](std::string* got) {
    // Kept per stream, so two pings on one stream cannot pass for one ping on each.
    bool seen_ping = false;
    httplib::Client c = client();
    c.Get("/api/events", with_token(), [&](const char* data, size_t n) {
      got->append(data, n);
      if (!seen_ping && got->find(": ping\n\n") != std::string::npos) {
        seen_ping = true;
        ++pinged;
      }
      // Returning false cancels the request, which ends Get and lets the thread be joined.
      return got->find("event: backup://auto") == std::string::npos;  // stop after it
    });
  };
  std::string first, second;
  std::thread a(read_stream, &first), b(read_stream, &second);
  // Both streams must be subscribed before the emit, or one could miss the event. The wait gives
  // up after about 2 seconds.
  for (int i = 0; i < 200 && hub_.subscriber_count() < 2; ++i) std::this_thread::sleep_for(10ms);
  ASSERT_EQ(hub_.subscriber_count(), 2u);
  OutJson payload = OutJson::object();
  payload["status"] = "ok";
  payload["message"] = "Backup saved";
  // The event goes out once both streams have had a ping (every 200 ms).
  for (int i = 0; i < 1000 && pinged < 2; ++i) std::this_thread::sleep_for(10ms);
  EXPECT_EQ(pinged, 2);
  app_.emit("backup://auto", payload);
  a.join();
  b.join();
  for (const std::string* got : {&first, &second}) {
    // The greeting must be the very first thing on the stream, ahead of any ping.
    EXPECT_EQ(got->rfind(": connected\n\n", 0), 0u) << *got;
    EXPECT_NE(got->find(": ping\n\n"), std::string::npos) << *got;
    EXPECT_NE(got->find("event: backup://auto\ndata: {\"status\":\"ok\",\"message\":\"Backup saved\"}\n\n"),
              std::string::npos)
        << *got;
  }
  for (int i = 0; i < 200 && hub_.subscriber_count() > 0; ++i) std::this_thread::sleep_for(10ms);
  EXPECT_EQ(hub_.subscriber_count(), 0u);  // a stream that ends leaves the hub
}

TEST_F(ServerTest, EventStreamHeaders) {
  std::string type;
  std::thread reader([&] {
    httplib::Client c = client();
    // The first callback sees the headers; the second refuses the first chunk of the body, so the
    // endless stream closes and the thread can finish.
    c.Get(
        "/api/events", with_token({{"Accept-Encoding", "br, gzip"}}),
        [&](const httplib::Response& r) {
          type = r.get_header_value("Content-Type");
          EXPECT_FALSE(r.has_header("Content-Encoding"));  // a compressed stream would be held back
          return true;
        },
        [&](const char*, size_t) { return false; });
  });
  reader.join();
  EXPECT_EQ(type, "text/event-stream");
}

TEST_F(ServerTest, ShellActions) {
  auto post = [&](const std::string& action, const std::string& body) {
    auto res = client().Post(("/api/shell/" + action).c_str(), with_token(), body, "application/json");
    EXPECT_TRUE(res);
    return res ? res->body : "";
  };
  EXPECT_EQ(post("version", ""), R"({"ok":{"name":"Ledgora","version":"0.2.0"}})");
  EXPECT_EQ(post("version", "{}"), R"({"ok":{"name":"Ledgora","version":"0.2.0"}})");
  EXPECT_EQ(post("open_url", R"({"url":"file:///etc/passwd"})"), R"({"err":"this address cannot be opened"})");
  EXPECT_EQ(post("dialog_open", "{}"), R"({"err":"dialogs are only available in the Ledgora window"})");
  // A shell action rejects a body that is not JSON, where a command call would take it as a bytes
  // payload.
  EXPECT_EQ(post("window", "not json"), R"({"err":"invalid arguments for shell action `window`: the body is not JSON"})");
  // The updater's actions answer through the same route (here refusing plain http before sending).
  ASSERT_TRUE(app_pref_set("updater.portal_url", "http://127.0.0.1:1").ok());
  // The expected address shows "/downloads/latest.json" added to the portal preference set just
  // above.
  EXPECT_EQ(post("updater_manifest", ""),
            R"({"err":"network error: the update manifest must be an https address: http://127.0.0.1:1/downloads/latest.json"})");
}

TEST_F(ServerTest, StopEndsOpenStreams) {
  std::atomic<bool> ended{false};
  std::thread reader([&] {
    httplib::Client c = client();
    // The receiver never cancels, so this stream does not end by the test's own choice.
    c.Get("/api/events", with_token(), [&](const char*, size_t) { return true; });
    ended = true;
  });
  // stop() has to meet a stream that is really open, not one still connecting.
  for (int i = 0; i < 200 && hub_.subscriber_count() < 1; ++i) std::this_thread::sleep_for(10ms);
  auto started = std::chrono::steady_clock::now();
  server_->stop();
  reader.join();
  EXPECT_TRUE(ended);
  // The limit is below the client's 10 second read timeout, so a pass cannot come from the client
  // giving up by itself.
  EXPECT_LT(std::chrono::steady_clock::now() - started, 8s);
}

TEST_F(ServerTest, SlowClientsAndOpenStreamsLeaveTheServerAnswering) {
  // As many as the old request pool had threads, and no token.
  std::vector<std::unique_ptr<testing::RawConnection>> silent;
  // The blank line that ends the headers is never sent, so the server is left waiting on 12
  // unfinished requests. The vector keeps the connections open until the test ends.
  for (int i = 0; i < 12; ++i) {
    silent.push_back(std::make_unique<testing::RawConnection>(port_));
    ASSERT_TRUE(silent.back()->send("GET / HTTP/1.1\r\nHost: 127.0.0.1:" + std::to_string(port_) + "\r\n"));
  }
  std::vector<std::unique_ptr<testing::RawConnection>> streams;
  // These requests are complete and carry the token, so each becomes a live event stream that the
  // test never reads from.
  for (int i = 0; i < 12; ++i) {
    streams.push_back(std::make_unique<testing::RawConnection>(port_));
    ASSERT_TRUE(streams.back()->send("GET /api/events HTTP/1.1\r\nHost: 127.0.0.1:" + std::to_string(port_) + "\r\n" +
                                     kTokenHeader + ": " + token_ + "\r\n\r\n"));
  }
  for (int i = 0; i < 300 && hub_.subscriber_count() < 12; ++i) std::this_thread::sleep_for(10ms);
  ASSERT_EQ(hub_.subscriber_count(), 12u);
  // Timing starts with all 24 connections still open; an ordinary request must get its answer
  // within 2 seconds.
  auto started = std::chrono::steady_clock::now();
  auto res = client().Post("/api/shell/version", with_token(), "", "application/json");
  ASSERT_TRUE(res);
  EXPECT_EQ(res->body, R"({"ok":{"name":"Ledgora","version":"0.2.0"}})");
  EXPECT_LT(std::chrono::steady_clock::now() - started, 2s);
}

TEST_F(ServerTest, AHeaderFloodIsRefusedBeforeTheToken) {
  // Sends no token, so a 431 rather than a 401 shows that the header limit is applied first.
  std::string request = "POST /api/invoke/app_version HTTP/1.1\r\nHost: 127.0.0.1:" + std::to_string(port_) + "\r\n";
  for (int i = 0; i < 500; ++i) request += "X-Flood-" + std::to_string(i) + ": a\r\n";
  testing::RawConnection conn(port_);
  ASSERT_TRUE(conn.send(request + "\r\n"));
  // Twelve characters cover "HTTP/1.1 431", the version and status, whatever reason text follows.
  EXPECT_EQ(conn.read_some(3s, 12).substr(0, 12), "HTTP/1.1 431");
}

}  // namespace
}  // namespace ledgora::shell
