// Stable text descriptions of a company database for the schema tests: the
// schema (tables, columns, indexes, references), the seeded rows, and a dump
// of every row. Tables and indexes are sorted by name; columns keep their
// order in the table.
#pragma once

#include <gtest/gtest.h>

#include <string>

#include "records/db.h"

namespace ledgora::schema_test {

// "user_version N", "tables N", then one block per table.
std::string describe_schema(db::Connection& conn);
// The seeded units, godown and payment modes, and a count of other rows.
std::string describe_seeded_rows(db::Connection& conn);
// describe_schema, a blank line, describe_seeded_rows: the golden form.
std::string describe_database(db::Connection& conn);
// Every row of every table, rows sorted, values typed ('text', 1, 1.5, NULL).
std::string dump_rows(db::Connection& conn);

// Equal texts, or a failure listing only the lines that differ.
::testing::AssertionResult same_text(const std::string& actual, const std::string& expected);

// The schema part of a golden description (everything before "seeded rows").
std::string schema_part(const std::string& description);
// The contents of a file of tests/schema/.
std::string read_test_file(const std::string& name);

}  // namespace ledgora::schema_test
