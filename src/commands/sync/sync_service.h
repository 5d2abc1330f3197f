// What the sync workers, the two transports and the LAN server share: the
// run's company, the private-connection steps (collect, record, cursors,
// last-sync stamp), the batch rule, the LAN settings of this PC, and the
// process-wide bookkeeping of sync threads and the LAN server.
//
// Every step of a run works on the company the run started with, on a
// private connection opened for the step; once another company is open (or
// none) a step fails with "no company is currently open".
#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "app/app_handle.h"
#include "app/db_state.h"
#include "base/result.h"
#include "net/http_client.h"
#include "records/db.h"
#include "records/json.h"
#include "records/sync_records.h"

namespace ledgora::commands {

inline constexpr int kLanSyncDefaultPort = 17890;
inline constexpr int64_t kSyncBatchRows = 500;
inline constexpr int kMaxPushBatches = 40;
inline constexpr const char* kMorePending = " (more pending \xE2\x80\x94 run Sync now again)";

// App preferences of the LAN sync.
inline constexpr const char* kLanPortPref = "lan_sync_port";      // both sides; absent: 17890
// The LAN keys: these names followed by "." and the shop's id (lan_keys.h);
// alone, the one key per PC of earlier versions.
inline constexpr const char* kLanServerKeyPref = "lan_sync_key";  // a server PC's keys
inline constexpr const char* kLanClientKeyPref = "shop_lan_key";  // a client PC's copies
inline constexpr const char* kServerIpPref = "shop_server_ip";

struct SyncRun {
  DbState& state;
  std::string company_id;
};

// The open company, as the run's company.
Result<SyncRun> begin_sync_run(DbState& state);

struct PushBatch {
  InJson changes;
  SyncCounts counts;
  std::string since;
};

// The changes since `sync.push_since` (start cursor when absent).
Result<PushBatch> load_push_changes(const SyncRun& run);
// Marks an accepted batch as pushed and advances the push cursor.
Result<void> record_push(const SyncRun& run, const PushBatch& batch);
// `sync.cursor`, or the start cursor.
Result<std::string> read_pull_cursor(const SyncRun& run);
Result<void> stamp_sync_last_at(const SyncRun& run);
// Applies a pulled page and stores its cursor (and an epoch of 1 or more)
// in one transaction; answers the rows received per table.
Result<SyncCounts> apply_pulled_page(const SyncRun& run, const InJson& changes, const std::string& cursor,
                                     std::optional<int64_t> epoch);
// Applies a change set on a server PC in one transaction: a row it writes
// takes the time it arrived, so that client PCs whose pull cursor passed its
// old stamp still get it and the next push passes it on.
Result<SyncCounts> apply_as_relay(db::Connection& conn, const InJson& changes);
// "sync.live_enabled" on the open company: off only for exactly "0".
Result<bool> live_sync_enabled(DbState& state);

// At least one paged table came back with a full page.
bool is_full_batch(const SyncCounts& counts);
// A request's reply body, as text for a failure message.
std::string reply_text(const net::Response& r);

// The LAN port of this PC (app preference, default 17890; 0 lets the
// server take any free port).
int lan_sync_port();
// True for 127/8, 10/8, 172.16/12, 192.168/16 and 169.254/16 (IPv4 only,
// also written as an IPv4-mapped IPv6 address) and ::1.
bool is_lan_caller(const std::string& address);

// Transports (cloud_sync.cpp, lan_client.cpp).
Result<SyncResult> cloud_sync_now(DbState& state, const std::string& api_base_url);
Result<SyncResult> cloud_sync_push(DbState& state, const std::string& api_base_url);
Result<SyncResult> lan_sync_now(DbState& state);
Result<SyncResult> lan_sync_push(DbState& state);

// Compares the portal's live epoch with the stored one; wipes the synced
// data and restarts both cursors when the portal's is higher. Answers
// whether it wiped.
Result<bool> check_live_epoch(db::Connection& conn, int64_t server_epoch);

// Worker threads in flight. The host waits for them (and stops the LAN
// server) before its DbState goes.
void stop_sync_services();

// The LAN server (lan_server.cpp): started on a server PC, at most one per
// process; stopped only by stop_sync_services.
void start_lan_server(DbState& state);
// The port the running LAN server listens on; 0 when none runs.
int lan_server_port();

}  // namespace ledgora::commands
