/*
 * Turns a SQLite database into plain lines of text, so that schema tests can compare whole
 * databases as strings. Queries run through rows_of, which renders cells with render and throws on
 * failure; the describing functions join those cells into lines. Order comes from ORDER BY or from
 * sorting the finished lines, so the text does not depend on the order in which SQLite lists
 * things. same_text then compares two such texts, and schema_part cuts a full description back to
 * its schema.
 */
#include "describe_db.h"

#include <algorithm>
#include <cstdio>
#include <fstream>
#include <sstream>
#include <stdexcept>
#include <vector>

namespace ledgora::schema_test {
namespace {

using Cells = std::vector<std::string>;

// With quote_text a text '1' and an integer 1 stay distinct. Without it a SQL null and the text
// NULL look alike, which the default check in describe_table has to live with.
std::string render(const db::Row& row, int i, bool quote_text) {
  switch (row.column_type(i)) {
    case SQLITE_NULL:
      return "NULL";
    case SQLITE_INTEGER:
      return std::to_string(*row.read_i64(i));
    case SQLITE_FLOAT: {
      char buf[32];
      // Seventeen significant digits tell any two doubles apart, so 0.1 prints as
      // 0.10000000000000001. The longest result, with sign and a three-digit exponent, is 24
      // characters and fits the buffer.
      std::snprintf(buf, sizeof buf, "%.17g", *row.read_f64(i));
      return buf;
    }
    case SQLITE_TEXT: {
      std::string t = *row.read_text(i);
      return quote_text ? "'" + t + "'" : t;
    }
    default:
      return "<blob>";
  }
}

// All rows of a query as rendered cells; a failing query throws, since a
// description of a broken database is useless to the test.
std::vector<Cells> rows_of(db::Connection& conn, const std::string& sql, bool quote_text,
                           const db::Params& params = {}) {
  auto rows = db::query_all_rows(conn, sql, params, [&](const db::Row& r) -> Result<Cells> {
    Cells cells;
    for (int i = 0; i < r.column_count(); ++i) cells.push_back(render(r, i, quote_text));
    return cells;
  });
  if (!rows.ok()) throw std::runtime_error(sql + ": " + rows.error().message);
  return std::move(rows).value();
}

// The name order set here is also the order of the blocks in describe_schema and dump_rows. The
// filter leaves out SQLite's internal tables, such as sqlite_sequence.
std::vector<std::string> table_names(db::Connection& conn) {
  std::vector<std::string> names;
  for (auto& r : rows_of(conn,
                         "SELECT name FROM sqlite_master WHERE type = 'table' "
                         "AND name NOT LIKE 'sqlite_%' ORDER BY name",
                         false)) {
    names.push_back(r[0]);
  }
  return names;
}

std::string join(const Cells& cells, const char* sep) {
  std::string out;
  for (size_t i = 0; i < cells.size(); ++i) out += (i ? sep : "") + cells[i];
  return out;
}

std::string describe_table(db::Connection& conn, const std::string& table) {
  std::string out = "table " + table + "\n";
  // cid, name, type, notnull, dflt_value, pk
  for (auto& c : rows_of(conn,
                         "SELECT name, type, \"notnull\", dflt_value, pk FROM pragma_table_info(?1) "
                         "ORDER BY cid",
                         false, {table})) {
    out += "  col " + c[0] + " " + c[1];
    if (c[2] == "1") out += " not null";
    // A column declared DEFAULT NULL reads here like one with no default, which means the same to
    // SQLite.
    if (c[3] != "NULL") out += " default " + c[3];
    // pk is the 1-based place of the column in the primary key, 0 if it has none. A key over two
    // columns therefore gives " pk" and " pk2".
    if (c[4] != "0") out += c[4] == "1" ? " pk" : " pk" + c[4];
    out += "\n";
  }
  std::vector<std::string> lines;
  for (auto& ix :
       rows_of(conn, "SELECT name, \"unique\", origin FROM pragma_index_list(?1)", false, {table})) {
    if (ix[2] == "pk") continue;  // shown on the column
    Cells cols;
    // Column order matters in an index, so it is kept by seqno and not sorted.
    for (auto& c : rows_of(conn, "SELECT name FROM pragma_index_info(?1) ORDER BY seqno", false, {ix[0]})) {
      cols.push_back(c[0]);
    }
    std::string list = "(" + join(cols, ", ") + ")";
    // SQLite generates the name of an index behind a UNIQUE constraint, so only its columns are
    // shown. An index made by CREATE INDEX keeps its name.
    if (ix[2] == "u") {
      lines.push_back("  unique " + list);
    } else {
      lines.push_back("  index " + ix[0] + " " + list + (ix[1] == "1" ? " unique" : ""));
    }
  }
  for (auto& fk : rows_of(conn,
                          "SELECT \"from\", \"table\", \"to\", on_update, on_delete "
                          "FROM pragma_foreign_key_list(?1)",
                          false, {table})) {
    std::string line = "  ref " + fk[0] + " -> " + fk[1] + "(" + fk[2] + ")";
    // NO ACTION is what SQLite assumes when nothing is declared, so it is left out.
    if (fk[3] != "NO ACTION") line += " on update " + fk[3];
    if (fk[4] != "NO ACTION") line += " on delete " + fk[4];
    lines.push_back(line);
  }
  // Makes the text independent of creation order; index lines come first, then ref, then unique.
  std::sort(lines.begin(), lines.end());
  for (auto& l : lines) out += l + "\n";
  return out;
}

// Table, column and order names are pasted into the SQL because identifiers cannot be bound, so
// callers must pass fixed names.
std::string describe_rows(db::Connection& conn, const std::string& table, const Cells& columns,
                          const std::string& order_by) {
  std::string out = table + " (" + join(columns, " | ") + ")\n";
  for (auto& r :
       rows_of(conn, "SELECT " + join(columns, ", ") + " FROM " + table + " ORDER BY " + order_by, false)) {
    out += "  " + join(r, " | ") + "\n";
  }
  return out;
}

}  // namespace

std::string describe_schema(db::Connection& conn) {
  auto version = rows_of(conn, "PRAGMA user_version", false);
  auto tables = table_names(conn);
  std::string out = "user_version " + version[0][0] + "\ntables " + std::to_string(tables.size()) + "\n";
  for (auto& t : tables) out += "\n" + describe_table(conn, t);
  return out;
}

std::string describe_seeded_rows(db::Connection& conn) {
  std::string out = "seeded rows\n";
  out += describe_rows(conn, "item_units", {"id", "name", "short"}, "name");
  out += describe_rows(conn, "godowns", {"id", "name", "is_default", "godown_kind"}, "name");
  out += describe_rows(conn, "payment_modes", {"id", "name", "code", "is_active", "sort_order", "is_system"},
                       "sort_order");
  long others = 0;
  for (auto& t : table_names(conn)) {
    // These are the tables printed row by row above. A table added there must be skipped here too,
    // or its rows are counted as well.
    if (t == "item_units" || t == "godowns" || t == "payment_modes") continue;
    others += std::stol(rows_of(conn, "SELECT COUNT(*) FROM " + t, false)[0][0]);
  }
  out += "rows in other tables: " + std::to_string(others) + "\n";
  return out;
}

std::string describe_database(db::Connection& conn) {
  // The extra newline makes the blank line that schema_part searches for.
  return describe_schema(conn) + "\n" + describe_seeded_rows(conn);
}

std::string dump_rows(db::Connection& conn) {
  std::string out;
  for (auto& t : table_names(conn)) {
    std::vector<std::string> lines;
    for (auto& r : rows_of(conn, "SELECT * FROM " + t, true)) lines.push_back("  " + join(r, " | "));
    // SELECT * promises no order, so the rows are sorted as text, where 10 comes before 9.
    std::sort(lines.begin(), lines.end());
    out += t + " " + std::to_string(lines.size()) + "\n";
    for (auto& l : lines) out += l + "\n";
  }
  return out;
}

::testing::AssertionResult same_text(const std::string& actual, const std::string& expected) {
  if (actual == expected) return ::testing::AssertionSuccess();
  auto lines = [](const std::string& text) {
    std::vector<std::string> out;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);) out.push_back(line);
    return out;
  };
  auto a = lines(actual), e = lines(expected);
  // Skip the common head and tail; show what lies between.
  size_t head = 0;
  while (head < a.size() && head < e.size() && a[head] == e[head]) ++head;
  // The tail may not reach into the head. With actual lines a, a and expected a, the head is 1 and
  // the tail stays 0, so the extra a is reported; without the limit it would count as common.
  size_t tail = 0;
  while (tail < a.size() - head && tail < e.size() - head && a[a.size() - 1 - tail] == e[e.size() - 1 - tail])
    ++tail;
  auto failure = ::testing::AssertionFailure();
  failure << "texts differ after line " << head << (head ? " (" + e[head - 1] + ")" : "") << "\n";
  // Minus lines are expected, plus lines actual, at most 30 of each.
  for (size_t i = head; i < e.size() - tail && i < head + 30; ++i) failure << "- " << e[i] << "\n";
  for (size_t i = head; i < a.size() - tail && i < head + 30; ++i) failure << "+ " << a[i] << "\n";
  return failure;
}

std::string schema_part(const std::string& description) {
  auto at = description.find("\nseeded rows\n");
  // Cuts before the blank line, so the result equals the output of describe_schema exactly. A text
  // without the marker is returned whole.
  return at == std::string::npos ? description : description.substr(0, at);
}

std::string read_test_file(const std::string& name) {
  // The path starts at a source directory fixed at build time, so the working directory does not
  // matter. Binary mode keeps line ends as stored.
  std::ifstream in(std::string(LEDGORA_SOURCE_DIR) + "/tests/schema/" + name, std::ios::binary);
  if (!in) throw std::runtime_error("missing test file " + name);
  std::ostringstream s;
  s << in.rdbuf();
  return s.str();
}

}  // namespace ledgora::schema_test
