// SQL lives in one place: a string literal that starts an SQL statement may
// appear only in the files that hold statements, so that every statement of
// the program is a named query the tests prepare.
//
// The places (docs/ARCHITECTURE.md, "Where things go"):
//   src/records/queries_<area>.{h,cpp}  the named queries of each area
//   src/records/db.cpp                  the database layer's own statements:
//                                       connection pragmas and transaction
//                                       control (BEGIN, SAVEPOINT, ...)
//   src/schema/                         the schema: tables, indexes and the
//                                       migration steps of every version
//   src/portal/portal_queries.h         the portal stand-in's own store
#include <gtest/gtest.h>

#include <regex>

#include "architecture/source_tree.h"

namespace ledgora::testing {
namespace {

bool sql_allowed_in(const std::string& file) {
  static const std::regex allowed(
      R"(^src/(records/queries_[a-z_]+\.(h|cpp)|records/db\.cpp|schema/.*|portal/portal_queries\.h)$)");
  return std::regex_match(file, allowed);
}

// A literal that opens a statement: after blanks, an upper-case statement
// word followed by a blank or "(", or a statement that is one word alone.
bool starts_sql_statement(const std::string& literal) {
  static const std::regex statement(
      R"(^\s*(SELECT|INSERT|UPDATE|DELETE|CREATE|DROP|ALTER|PRAGMA|WITH|REPLACE|BEGIN|COMMIT|END|SAVEPOINT|)"
      R"(RELEASE|ROLLBACK|VACUUM|ANALYZE|ATTACH|DETACH|REINDEX|EXPLAIN|VALUES)(\s|\\n|\\t|\()[\s\S]*)"
      R"(|^\s*(BEGIN|COMMIT|END|ROLLBACK|VACUUM|ANALYZE|REINDEX)\s*;?\s*$)");
  return std::regex_match(literal, statement);
}

TEST(SqlPlacement, RecognisesTheStartOfAStatement) {
  struct Case {
    const char* literal;
    bool sql;
  } cases[] = {
      {"SELECT value FROM settings WHERE key = ?1", true},
      {"  INSERT INTO items (id) VALUES (?1)", true},
      {"WITH t AS (SELECT 1) SELECT * FROM t", true},
      {"PRAGMA foreign_keys = ON", true},
      {"SAVEPOINT ", true},
      {"COMMIT", true},
      {"ROLLBACK", true},
      {"UPDATE\\n items SET x = 1", true},
      {"DELETE", false},  // an HTTP method
      {"Select a printer", false},
      {"selected", false},
      {" WHERE id = ?1", false},
      {"UPDATED", false},
      {"", false},
  };
  for (const Case& c : cases) EXPECT_EQ(starts_sql_statement(c.literal), c.sql) << '"' << c.literal << '"';
}

TEST(SqlPlacement, FindsTheLiteralsOfCppText) {
  const std::string text =
      "// \"SELECT in a comment\"\n/* \"DELETE FROM x\" */\nconst char c = '\"';\n"
      "auto a = \"SELECT 1\";\nauto b = R\"sql(\nUPDATE t\n)sql\";\nauto d = \"say \\\"hi\\\"\";\n"
      "int n = 1'000; auto e = u8\"x\";";
  std::vector<Literal> found = string_literals(text);
  ASSERT_EQ(found.size(), 4u);
  EXPECT_EQ(found[0].text, "SELECT 1");
  EXPECT_EQ(found[0].line, 4);
  EXPECT_EQ(found[1].text, "\nUPDATE t\n");
  EXPECT_EQ(found[1].line, 5);
  EXPECT_EQ(found[2].text, "say \\\"hi\\\"");
  EXPECT_EQ(found[2].line, 8);
  EXPECT_EQ(found[3].text, "x");
}

TEST(SqlPlacement, NoStatementOutsideTheQueryFiles) {
  std::string report;
  size_t files = 0;
  for (const std::string& file : source_files()) {
    ++files;
    if (sql_allowed_in(file)) continue;
    for (const Literal& lit : string_literals(read_file(source_root() / file))) {
      if (!starts_sql_statement(lit.text)) continue;
      report += "\n  " + file + ":" + std::to_string(lit.line) + ": \"" + lit.text.substr(0, 70) + "\"";
    }
  }
  EXPECT_GT(files, 100u);
  EXPECT_TRUE(report.empty()) << "SQL outside the named-query files (move it to src/records/queries_<area>.h):"
                              << report;
}

}  // namespace
}  // namespace ledgora::testing
