// The LAN sync server of a shop's server PC: health, pull and push for the
// shop's client PCs, one request at a time, on the shared company
// connection under the sync lock.
//
// Refused before the body is read: callers outside loopback and the private
// ranges (403), a missing LAN key or one of no shop here (401, compared in
// constant time). Then: a body over 64 MiB, not UTF-8 or nested too deep
// (400), no shop open (503), a missing organization_id (403), a key that is
// not the named shop's (401), another shop than the open one (403). A
// company switched during a request answers 503, never another company's
// rows. A pull page holds the journal entries the client asks for, at most
// kSyncPullPageRows (kSyncPageRows when it names no limit), and stops before
// its rows pass kLanPullPageBytes of text.
#include <algorithm>
#include <atomic>
#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <functional>
#include <memory>
#include <mutex>

#include "app/connections.h"
#include "commands/company/company_seams.h"
#include "app/process_locks.h"
#include "base/clock.h"
#include "base/utf8.h"
#include "commands/sync/lan_keys.h"
#include "commands/sync/lan_push_answer.h"
#include "commands/sync/lan_server_testing.h"
#include "commands/sync/peer_seal.h"
#include "commands/sync/releases.h"
#include "commands/sync/sync_service.h"
#include "net/http_server.h"
#include "records/queries_settings.h"
#include "records/queries_sync.h"
#include "records/sync_rules.h"
#include "records/sync_changes.h"

namespace ledgora::commands {
namespace {

constexpr const char* kHealth = "/lan/v1/health";
constexpr const char* kPull = "/lan/v1/sync/pull";
constexpr const char* kPush = "/lan/v1/sync/push";
constexpr const char* kClaim = "/lan/v1/sync/claim";
constexpr const char* kOpenShopFirst = "open the shop on the Server PC first";
constexpr const char* kInvalidKey = "invalid token";

std::atomic<bool> lan_server_running{false};

struct ServerSlot {
  std::mutex mu;
  std::unique_ptr<net::HttpServer> server;  // guarded by mu
  int port = 0;                             // guarded by mu
};
ServerSlot& slot() {
  static ServerSlot s;
  return s;
}

std::mutex testing_mu;
LanServerTesting testing_hooks;  // guarded by testing_mu

LanServerTesting current_testing() {
  std::lock_guard<std::mutex> lock(testing_mu);
  return testing_hooks;
}

// A pull page's byte bound: kLanPullPageBytes but where a test sets a
// smaller one (its hooks, or the environment of a test's process).
size_t pull_page_bytes() {
  static const size_t from_environment = [] {
    const char* hooks = std::getenv("LEDGORA_TEST_HOOKS");
    const char* bytes = std::getenv("LEDGORA_TEST_LAN_PAGE_BYTES");
    if (!hooks || std::strcmp(hooks, "1") != 0 || !bytes) return size_t(0);
    char* end = nullptr;
    const unsigned long long v = std::strtoull(bytes, &end, 10);
    return *bytes && *end == '\0' ? static_cast<size_t>(v) : size_t(0);
  }();
  if (const size_t set = current_testing().pull_page_bytes) return set;
  return from_environment ? from_environment : kLanPullPageBytes;
}

// The journal entries a pull page holds at most: the request's "limit" held
// within 1 and kSyncPullPageRows, or kSyncPageRows for a request without one.
int64_t pull_page_rows(const InJson& body) {
  const auto it = body.find("limit");
  if (it == body.end() || !it->is_number_integer()) return kSyncPageRows;
  if (it->is_number_unsigned()) {
    return static_cast<int64_t>(std::clamp<uint64_t>(it->get<uint64_t>(), 1, kSyncPullPageRows));
  }
  return std::clamp<int64_t>(it->get<int64_t>(), 1, kSyncPullPageRows);
}

void reply(net::HttpResponse& res, int status, const InJson& body) {
  res.status = status;
  std::string text = body.dump(-1, ' ', false, InJson::error_handler_t::replace);
  res.set_content(std::move(text), "application/json");
}

InJson error_body(const std::string& message) { return InJson{{"error", message}}; }

bool is_sync_route(const net::HttpRequest& req) {
  return req.method == "POST" && (req.target == kPull || req.target == kPush || req.target == kClaim);
}

// The first Authorization header (any case) that holds "Bearer " and a
// token; the token trimmed.
std::optional<std::string> bearer_of(const net::HttpRequest& req) {
  auto trim = [](std::string_view v) {
    while (!v.empty() && (v.front() == ' ' || v.front() == '\t')) v.remove_prefix(1);
    while (!v.empty() && (v.back() == ' ' || v.back() == '\t')) v.remove_suffix(1);
    return v;
  };
  for (const auto& [name, value] : req.headers) {
    if (name.size() != 13) continue;
    bool same = true;
    for (size_t i = 0; i < 13 && same; ++i) {
      same = std::tolower(static_cast<unsigned char>(name[i])) == "authorization"[i];
    }
    if (!same) continue;
    std::string_view v = trim(value);
    if (v.size() < 7 || !v.starts_with("Bearer ")) continue;
    std::string_view token = trim(v.substr(7));
    if (!token.empty()) return std::string(token);
  }
  return std::nullopt;
}

class LanServer {
 public:
  explicit LanServer(DbState& state) : state_(state) {}

  // Before the body is read: the caller's address, then the key.
  int guard(const net::HttpRequest& req, net::HttpResponse& res) const {
    LanServerTesting hooks = current_testing();
    const std::string caller = hooks.caller_address ? hooks.caller_address(req) : req.remote_addr;
    if (!is_lan_caller(caller)) {
      reply(res, 403, error_body("LAN sync serves this shop's network only"));
      return 403;
    }
    if (!is_sync_route(req)) return 0;
    auto token = bearer_of(req);
    if (!token) {
      reply(res, 401, error_body("missing Authorization Bearer token"));
      return 401;
    }
    auto open = require_open_company_id(state_);
    auto known = check_presented_lan_key(open.ok() ? std::optional<std::string>(*open) : std::nullopt, *token);
    if (!known.ok() || *known == PresentedKey::NoKeys) {
      reply(res, 503, error_body("the Server PC is not ready to serve sync (it has no LAN key)"));
      return 503;
    }
    if (*known == PresentedKey::Unknown) {
      reply(res, 401, error_body(kInvalidKey));
      return 401;
    }
    return 0;
  }

  void handle(const net::HttpRequest& req, net::HttpResponse& res) {
    std::lock_guard<std::mutex> one_at_a_time(serve_mu_);
    if (req.method == "GET" && req.target == kHealth) return health(res);
    if (!is_sync_route(req)) return reply(res, 404, error_body("not found"));
    if (utf8_error(req.body)) return reply(res, 400, error_body("could not read body"));
    if (json_nests_too_deep(req.body)) {
      return reply(res, 400, error_body("could not read body: " + json_too_deep_message()));
    }
    InJson body = parse_json_or_discarded(req.body);
    if (body.is_discarded()) body = InJson::object();
    auto open = require_open_company_id(state_);
    if (!open.ok()) return reply(res, 503, error_body(kOpenShopFirst));
    const std::string company = *open;
    if (!body.is_object()) return reply(res, 403, error_body("organization_id is required"));
    auto org = body.find("organization_id");
    if (org == body.end() || !org->is_string() || org->get_ref<const std::string&>().empty()) {
      return reply(res, 403, error_body("organization_id is required"));
    }
    // The key must be the named shop's: a key opens its own shop only.
    auto token = bearer_of(req);
    auto own_key = token ? is_shop_lan_key(org->get_ref<const std::string&>(), *token) : Result<bool>(false);
    if (!own_key.ok() || !*own_key) return reply(res, 401, error_body(kInvalidKey));
    if (org->get_ref<const std::string&>() != company) return reply(res, 403, error_body("organization mismatch"));
    // A PC on an older release is refused whole: its rows stay on it until
    // it is updated, and the shop's other PCs hear which PC is behind.
    if (auto release = named_release(body, req.get_header_value(kReleaseHeader));
        !release_keeps_books(release) && !standing_in_for_older_release()) {
      return refuse_older(res, company, peer_of(req), release, req.remote_addr);
    }
    if (req.target == kPull) return pull(res, company, body, peer_of(req));
    if (req.target == kClaim) return claim(res, company, body, peer_of(req));
    return push(res, company, body, peer_of(req));
  }

 private:
  void health(net::HttpResponse& res) {
    auto open = require_open_company_id(state_);
    InJson body = {{"ok", true},
                   {"role", "server"},
                   {"port", lan_server_port()},
                   {"organization_id", open.ok() ? InJson(*open) : InJson(nullptr)},
                   {"ready", open.ok()}};
    reply(res, 200, body);
  }

  // Work on the shared connection, when it is still the checked company's.
  template <class F>
  WorkResult<F> on_company(const std::string& company, F&& work) {
    const std::string expected = LG_TRY(company_db_path(company));
    return with_company_conn(state_, [&](db::Connection& conn) -> WorkResult<F> {
      const char* file = sqlite3_db_filename(conn.raw(), "main");
      std::error_code ec;
      if (!file || !std::filesystem::equivalent(file, expected, ec) || ec) {
        return AppError::not_found(kNoCompanyOpen);
      }
      return work(conn);
    });
  }

  // The client PC's peer name, as the origin of what it pushed.
  static std::string peer_of(const net::HttpRequest& req) { return req.get_header_value(kLanPeerHeader); }

  void refuse_older(net::HttpResponse& res, const std::string& company, const std::string& peer,
                    const std::optional<std::string>& release, const std::string& address) {
    auto lock = lock_sync_mutex();
    if (lock.ok()) {
      (void)on_company(company, [&](db::Connection& conn) { return note_pc_behind(conn, peer, release, address); });
    }
    reply(res, 426, error_body(update_to_sync_words("the Server PC")));
  }

  void pull(net::HttpResponse& res, const std::string& company, const InJson& body, const std::string& peer) {
    std::string since = kSyncStartCursor;
    if (auto s = body.find("since"); s != body.end() && s->is_string()) since = s->get<std::string>();
    auto lock = lock_sync_mutex();
    if (!lock.ok()) return reply(res, 503, error_body(lock.error().display()));
    auto collected = on_company(company, [&](db::Connection& conn) -> Result<InJson> {
      // By this PC's order of writes, from the client's place in it; what
      // the client itself pushed does not go back to it.
      const int64_t after = LG_TRY(journal_cursor_position(conn, since));
      std::optional<std::string> left_out;
      if (!peer.empty()) left_out = lan_push_origin(peer);
      // After its upgrade a client PC asks for its own rows as well.
      const auto own = body.find("own_rows");
      const bool own_rows = own != body.end() && own->is_boolean() && own->get<bool>();
      // A page stops before its rows pass the byte bound; its cursor then
      // stands after the last row taken, and the client pulls on from there.
      CollectedChanges c = LG_TRY(collect_change_set(conn, after, own_rows ? std::nullopt : left_out,
                                                     pull_page_rows(body), pull_page_bytes()));
      std::string cursor = LG_TRY(journal_cursor(conn, c.position));
      InJson answer = {{"ok", true}, {"cursor", cursor}, {"changes", std::move(c.changes)}, {"organization_id", company}};
      // The shop's live epoch, as this PC has it from the portal: a client PC
      // whose is older clears its copy, as after a reset of the cloud shop.
      if (auto epoch = LG_TRY(stored_live_epoch(conn))) answer["live_sync_epoch"] = *epoch;
      // What of the client's own waits here, and why.
      if (left_out) LG_TRY(add_rows_waiting_for(conn, *left_out, answer));
      if (!peer.empty()) LG_TRY(forget_pc_behind(conn, peer));
      answer["pcs_behind"] = pcs_behind_value(LG_TRY(pcs_behind(conn, peer)));
      return answer;
    });
    if (!collected.ok()) {
      if (collected.error().kind == ErrorKind::NotFound) return reply(res, 503, error_body(kOpenShopFirst));
      return reply(res, 500, error_body(collected.error().display()));
    }
    reply(res, 200, *collected);
  }

  // A client PC takes its name for the run (peer_seal.h): one seal per
  // name, kept in this PC's settings; another installation that holds the
  // name (a copy of its data folder) is refused with 409.
  void claim(net::HttpResponse& res, const std::string& company, const InJson& body, const std::string& peer) {
    auto seal = [&body](const char* key) -> std::optional<std::string> {
      auto it = body.find(key);
      if (it == body.end() || !it->is_string()) return std::nullopt;
      const std::string& text = it->get_ref<const std::string&>();
      if (text.size() > 64) return std::nullopt;
      for (char c : text) {
        if (!std::isxdigit(static_cast<unsigned char>(c))) return std::nullopt;
      }
      return text;
    };
    auto held = seal("seal");
    auto next = seal("next_seal");
    const bool named = !peer.empty() && peer.size() <= 64 && std::all_of(peer.begin(), peer.end(), [](char c) {
      return std::isalnum(static_cast<unsigned char>(c)) || c == '-' || c == '_';
    });
    if (!named || !held || !next || next->size() < 16) {
      return reply(res, 400, error_body("a peer name, seal and next_seal are required"));
    }
    auto lock = lock_sync_mutex();
    if (!lock.ok()) return reply(res, 503, error_body(lock.error().display()));
    auto taken = on_company(company, [&](db::Connection& conn) -> Result<bool> {
      const std::string key = "sync.lan_seal." + peer;
      auto stored = LG_TRY(db::query_optional_row(conn, sql::query_setting_value, {key}, db::text0));
      if (stored && *stored != *next && (held->empty() || *stored != *held)) return false;
      LG_TRY(db::execute(conn, sql::query_upsert_setting, {key, *next}));
      return true;
    });
    if (!taken.ok()) {
      if (taken.error().kind == ErrorKind::NotFound) return reply(res, 503, error_body(kOpenShopFirst));
      return reply(res, 500, error_body(taken.error().display()));
    }
    if (!*taken) {
      return reply(res, 409,
                   InJson{{"error", "another PC syncs this shop under this PC's name"}, {"code", kPeerInUseCode}});
    }
    reply(res, 200, InJson{{"ok", true}});
  }

  void push(net::HttpResponse& res, const std::string& company, const InJson& body, const std::string& peer) {
    InJson changes = InJson::object();
    if (auto c = body.find("changes"); c != body.end()) changes = *c;
    auto lock = lock_sync_mutex();
    if (!lock.ok()) return reply(res, 503, error_body(lock.error().display()));
    auto applied = on_company(company, [&](db::Connection& conn) -> Result<InJson> {
      // The rows keep their writers' stamps; they go on to the portal with
      // this PC's next push and to the other client PCs with their pulls.
      ApplyOptions options;
      options.origin = lan_push_origin(peer);
      options.requeue_losers = true;
      ApplyReport report = LG_TRY(apply_change_set(conn, changes, options));
      InJson answer = lan_push_answer(changes, report.counts, report.blocked);
      discount_kept_deletions(answer, report.deletions_kept);
      LG_TRY(add_rows_waiting_for(conn, options.origin, answer));
      if (!peer.empty()) LG_TRY(forget_pc_behind(conn, peer));
      if (auto code = LG_TRY(lan_series_taken(conn, changes))) answer["series_taken"] = *code;
      return answer;
    });
    if (!applied.ok()) {
      if (applied.error().kind == ErrorKind::NotFound) return reply(res, 503, error_body(kOpenShopFirst));
      return reply(res, 500, error_body(applied.error().display()));
    }
    reply(res, 200, *applied);
  }

  DbState& state_;
  std::mutex serve_mu_;
};

}  // namespace

void set_lan_server_testing(LanServerTesting hooks) {
  std::lock_guard<std::mutex> lock(testing_mu);
  testing_hooks = std::move(hooks);
}

void answer_lan_request(DbState& state, const net::HttpRequest& req, net::HttpResponse& res) {
  LanServer logic(state);
  if (logic.guard(req, res)) return;
  if (req.body.size() > (std::size_t(64) << 20)) return reply(res, 400, error_body("could not read body"));
  logic.handle(req, res);
}

void start_lan_server(DbState& state) {
  if (lan_server_running.exchange(true)) return;
  std::lock_guard<std::mutex> lock(slot().mu);
  auto logic = std::make_shared<LanServer>(state);
  LanServerTesting hooks = current_testing();
  net::HttpServerOptions options;
  options.workers = 4;
  options.idle_timeout = hooks.read_timeout.count() > 0 ? hooks.read_timeout : std::chrono::seconds(30);
  options.max_body = hooks.max_body ? hooks.max_body : kLanServerMaxBody;
  options.too_large_status = 400;
  options.guard_reply = [logic](const net::HttpRequest& req, net::HttpResponse& res) { return logic->guard(req, res); };
  options.fill_empty = [](net::HttpResponse& res) {
    const char* message = res.status == 400 ? "could not read body" : res.status == 404 ? "not found" : "request refused";
    reply(res, res.status, error_body(message));
  };
  auto server = std::make_unique<net::HttpServer>(
      [logic](const net::HttpRequest& req, net::HttpResponse& res) { logic->handle(req, res); }, options);
  const int port = lan_sync_port();
  const std::string address = "0.0.0.0:" + std::to_string(port);
  auto bound = server->start(hooks.host.empty() ? "0.0.0.0" : hooks.host, port);
  if (!bound.ok()) {
    std::fprintf(stderr, "[ledgora] LAN sync server stopped: bind %s: %s\n", address.c_str(),
                 bound.error().message.c_str());
    lan_server_running = false;
    return;
  }
  std::fprintf(stderr, "[ledgora] LAN sync listening on 0.0.0.0:%d\n", *bound);
  slot().server = std::move(server);
  slot().port = *bound;
}

int lan_server_port() {
  std::lock_guard<std::mutex> lock(slot().mu);
  return slot().server ? slot().port : 0;
}

void stop_lan_server() {
  std::unique_ptr<net::HttpServer> server;
  {
    std::lock_guard<std::mutex> lock(slot().mu);
    server = std::move(slot().server);
    slot().port = 0;
  }
  if (server) server->stop();
  lan_server_running = false;
}

void start_lan_sync_if_server(DbState& state) {
  auto role = app_pref_get("install_role");
  if (!role.ok() || !*role || **role != "server") return;
  start_lan_server(state);
}

}  // namespace ledgora::commands
