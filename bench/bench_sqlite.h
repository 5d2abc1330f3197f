// Plain SQLite for the benchmarks' hand-written side: a checked step and a
// prepared statement with chained binders.
#pragma once

#include <sqlite3.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

namespace bench_sqlite {

inline void check(int rc, sqlite3* db, const char* what) {
  if (rc != SQLITE_OK && rc != SQLITE_DONE && rc != SQLITE_ROW) {
    std::fprintf(stderr, "%s: %s\n", what, sqlite3_errmsg(db));
    std::abort();
  }
}

struct Stmt {
  sqlite3* db;
  sqlite3_stmt* st = nullptr;
  Stmt(sqlite3* d, const char* sql) : db(d) { check(sqlite3_prepare_v2(db, sql, -1, &st, nullptr), db, sql); }
  ~Stmt() { sqlite3_finalize(st); }
  Stmt(const Stmt&) = delete;
  Stmt& operator=(const Stmt&) = delete;

  Stmt& text(int i, const std::string& v) {
    sqlite3_bind_text(st, i, v.data(), static_cast<int>(v.size()), SQLITE_TRANSIENT);
    return *this;
  }
  Stmt& null(int i) {
    sqlite3_bind_null(st, i);
    return *this;
  }
  Stmt& real(int i, double v) {
    sqlite3_bind_double(st, i, v);
    return *this;
  }
  Stmt& integer(int i, int64_t v) {
    sqlite3_bind_int64(st, i, v);
    return *this;
  }
  // One step; the statement stays on its row until reset().
  int step() {
    int rc = sqlite3_step(st);
    check(rc, db, sqlite3_sql(st));
    return rc;
  }
  // Back to the start; the bindings stay.
  void reset() { sqlite3_reset(st); }
  // One step and back to the start, for a write; the bindings stay.
  void run() {
    step();
    reset();
  }
  // Steps to the end; answers a checksum of the rows' numbers and, in *rows,
  // their count.
  double drain(int64_t* rows = nullptr) {
    double sum = 0;
    int64_t n = 0;
    int rc;
    while ((rc = sqlite3_step(st)) == SQLITE_ROW) {
      ++n;
      for (int c = 0; c < sqlite3_column_count(st); ++c) sum += sqlite3_column_double(st, c);
    }
    check(rc, db, sqlite3_sql(st));
    reset();
    if (rows) *rows = n;
    return sum;
  }
};

}  // namespace bench_sqlite
