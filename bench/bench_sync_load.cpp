// Load on the two sync servers: 20 clients at once each push 500 changes
// (five batches of 100 parties) and pull after every push, first against one
// LAN sync server, then against ledgora-portal's server, both in this process
// on 127.0.0.1. Afterwards every client must have pulled every change, and
// the server must hold each exactly once. Prints p50/p99 request times.
#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "bench_portal.h"
#include "app/connections.h"
#include "base/clock.h"
#include "commands/program/program_table.h"
#include "commands/sync/lan_keys.h"
#include "commands/sync/lan_server_testing.h"
#include "commands/sync/sync_service.h"
#include "dispatch/command_table.h"
#include "net/http_client.h"
#include "net/url.h"
#include "portal/portal_server.h"
#include "records/sync_changes.h"

namespace {

using namespace ledgora;
using Clock = std::chrono::steady_clock;

// With these numbers a run makes 20 x 500 = 10,000 rows. kPerClient must stay a multiple of
// kBatch: client_run divides the two as integers, so a remainder would never be pushed and the
// checks against kClients * kPerClient would fail.
constexpr int kClients = 20;
constexpr int kPerClient = 500;
constexpr int kBatch = 100;

// Shared by all the client threads of one run. The mutex covers both vectors; load reads them
// without it, but only once the threads are joined.
struct Timings {
  std::mutex mu;
  std::vector<double> push_ms, pull_ms;
  void add(std::vector<double>& into, Clock::time_point since) {
    // Taken before the lock, so waiting for another client's add is not counted in the request's
    // time.
    double ms = std::chrono::duration<double, std::milli>(Clock::now() - since).count();
    std::lock_guard<std::mutex> lock(mu);
    into.push_back(ms);
  }
};

// Sorts its own copy and takes the element at p times the count, rounded down and capped at the
// last one: of 100 timings, 0.5 gives index 50 and 0.99 gives index 99, the slowest. Gives 0 when
// there are no timings.
double percentile(std::vector<double> v, double p) {
  if (v.empty()) return 0;
  std::sort(v.begin(), v.end());
  return v[std::min(v.size() - 1, static_cast<size_t>(p * static_cast<double>(v.size())))];
}

// main fills this by position, so the order of the fields matters.
struct Target {
  std::string base;       // http://127.0.0.1:port
  std::string push_path;  // "/lan/v1/sync/push" or "/api/sync/push"
  std::string pull_path;
  std::string bearer;
  std::string org;
};

// One client: pushes its rows in batches, pulling after each; then pulls
// until nothing new comes. Answers the ids it has seen.
std::set<std::string> client_run(const Target& t, int client, Timings& timings, std::atomic<int>& pushing) {
  auto http = net::HttpClient::with_timeout(std::chrono::seconds(120));
  std::set<std::string> seen;
  std::string cursor = kSyncStartCursor;
  // Fetches what follows the cursor, then moves the cursor on. True means the cursor moved or an
  // unseen id came; a failed request gives false, which also ends the final loop below.
  auto pull = [&]() -> bool {
    auto start = Clock::now();
    auto r = http->send(net::Request::post(t.base + t.pull_path)
                            .bearer(t.bearer)
                            .json(InJson{{"organization_id", t.org}, {"since", cursor}, {"limit", 500}}));
    timings.add(timings.pull_ms, start);
    if (!r.ok() || !r->is_success()) {
      std::fprintf(stderr, "pull failed: %s\n", r.ok() ? r->body.c_str() : r.error().message.c_str());
      return false;
    }
    InJson body = InJson::parse(r->body, nullptr, false);
    // The set drops ids that come again, so only a growth in size counts as news.
    size_t before = seen.size();
    if (body.contains("changes") && body["changes"].contains("parties")) {
      for (const auto& p : body["changes"]["parties"]) seen.insert(p["id"].get<std::string>());
    }
    std::string next = body.value("cursor", cursor);
    bool moved = next != cursor || seen.size() != before;
    cursor = next;
    return moved;
  };
  for (int b = 0; b < kPerClient / kBatch; ++b) {
    InJson rows = InJson::array();
    const std::string stamp = now_rfc3339();
    for (int i = 0; i < kBatch; ++i) {
      // Client 3's eighth row of its third batch is "c3-207". No two clients share an id, and the
      // count in main finds the rows by this shape.
      const std::string id = "c" + std::to_string(client) + "-" + std::to_string(b * kBatch + i);
      rows.push_back({{"id", id}, {"name", "Party " + id}, {"party_type", "customer"}, {"created_at", stamp},
                      {"updated_at", stamp}});
    }
    auto start = Clock::now();
    auto r = http->send(net::Request::post(t.base + t.push_path)
                            .bearer(t.bearer)
                            .json(InJson{{"organization_id", t.org}, {"changes", {{"parties", rows}}}}));
    timings.add(timings.push_ms, start);
    // A failed push is reported but not sent again; its rows then show up as missing in load's
    // check.
    if (!r.ok() || !r->is_success()) {
      std::fprintf(stderr, "push failed: %s\n", r.ok() ? r->body.c_str() : r.error().message.c_str());
    }
    pull();
  }
  // Clients wait here for one another: the last pulls must not start until every push has been
  // answered, or a client could stop before a slower one's rows exist. A return added above this
  // line would leave the others waiting forever.
  --pushing;
  while (pushing.load() > 0) std::this_thread::sleep_for(std::chrono::milliseconds(20));
  // Ends at the first pull that brings nothing new; the cap of 200 stops a cursor that keeps
  // moving without end.
  for (int i = 0; i < 200 && pull(); ++i) {
  }
  return seen;
}

bool load(const char* what, const Target& t) {
  Timings timings;
  // Holds the full count before any thread starts, so a quick client can't see zero while others
  // have yet to begin.
  std::atomic<int> pushing{kClients};
  // Sized up front so that each thread writes only its own slot, with no lock and no reallocation.
  std::vector<std::set<std::string>> seen(kClients);
  std::vector<std::thread> threads;
  auto start = Clock::now();
  for (int c = 0; c < kClients; ++c) {
    // The index is captured by value because the loop goes on changing it; the rest outlives the
    // threads, which are joined below.
    threads.emplace_back([&, c] { seen[static_cast<size_t>(c)] = client_run(t, c, timings, pushing); });
  }
  for (auto& th : threads) th.join();
  double total = std::chrono::duration<double>(Clock::now() - start).count();
  bool all = true;
  for (const auto& s : seen) all &= s.size() == static_cast<size_t>(kClients * kPerClient);
  std::printf("%s: %d clients x %d changes in %.2f s; every client has every change: %s\n", what, kClients, kPerClient,
              total, all ? "yes" : "NO");
  std::printf("  push p50 %.1f ms  p99 %.1f ms (%zu requests)\n", percentile(timings.push_ms, 0.5),
              percentile(timings.push_ms, 0.99), timings.push_ms.size());
  std::printf("  pull p50 %.1f ms  p99 %.1f ms (%zu requests)\n", percentile(timings.pull_ms, 0.5),
              percentile(timings.pull_ms, 0.99), timings.pull_ms.size());
  return all;
}

}  // namespace

int main() {
  // mkdtemp replaces the X's in place, so the string must be writable and holds the real path
  // afterwards.
  std::string dir = (std::filesystem::temp_directory_path() / "ledgora-sync-load-XXXXXX").string();
  if (!mkdtemp(dir.data())) return 1;
  // Set before the portal and the client threads exist, as changing the environment while another
  // thread reads it is not safe.
  setenv("LEDGORA_DATA_DIR", dir.c_str(), 1);
  // Optional so that the portal can be destroyed by hand at the end, ahead of its database file.
  std::optional<bench::InProcessPortal> portal(std::in_place, dir + "/portal.db");
  const std::string portal_url = portal->url();

  DbState state;
  bench::run_or_exit(state, "sign_in_account", {{"email", "owner@shop.in"}, {"password", "correct horse"}, {"apiBaseUrl", portal_url}});
  InJson company = bench::run_or_exit(state, "create_company", {{"name", "Load Shop"}, {"apiBaseUrl", portal_url}});
  const std::string id = company.value("id", "");
  bench::run_or_exit(state, "open_company", {{"companyId", id}});

  (void)app_pref_set(commands::kLanPortPref, "0");
  auto made_key = commands::ensure_shop_lan_key(id, portal_url);
  if (!made_key.ok()) {
    std::fprintf(stderr, "no LAN key: %s\n", made_key.error().display().c_str());
    return 1;
  }
  const std::string key = *made_key;
  // The hooks go in before the server starts, and the port is read only after it has.
  commands::LanServerTesting hooks;
  hooks.host = "127.0.0.1";
  commands::set_lan_server_testing(hooks);
  commands::start_lan_server(state);
  const int lan_port = commands::lan_server_port();

  bool ok = load("LAN sync server",
                 {"http://127.0.0.1:" + std::to_string(lan_port), "/lan/v1/sync/push", "/lan/v1/sync/pull", key, id});
  // Counts the rows in the company's database itself, apart from what the clients pulled. A failed
  // query prints -1 and fails the run.
  auto conn = open_company_connection(id);
  auto stored = db::query_one_row(*conn, "SELECT COUNT(*) FROM parties WHERE id LIKE 'c%-%'", {}, db::i64_0);
  std::printf("  the server PC holds %lld of %d, each once\n", static_cast<long long>(stored.ok() ? *stored : -1),
              kClients * kPerClient);
  ok &= stored.ok() && *stored == kClients * kPerClient;

  // The portal run carries the token from this login as its bearer, where the LAN run carried the
  // shop's key.
  auto http = net::HttpClient::with_timeout(std::chrono::seconds(10));
  auto login = http->send(net::Request::post(portal_url + "/api/auth/login")
                              .json(InJson{{"email", "owner@shop.in"}, {"password", "correct horse"}}));
  const std::string token = InJson::parse(login->body)["token"];
  // The &= still runs this load when the LAN half has failed, so both sets of timings are printed.
  ok &= load("ledgora-portal", {portal_url, "/api/sync/push", "/api/sync/pull", token, id});

  // Sync stops first, then the portal goes, and only then is the directory holding portal.db
  // deleted.
  commands::stop_sync_services();
  portal.reset();
  std::filesystem::remove_all(dir);
  return ok ? 0 : 1;
}
