/*
 * Keeps finished private connections for reuse without letting one outlive the file it belongs to.
 * A worker notes the generation, takes an idle connection or opens one, and offers it back
 * afterwards. Closing the idle ones raises the generation, so connections still out at that moment
 * are refused on return.
 */
#include "app/db_state.h"

#include <sqlite3.h>
#include <sys/stat.h>

namespace ledgora {

// Waiting releases the mutex, so workers can still leave. A timeout changes nothing; after true,
// enter() blocks until end_replacing().
bool PrivateConnections::begin_replacing(std::chrono::milliseconds wait) {
  std::vector<Idle> closing;  // closed after the lock is released
  std::unique_lock<std::mutex> lock(mu_);
  if (!cv_.wait_for(lock, wait, [&] { return open_ == 0 && !replacing_; })) return false;
  replacing_ = true;
  closing.swap(idle_);
  ++generation_;
  lock.unlock();
  return true;
}

std::optional<db::Connection> PrivateConnections::take_idle(const std::string& path) {
  struct stat now {};
  const bool known = ::stat(path.c_str(), &now) == 0;
  // Declared before the lock, so these connections close after the mutex is released.
  std::vector<Idle> stale;
  std::optional<db::Connection> found;
  std::lock_guard<std::mutex> lock(mu_);
  for (auto it = idle_.begin(); it != idle_.end();) {
    if (it->path != path) {
      ++it;
      continue;
    }
    // A file renamed into place has another inode, which makes the old entry stale; a failed stat
    // does the same.
    const bool same_file = known && it->dev == now.st_dev && it->ino == now.st_ino;
    if (!same_file) {
      stale.push_back(std::move(*it));
      it = idle_.erase(it);
    } else if (!found) {
      found = std::move(it->conn);
      it = idle_.erase(it);
    } else {
      ++it;
    }
  }
  return found;
}

uint64_t PrivateConnections::generation() {
  std::lock_guard<std::mutex> lock(mu_);
  return generation_;
}

namespace {

// Outside a transaction, with no statement still stepping (which would keep
// its read snapshot).
bool at_rest(sqlite3* db) {
  if (!db || sqlite3_get_autocommit(db) == 0) return false;
  for (sqlite3_stmt* st = sqlite3_next_stmt(db, nullptr); st; st = sqlite3_next_stmt(db, st)) {
    if (sqlite3_stmt_busy(st)) return false;
  }
  return true;
}

}  // namespace

void PrivateConnections::give_back(const std::string& path, uint64_t generation, db::Connection conn) {
  if (!at_rest(conn.raw())) return;
  struct stat at {};
  if (::stat(path.c_str(), &at) != 0) return;
  std::lock_guard<std::mutex> lock(mu_);
  // Taken at generation 3 and returned after a drop made it 4, a connection is not kept.
  if (replacing_ || generation != generation_ || idle_.size() >= kMaxIdle) return;
  idle_.push_back(Idle{path, at.st_dev, at.st_ino, std::move(conn)});
}

void PrivateConnections::drop_idle() {
  std::vector<Idle> closing;
  std::lock_guard<std::mutex> lock(mu_);
  closing.swap(idle_);
  ++generation_;
}

// The lock ends with the call, so the company may close while the caller still holds the copy.
Result<std::string> require_open_company_id(DbState& state) {
  auto guard = state.company_id.lock();
  if (!guard) return AppError::database(kLockPoisoned);
  std::optional<std::string>& id = **guard;
  if (!id) return AppError::not_found(kNoCompanyOpen);
  return *id;
}

}  // namespace ledgora
