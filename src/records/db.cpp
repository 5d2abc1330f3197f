/*
 * Wraps SQLite connections, statements, rows and transactions, and keeps a process-wide record of
 * which files are open and which are damaged. Connection::open prepares the file and registers it;
 * a statement is then prepared, bound, stepped and read through Row, with failures turned into
 * AppError. Errors that mean damage mark the file by path, and later writes through registered
 * connections to that path are refused, while reads still go on. Writes outside a transaction, and
 * the start and commit of an outermost one, also check that the file is still the one that was
 * opened. Large files are checked on background threads, which share their state under a mutex.
 */
#include "records/db.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <map>
#include <mutex>
#include <set>
#include <cerrno>
#include <cstring>
#include <thread>

#include "base/ascii.h"
#include "base/clock.h"
#include "base/test_pause.h"
#include "base/utf8.h"
#include "records/db_safety.h"

namespace ledgora::db {
namespace {

// Gives the type word used in Row::type_error; SQLITE_NULL takes the default branch.
const char* storage_class_name(int type) {
  switch (type) {
    case SQLITE_INTEGER: return "Integer";
    case SQLITE_FLOAT: return "Real";
    case SQLITE_TEXT: return "Text";
    case SQLITE_BLOB: return "Blob";
    default: return "Null";
  }
}

// When the cache reaches this size, Connection::prepare drops the statements not in use before
// adding another.
constexpr size_t kMaxCachedStatements = 512;

// contains_ci(haystack, needle): 1 when needle occurs in haystack, ASCII
// letters compared without case — what LIKE '%needle%' answers for a needle
// without wildcards, at a fraction of its cost. NULL haystack: 0.
void contains_ci(sqlite3_context* ctx, int, sqlite3_value** argv) {
  // A NULL needle answers 0 as well, so the function itself does not return NULL.
  if (sqlite3_value_type(argv[0]) == SQLITE_NULL || sqlite3_value_type(argv[1]) == SQLITE_NULL) {
    sqlite3_result_int(ctx, 0);
    return;
  }
  // The text is fetched before its length: sqlite3_value_text may convert the value to UTF-8, and
  // sqlite3_value_bytes then gives the length of the converted form.
  const char* hay = reinterpret_cast<const char*>(sqlite3_value_text(argv[0]));
  size_t hay_len = static_cast<size_t>(sqlite3_value_bytes(argv[0]));
  const char* needle = reinterpret_cast<const char*>(sqlite3_value_text(argv[1]));
  size_t needle_len = static_cast<size_t>(sqlite3_value_bytes(argv[1]));
  // An empty needle is found in whatever is not NULL, as LIKE '%%' would answer. It also has to
  // leave here because needle[0] is read below.
  if (needle_len == 0) {
    sqlite3_result_int(ctx, 1);
    return;
  }
  if (!hay || needle_len > hay_len) {
    sqlite3_result_int(ctx, 0);
    return;
  }
  // The first byte is compared alone to skip most positions cheaply. For "Steel Rod" and "ROD" the
  // lengths are 9 and 3, so i may run from 0 to 6; the first hit is at 6, k reaches 3 and the
  // answer is 1. Bytes outside ASCII letters must match exactly.
  const char first = ascii_lower(needle[0]);
  for (size_t i = 0; i + needle_len <= hay_len; ++i) {
    if (ascii_lower(hay[i]) != first) continue;
    size_t k = 1;
    while (k < needle_len && ascii_lower(hay[i + k]) == ascii_lower(needle[k])) ++k;
    if (k == needle_len) {
      sqlite3_result_int(ctx, 1);
      return;
    }
  }
  sqlite3_result_int(ctx, 0);
}

// sync_stamp(): the stamp of a write made now. The delete triggers of older
// builds call it, until opening the file makes them again in plain SQL.
void sync_stamp(sqlite3_context* ctx, int, sqlite3_value**) {
  const std::string stamp = now_rfc3339();
  // SQLITE_TRANSIENT makes SQLite take its own copy, since stamp is gone once this function
  // returns.
  sqlite3_result_text(ctx, stamp.c_str(), static_cast<int>(stamp.size()), SQLITE_TRANSIENT);
}

// Both functions are marked innocuous because a connection opened with the defensive option turns
// the trusted schema off, and SQLite then refuses unmarked functions inside triggers and views.
// contains_ci is also deterministic; sync_stamp is not, as it reads the clock.
Result<void> register_functions(sqlite3* db) {
  if (sqlite3_create_function_v2(db, "contains_ci", 2, SQLITE_UTF8 | SQLITE_DETERMINISTIC | SQLITE_INNOCUOUS,
                                 nullptr, contains_ci, nullptr, nullptr, nullptr) != SQLITE_OK) {
    return error_from(db);
  }
  if (sqlite3_create_function_v2(db, "sync_stamp", 0, SQLITE_UTF8 | SQLITE_INNOCUOUS, nullptr, sync_stamp, nullptr,
                                 nullptr, nullptr) != SQLITE_OK) {
    return error_from(db);
  }
  return {};
}

}  // namespace

namespace {

// The file of an open connection, as it was when opened.
struct OpenFile {
  std::string path;
  // Device and inode tell the file itself apart from its name, so a different file put at the same
  // path is noticed.
  uint64_t dev = 0, ino = 0;
};

// Damage is kept by path, so it applies to all registered connections on that path and outlives
// them; open files are kept by connection handle. Paths are compared as text, so one file spelt in
// two ways counts as two.
struct FileStates {
  std::mutex mu;
  std::set<std::string> damaged;          // guarded by mu
  std::map<const sqlite3*, OpenFile> open;  // guarded by mu
};

// Never destroyed: connections held by other static objects close during exit,
// after a function-local static here would already be gone.
FileStates& file_states() {
  static FileStates* states = new FileStates;
  return *states;
}

// SQLite gives the full path of the file. An in-memory database has none, and the result is then
// empty.
std::string main_file(sqlite3* db) {
  const char* name = db ? sqlite3_db_filename(db, "main") : nullptr;
  return name ? name : "";
}

// The low byte of an extended code is its primary code: SQLITE_CORRUPT_VTAB is 267, and 267 & 0xff
// is 11, which is SQLITE_CORRUPT.
bool is_damage_code(int rc) { return (rc & 0xff) == SQLITE_CORRUPT || (rc & 0xff) == SQLITE_NOTADB; }

// Refuses a statement that writes into a damaged file.
Result<void> refuse_damaged_write(sqlite3_stmt* stmt) {
  // SQLite counts ROLLBACK and RELEASE as read-only, so a transaction can still be undone after
  // the file was marked damaged.
  if (sqlite3_stmt_readonly(stmt)) return {};
  FileStates& st = file_states();
  std::lock_guard<std::mutex> lock(st.mu);
  auto it = st.open.find(sqlite3_db_handle(stmt));
  // A connection missing from the map passes: it is in memory, or Connection::open has not
  // finished setting it up.
  if (it == st.open.end() || !st.damaged.count(it->second.path)) return {};
  return AppError::database(damaged_file_text(it->second.path));
}

// Runs quick_check on an open connection: a damaged file is marked, a sound
// one (a backup put back, say) loses its mark.
void quick_check(sqlite3* db, const std::string& path) {
  sqlite3_stmt* stmt = nullptr;
  // Both stay false when the check could not give an answer, for example because the file was
  // busy. The mark then stays as it was.
  bool damaged = false, sound = false;
  if (sqlite3_prepare_v2(db, "PRAGMA quick_check", -1, &stmt, nullptr) != SQLITE_OK) {
    damaged = is_damage_code(sqlite3_errcode(db));
  } else {
    int rc = sqlite3_step(stmt);
    // quick_check answers with a single row "ok" for a sound file, otherwise with rows that
    // describe problems, so the first row decides.
    const unsigned char* first = rc == SQLITE_ROW ? sqlite3_column_text(stmt, 0) : nullptr;
    sound = first && std::strcmp(reinterpret_cast<const char*>(first), "ok") == 0;
    damaged = rc == SQLITE_ROW ? !sound : is_damage_code(rc);
  }
  sqlite3_finalize(stmt);
  FileStates& st = file_states();
  // The check can take long on a big file, so it runs before the lock is taken and mu is held only
  // to change the mark.
  std::lock_guard<std::mutex> lock(st.mu);
  if (damaged) st.damaged.insert(path);
  if (sound) st.damaged.erase(path);
}

// Refuses a write into a damaged file or one no longer at its path.
Result<void> check_writable(sqlite3* db) {
  OpenFile file;
  {
    FileStates& st = file_states();
    std::lock_guard<std::mutex> lock(st.mu);
    auto it = st.open.find(db);
    if (it == st.open.end()) return {};
    if (st.damaged.count(it->second.path)) return AppError::database(damaged_file_text(it->second.path));
    // The entry is copied so that the file system call below runs without mu held.
    file = it->second;
  }
  struct stat now {};
  // On Unix a removed or replaced file can still be written through an open descriptor. Such
  // writes would succeed and then vanish with the old file, so a missing path, another device or
  // inode, or a link count of zero refuses the write.
  if (::stat(file.path.c_str(), &now) != 0 || static_cast<uint64_t>(now.st_dev) != file.dev ||
      static_cast<uint64_t>(now.st_ino) != file.ino || now.st_nlink == 0) {
    return AppError::io("the data file " + file.path + " was removed or replaced while open: the change was not saved");
  }
  return {};
}

}  // namespace

// Compares device and inode instead of names, so a file reached through a symbolic link or another
// spelling is still found. A path with no file behind it answers false.
bool open_in_process(const std::string& path) {
  struct stat at {};
  if (::stat(path.c_str(), &at) != 0) return false;
  FileStates& st = file_states();
  std::lock_guard<std::mutex> lock(st.mu);
  for (const auto& [db, file] : st.open) {
    if (file.dev == static_cast<uint64_t>(at.st_dev) && file.ino == static_cast<uint64_t>(at.st_ino)) return true;
  }
  return false;
}

bool file_damaged(const std::string& path) {
  FileStates& st = file_states();
  std::lock_guard<std::mutex> lock(st.mu);
  return st.damaged.count(path) > 0;
}

void mark_file_damaged(const std::string& path) {
  // An in-memory database has an empty path, and marking that would mean nothing.
  if (path.empty()) return;
  FileStates& st = file_states();
  std::lock_guard<std::mutex> lock(st.mu);
  st.damaged.insert(path);
}

std::string damaged_file_text(const std::string& path) {
  return "the data file " + path + " is damaged: nothing more is saved into it — restore a backup";
}

// Uses a plain read-only connection of its own instead of Connection::open, so the check neither
// changes the journal mode nor appears among the open files. If the file cannot be opened, its
// mark is left alone.
void check_file_now(const std::string& path) {
  sqlite3* db = nullptr;
  if (sqlite3_open_v2(path.c_str(), &db, SQLITE_OPEN_READONLY | SQLITE_OPEN_NOMUTEX, nullptr) == SQLITE_OK) {
    sqlite3_busy_timeout(db, 5000);
    quick_check(db, path);
  }
  // SQLite usually hands back a handle even when opening fails, so it is closed on both paths;
  // closing a null handle does nothing.
  sqlite3_close_v2(db);
}

namespace {

// Large files are checked off the caller's thread, one check per file at a
// time: an open during a check asks for one more run after it, so the file
// as it is now (a backup put back, say) is what gets marked. The checks end
// before the process does.
struct BackgroundChecks {
  std::mutex mu;
  std::map<std::string, bool> running;  // path -> another run asked for; guarded by mu
  std::vector<std::thread> threads;     // guarded by mu
  std::vector<std::thread::id> finished;  // guarded by mu; joined at the next start
  ~BackgroundChecks() {
    std::vector<std::thread> all;
    {
      std::lock_guard<std::mutex> lock(mu);
      // The threads are taken out under the lock but joined without it: run_checks needs mu to
      // finish, so joining while holding it would deadlock.
      all.swap(threads);
    }
    for (auto& t : all) {
      if (t.joinable()) t.join();
    }
  }
};

BackgroundChecks& background_checks() {
  (void)file_states();  // built first; it outlives the checks
  static BackgroundChecks checks;
  return checks;
}

// Body of a checking thread. An open that arrives during a check sets the path's flag to true;
// when the check ends, the flag goes back to false and the file is checked again. Several opens
// during one check lead to a single extra run.
void run_checks(BackgroundChecks& checks, const std::string& path) {
  for (;;) {
    check_file_now(path);
    std::lock_guard<std::mutex> lock(checks.mu);
    auto it = checks.running.find(path);
    if (it->second) {
      it->second = false;
      continue;
    }
    // Clearing the entry and reporting the thread happen under one lock, so a later open either
    // finds the check running and asks for another run, or finds no entry and starts a thread.
    checks.running.erase(it);
    // A thread cannot join itself, so it leaves its id for join_finished.
    checks.finished.push_back(std::this_thread::get_id());
    return;
  }
}

// Joins the threads whose checks have ended; called with mu held.
void join_finished(BackgroundChecks& checks) {
  for (std::thread::id id : checks.finished) {
    auto it = std::find_if(checks.threads.begin(), checks.threads.end(),
                           [id](const std::thread& t) { return t.get_id() == id; });
    if (it == checks.threads.end()) continue;
    // A thread lists its id while holding mu and then just returns. Since mu is held here, that
    // thread has already let go of it, and the join waits briefly at most.
    it->join();
    checks.threads.erase(it);
  }
  checks.finished.clear();
}

}  // namespace

// Small files are checked on the caller's own connection before this returns, so their mark is up
// to date. For larger ones the call returns at once, and writes are let through until the
// background check finds damage.
void check_at_open(Connection& conn) {
  const std::string path = main_file(conn.raw());
  struct stat st {};
  if (path.empty() || ::stat(path.c_str(), &st) != 0) return;
  if (st.st_size <= kQuickCheckMaxBytes) {
    quick_check(conn.raw(), path);
    return;
  }
  BackgroundChecks& checks = background_checks();
  std::lock_guard<std::mutex> lock(checks.mu);
  join_finished(checks);
  // If the path already has an entry, nothing is inserted and started is false; the running thread
  // is then asked for one more run.
  auto [it, started] = checks.running.try_emplace(path, false);
  if (!started) {
    it->second = true;
    return;
  }
  // The path is copied into the thread, while checks is held by reference, which works because its
  // destructor joins the threads first.
  checks.threads.emplace_back([&checks, path] { run_checks(checks, path); });
}

// SQLite takes a zero-byte file for a new database and would open it without complaint, showing a
// shop with no data. A missing file passes this test and is left to the open itself.
Result<void> refuse_empty_file(const std::string& path) {
  struct stat st {};
  if (::stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode) && st.st_size == 0) {
    return AppError::database("the shop file " + path +
                              " is empty: it is not opened and is left as it is — restore a backup");
  }
  return {};
}

AppError not_a_database(const std::string& path) {
  return AppError::database("the data file " + path + " is not a database: it is left as it is — restore a backup");
}

// Reads the connection's last error, so call it before another SQLite call replaces that error. A
// damage code also marks the file, which locks the mutex of file_states(), so the caller must not
// hold it.
AppError error_from(sqlite3* db) {
  const char* msg = db ? sqlite3_errmsg(db) : "out of memory";
  if (db && is_damage_code(sqlite3_errcode(db))) mark_file_damaged(main_file(db));
  return AppError::database(msg ? msg : "unknown database error");
}

// --- Row ---------------------------------------------------------------------

int Row::column_count() const { return sqlite3_column_count(stmt_); }

std::string Row::column_name(int index) const {
  const char* name = sqlite3_column_name(stmt_, index);
  return name ? name : "";
}

int Row::column_type(int index) const { return sqlite3_column_type(stmt_, index); }

// SQLite leaves reading a column outside the range undefined, so the readers below call this
// before they touch the value.
Result<void> Row::check_index(int index) const {
  if (index < 0 || index >= column_count()) {
    return AppError::database("Invalid column index: " + std::to_string(index));
  }
  return {};
}

AppError Row::type_error(int index) const {
  return AppError::database(std::string("Invalid column type ") +
                            storage_class_name(column_type(index)) + " at index: " +
                            std::to_string(index) + ", name: " + column_name(index));
}

// The storage class is checked first because sqlite3_column_text would quietly turn a number into
// text.
Result<std::optional<std::string>> Row::read_optional_text(int index) const {
  LG_TRY(check_index(index));
  int type = column_type(index);
  if (type == SQLITE_NULL) return std::optional<std::string>();
  if (type != SQLITE_TEXT) return type_error(index);
  const auto* bytes = reinterpret_cast<const char*>(sqlite3_column_text(stmt_, index));
  // Asked for after the text, so the length belongs to the UTF-8 form. Using it instead of a
  // terminator keeps zero bytes inside the text.
  int len = sqlite3_column_bytes(stmt_, index);
  std::string_view view(bytes ? bytes : "", static_cast<size_t>(len));
  // SQLite does not verify that stored text is valid UTF-8, so it is checked before it goes
  // further.
  if (auto bad = utf8_error(view)) {
    return AppError::database("Conversion error from type Text at index: " +
                              std::to_string(index) + ", " + *bad);
  }
  return std::optional<std::string>(std::string(view));
}

Result<std::string> Row::read_text(int index) const {
  LG_TRY(check_index(index));
  // NULL is refused here as a type error, so the optional below is filled and can be dereferenced.
  if (column_type(index) != SQLITE_TEXT) return type_error(index);
  auto v = LG_TRY(read_optional_text(index));
  return std::move(*v);
}

Result<std::optional<int64_t>> Row::read_optional_i64(int index) const {
  LG_TRY(check_index(index));
  int type = column_type(index);
  if (type == SQLITE_NULL) return std::optional<int64_t>();
  if (type != SQLITE_INTEGER) return type_error(index);
  return std::optional<int64_t>(sqlite3_column_int64(stmt_, index));
}

Result<int64_t> Row::read_i64(int index) const {
  LG_TRY(check_index(index));
  if (column_type(index) != SQLITE_INTEGER) return type_error(index);
  return static_cast<int64_t>(sqlite3_column_int64(stmt_, index));
}

Result<std::optional<double>> Row::read_optional_f64(int index) const {
  LG_TRY(check_index(index));
  int type = column_type(index);
  if (type == SQLITE_NULL) return std::optional<double>();
  // A whole number may be stored as an integer even where fractions are expected, so 5 reads as
  // 5.0. Text that looks like a number is still a type error.
  if (type == SQLITE_INTEGER) return std::optional<double>(static_cast<double>(sqlite3_column_int64(stmt_, index)));
  if (type != SQLITE_FLOAT) return type_error(index);
  return std::optional<double>(sqlite3_column_double(stmt_, index));
}

Result<double> Row::read_f64(int index) const {
  LG_TRY(check_index(index));
  if (column_type(index) == SQLITE_NULL) return type_error(index);
  auto v = LG_TRY(read_optional_f64(index));
  return *v;
}

Result<bool> Row::read_bool(int index) const {
  int64_t v = LG_TRY(read_i64(index));
  // A nonzero integer reads as true, negative ones included; NULL and other types have already
  // failed in read_i64.
  return v != 0;
}

Result<std::vector<uint8_t>> Row::read_blob(int index) const {
  LG_TRY(check_index(index));
  int type = column_type(index);
  if (type != SQLITE_BLOB) return type_error(index);
  const auto* p = static_cast<const uint8_t*>(sqlite3_column_blob(stmt_, index));
  int len = sqlite3_column_bytes(stmt_, index);
  // For an empty blob SQLite returns a null pointer with length 0, which gives an empty vector.
  return std::vector<uint8_t>(p, p + len);
}

// --- Statement ---------------------------------------------------------------

Statement::Statement(Statement&& o) noexcept
    : stmt_(std::exchange(o.stmt_, nullptr)), in_use_(std::exchange(o.in_use_, nullptr)) {}

Statement& Statement::operator=(Statement&& o) noexcept {
  if (this != &o) {
    this->~Statement();
    stmt_ = std::exchange(o.stmt_, nullptr);
    in_use_ = std::exchange(o.in_use_, nullptr);
  }
  return *this;
}

Statement::~Statement() {
  if (!stmt_) return;
  // A set in_use_ means the statement is borrowed from the connection's cache: it is reset and its
  // flag cleared for the next user. Without one, this object owns the statement and finalizes it.
  // The flag lives in the cache entry, so a borrowed statement must not outlive its connection.
  if (in_use_) {
    sqlite3_reset(stmt_);
    *in_use_ = false;
  } else {
    sqlite3_finalize(stmt_);
  }
  stmt_ = nullptr;
}

// Rewinds the statement for another run; SQLite keeps the bound values until they are bound again.
void Statement::reset() { sqlite3_reset(stmt_); }

// Binds by position and insists on an exact count. A cached statement keeps its old values, so a
// parameter left out would silently reuse one from an earlier call.
Result<void> Statement::bind(const Params& params) {
  int declared = sqlite3_bind_parameter_count(stmt_);
  int taken = 0;
  for (const Param& p : params) {
    int index = taken + 1;
    if (index > declared) {
      // Going one past the declared count makes the test after the loop fail. With 2 declared and
      // 4 passed, the third sets taken to 3 and the message says got 3, needed 2.
      taken = index;
      break;
    }
    int rc = SQLITE_OK;
    const auto& v = p.value();
    if (std::holds_alternative<std::monostate>(v)) {
      rc = sqlite3_bind_null(stmt_, index);
    } else if (const auto* s = std::get_if<std::string>(&v)) {
      // The text is copied by SQLite, so the params may be gone by the time the statement runs.
      rc = sqlite3_bind_text64(stmt_, index, s->data(), s->size(), SQLITE_TRANSIENT, SQLITE_UTF8);
    } else if (const auto* view = std::get_if<std::string_view>(&v)) {
      rc = sqlite3_bind_text64(stmt_, index, view->data(), view->size(), SQLITE_TRANSIENT, SQLITE_UTF8);
    } else if (const auto* i = std::get_if<int64_t>(&v)) {
      rc = sqlite3_bind_int64(stmt_, index, *i);
    } else {
      const double d = std::get<double>(v);
      // Parameters before the refused number stay bound, so the statement must not be run after an
      // error from here.
      if (!number_storable(d)) {
        return AppError::invalid(std::string("invalid value: number out of range, expected a number within ") +
                                 kNumberRangeWords);
      }
      rc = sqlite3_bind_double(stmt_, index, d);
    }
    if (rc != SQLITE_OK) return error_from(sqlite3_db_handle(stmt_));
    taken = index;
  }
  if (taken != declared) {
    return AppError::database("Wrong number of parameters passed to query. Got " +
                              std::to_string(taken) + ", needed " + std::to_string(declared));
  }
  return {};
}

// --- Connection --------------------------------------------------------------

Result<Connection> Connection::open(const std::string& path, const OpenOptions& options) {
  if (options.create) {
    // Company and application databases hold tokens and passwords: 0600.
    // SQLite gives its -wal and -shm files the main file's mode. O_EXCL: an
    // existing file is never opened here, since closing any descriptor of a
    // file drops every lock this process holds on it, SQLite's included.
    int fd = ::open(path.c_str(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
    // A failure is ignored on purpose: the usual one is that the file exists already, and others
    // show up when SQLite opens the path.
    if (fd >= 0) ::close(fd);
  }
  // conn owns the handle from the open call on, so the early returns below close it through the
  // destructor.
  Connection conn;
  // SQLITE_OPEN_NOMUTEX leaves out SQLite's own locking of the connection, so two threads must not
  // use it at the same time. Without the create flag a missing file is an error.
  int flags = SQLITE_OPEN_READWRITE | SQLITE_OPEN_NOMUTEX;
  if (options.create) flags |= SQLITE_OPEN_CREATE;
  int rc = sqlite3_open_v2(path.c_str(), &conn.db_, flags, nullptr);
  if (rc != SQLITE_OK) {
    AppError err = error_from(conn.db_);
    return err;
  }
  // With extended codes off, sqlite3_errcode gives plain values, which the comparisons with
  // SQLITE_BUSY and SQLITE_NOTADB below rely on.
  sqlite3_extended_result_codes(conn.db_, 0);
  if (options.defensive) {
    sqlite3_db_config(conn.db_, SQLITE_DBCONFIG_DEFENSIVE, 1, nullptr);
    sqlite3_db_config(conn.db_, SQLITE_DBCONFIG_TRUSTED_SCHEMA, 0, nullptr);
    sqlite3_db_config(conn.db_, SQLITE_DBCONFIG_ENABLE_LOAD_EXTENSION, 0, nullptr);
  }
  const std::string file = main_file(conn.db_);
  // The file's identity is taken before the first statement but registered at the end of the
  // set-up, so a connection that fails on the way leaves no entry behind.
  struct stat at_open {};
  const bool known = !file.empty() && ::stat(file.c_str(), &at_open) == 0;
  // The busy wait is in place before the first statement: switching a new or
  // rollback-journal file to WAL takes a lock that another connection (a
  // second first-time open, a writer) may hold for a moment.
  if (sqlite3_busy_timeout(conn.db_, options.busy_timeout_ms) != SQLITE_OK) return error_from(conn.db_);
  // Two connections switching one new file to WAL at once deadlock on its
  // lock, and SQLite refuses one of them at once instead of letting it wait;
  // that one waits and tries again within the busy timeout.
  const auto give_up = std::chrono::steady_clock::now() + std::chrono::milliseconds(options.busy_timeout_ms);
  for (;;) {
    auto mode = query_one_row(conn, "PRAGMA journal_mode = WAL", {}, text0);
    if (mode.ok()) break;
    // The statement's clean-up may have replaced the connection's error code.
    if (sqlite3_errcode(conn.db_) == SQLITE_NOTADB || mode.error().message == sqlite3_errstr(SQLITE_NOTADB)) {
      return not_a_database(path);
    }
    if (sqlite3_errcode(conn.db_) != SQLITE_BUSY || std::chrono::steady_clock::now() >= give_up) {
      return std::move(mode).error();
    }
    // The short pause keeps the loop from spinning. The deadline is tested before sleeping, so the
    // wait can run slightly past the busy timeout.
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  LG_TRY(conn.execute_batch("PRAGMA foreign_keys = ON"));
  // Statement journals and temporary tables stay in memory: an upsert inside
  // a transaction would otherwise write a temporary file for every row.
  LG_TRY(conn.execute_batch("PRAGMA temp_store = MEMORY"));
  LG_TRY(register_functions(conn.db_));
  // From here on writes are checked (the set-up above writes nothing).
  if (known) {
    FileStates& st = file_states();
    std::lock_guard<std::mutex> lock(st.mu);
    st.open[conn.db_] = OpenFile{file, static_cast<uint64_t>(at_open.st_dev), static_cast<uint64_t>(at_open.st_ino)};
  }
  return conn;
}

// The connection is not entered in file_states(), so the checks for damaged or replaced files let
// its writes through.
Result<Connection> Connection::open_memory() {
  Connection conn;
  if (sqlite3_open_v2(":memory:", &conn.db_, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE, nullptr) !=
      SQLITE_OK) {
    return error_from(conn.db_);
  }
  LG_TRY(conn.execute_batch("PRAGMA foreign_keys = ON"));
  LG_TRY(register_functions(conn.db_));
  return conn;
}

Connection::Connection(Connection&& o) noexcept
    : db_(std::exchange(o.db_, nullptr)), cache_(std::move(o.cache_)) {}

// Closes the current database before taking over the other. The SQLite handle keeps its address
// through a move, so its entry among the open files still fits, and cache entries are held by
// pointer, so borrowed flags stay where they are.
Connection& Connection::operator=(Connection&& o) noexcept {
  if (this != &o) {
    close();
    db_ = std::exchange(o.db_, nullptr);
    cache_ = std::move(o.cache_);
  }
  return *this;
}

Connection::~Connection() { close(); }

void Connection::close() {
  clear_cache();
  if (db_) {
    {
      FileStates& st = file_states();
      std::lock_guard<std::mutex> lock(st.mu);
      // The entry goes before the handle is freed: a new connection may be given the same address
      // and would otherwise be matched with the old file.
      st.open.erase(db_);
    }
    // The v2 form accepts statements that are still in use and delays the real close until the
    // last one is finalized.
    sqlite3_close_v2(db_);
    db_ = nullptr;
  }
}

void Connection::clear_cache() {
  for (auto it = cache_.begin(); it != cache_.end();) {
    if (it->second->in_use) {
      ++it;  // still borrowed; finalized when the map is cleared later
      continue;
    }
    sqlite3_finalize(it->second->stmt);
    it = cache_.erase(it);
  }
}

std::string Connection::last_error() const { return sqlite3_errmsg(db_); }

// SQLite turns autocommit off at BEGIN or an outermost SAVEPOINT and on again when the transaction
// ends, including when it rolls back by itself after an error.
bool Connection::in_transaction() const { return sqlite3_get_autocommit(db_) == 0; }

int64_t Connection::last_insert_rowid() const { return sqlite3_last_insert_rowid(db_); }

// Compiles the first statement of the text and does not look at the rest, so several statements
// belong in execute_batch.
Result<Statement> Connection::prepare_uncached(std::string_view sql) {
  sqlite3_stmt* stmt = nullptr;
  int rc = sqlite3_prepare_v2(db_, sql.data(), static_cast<int>(sql.size()), &stmt, nullptr);
  if (rc != SQLITE_OK) {
    std::string msg = sqlite3_errmsg(db_);
    // The offset is negative when the error does not point at a place in the text; the message
    // then goes out without the SQL.
    int offset = sqlite3_error_offset(db_);
    if ((rc & 0xff) == SQLITE_ERROR && offset >= 0) {
      return AppError::database(msg + " in " + std::string(sql) + " at offset " + std::to_string(offset));
    }
    return AppError::database(msg);
  }
  if (!stmt) return AppError::database("the SQL text holds no statement");
  return Statement(stmt, nullptr);
}

// Hands out a cached statement when the exact same SQL text was prepared before, so a difference
// in spacing makes a separate entry. The result must be dropped before the text can be borrowed
// again.
Result<Statement> Connection::prepare(std::string_view sql) {
  auto it = cache_.find(sql);
  if (it != cache_.end()) {
    // A compiled statement has one position and one set of bound values, so an inner use gets a
    // copy of its own, which is finalized after use.
    if (it->second->in_use) return prepare_uncached(sql);  // nested use of the same text
    it->second->in_use = true;
    return Statement(it->second->stmt, &it->second->in_use);
  }
  Statement fresh = LG_TRY(prepare_uncached(sql));
  // Statements in use survive the clearing, so the cache can grow past the limit when many are
  // borrowed at once.
  if (cache_.size() >= kMaxCachedStatements) clear_cache();
  auto entry = std::make_unique<CachedStatement>();
  // Ownership passes to the cache entry; otherwise the destructor of fresh would finalize a
  // statement the cache still holds.
  entry->stmt = std::exchange(fresh.stmt_, nullptr);
  entry->in_use = true;
  // Made before entry is moved into the map, as entry is empty afterwards. The object it points to
  // stays at the same address.
  Statement borrowed(entry->stmt, &entry->in_use);
  cache_.emplace(std::string(sql), std::move(entry));
  return borrowed;
}

// Compiles and runs one statement at a time, so a later one can use a table made earlier in the
// text. The first error stops the batch, and what ran before stays unless a surrounding
// transaction undoes it.
Result<void> Connection::execute_batch(std::string_view sql) {
  const char* p = sql.data();
  const char* end = sql.data() + sql.size();
  while (p < end) {
    sqlite3_stmt* stmt = nullptr;
    const char* tail = nullptr;
    int rc = sqlite3_prepare_v2(db_, p, static_cast<int>(end - p), &stmt, &tail);
    if (rc != SQLITE_OK) return error_from(db_);
    p = tail;
    if (!stmt) continue;  // white space or a comment
    if (auto refused = refuse_damaged_write(stmt); !refused.ok()) {
      sqlite3_finalize(stmt);
      return refused;
    }
    for (;;) {
      rc = sqlite3_step(stmt);
      if (rc == SQLITE_ROW) continue;
      break;
    }
    if (rc != SQLITE_DONE) {
      // The error is copied before the statement is finalized, because later calls on the
      // connection may replace it.
      AppError err = error_from(db_);
      sqlite3_finalize(stmt);
      return err;
    }
    sqlite3_finalize(stmt);
  }
  return {};
}

Result<void> raise_page_cache(Connection& conn, int64_t kib) {
  // A negative cache_size is a size in KiB, a positive one a page count.
  const int64_t now = LG_TRY(query_one_row(conn, "PRAGMA cache_size", {}, i64_0));
  const int64_t page = LG_TRY(query_one_row(conn, "PRAGMA page_size", {}, i64_0));
  // A cache_size of -2000 is 2000 KiB already; 500 pages of 4096 bytes are 500 * 4096 / 1024 =
  // 2000 KiB too. The cache is left alone if it is at least as large as asked, so this does not
  // shrink it.
  const int64_t now_kib = now < 0 ? -now : now * page / 1024;
  if (now_kib >= kib) return {};
  return conn.execute_batch("PRAGMA cache_size = " + std::to_string(-kib));
}

// --- Shapes ------------------------------------------------------------------

namespace detail {
// Returns 1 when a row is ready and 0 at the end. After an error the statement is reset, so it can
// be used again.
Result<int> step(sqlite3_stmt* stmt) {
  // A statement is busy once stepped and not yet finished, so the damage test runs at the start
  // and not again for each row.
  if (!sqlite3_stmt_busy(stmt)) LG_TRY(refuse_damaged_write(stmt));
  int rc = sqlite3_step(stmt);
  if (rc == SQLITE_ROW) return 1;
  if (rc == SQLITE_DONE) return 0;
  AppError err = error_from(sqlite3_db_handle(stmt));
  sqlite3_reset(stmt);
  return err;
}
}  // namespace detail

Result<int64_t> execute(Connection& conn, std::string_view sql, const Params& params) {
  Statement st = LG_TRY(conn.prepare(sql));
  LG_TRY(st.bind(params));
  if (!sqlite3_stmt_readonly(st.raw())) {
    // Inside a transaction only the damage mark is tested, which saves a file system call per
    // statement; Transaction tests the file's identity at its start and at its outermost commit.
    // Outside one, the statement commits by itself and needs the full check now.
    auto writable = conn.in_transaction() ? refuse_damaged_write(st.raw()) : check_writable(conn.raw());
    if (!writable.ok()) {
      st.reset();
      return std::move(writable).error();
    }
  }
  int rc = sqlite3_step(st.raw());
  if (rc == SQLITE_DONE) {
    // SQLite counts rows of the latest INSERT, UPDATE or DELETE. After another statement, such as
    // CREATE TABLE, this is still the count from before.
    int64_t changed = sqlite3_changes64(conn.raw());
    st.reset();
    return changed;
  }
  if (rc == SQLITE_ROW) {
    // The statement has already begun to run when its first row shows that it is a query, so it is
    // reset before the error is returned.
    st.reset();
    return AppError::database("Execute returned results - did you mean to call query?");
  }
  AppError err = error_from(conn.raw());
  st.reset();
  return err;
}

// The message is the only sign that sets this case apart from other database errors, so adding
// words to it on the way up hides it.
bool is_no_rows(const AppError& err) {
  return err.kind == ErrorKind::Database && err.message == kNoRows;
}

// These pick the first column of a row and are passed as the reader to query helpers such as
// query_one_row. Only optional_text0 accepts NULL.
Result<std::string> text0(const Row& r) { return r.read_text(0); }
Result<std::optional<std::string>> optional_text0(const Row& r) { return r.read_optional_text(0); }
Result<int64_t> i64_0(const Row& r) { return r.read_i64(0); }
Result<double> f64_0(const Row& r) { return r.read_f64(0); }

// --- Transaction -------------------------------------------------------------

Result<Transaction> Transaction::begin(Connection& conn) {
  LG_TRY(check_writable(conn.raw()));
  if (!conn.in_transaction()) {
    // IMMEDIATE takes the write lock at the start, where the busy timeout can wait for it. A plain
    // BEGIN would ask for it at the first write, and SQLite may refuse that at once if another
    // connection wrote in between.
    LG_TRY(conn.execute_batch("BEGIN IMMEDIATE"));
    return Transaction(&conn, "");
  }
  // The counter is shared by the whole process, so nested savepoints get different names, such as
  // lg_sp_1 and lg_sp_2, and undoing the inner one cannot hit the outer.
  static std::atomic<uint64_t> counter{0};
  std::string name = "lg_sp_" + std::to_string(++counter);
  LG_TRY(conn.execute_batch("SAVEPOINT " + name));
  return Transaction(&conn, name);
}

Transaction::Transaction(Transaction&& o) noexcept
    : conn_(std::exchange(o.conn_, nullptr)), savepoint_(std::move(o.savepoint_)) {}

// Undoes whatever was not committed; conn_ is null after commit() or a move. For a savepoint,
// ROLLBACK TO undoes the changes but leaves the savepoint in place, so RELEASE has to follow.
Transaction::~Transaction() {
  if (!conn_) return;
  if (savepoint_.empty()) {
    // Some errors make SQLite roll back by itself, and another ROLLBACK would then fail, hence the
    // test.
    if (conn_->in_transaction()) (void)conn_->execute_batch("ROLLBACK");
  } else {
    (void)conn_->execute_batch("ROLLBACK TO " + savepoint_ + "; RELEASE " + savepoint_);
  }
}

// Call this at most once: conn_ is taken out first, so the destructor does nothing afterwards,
// whatever the outcome.
Result<void> Transaction::commit() {
  Connection* conn = std::exchange(conn_, nullptr);
  if (savepoint_.empty()) {
    // The file may have been replaced or marked damaged since begin(), so it is checked again
    // before the changes are reported as saved.
    auto r = check_writable(conn->raw());
    if (r.ok()) r = conn->execute_batch("COMMIT");
    if (!r.ok()) {
      // A COMMIT that fails, for example because the file is busy, can leave the transaction open,
      // so it is rolled back here.
      if (conn->in_transaction()) (void)conn->execute_batch("ROLLBACK");
      return r;
    }
    return {};
  }
  // Releasing a nested savepoint only hands its changes to the surrounding transaction; they are
  // lost if that one rolls back.
  auto r = conn->execute_batch("RELEASE " + savepoint_);
  if (!r.ok()) (void)conn->execute_batch("ROLLBACK TO " + savepoint_ + "; RELEASE " + savepoint_);
  return r;
}

// --- ReadTransaction ---------------------------------------------------------

Result<ReadTransaction> ReadTransaction::begin(Connection& conn) {
  // Inside an open transaction there is nothing to begin: the null connection makes end() and the
  // destructor leave the outer transaction alone.
  if (conn.in_transaction()) return ReadTransaction(nullptr);
  // A plain BEGIN does not read yet; the snapshot is fixed by the first read that follows.
  LG_TRY(conn.execute_batch("BEGIN"));
  return ReadTransaction(&conn);
}

ReadTransaction::ReadTransaction(ReadTransaction&& o) noexcept : conn_(std::exchange(o.conn_, nullptr)) {}

ReadTransaction::~ReadTransaction() {
  if (conn_ && conn_->in_transaction()) (void)conn_->execute_batch("ROLLBACK");
}

Result<void> ReadTransaction::end() {
  Connection* conn = std::exchange(conn_, nullptr);
  if (!conn || !conn->in_transaction()) return {};
  return conn->execute_batch("COMMIT");
}

}  // namespace ledgora::db

namespace ledgora::db {

Result<std::string> serialize_database(Connection& conn) {
  // A transaction begun here is also ended here, while a caller's is used as it stands. The SELECT
  // in the batch matters because BEGIN DEFERRED alone does not start reading.
  const bool own = !conn.in_transaction();
  // A read transaction pins one snapshot for the whole copy.
  if (own) LG_TRY(conn.execute_batch("BEGIN DEFERRED; SELECT COUNT(*) FROM sqlite_master"));
  sqlite3_int64 size = 0;
  // SQLite builds the whole image in memory and it is then copied into out, so for a moment the
  // database takes up twice its size.
  unsigned char* bytes = sqlite3_serialize(conn.raw(), "main", &size, 0);
  std::string out;
  const bool copied = bytes != nullptr;
  if (copied) out.assign(reinterpret_cast<const char*>(bytes), static_cast<size_t>(size));
  sqlite3_free(bytes);
  // Captured before the COMMIT below, which would replace the connection's last error.
  AppError err = copied ? AppError{} : error_from(conn.raw());
  if (own) (void)conn.execute_batch("COMMIT");
  if (!copied) return err.message.empty() ? AppError::database("could not copy the database") : err;
  return out;
}

Result<void> copy_database_to_file(Connection& conn, const std::string& path) {
  // O_NOFOLLOW refuses a symbolic link as the file name. Without O_EXCL an existing file is opened
  // too, and the size test below then accepts it only if it is empty.
  const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_NOFOLLOW | O_CLOEXEC, 0600);
  if (fd < 0) return AppError::io("could not make the copy's file: " + std::string(std::strerror(errno)));
  struct stat made {};
  const bool empty = ::fstat(fd, &made) == 0 && S_ISREG(made.st_mode) && made.st_size == 0;
  ::close(fd);
  // Returns without removing anything, since the file at that path was not made by this call.
  if (!empty) return AppError::io("could not make the copy's file: a file of that name is there already");
  sqlite3* dest = nullptr;
  // Shared way out after a failure: closes the copy if it is open and removes the unfinished file.
  // The error is built before the call, while dest is still open to be asked.
  auto failed = [&](AppError err) -> Result<void> {
    if (dest) sqlite3_close_v2(dest);
    ::unlink(path.c_str());
    return err;
  };
  // No create flag: SQLite must open the file prepared above, which keeps the mode it has.
  if (sqlite3_open_v2(path.c_str(), &dest, SQLITE_OPEN_READWRITE, nullptr) != SQLITE_OK) {
    return failed(dest ? error_from(dest) : AppError::database("could not open the copy"));
  }
  // The copy is written once and read back once: no journal, no syncs.
  if (sqlite3_exec(dest, "PRAGMA journal_mode = OFF; PRAGMA synchronous = OFF", nullptr, nullptr, nullptr) !=
      SQLITE_OK) {
    return failed(error_from(dest));
  }
  sqlite3_backup* backup = sqlite3_backup_init(dest, "main", conn.raw(), "main");
  if (!backup) return failed(error_from(dest));
  // One step holds one read transaction over the source: a consistent image.
  int rc = SQLITE_OK;
  // A step of -1 copies all the remaining pages. A busy or locked source is tried up to 400 times
  // with 25 ms between, about 10 seconds of sleeping in all; other results end the loop at once.
  for (int tries = 0; tries < 400; ++tries) {
    rc = sqlite3_backup_step(backup, -1);
    if (rc != SQLITE_BUSY && rc != SQLITE_LOCKED) break;
    std::this_thread::sleep_for(std::chrono::milliseconds(25));
  }
  // Ends the backup's hold on both connections, which has to happen before dest can change its
  // journal mode or be closed.
  sqlite3_backup_finish(backup);
  test_pause_point("copy-pages-written");
  if (rc != SQLITE_DONE) {
    AppError err = error_from(dest);
    if (err.message.empty()) err = AppError::database(sqlite3_errstr(rc));
    return failed(err);
  }
  // The pages say WAL (copied from the source); the copy has no log of its own.
  if (sqlite3_exec(dest, "PRAGMA journal_mode = DELETE", nullptr, nullptr, nullptr) != SQLITE_OK) {
    return failed(error_from(dest));
  }
  if (sqlite3_close_v2(dest) != SQLITE_OK) {
    // Cleared so that failed() only removes the file and does not close the handle a second time.
    dest = nullptr;
    return failed(AppError::database("could not close the copy"));
  }
  return ok_result();
}

}  // namespace ledgora::db
