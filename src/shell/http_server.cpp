#include "shell/http_server.h"

#include <csignal>
#include <memory>

#include "dispatch/cli_protocol.h"
#include "shell/asset_lookup.h"
#include "shell/security.h"
#include "shell/shell_actions.h"

namespace ledgora::shell {
namespace {

constexpr size_t kMaxBody = size_t(256) << 20;
constexpr const char* kJsonType = "application/json";

// Sends bytes with a Content-Length and no further compression by the
// server library (it would compress a plain body again on every request).
// after, when given, runs once the response is done with.
void send_bytes(httplib::Response& res, std::shared_ptr<const std::string> owned, const char* data, size_t size,
                const std::string& type, std::function<void()> after = nullptr) {
  httplib::ContentProviderResourceReleaser release;
  if (after) release = [after = std::move(after)](bool) { after(); };
  if (size == 0) {
    res.set_content("", type);
    if (release) release(true);
    return;
  }
  res.set_content_provider(
      size, type,
      [owned, data](size_t offset, size_t length, httplib::DataSink& sink) { return sink.write(data + offset, length); },
      std::move(release));
}

void send_text(httplib::Response& res, std::string body, const std::string& type,
               std::function<void()> after = nullptr) {
  auto owned = std::make_shared<const std::string>(std::move(body));
  send_bytes(res, owned, owned->data(), owned->size(), type, std::move(after));
}

void send_answer(httplib::Response& res, const dispatch::Answer& answer, std::function<void()> after = nullptr) {
  res.set_header("Cache-Control", "no-store");
  send_text(res, dispatch::answer_line(answer), kJsonType, std::move(after));
}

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
  const int threads = options_.threads;
  server_.new_task_queue = [threads] { return new httplib::ThreadPool(static_cast<size_t>(threads)); };
  server_.set_payload_max_length(kMaxBody);
  install_routes();
}

ShellServer::~ShellServer() { stop(); }

std::string ShellServer::page_url() const {
  return "http://127.0.0.1:" + std::to_string(port_) + "/#ledgora-token=" + token_;
}

Result<int> ShellServer::start(int port) {
  // A client that goes away mid-answer must fail the write, not end the process.
  signal(SIGPIPE, SIG_IGN);
  int bound = port == 0 ? server_.bind_to_any_port("127.0.0.1") : (server_.bind_to_port("127.0.0.1", port) ? port : -1);
  if (bound <= 0) return AppError::io("could not listen on 127.0.0.1:" + std::to_string(port));
  port_ = bound;
  auto finished = std::make_shared<std::atomic<bool>>(false);
  thread_ = std::thread([this, finished] {
    server_.listen_after_bind();
    *finished = true;
  });
  // stop() before the loop runs would be lost and leave the thread serving.
  while (!server_.is_running() && !*finished) std::this_thread::sleep_for(std::chrono::milliseconds(1));
  return port_;
}

void ShellServer::stop() {
  hub_.close();
  server_.stop();
  if (thread_.joinable()) thread_.join();
}

void ShellServer::install_routes() {
  server_.set_pre_routing_handler([this](const httplib::Request& req, httplib::Response& res) {
    std::optional<std::string_view> origin;
    std::string origin_value = req.get_header_value("Origin");
    if (req.has_header("Origin")) origin = origin_value;
    if (!host_allowed(req.get_header_value("Host"), port_) || !origin_allowed(origin, port_)) {
      res.status = 403;
      return httplib::Server::HandlerResponse::Handled;
    }
    if (req.path.rfind("/api/", 0) == 0 && !token_matches(req.get_header_value(kTokenHeader), token_)) {
      res.status = 401;
      return httplib::Server::HandlerResponse::Handled;
    }
    return httplib::Server::HandlerResponse::Unhandled;
  });

  server_.Post(R"(/api/invoke/([^/]+))", [this](const httplib::Request& req, httplib::Response& res) {
    std::optional<InJson> payload;
    if (req.body.find_first_not_of(" \t\r\n") == std::string::npos) payload = InJson::object();
    else payload = dispatch::parse_payload(req.body);  // not JSON: a bytes payload
    send_answer(res, bridge_.call(req.matches[1].str(), std::move(payload)));
  });

  server_.Post(R"(/api/shell/([^/]+))", [this](const httplib::Request& req, httplib::Response& res) {
    const std::string action = req.matches[1].str();
    std::optional<InJson> body;
    if (req.body.find_first_not_of(" \t\r\n") != std::string::npos) {
      body = dispatch::parse_payload(req.body);
      if (!body) {
        send_answer(res, dispatch::Answer::failure("invalid arguments for shell action `" + action +
                                                   "`: the body is not JSON"));
        return;
      }
    }
    std::optional<QuitRequest> quit;
    dispatch::Answer answer = run_shell_action(action, body ? &*body : nullptr, host_, context_.identity, &quit);
    std::function<void()> after;
    // Only once the answer is out: stopping the server cuts a body short.
    if (quit) after = [this, q = *quit] { host_.request_quit(q.code, q.restart); };
    send_answer(res, answer, std::move(after));
  });

  server_.Get("/api/events", [this](const httplib::Request&, httplib::Response& res) { serve_events(res); });

  server_.Get(R"(/.*)", [this](const httplib::Request& req, httplib::Response& res) { serve_asset(req, res); });
}

void ShellServer::serve_events(httplib::Response& res) {
  auto sub = hub_.subscribe();
  auto greeted = std::make_shared<bool>(false);
  res.set_header("Cache-Control", "no-store");
  res.set_chunked_content_provider(
      "text/event-stream",
      [sub, greeted, ping = options_.ping_interval](size_t, httplib::DataSink& sink) {
        if (!*greeted) {
          *greeted = true;
          static constexpr char kHello[] = ": connected\n\n";
          return sink.write(kHello, sizeof kHello - 1);
        }
        std::string frame;
        switch (sub->next(ping, &frame)) {
          case Subscriber::Next::Frame:
            return sink.write(frame.data(), frame.size());
          case Subscriber::Next::Timeout:
            return sink.write(kSsePing, std::char_traits<char>::length(kSsePing));
          case Subscriber::Next::Closed:
            break;
        }
        sink.done();
        return true;
      },
      [this, sub](bool) { hub_.unsubscribe(sub); });
}

void ShellServer::serve_asset(const httplib::Request& req, httplib::Response& res) {
  const std::string& target = req.target;
  std::string raw_path = target.substr(0, target.find_first_of("?#"));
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
  res.set_header("Vary", "Accept-Encoding");
  if (type.rfind("text/html", 0) == 0) res.set_header("Content-Security-Policy", kContentSecurityPolicy);
  if (accepts_brotli(req.get_header_value("Accept-Encoding"))) {
    res.set_header("Content-Encoding", "br");
    send_bytes(res, nullptr, reinterpret_cast<const char*>(asset->data), asset->size, type);
    return;
  }
  std::optional<std::string> plain = decompress_asset(*asset);
  if (!plain) {
    res.status = 500;
    return;
  }
  send_text(res, std::move(*plain), type);
}

}  // namespace ledgora::shell
