// What the sync workers, the two transports and the LAN server share: the
// run's company, the private-connection steps (collect, record, cursors,
// last-sync stamp), the batch rule, the LAN settings of this PC, and the
// process-wide bookkeeping of sync threads and the LAN server.
//
// Every step of a run works on the company the run started with, on a
// private connection opened for the step; once another company is open (or
// none) a step fails with "no company is currently open".
#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <unordered_set>

#include "app/app_handle.h"
#include "app/db_state.h"
#include "base/result.h"
#include "net/http_client.h"
#include "records/db.h"
#include "records/json.h"
#include "records/sync_changes.h"
#include "records/sync_records.h"

namespace ledgora::commands {

inline constexpr int kLanSyncDefaultPort = 17890;
// A run goes on page by page until nothing is left, within these bounds
// (each direction); past them its message says that more is pending.
inline constexpr int kMaxSyncPages = 400;
inline constexpr std::chrono::seconds kSyncRunTime{90};
inline constexpr const char* kMorePending = " (more pending \xE2\x80\x94 run Sync now again)";

// App preferences of the LAN sync.
inline constexpr const char* kLanPortPref = "lan_sync_port";      // both sides; absent: 17890
// The LAN keys: these names followed by "." and the shop's id (lan_keys.h);
// alone, the one key per PC of earlier versions.
inline constexpr const char* kLanServerKeyPref = "lan_sync_key";  // a server PC's keys
inline constexpr const char* kLanClientKeyPref = "shop_lan_key";  // a client PC's copies
inline constexpr const char* kServerIpPref = "shop_server_ip";
// This installation's name among the PCs of a shop (not secret): a client PC
// sends it with its LAN requests, so that the server PC does not send back
// what that PC pushed.
inline constexpr const char* kSyncPeerPref = "sync_peer_id";
inline constexpr const char* kLanPeerHeader = "X-Ledgora-Peer";

struct SyncRun {
  DbState& state;
  std::string company_id;
};

// The open company, as the run's company.
Result<SyncRun> begin_sync_run(DbState& state);

// The bounds of one run: pages and time.
class RunBounds {
 public:
  RunBounds() : start_(std::chrono::steady_clock::now()) {}
  // False once `pages` pages were done or the run's time is up.
  bool go_on(int pages) const {
    return pages < kMaxSyncPages && std::chrono::steady_clock::now() - start_ < kSyncRunTime;
  }

 private:
  std::chrono::steady_clock::time_point start_;
};

struct PushBatch {
  CollectedChanges collected;  // this PC's own writes (and what client PCs sent it) after the push place
  std::string since;           // the newest stamp pushed before
  bool resend = false;         // everything again, what came from the upstream too
  const InJson& changes() const { return collected.changes; }
  const SyncCounts& counts() const { return collected.counts; }
};

// The next page of this PC's writes after `sync.push_seq`, without what it
// pulled from its upstream; with it while the upstream is to be sent
// everything again (`sync.resend_all`, pc_identity.h).
// At most `limit` rows (fewer when a page of kSyncPageRows would be too large
// to send).
Result<PushBatch> load_push_changes(const SyncRun& run, int64_t limit = kSyncPageRows);
// Marks an accepted batch as pushed and advances the push place. A batch
// with nothing in it only moves the place past the entries it skipped.
Result<void> record_push(const SyncRun& run, const PushBatch& batch);
struct PushOutcome {
  SyncCounts counts;       // rows pushed, all batches
  std::string last_stamp;  // the newest stamp of the last batch sent; empty when none
  std::string since;       // the newest stamp pushed before the run
  bool more = false;       // the run's bounds stopped it with more to send
  int64_t left = 0;        // then: the changes still to send
};
// What a sync says when this PC's clock runs further ahead of the answering
// server's (its Date header) than received stamps may be: the other PCs hold
// back what is stamped here until the clocks agree. Empty otherwise, and for
// an answer without a readable Date.
std::string clock_lead_words(const net::Response& answer, std::string_view server);

// The words of a run its bounds stopped: what is left to push, when known.
std::string more_pending_words(const PushOutcome& pushed);
// What a receiver made of a push: taken, or refused as too large (413).
enum class PushSent { Taken, TooLarge };
// The largest push body each receiver takes (the portal's limit for a body
// that is not a backup, the LAN server's), and the room a request's members
// around the change set need.
inline constexpr size_t kPortalMaxBody = size_t(1) << 20;
inline constexpr size_t kLanServerMaxBody = size_t(64) << 20;
inline constexpr size_t kPushEnvelopeRoom = 4096;
// A LAN pull page's rows stop before this much text (at least one row, so a
// single larger row still goes), as the portal's pages do: with the rows
// they refer to and the answer's lists it stays far within the 64 MiB the
// LAN side takes in one body.
inline constexpr size_t kLanPullPageBytes = size_t(8) << 20;
// Sends batch after batch with `send` (which fails unless the receiver
// accepted the change set or refused it as too large) and records each,
// until nothing is left or the bounds stop it. A batch whose change set
// would pass max_body, or that the receiver refuses as too large, goes
// again in halves (down to one row: then the push fails, saying so).
Result<PushOutcome> push_pending(const SyncRun& run, const RunBounds& bounds, size_t max_body,
                                 const std::function<Result<PushSent>(const InJson& changes)>& send);
// `sync.cursor`, or the start cursor.
Result<std::string> read_pull_cursor(const SyncRun& run);
Result<void> stamp_sync_last_at(const SyncRun& run);
// Applies a pulled page and stores its cursor (and an epoch of 1 or more)
// in one transaction; answers the rows received per table.
Result<SyncCounts> apply_pulled_page(const SyncRun& run, const InJson& changes, const std::string& cursor,
                                     std::optional<int64_t> epoch);
// "sync.live_enabled" on the open company: off only for exactly "0".
Result<bool> live_sync_enabled(DbState& state);

// A joining PC's progress through its first pull: rows taken so far and,
// where the other side says, of how many.
using SyncProgress = std::function<void(int64_t rows, std::optional<int64_t> of)>;

// The rows of one run's pages, by table, key and stamp: a row a later page
// sends again costs a lookup, not an apply.
class SeenRows {
 public:
  // Takes out of `changes` the rows taken before in this run and notes the
  // rest; answers how many rows the page held.
  int64_t drop_seen(InJson& changes);

 private:
  std::unordered_set<std::string> seen_;
};
int64_t rows_in(const InJson& changes);

// A request's reply body, as text for a failure message.
std::string reply_text(const net::Response& r);

// The LAN port of this PC (app preference, default 17890; 0 lets the
// server take any free port).
int lan_sync_port();
// True for 127/8, 10/8, 172.16/12, 192.168/16 and 169.254/16 (IPv4 only,
// also written as an IPv4-mapped IPv6 address) and ::1.
bool is_lan_caller(const std::string& address);
// This installation's peer name (16 random bytes, hex), made on first use.
Result<std::string> sync_peer_id();
// `bytes` random bytes from the system's cryptographic source, as lower-case hex.
Result<std::string> random_hex(size_t bytes);

// Transports (cloud_sync.cpp, lan_client.cpp).
Result<SyncResult> cloud_sync_now(DbState& state, const std::string& api_base_url,
                                  const SyncProgress& progress = {});
Result<SyncResult> cloud_sync_push(DbState& state, const std::string& api_base_url);
// `api_base_url`: where the shop's key is asked again when the server PC
// refuses this PC's (empty: not asked).
Result<SyncResult> lan_sync_now(DbState& state, const std::string& api_base_url = {},
                                const SyncProgress& progress = {});
Result<SyncResult> lan_sync_push(DbState& state, const std::string& api_base_url = {});

// Compares the portal's live epoch with the stored one; wipes the synced
// data and restarts both cursors when the portal's is higher. Answers
// whether it wiped.
Result<bool> check_live_epoch(db::Connection& conn, int64_t server_epoch);
// The same on a private connection to the run's company.
Result<bool> check_run_epoch(const SyncRun& run, int64_t server_epoch);
// The epoch a reply names (`live_sync_epoch`, a 64-bit integer).
std::optional<int64_t> reply_epoch(const InJson& reply);

// A pull reply (the portal's or the server PC's): its change set (an empty
// object when it has none), the cursor it answers (`since`, the cursor that
// was sent, unless it names one as text) and its epoch.
struct PulledPage {
  InJson changes = InJson::object();
  std::string next;
  std::optional<int64_t> epoch;
  std::string clock_words;  // clock_lead_words of the answer
};
PulledPage read_pull_reply(const InJson& reply, const std::string& since);
// The stored `sync.live_epoch`, none unless 1 or more.
Result<std::optional<int64_t>> stored_live_epoch(db::Connection& conn);

// Worker threads in flight. The host waits for them (and stops the LAN
// server) before its DbState goes.
void stop_sync_services();

// The LAN server (lan_server.cpp): started on a server PC, at most one per
// process; stopped only by stop_sync_services.
void start_lan_server(DbState& state);
// The port the running LAN server listens on; 0 when none runs.
int lan_server_port();

}  // namespace ledgora::commands
