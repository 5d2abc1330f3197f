// DbState: the open company, its id and its shared connection, each under a
// lock of its own. The two locks are never held together: opening sets the
// connection first and the id second; closing clears them in the same order.
//
// Every worker reaches the open company by one of three patterns:
//   with_company_conn        work on the shared connection, under its lock
//   with_fresh_company_conn  work on a private connection, no lock held
//   require_open_company_id  a copy of the id
#pragma once

#include <memory>
#include <optional>
#include <string>
#include <type_traits>

#include "app/connections.h"
#include "base/poison_mutex.h"
#include "base/result.h"
#include "records/db.h"

namespace ledgora {

inline constexpr const char* kNoCompanyOpen = "no company is currently open";
inline constexpr const char* kLockPoisoned = "lock poisoned";

struct DbState {
  PoisonMutex<std::optional<std::string>> company_id;
  PoisonMutex<std::unique_ptr<db::Connection>> conn;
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
  db::Connection conn = LG_TRY(open_company_connection(id));
  return work(conn);
}

}  // namespace ledgora
