// Company database files in older shapes, made the way older builds left
// them, for the upgrade tests.
#pragma once

#include <gtest/gtest.h>

#include <string>

#include "records/db.h"

namespace ledgora::schema_test {

// The file of a company in the test's data folder.
std::string company_file(const std::string& company_id);
// A connection to the company file without any migration (created when missing).
db::Connection open_unmigrated(const std::string& company_id);
// Runs the base batch and steps up to (not including) `version`, as a build
// of that version left the file, and stores the version.
void build_at_version(db::Connection& conn, const std::string& company_id, int version);

// Runs a batch, failing the test on an error.
void exec(db::Connection& conn, const std::string& sql);
// First column of the first row as text ("NULL" for NULL), or the error text.
std::string value_of(db::Connection& conn, const std::string& sql);
int64_t count_of(db::Connection& conn, const std::string& sql);
// PRAGMA user_version of a closed file, read without migrating it.
int64_t stored_version(const std::string& company_id);
// The file's bytes.
std::string file_bytes(const std::string& path);

// The core tables of a shop made before any migration step existed, in their
// first form, with readable seeded keys and a little business data.
extern const char* const kVersion0Shop;

}  // namespace ledgora::schema_test
