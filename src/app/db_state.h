// DbState: the open company, its id and its shared connection, each under a
// lock of its own. The two locks are never held together: opening sets the
// connection first and the id second; closing clears them in the same order.
//
// Every worker reaches the open company by one of three patterns:
//   with_company_conn        work on the shared connection, under its lock
//   with_fresh_company_conn  work on a private connection, no lock held
//   require_open_company_id  a copy of the id
//
// Private connections are open beside the command thread (the reports run on
// the bridge's pool), so whatever puts another file under the company's name
// (a restore) first waits for them to close: one still open on the old file
// would, as it closed, take the new file's log for its own. A private
// connection whose work is done stays open, idle, for the next piece of work
// on the same file; those are closed first.
#pragma once

#include <memory>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <optional>
#include <string>
#include <type_traits>
#include <vector>

#include <sys/types.h>

#include "app/connections.h"
#include "base/poison_mutex.h"
#include "base/result.h"
#include "records/db.h"

namespace ledgora {

inline constexpr const char* kNoCompanyOpen = "no company is currently open";
inline constexpr const char* kLockPoisoned = "lock poisoned";

// The private connections open to the company's file, counted (a thread may
// open one inside another); while the file is replaced, new ones wait.
// A connection whose work has finished is kept idle for the next piece of
// work on the same file (opening one reads the whole schema again); idle
// ones are closed before the file is replaced and when the company closes.
class PrivateConnections {
 public:
  void enter() {
    std::unique_lock<std::mutex> lock(mu_);
    cv_.wait(lock, [&] { return !replacing_; });
    ++open_;
  }
  void leave() {
    {
      std::lock_guard<std::mutex> lock(mu_);
      --open_;
    }
    cv_.notify_all();
  }
  // True when, within `wait`, none is open; new ones then wait until
  // end_replacing().
  bool begin_replacing(std::chrono::milliseconds wait);
  void end_replacing() {
    {
      std::lock_guard<std::mutex> lock(mu_);
      replacing_ = false;
    }
    cv_.notify_all();
  }

  // An idle connection to `path` while that path is still the file it was
  // opened on (same device and inode), else none.
  std::optional<db::Connection> take_idle(const std::string& path);
  // Marks a connection taken or opened now; give_back keeps it only when the
  // idle ones have not been dropped since.
  uint64_t generation();
  // Keeps `conn` idle when it is at rest (no transaction, no statement
  // stepping), there is room, no replacement is under way and none was since
  // `generation`; otherwise it closes here.
  void give_back(const std::string& path, uint64_t generation, db::Connection conn);
  // Closes every idle connection.
  void drop_idle();

 private:
  static constexpr size_t kMaxIdle = 4;
  struct Idle {
    std::string path;
    dev_t dev = 0;
    ino_t ino = 0;
    db::Connection conn;
  };

  std::mutex mu_;
  std::condition_variable cv_;
  int open_ = 0;           // guarded by mu_
  bool replacing_ = false;  // guarded by mu_
  std::vector<Idle> idle_;  // guarded by mu_
  uint64_t generation_ = 0;  // guarded by mu_; counts drops of the idle ones
};

struct DbState {
  PoisonMutex<std::optional<std::string>> company_id;
  PoisonMutex<std::unique_ptr<db::Connection>> conn;
  // Entered by every with_fresh_company_conn while its connection is open,
  // before the two locks above; a restore waits for it to be empty.
  PrivateConnections private_connections;
};

template <class F>
using WorkResult = std::invoke_result_t<F, db::Connection&>;

template <class F>
WorkResult<F> with_company_conn(DbState& state, F&& work) {
  auto guard = state.conn.lock();
  if (!guard) return AppError::database(kLockPoisoned);
  std::unique_ptr<db::Connection>& conn = **guard;
  if (!conn) return AppError::not_found(kNoCompanyOpen);
  return work(*conn);
}

Result<std::string> require_open_company_id(DbState& state);

template <class F>
WorkResult<F> with_fresh_company_conn(DbState& state, F&& work) {
  struct Counted {
    PrivateConnections& all;
    explicit Counted(PrivateConnections& a) : all(a) { all.enter(); }
    ~Counted() { all.leave(); }
  } counted(state.private_connections);
  std::string id;
  {
    auto guard = state.company_id.lock();
    if (!guard) return AppError::database(kLockPoisoned);
    std::optional<std::string>& open_id = **guard;
    if (!open_id) return AppError::not_found(kNoCompanyOpen);
    id = *open_id;
  }
  {
    auto guard = state.conn.lock();
    if (!guard) return AppError::database(kLockPoisoned);
    if (!**guard) return AppError::not_found(kNoCompanyOpen);
  }
  const std::string path = LG_TRY(company_db_path(id));
  const uint64_t generation = state.private_connections.generation();
  std::optional<db::Connection> idle = state.private_connections.take_idle(path);
  db::Connection conn = idle ? std::move(*idle) : LG_TRY(open_company_connection(id));
  auto result = work(conn);
  state.private_connections.give_back(path, generation, std::move(conn));
  return result;
}

}  // namespace ledgora
