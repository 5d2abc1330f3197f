/*
 * Puts the page's files, the commands, the shell actions and the event stream behind one request
 * handler. The constructor wires guard and handle into a net::HttpServer: guard picks a refusal
 * status from the headers, and handle goes by path and method. Commands and shell actions run
 * inside handle and answer with JSON, while an event stream is handed over as an EventStream
 * object to be pulled from. port_ is filled in by start and used by guard and page_url, so both
 * depend on a started server.
 */
#include "shell/http_server.h"

#include <algorithm>
#include <memory>
#include <optional>

#include "dispatch/cli_protocol.h"
#include "shell/asset_lookup.h"
#include "shell/security.h"
#include "shell/shell_actions.h"
#include "shell/updater_actions.h"

namespace ledgora::shell {
namespace {

// 256 MiB: 256 shifted left by 20 bits is 268435456 bytes.
constexpr size_t kMaxBody = size_t(256) << 20;
constexpr const char* kJsonType = "application/json";

// after carries work that has to wait until the answer has been sent; by default there is none.
void send_answer(net::HttpResponse& res, const dispatch::Answer& answer, std::function<void()> after = nullptr) {
  res.set_header("Cache-Control", "no-store");
  res.set_content(dispatch::answer_line(answer), kJsonType);
  res.after = std::move(after);
}

// One event stream: a greeting, then the hub's frames, and a ping when
// nothing was sent for a ping interval.
class EventStream : public net::StreamSource {
 public:
  EventStream(EventHub& hub, std::shared_ptr<Subscriber> sub, std::chrono::milliseconds ping)
      : hub_(hub), sub_(std::move(sub)), ping_(ping) {}

  // Gives at most one piece of output per call: the greeting first, then one queued frame, else a
  // ping if one is due, else Wait.
  Pull pull(std::string* out) override {
    const auto now = std::chrono::steady_clock::now();
    if (!greeted_) {
      greeted_ = true;
      last_sent_ = now;
      *out = ": connected\n\n";
      return Pull::Data;
    }
    // A zero timeout only looks at the queue, so no thread is held here; an empty queue comes back
    // as Timeout.
    switch (sub_->next(std::chrono::milliseconds(0), out)) {
      case Subscriber::Next::Frame:
        last_sent_ = now;
        return Pull::Data;
      case Subscriber::Next::Closed:
        return Pull::End;
      case Subscriber::Next::Timeout:
        break;
    }
    // Frames and the greeting reset last_sent_ as well, so a busy stream gets no pings. At the
    // default interval one is due after 15 seconds of silence.
    if (now - last_sent_ < ping_) return Pull::Wait;
    last_sent_ = now;
    *out = kSsePing;
    return Pull::Data;
  }
  void on_wake(std::function<void()> wake) override { sub_->set_waker(std::move(wake)); }
  void closed() override {
    // The waker is cleared before the hub lets go of the subscriber, so later notifications find
    // nothing to call.
    sub_->set_waker(nullptr);
    hub_.unsubscribe(sub_);
  }

 private:
  EventHub& hub_;
  std::shared_ptr<Subscriber> sub_;
  const std::chrono::milliseconds ping_;
  bool greeted_ = false;
  std::chrono::steady_clock::time_point last_sent_{};
};

// Walks the comma-separated list and lets the first br item decide. For "gzip, br;q=0.5" the
// second item splits into "br" and "q=0.5", which is accepted; "br;q=0" is refused, because a
// weight of zero means the client does not want it.
bool accepts_brotli(const std::string& accept_encoding) {
  size_t pos = 0;
  while (pos <= accept_encoding.size()) {
    size_t comma = accept_encoding.find(',', pos);
    std::string item = accept_encoding.substr(pos, comma == std::string::npos ? std::string::npos : comma - pos);
    size_t semi = item.find(';');
    std::string coding = item.substr(0, semi);
    std::string params = semi == std::string::npos ? "" : item.substr(semi + 1);
    auto trim = [](std::string s) {
      size_t b = s.find_first_not_of(" \t"), e = s.find_last_not_of(" \t");
      return b == std::string::npos ? std::string() : s.substr(b, e - b + 1);
    };
    if (trim(coding) == "br") {
      std::string q = trim(params);
      return !(q == "q=0" || q == "q=0.0" || q == "q=0.00" || q == "q=0.000");
    }
    if (comma == std::string::npos) break;
    pos = comma + 1;
  }
  return false;
}

}  // namespace

ShellServer::ShellServer(dispatch::Bridge& bridge, EventHub& hub, ShellHost& host, const AppContext& context,
                         std::string token, ServerOptions options)
    : bridge_(bridge), hub_(hub), host_(host), context_(context), token_(std::move(token)), options_(options) {
  net::HttpServerOptions o;
  o.workers = options_.threads;
  o.idle_timeout = options_.idle_timeout;
  o.max_body = kMaxBody;
  // With the default ping interval of 15000 ms the tick is 1000 ms; a ping interval below a second
  // lowers the tick with it, so that short pings are not held back.
  o.stream_tick = std::min(options_.ping_interval, std::chrono::milliseconds(1000));
  o.guard = [this](const net::HttpRequest& req) { return guard(req); };
  server_ = std::make_unique<net::HttpServer>(
      [this](const net::HttpRequest& req, net::HttpResponse& res) { handle(req, res); }, std::move(o));
}

ShellServer::~ShellServer() { stop(); }

std::string ShellServer::page_url() const {
  // The token sits in the fragment, which browsers do not send to a server with the request.
  return "http://127.0.0.1:" + std::to_string(port_) + "/#ledgora-token=" + token_;
}

Result<int> ShellServer::start(int port) {
  port_ = LG_TRY(server_->start("127.0.0.1", port));
  return port_;
}

void ShellServer::stop() {
  // The hub is closed first, so open streams reach their end and new ones get an already closed
  // subscriber.
  hub_.close();
  server_->stop();
}

int ShellServer::guard(const net::HttpRequest& req) const {
  // An optional keeps a missing Origin header apart from an empty one. The view points into
  // origin_value, which therefore has to live until the check below.
  std::optional<std::string_view> origin;
  std::string origin_value = req.get_header_value("Origin");
  if (req.has_header("Origin")) origin = origin_value;
  // Host and Origin are checked before the token, so a foreign origin gets 403 whatever token it
  // sends; 0 means no refusal.
  if (!host_allowed(req.get_header_value("Host"), port_) || !origin_allowed(origin, port_)) return 403;
  if (req.path.rfind("/api/", 0) == 0 && !token_matches(req.get_header_value(kTokenHeader), token_)) return 401;
  return 0;
}

void ShellServer::handle(const net::HttpRequest& req, net::HttpResponse& res) {
  static const std::string kInvoke = "/api/invoke/", kShell = "/api/shell/";
  // Returns the single path segment after the prefix: "/api/shell/x" gives "x". An empty rest or a
  // further slash gives nothing, and the request falls through to the branches below.
  auto tail = [&](const std::string& prefix) -> std::optional<std::string> {
    if (req.path.rfind(prefix, 0) != 0) return std::nullopt;
    std::string rest = req.path.substr(prefix.size());
    if (rest.empty() || rest.find('/') != std::string::npos) return std::nullopt;
    return rest;
  };
  if (auto command = tail(kInvoke)) {
    if (req.method != "POST") {
      res.status = 405;
      return;
    }
    std::optional<InJson> payload;
    // A blank body stands for a call without arguments and becomes an empty object, so it is not
    // mistaken for a bytes payload.
    if (req.body.find_first_not_of(" \t\r\n") == std::string::npos) payload = InJson::object();
    else payload = dispatch::parse_payload(req.body);  // not JSON: a bytes payload
    send_answer(res, bridge_.call(*command, std::move(payload)));
    return;
  }
  if (auto action = tail(kShell)) {
    if (req.method != "POST") {
      res.status = 405;
      return;
    }
    std::optional<InJson> body;
    // Unlike a command, a shell action refuses a body that is not JSON; a blank one reaches it as
    // a null pointer.
    if (req.body.find_first_not_of(" \t\r\n") != std::string::npos) {
      body = dispatch::parse_payload(req.body);
      if (!body) {
        send_answer(res, dispatch::Answer::failure("invalid arguments for shell action `" + *action +
                                                   "`: the body is not JSON"));
        return;
      }
    }
    if (is_updater_action(*action)) {
      send_answer(res, run_updater_action(*action, hub_));
      return;
    }
    std::optional<QuitRequest> quit;
    dispatch::Answer answer = run_shell_action(*action, body ? &*body : nullptr, host_, context_.identity, saved_, &quit);
    std::function<void()> after;
    // Only once the answer is out: stopping the server cuts a body short.
    if (quit) after = [this, q = *quit] { host_.request_quit(q.code, q.restart); };
    send_answer(res, answer, std::move(after));
    return;
  }
  if (req.path == "/api/events" && (req.method == "GET" || req.method == "HEAD")) {
    serve_events(res);
    return;
  }
  if (req.method != "GET" && req.method != "HEAD") {
    // Under /api/ the path itself is unknown, hence 404; elsewhere only the method is wrong, hence
    // 405.
    res.status = req.path.rfind("/api/", 0) == 0 ? 404 : 405;
    return;
  }
  serve_asset(req, res);
}

void ShellServer::serve_events(net::HttpResponse& res) {
  res.set_header("Cache-Control", "no-store");
  res.content_type = "text/event-stream";
  // Subscribing happens while the request is handled, so events published before the first pull
  // are already queued.
  res.stream = std::make_shared<EventStream>(hub_, hub_.subscribe(), options_.ping_interval);
}

void ShellServer::serve_asset(const net::HttpRequest& req, net::HttpResponse& res) {
  const std::string& raw_path = req.target;
  if (raw_path.empty() || raw_path.front() != '/' || req.path.rfind("/api/", 0) == 0) {
    res.status = 404;
    return;
  }
  const AssetTable& table = *context_.assets;
  auto key = resolve_asset_path(raw_path, [&](std::string_view p) { return table.find(p) != nullptr; });
  const EmbeddedAsset* asset = key ? table.find(*key) : nullptr;
  if (!asset) {
    res.status = 404;
    return;
  }
  const std::string type(asset->content_type);
  res.set_header("Cache-Control", "no-cache");
  res.set_header("X-Content-Type-Options", "nosniff");
  // The same path is answered packed or plain depending on Accept-Encoding, and a cache has to
  // keep the two apart.
  res.set_header("Vary", "Accept-Encoding");
  if (type.rfind("text/html", 0) == 0) res.set_header("Content-Security-Policy", kContentSecurityPolicy);
  // Assets are stored brotli-packed, so these clients get the stored bytes as they are; for others
  // the file is unpacked on each request.
  if (accepts_brotli(req.get_header_value("Accept-Encoding"))) {
    res.set_header("Content-Encoding", "br");
    res.content_type = type;
    res.data = asset->data;
    res.size = asset->size;
    return;
  }
  std::optional<std::string> plain = decompress_asset(*asset);
  if (!plain) {
    res.status = 500;
    return;
  }
  res.set_content(std::move(*plain), type);
}

}  // namespace ledgora::shell
