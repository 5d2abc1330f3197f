/*
 * Runs an HTTP server on libmicrohttpd, whose single event thread does the socket work while a
 * worker pool runs the handlers. A request is collected by Impl::access(), its connection is
 * suspended while a worker fills the response, and the resumed connection queues the answer.
 * Streamed answers are pulled on the event thread and suspended whenever their source has nothing,
 * until a wake from the source or the ticker resumes them. Impl::completed() then cleans up after
 * each request. stop() undoes this in a fixed order, since a daemon must not be stopped with
 * connections still suspended. HttpRouter is a separate helper that picks a handler by path and
 * method.
 */
#include "net/http_server.h"

#include <arpa/inet.h>
#include <microhttpd.h>
#include <netinet/in.h>
#include <sys/socket.h>

#include <atomic>
#include <condition_variable>
#include <csignal>
#include <cstring>
#include <deque>
#include <mutex>
#include <set>
#include <thread>

#include "base/ascii.h"

namespace ledgora::net {

bool HttpRequest::has_header(std::string_view name) const {
  for (const auto& [k, v] : headers) {
    if (ascii_lower(k) == ascii_lower(std::string(name))) return true;
  }
  return false;
}

// Returns the first match and an empty text when there is none; has_header() tells a missing
// header from an empty one.
std::string HttpRequest::get_header_value(std::string_view name) const {
  const std::string want = ascii_lower(std::string(name));
  for (const auto& [k, v] : headers) {
    if (ascii_lower(k) == want) return v;
  }
  return {};
}

// Named rather than anonymous: HttpServer::Impl holds these, and a class of a
// named namespace may not hold types of an anonymous one.
namespace server_detail {

// A fixed set of threads draining one queue; post refuses once stopping.
class WorkerPool {
 public:
  // At least one thread, even for 0 or a negative count, since otherwise posted jobs would never
  // run and their connections would stay suspended.
  explicit WorkerPool(int n) {
    for (int i = 0; i < std::max(1, n); ++i) threads_.emplace_back([this] { run(); });
  }
  ~WorkerPool() { drain(); }

  // On false the job has been dropped without running, and the caller must deal with it. A job
  // must not let an exception out, as that would end the process.
  bool post(std::function<void()> job) {
    {
      std::lock_guard<std::mutex> lock(mu_);
      if (stopping_) return false;
      jobs_.push_back(std::move(job));
    }
    cv_.notify_one();
    return true;
  }
  // Refuses new jobs, runs the queued ones and joins the threads.
  void drain() {
    {
      std::lock_guard<std::mutex> lock(mu_);
      stopping_ = true;
    }
    cv_.notify_all();
    for (auto& t : threads_) {
      if (t.joinable()) t.join();
    }
  }

 private:
  void run() {
    for (;;) {
      std::function<void()> job;
      {
        std::unique_lock<std::mutex> lock(mu_);
        cv_.wait(lock, [this] { return stopping_ || !jobs_.empty(); });
        // Reached with an empty queue only when stopping. Jobs still queued are run first, so each
        // accepted request gets its answer.
        if (jobs_.empty()) return;
        job = std::move(jobs_.front());
        jobs_.pop_front();
      }
      // Runs without the lock, so the other workers can take jobs meanwhile.
      job();
    }
  }
  std::mutex mu_;
  std::condition_variable cv_;
  std::deque<std::function<void()>> jobs_;  // guarded by mu_
  bool stopping_ = false;                   // guarded by mu_
  std::vector<std::thread> threads_;
};

// Decodes each %XX: "a%2Fb" becomes "a/b", as 2 * 16 + 15 is 47. A '%' without two hex digits
// after it stays as it is, so "100%" is unchanged, and '+' is not turned into a space.
std::string percent_decode(std::string_view s) {
  std::string out;
  out.reserve(s.size());
  auto hex = [](char c) -> int {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
  };
  for (size_t i = 0; i < s.size(); ++i) {
    if (s[i] == '%' && i + 2 < s.size() && hex(s[i + 1]) >= 0 && hex(s[i + 2]) >= 0) {
      out.push_back(static_cast<char>(hex(s[i + 1]) * 16 + hex(s[i + 2])));
      i += 2;
    } else {
      out.push_back(s[i]);
    }
  }
  return out;
}

// The peer's address as numeric text without the port; empty when it is unknown or neither IPv4
// nor IPv6.
std::string client_address(MHD_Connection* c) {
  const MHD_ConnectionInfo* info = MHD_get_connection_info(c, MHD_CONNECTION_INFO_CLIENT_ADDRESS);
  if (!info || !info->client_addr) return {};
  char buf[INET6_ADDRSTRLEN] = {};
  const sockaddr* sa = info->client_addr;
  if (sa->sa_family == AF_INET) {
    inet_ntop(AF_INET, &reinterpret_cast<const sockaddr_in*>(sa)->sin_addr, buf, sizeof buf);
  } else if (sa->sa_family == AF_INET6) {
    inet_ntop(AF_INET6, &reinterpret_cast<const sockaddr_in6*>(sa)->sin6_addr, buf, sizeof buf);
  }
  return buf;
}

// A stream's side of the connection. The content reader parks the connection
// (suspends it) when the source has nothing; wake() resumes it.
struct StreamState {
  std::shared_ptr<StreamSource> source;
  MHD_Connection* connection = nullptr;
  std::mutex mu;
  bool parked = false;   // guarded by mu
  // Without it a wake between an empty pull and the parking would be lost, and the stream would
  // sleep although it has data.
  bool pending = false;  // a wake came while not parked; guarded by mu
  // Once set, wake() leaves the connection alone, as the request it belonged to is over.
  bool done = false;     // guarded by mu
  // The part of the last pulled chunk that did not fit the buffer. Needs no lock, because only
  // read_stream() touches it.
  std::string leftover;  // event thread only
  const std::atomic<bool>* ending = nullptr;  // the server is stopping
};

}  // namespace server_detail

struct HttpServer::Impl {
  HttpHandler handler;
  HttpServerOptions options;
  MHD_Daemon* daemon = nullptr;
  std::unique_ptr<server_detail::WorkerPool> pool;
  std::unique_ptr<std::thread> ticker;
  std::mutex stop_mu;  // one stop at a time
  std::mutex mu;
  std::condition_variable cv;
  bool stopping = false;                              // guarded by mu
  // The streams wake_all() reaches and stop() waits for: make_response() adds them, completed()
  // takes them out.
  std::set<std::shared_ptr<server_detail::StreamState>> streams;     // guarded by mu
  std::atomic<bool> serving{false};
  std::atomic<bool> ending{false};
  int port = 0;

  // One request's state between the access handler's calls.
  struct Exchange {
    // Reading collects the body, Running means a worker owns request and response, Ready means the
    // answer waits to be queued, and Refused means an answer was queued without the handler.
    enum class Stage { Reading, Running, Ready, Refused } stage = Stage::Reading;
    HttpRequest request;
    HttpResponse response;
    bool too_large = false;
  };

  // Resumes a parked connection once, or leaves a note for read_stream() when it is not parked.
  // Clearing parked under the lock keeps two wakes from resuming the same connection twice.
  static void wake(const std::shared_ptr<server_detail::StreamState>& s) {
    std::lock_guard<std::mutex> lock(s->mu);
    if (s->done) return;
    if (s->parked) {
      s->parked = false;
      MHD_resume_connection(s->connection);
    } else {
      s->pending = true;
    }
  }

  void wake_all() {
    // Works on a copy so that mu is free while the streams are woken. The shared pointers keep
    // each state alive even if completed() removes it meanwhile.
    std::vector<std::shared_ptr<server_detail::StreamState>> all;
    {
      std::lock_guard<std::mutex> lock(mu);
      all.assign(streams.begin(), streams.end());
    }
    for (auto& s : all) wake(s);
  }

  // Called on the event thread for the next bytes of a stream. A chunk larger than the buffer goes
  // out in pieces: 10000 bytes with a max of 4096 leave as 4096, 4096 and 1808. An empty chunk
  // simply leads to another pull.
  static ssize_t read_stream(void* cls, uint64_t, char* buf, size_t max) {
    auto& s = **static_cast<std::shared_ptr<server_detail::StreamState>*>(cls);
    for (;;) {
      if (!s.leftover.empty()) {
        size_t n = std::min(max, s.leftover.size());
        std::memcpy(buf, s.leftover.data(), n);
        s.leftover.erase(0, n);
        return static_cast<ssize_t>(n);
      }
      // Tested after the leftover, so a chunk already begun is still sent whole when the server
      // stops.
      if (s.ending->load()) return MHD_CONTENT_READER_END_OF_STREAM;
      std::string chunk;
      StreamSource::Pull p = s.source->pull(&chunk);
      if (p == StreamSource::Pull::End) return MHD_CONTENT_READER_END_OF_STREAM;
      if (p == StreamSource::Pull::Data) {
        s.leftover = std::move(chunk);
        continue;
      }
      std::lock_guard<std::mutex> lock(s.mu);
      // A wake came since the pull above: ask the source again instead of parking.
      if (s.pending) {
        s.pending = false;
        continue;
      }
      s.parked = true;
      // Suspended while s.mu is held, so a wake cannot resume the connection before it is
      // suspended. Returning 0 is allowed only along with this; otherwise the daemon would call
      // again at once in a busy loop.
      MHD_suspend_connection(s.connection);
      return 0;
    }
  }

  // Deletes the response's own shared pointer, not the state, which lives on while others hold it.
  static void free_stream(void* cls) {
    auto* holder = static_cast<std::shared_ptr<server_detail::StreamState>*>(cls);
    delete holder;
  }

  MHD_Response* make_response(HttpResponse& r, MHD_Connection* c) {
    MHD_Response* resp = nullptr;
    if (r.stream) {
      auto state = std::make_shared<server_detail::StreamState>();
      state->source = r.stream;
      state->connection = c;
      state->ending = &ending;
      {
        std::lock_guard<std::mutex> lock(mu);
        streams.insert(state);
      }
      // The weak pointer avoids a cycle: the state holds the source, and the source holds this
      // callback. A wake after the state is gone does nothing.
      r.stream->on_wake([weak = std::weak_ptr<server_detail::StreamState>(state)] {
        if (auto s = weak.lock()) wake(s);
      });
      resp = MHD_create_response_from_callback(MHD_SIZE_UNKNOWN, 4096, &read_stream,
                                               new std::shared_ptr<server_detail::StreamState>(state), &free_stream);
      // The stream's own pings keep it alive; the idle time-out is for requests.
      MHD_set_connection_option(c, MHD_CONNECTION_OPTION_TIMEOUT, 0u);
    } else if (r.data) {
      // The data is not copied, so the memory behind r.data must outlive the response.
      resp = MHD_create_response_from_buffer(r.size, const_cast<void*>(r.data), MHD_RESPMEM_PERSISTENT);
    } else {
      // The body moves into a heap string that the response owns; the callback deletes it when
      // libmicrohttpd is done with the response.
      auto* owned = new std::string(std::move(r.body));
      resp = MHD_create_response_from_buffer_with_free_callback_cls(
          owned->size(), owned->data(), [](void* p) { delete static_cast<std::string*>(p); }, owned);
    }
    if (!resp) return nullptr;
    if (!r.content_type.empty()) MHD_add_response_header(resp, "Content-Type", r.content_type.c_str());
    for (const auto& [k, v] : r.headers) MHD_add_response_header(resp, k.c_str(), v.c_str());
    return resp;
  }

  MHD_Result queue(MHD_Connection* c, Exchange& ex) {
    HttpResponse& r = ex.response;
    // Only an error answer without content of its own is filled in; an empty 204 stays empty.
    if (r.body.empty() && !r.data && !r.stream && r.status >= 400 && options.fill_empty) options.fill_empty(r);
    MHD_Response* resp = make_response(r, c);
    if (!resp) return MHD_NO;
    MHD_Result ok = MHD_queue_response(c, static_cast<unsigned>(r.status), resp);
    // Gives up this function's reference. The queued response holds one of its own until it has
    // been sent.
    MHD_destroy_response(resp);
    return ok;
  }

  MHD_Result refuse(MHD_Connection* c, Exchange& ex, int status) {
    ex.stage = Exchange::Stage::Refused;
    ex.response = HttpResponse{};
    ex.response.status = status;
    return queue(c, ex);
  }

  // libmicrohttpd calls this several times per request: first with the headers alone, then for
  // each piece of body, then with no data once the body is in, and again after the worker resumes
  // the connection. The Exchange behind cls carries the state between these calls, and completed()
  // deletes it.
  MHD_Result access(MHD_Connection* c, const char* url, const char* method, const char* upload, size_t* upload_size,
                    void** cls) {
    auto* ex = static_cast<Exchange*>(*cls);
    if (!ex) {
      ex = new Exchange;
      *cls = ex;
      HttpRequest& req = ex->request;
      req.method = method;
      req.target = url;
      req.path = server_detail::percent_decode(req.target);
      req.remote_addr = server_detail::client_address(c);
      MHD_get_connection_values(
          c, MHD_HEADER_KIND,
          [](void* p, MHD_ValueKind, const char* k, const char* v) {
            static_cast<HttpRequest*>(p)->headers.emplace_back(k, v ? v : "");
            return MHD_YES;
          },
          &req);
      if (req.headers.size() > options.max_header_lines) return refuse(c, *ex, 431);
      // Runs on the event thread before any body is read, so a slow guard holds up all
      // connections. 0 lets the request pass; any other value is the status of the refusal.
      if (options.guard) {
        if (int status = options.guard(req)) return refuse(c, *ex, status);
      }
      // Like guard, but the reply's headers and body are kept, where refuse() would start from an
      // empty response.
      if (options.guard_reply) {
        HttpResponse reply;
        if (int status = options.guard_reply(req, reply)) {
          ex->stage = Exchange::Stage::Refused;
          ex->response = std::move(reply);
          ex->response.status = status;
          return queue(c, *ex);
        }
      }
      std::string length = req.get_header_value("Content-Length");
      if (const unsigned long long declared = length.empty() ? 0 : std::strtoull(length.c_str(), nullptr, 10);
          declared > options.max_body) {
        // An answer queued before the body is in closes the connection while
        // the client still sends, and it sees a broken pipe, not the answer.
        // Up to twice the bound the body is read and dropped first.
        if (declared / 2 > options.max_body) return refuse(c, *ex, options.too_large_status);
        // With a bound of 1000 bytes, a declared length of 2001 gets here, as 2001 / 2 is 1000,
        // while 2002 was refused just above.
        ex->too_large = true;
      }
      return MHD_YES;
    }
    switch (ex->stage) {
      case Exchange::Stage::Refused:
        *upload_size = 0;
        return MHD_YES;
      case Exchange::Stage::Ready:
        return queue(c, *ex);
      case Exchange::Stage::Running:
        return MHD_YES;
      case Exchange::Stage::Reading:
        break;
    }
    if (*upload_size) {
      // Counts what really arrives, so a body without Content-Length is bounded too. A body of
      // exactly max_body bytes is accepted.
      if (!ex->too_large && ex->request.body.size() + *upload_size <= options.max_body) {
        ex->request.body.append(upload, *upload_size);
      } else {
        ex->too_large = true;
        // The pieces so far are dropped, and too_large stays set, so later ones are dropped as
        // well and memory use stays bounded.
        ex->request.body.clear();
      }
      *upload_size = 0;
      return MHD_YES;
    }
    if (ex->too_large) return refuse(c, *ex, options.too_large_status);
    // The whole request is in: park the connection and answer on a worker.
    ex->stage = Exchange::Stage::Running;
    // Must come before the post: a quick worker could otherwise resume the connection before it is
    // suspended.
    MHD_suspend_connection(c);
    bool posted = pool->post([this, c, ex] {
      try {
        handler(ex->request, ex->response);
      } catch (const std::exception&) {
        // Starts afresh, so nothing the handler had already filled in goes out with the 500.
        ex->response = HttpResponse{};
        ex->response.status = 500;
      }
      // Set before resuming, because the event thread may call access() again at once and must
      // find Ready there.
      ex->stage = Exchange::Stage::Ready;
      MHD_resume_connection(c);
    });
    // The pool is draining and the job will never run, so the connection is resumed here with a
    // 503.
    if (!posted) {
      ex->response = HttpResponse{};
      ex->response.status = 503;
      ex->stage = Exchange::Stage::Ready;
      MHD_resume_connection(c);
    }
    return MHD_YES;
  }

  // Runs when a request is over, whether it was answered or broken off. The stream is taken out of
  // the set before its source hears closed().
  void completed(void** cls) {
    auto* ex = static_cast<Exchange*>(*cls);
    *cls = nullptr;
    if (!ex) return;
    if (ex->response.stream) {
      {
        std::lock_guard<std::mutex> lock(mu);
        for (auto it = streams.begin(); it != streams.end(); ++it) {
          if ((*it)->source == ex->response.stream) {
            std::lock_guard<std::mutex> slock((*it)->mu);
            (*it)->done = true;
            streams.erase(it);
            break;
          }
        }
      }
      ex->response.stream->closed();
    }
    if (ex->response.after) {
      auto after = std::move(ex->response.after);
      // post() gets a copy, so after is still intact for a thread of its own when the pool is
      // already draining.
      if (!pool->post(after)) std::thread(after).detach();
    }
    delete ex;
  }
};

HttpServer::HttpServer(HttpHandler handler, HttpServerOptions options) : impl_(std::make_unique<Impl>()) {
  impl_->handler = std::move(handler);
  impl_->options = std::move(options);
}

HttpServer::~HttpServer() { stop(); }

bool HttpServer::running() const { return impl_->serving; }
int HttpServer::port() const { return impl_->port; }

// Takes a numeric IPv4 or IPv6 address or "localhost"; other names are not looked up. Returns the
// port in use, and fails while the server is already serving.
Result<int> HttpServer::start(const std::string& host, int port) {
  // A client that goes away mid-answer must fail the write, not end the process.
  signal(SIGPIPE, SIG_IGN);
  if (impl_->daemon) return AppError::io("the server is already serving");
  sockaddr_storage addr{};
  unsigned flags = MHD_USE_EPOLL_INTERNAL_THREAD | MHD_ALLOW_SUSPEND_RESUME;
  auto* v4 = reinterpret_cast<sockaddr_in*>(&addr);
  auto* v6 = reinterpret_cast<sockaddr_in6*>(&addr);
  const std::string name = host == "localhost" ? "127.0.0.1" : host;
  if (inet_pton(AF_INET, name.c_str(), &v4->sin_addr) == 1) {
    v4->sin_family = AF_INET;
    v4->sin_port = htons(static_cast<uint16_t>(port));
  } else if (inet_pton(AF_INET6, name.c_str(), &v6->sin6_addr) == 1) {
    v6->sin6_family = AF_INET6;
    v6->sin6_port = htons(static_cast<uint16_t>(port));
    flags |= MHD_USE_IPv6;
  } else {
    return AppError::invalid("not an address to listen on: " + host);
  }
  // Made before the daemon, whose event thread may need it as soon as it starts.
  impl_->pool = std::make_unique<server_detail::WorkerPool>(impl_->options.workers);
  auto access = [](void* cls, MHD_Connection* c, const char* url, const char* method, const char*,
                   const char* upload, size_t* upload_size, void** con_cls) {
    return static_cast<Impl*>(cls)->access(c, url, method, upload, upload_size, con_cls);
  };
  auto completed = [](void* cls, MHD_Connection*, void** con_cls, MHD_RequestTerminationCode) {
    static_cast<Impl*>(cls)->completed(con_cls);
  };
  // Keep the path as sent; server_detail::percent_decode makes HttpRequest::path.
  auto unescape = [](void*, MHD_Connection*, char* s) { return std::strlen(s); };
  const HttpServerOptions& o = impl_->options;
  impl_->daemon = MHD_start_daemon(
      flags, static_cast<uint16_t>(port), nullptr, nullptr,
      access, impl_.get(), MHD_OPTION_SOCK_ADDR, &addr, MHD_OPTION_NOTIFY_COMPLETED,
      static_cast<MHD_RequestCompletedCallback>(completed), impl_.get(), MHD_OPTION_CONNECTION_TIMEOUT,
      static_cast<unsigned>(o.idle_timeout.count()), MHD_OPTION_CONNECTION_MEMORY_LIMIT,
      static_cast<size_t>(o.max_header_bytes + 4096), MHD_OPTION_CONNECTION_LIMIT, o.max_connections,
      MHD_OPTION_PER_IP_CONNECTION_LIMIT, o.max_per_client, MHD_OPTION_UNESCAPE_CALLBACK,
      static_cast<size_t (*)(void*, MHD_Connection*, char*)>(unescape), nullptr, MHD_OPTION_END);
  if (!impl_->daemon) {
    impl_->pool.reset();
    return AppError::io("could not listen on " + host + ":" + std::to_string(port));
  }
  // With port 0 the system picks the port, so the real one is asked for here.
  const MHD_DaemonInfo* info = MHD_get_daemon_info(impl_->daemon, MHD_DAEMON_INFO_BIND_PORT);
  impl_->port = info ? info->port : port;
  impl_->stopping = false;
  impl_->ending = false;
  impl_->serving = true;
  impl_->ticker = std::make_unique<std::thread>([impl = impl_.get()] {
    std::unique_lock<std::mutex> lock(impl->mu);
    while (!impl->stopping) {
      impl->cv.wait_for(lock, impl->options.stream_tick);
      if (impl->stopping) break;
      // wake_all() takes mu itself, so holding it here would deadlock.
      lock.unlock();
      impl->wake_all();
      lock.lock();
    }
  });
  return impl_->port;
}

// Blocks until the handlers are done and the daemon is down. Must not be called from a handler,
// since draining the pool would make that worker join itself. A second call finds no daemon and
// returns.
void HttpServer::stop() {
  std::lock_guard<std::mutex> one_at_a_time(impl_->stop_mu);
  if (!impl_->daemon) return;
  {
    std::lock_guard<std::mutex> lock(impl_->mu);
    impl_->stopping = true;
  }
  impl_->cv.notify_all();
  impl_->ending = true;
  // The ticker goes first, so it cannot wake streams of a daemon that is being stopped.
  if (impl_->ticker && impl_->ticker->joinable()) impl_->ticker->join();
  impl_->ticker.reset();
  // Handlers finish and resume their connections; streams must end (their
  // sources answer End once their owner closed them) or be resumed to close.
  impl_->pool->drain();
  // Waits up to 200 * 5 ms, about one second, for completed() to empty the set. Each round wakes
  // the streams again, and read_stream() then ends them because ending is set.
  for (int i = 0; i < 200; ++i) {
    impl_->wake_all();
    {
      std::lock_guard<std::mutex> lock(impl_->mu);
      if (impl_->streams.empty()) break;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  impl_->wake_all();
  MHD_stop_daemon(impl_->daemon);
  impl_->daemon = nullptr;
  impl_->serving = false;
  // Goes last, because completed() can still post to the pool while the daemon closes its
  // connections.
  impl_->pool.reset();
}

// Routes are tried in the order they were added, so a narrow pattern must come before a wider one.
// std::regex throws on a malformed pattern.
void HttpRouter::add(std::string method, const std::string& pattern, HttpHandler handler) {
  routes_.push_back({std::move(method), std::regex(pattern), std::move(handler)});
}

void HttpRouter::handle(const HttpRequest& req, HttpResponse& res) const {
  bool path_known = false;
  for (const Route& route : routes_) {
    std::smatch m;
    // The pattern must match the whole decoded path, not just a part of it.
    if (!std::regex_match(req.path, m, route.pattern)) continue;
    path_known = true;
    // A GET route answers HEAD as well. On another method the search goes on, since a later route
    // may have the same path.
    if (route.method != req.method && !(route.method == "GET" && req.method == "HEAD")) continue;
    HttpRequest routed = req;
    routed.matches.clear();
    // Entry 0 is the whole path and the groups follow: "/items/(\d+)" on "/items/7" gives
    // "/items/7" and "7". A group that took no part gives an empty text.
    for (const auto& g : m) routed.matches.push_back(g.str());
    route.handler(routed, res);
    return;
  }
  // 405 when some pattern fitted the path but not the method, 404 when none fitted.
  res.status = path_known ? 405 : 404;
}

}  // namespace ledgora::net
