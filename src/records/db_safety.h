// What the database layer refuses to write, beside SQL errors.
//
// Numbers: every stored float is a quantity, an amount or a rate, and the
// money arithmetic is exact only well inside a double's range, so a float
// beyond 1e12 in magnitude (or not finite) is refused at every bind.
//
// Damaged files: a file SQLite calls malformed or not a database (in any
// answer, or in the quick check of its first open in the process) is marked
// damaged for the life of the process; every later write into it is refused
// with damaged_file_text, reads go on. check_at_open checks a file of up to
// kQuickCheckMaxBytes at once (a few tens of milliseconds), a larger one on
// a thread of its own.
//
// Moved files: a write into a file that is no longer the one at its path
// (removed or replaced while open) fails with an I/O error before it commits.
//
// Thread-safety: every function may be called from any thread.
#pragma once

#include <cstdint>
#include <string>

#include "records/db.h"

namespace ledgora::db {

inline constexpr double kMaxStoredMagnitude = 1e12;
inline constexpr const char* kNumberRangeWords = "-1000000000000 to 1000000000000";
inline bool number_storable(double v) { return v >= -kMaxStoredMagnitude && v <= kMaxStoredMagnitude; }

inline constexpr int64_t kQuickCheckMaxBytes = int64_t(4) << 20;
// True while a connection of this process has the file at path open. Such a
// file is read only through SQLite: closing any other descriptor of it would
// drop SQLite's locks, and another process could then check the WAL away
// under this one's readers.
bool open_in_process(const std::string& path);
bool file_damaged(const std::string& path);
void mark_file_damaged(const std::string& path);
std::string damaged_file_text(const std::string& path);
// Runs quick_check on path through a read-only connection of its own.
void check_file_now(const std::string& path);
// The check of a file just opened (see above).
void check_at_open(Connection& conn);
// Refuses a shop file that exists but is empty: a new shop's file gets its
// tables at its first open, so an empty one has lost its contents. The file
// is left as it is.
Result<void> refuse_empty_file(const std::string& path);

// The refusal of a file at `path` that is not a database; it is left as it is.
AppError not_a_database(const std::string& path);

}  // namespace ledgora::db
