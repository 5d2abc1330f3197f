// The two process-wide locks: the backup lock (one backup or clearing at a
// time) and the sync lock (one sync step at a time: the sync workers, the
// LAN sync server and clearing a shop's data). They guard no data.
//
// Lock order where several are held: backup lock, sync lock, DbState.conn.
// Nothing takes either of them while holding a DbState lock. A holder that
// fails abnormally leaves its lock broken for the rest of the process.
#pragma once

#include <optional>
#include <utility>

#include "base/poison_mutex.h"
#include "base/result.h"

namespace ledgora {

struct ProcessLockTag {};
using ProcessLock = PoisonMutex<ProcessLockTag>;
using ProcessLockGuard = ProcessLock::Guard;

inline constexpr const char* kBackupRunning = "A backup is already running";
inline constexpr const char* kSyncLockPoisoned = "sync lock poisoned";

inline ProcessLock& backup_lock() {
  static ProcessLock lock;
  return lock;
}

inline ProcessLock& sync_lock() {
  static ProcessLock lock;
  return lock;
}

// Takes the backup lock without waiting; busy or broken: Backup "A backup is
// already running".
inline Result<ProcessLockGuard> try_lock_backup() {
  ProcessLock::TryState state{};
  auto guard = backup_lock().try_lock(&state);
  if (!guard) return AppError::backup(kBackupRunning);
  return std::move(*guard);
}

// Waits for the sync lock; broken: Network "sync lock poisoned".
inline Result<ProcessLockGuard> lock_sync_mutex() {
  auto guard = sync_lock().lock();
  if (!guard) return AppError::network(kSyncLockPoisoned);
  return std::move(*guard);
}

// Takes the sync lock only when it is free; empty when it is busy or broken
// (the sync workers then skip their run).
inline std::optional<ProcessLockGuard> try_lock_sync() {
  ProcessLock::TryState state{};
  return sync_lock().try_lock(&state);
}

}  // namespace ledgora
