// The database access layer: a thin RAII layer over SQLite's C interface.
//
// Three read shapes (query_one_row, query_optional_row, query_all_rows), one
// write shape (execute), seven typed column reads on Row, and every failure as
// an AppError of kind Database whose message is the layer's display text.
// Every value reaches SQL as a bound parameter.
//
// Thread-safety: a Connection is used by one thread at a time (the shared
// company connection under DbState's lock, every other connection by the call
// that opened it).
#pragma once

#include <sqlite3.h>

#include <cstdint>
#include <initializer_list>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <type_traits>
#include <unordered_map>
#include <variant>
#include <vector>

#include "base/result.h"

namespace ledgora::db {

inline constexpr const char* kNoRows = "Query returned no rows";

// One positional parameter: text, 64-bit integer, float, or NULL.
class Param {
 public:
  Param() = default;
  Param(std::nullopt_t) {}
  Param(const char* s) : v_(std::string(s)) {}
  Param(std::string s) : v_(std::move(s)) {}
  Param(std::string_view s) : v_(std::string(s)) {}
  Param(bool b) : v_(int64_t{b ? 1 : 0}) {}
  Param(int i) : v_(int64_t{i}) {}
  Param(long i) : v_(int64_t{i}) {}
  Param(long long i) : v_(int64_t{i}) {}
  Param(double d) : v_(d) {}
  template <class T>
  Param(const std::optional<T>& o) {
    if (o) *this = Param(*o);
  }

  // Text that is not copied: `s` must outlive the Param's binding (SQLite
  // copies it when it is bound).
  static Param view(std::string_view s) {
    Param p;
    p.v_ = s;
    return p;
  }

  using Value = std::variant<std::monostate, std::string, int64_t, double, std::string_view>;
  const Value& value() const { return v_; }

 private:
  Value v_;
};

using Params = std::vector<Param>;

// One result row; valid until the statement steps again.
class Row {
 public:
  explicit Row(sqlite3_stmt* stmt) : stmt_(stmt) {}

  int column_count() const;
  std::string column_name(int index) const;
  // SQLite storage class of a column (SQLITE_INTEGER ... SQLITE_NULL).
  int column_type(int index) const;

  Result<std::string> read_text(int index) const;
  Result<std::optional<std::string>> read_optional_text(int index) const;
  Result<int64_t> read_i64(int index) const;
  Result<std::optional<int64_t>> read_optional_i64(int index) const;
  Result<double> read_f64(int index) const;
  Result<std::optional<double>> read_optional_f64(int index) const;
  Result<bool> read_bool(int index) const;
  Result<std::vector<uint8_t>> read_blob(int index) const;

  sqlite3_stmt* raw() const { return stmt_; }

 private:
  Result<void> check_index(int index) const;
  AppError type_error(int index) const;
  sqlite3_stmt* stmt_;
};

class Connection;

// A prepared statement; finalized on destruction unless owned by the cache.
class Statement {
 public:
  Statement() = default;
  Statement(Statement&& o) noexcept;
  Statement& operator=(Statement&& o) noexcept;
  ~Statement();

  sqlite3_stmt* raw() const { return stmt_; }
  // Binds params by position with the layer's count rule.
  Result<void> bind(const Params& params);
  void reset();

 private:
  friend class Connection;
  Statement(sqlite3_stmt* stmt, bool* in_use) : stmt_(stmt), in_use_(in_use) {}
  sqlite3_stmt* stmt_ = nullptr;
  bool* in_use_ = nullptr;  // set: borrowed from the connection's cache
};

struct OpenOptions {
  int busy_timeout_ms = 5000;
  bool create = true;  // create a missing file (mode 0600)
  // For a file from outside (a backup being restored): SQLite's defensive
  // mode, trusted_schema off and no extension loading, set before the file
  // is read.
  bool defensive = false;
};

class Connection {
 public:
  // Opens read-write and sets journal_mode WAL, foreign_keys ON, busy timeout.
  // Every connection also has the SQL function contains_ci(text, needle):
  // LIKE '%needle%' for a needle without wildcards, ASCII case ignored.
  static Result<Connection> open(const std::string& path, const OpenOptions& options);
  // A private in-memory database, for tests and scratch work.
  static Result<Connection> open_memory();

  Connection(Connection&& o) noexcept;
  Connection& operator=(Connection&& o) noexcept;
  ~Connection();

  sqlite3* raw() const { return db_; }

  // Prepares the first statement of sql, reusing a cached one when it is free.
  Result<Statement> prepare(std::string_view sql);
  // Prepares without the cache (statements run once, such as DDL).
  Result<Statement> prepare_uncached(std::string_view sql);
  // Runs every statement of sql in turn (no parameters).
  Result<void> execute_batch(std::string_view sql);
  // The connection's last error as the layer's text.
  std::string last_error() const;
  bool in_transaction() const;
  int64_t last_insert_rowid() const;
  // Drops cached statements (before schema work that must not see them).
  void clear_cache();

 private:
  struct CachedStatement {
    sqlite3_stmt* stmt = nullptr;
    bool in_use = false;
  };
  Connection() = default;
  void close();
  sqlite3* db_ = nullptr;
  // Looked up by the SQL text as given, without copying it.
  struct SqlHash {
    using is_transparent = void;
    size_t operator()(std::string_view sql) const noexcept { return std::hash<std::string_view>{}(sql); }
  };
  std::unordered_map<std::string, std::unique_ptr<CachedStatement>, SqlHash, std::equal_to<>> cache_;
};

AppError error_from(sqlite3* db);

// Raises the connection's page cache to at least `kib` KiB (SQLite's
// default is 2,000), for a run of writes over a large file such as a sync's
// pages: pages stay cached across its transactions instead of being read
// again. Never lowers it; the cache fills only as pages are read.
Result<void> raise_page_cache(Connection& conn, int64_t kib);

// The whole database "main" as one consistent image (the bytes a copy of
// the file would hold, the write-ahead log's committed pages included), read
// inside one read transaction.
Result<std::string> serialize_database(Connection& conn);
// The same image written to a new file at path (made here, 0600), or into
// an empty file the caller has just made there (any other existing file is
// an error), page by page through SQLite's online backup,
// so memory stays small whatever the size. The copy is left in rollback
// journal mode. A failure removes the file.
Result<void> copy_database_to_file(Connection& conn, const std::string& path);

// --- The four shapes -------------------------------------------------------

template <class F>
using ReaderValue = typename std::invoke_result_t<F, const Row&>::value_type;

namespace detail {
// Steps once; answers 1 on a row, 0 when done, or the error.
Result<int> step(sqlite3_stmt* stmt);
}  // namespace detail

template <class F>
Result<ReaderValue<F>> query_one_row(Connection& conn, std::string_view sql, const Params& params,
                                     F&& reader) {
  Statement st = LG_TRY(conn.prepare(sql));
  LG_TRY(st.bind(params));
  int stepped = LG_TRY(detail::step(st.raw()));
  if (stepped == 0) {
    st.reset();
    return AppError::database(kNoRows);
  }
  auto value = reader(Row(st.raw()));
  st.reset();
  return value;
}

template <class F>
Result<std::optional<ReaderValue<F>>> query_optional_row(Connection& conn, std::string_view sql,
                                                         const Params& params, F&& reader) {
  Statement st = LG_TRY(conn.prepare(sql));
  LG_TRY(st.bind(params));
  int stepped = LG_TRY(detail::step(st.raw()));
  if (stepped == 0) {
    st.reset();
    return std::optional<ReaderValue<F>>();
  }
  auto value = reader(Row(st.raw()));
  st.reset();
  if (!value.ok()) return std::move(value).error();
  return std::optional<ReaderValue<F>>(std::move(value).value());
}

template <class F>
Result<std::vector<ReaderValue<F>>> query_all_rows(Connection& conn, std::string_view sql,
                                                   const Params& params, F&& reader) {
  Statement st = LG_TRY(conn.prepare(sql));
  LG_TRY(st.bind(params));
  std::vector<ReaderValue<F>> out;
  for (;;) {
    auto stepped = detail::step(st.raw());
    if (!stepped.ok()) return std::move(stepped).error();
    if (*stepped == 0) break;
    auto value = reader(Row(st.raw()));
    if (!value.ok()) {
      st.reset();
      return std::move(value).error();
    }
    out.push_back(std::move(value).value());
  }
  st.reset();
  return out;
}

// Runs a statement that returns no rows; answers the number of rows changed.
Result<int64_t> execute(Connection& conn, std::string_view sql, const Params& params = {});

// True when err is the one-row query's "no rows" failure.
bool is_no_rows(const AppError& err);

// Common one-column readers.
Result<std::string> text0(const Row& r);
Result<std::optional<std::string>> optional_text0(const Row& r);
Result<int64_t> i64_0(const Row& r);
Result<double> f64_0(const Row& r);

// Scope of a write transaction: BEGIN IMMEDIATE at the top level, a SAVEPOINT
// when a transaction is already open. Rolled back unless commit() succeeds.
class Transaction {
 public:
  static Result<Transaction> begin(Connection& conn);
  Transaction(Transaction&& o) noexcept;
  Transaction& operator=(Transaction&&) = delete;
  ~Transaction();
  Result<void> commit();

 private:
  Transaction(Connection* conn, std::string savepoint) : conn_(conn), savepoint_(std::move(savepoint)) {}
  Connection* conn_;
  std::string savepoint_;  // empty: top-level transaction
};

// One read snapshot over several statements: a deferred BEGIN at the top
// level (the snapshot starts with the first read), nothing when a
// transaction is already open. end() closes it; so does the destructor.
class ReadTransaction {
 public:
  static Result<ReadTransaction> begin(Connection& conn);
  ReadTransaction(ReadTransaction&& o) noexcept;
  ReadTransaction& operator=(ReadTransaction&&) = delete;
  ~ReadTransaction();
  Result<void> end();

 private:
  explicit ReadTransaction(Connection* conn) : conn_(conn) {}
  Connection* conn_;  // null: nothing to end
};

// Runs work inside a Transaction; commits when it succeeds.
template <class F>
auto in_transaction(Connection& conn, F&& work) -> decltype(work()) {
  Transaction tx = LG_TRY(Transaction::begin(conn));
  auto result = work();
  if (!result.ok()) return result;
  LG_TRY(tx.commit());
  return result;
}

}  // namespace ledgora::db
