// import_tally_parties_csv: one new customer per usable row of a parties CSV
// (name, GSTIN, phone, state, opening balance), all rows in one transaction.
#include <cmath>
#include <cstdlib>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/ascii.h"
#include "base/clock.h"
#include "base/text.h"
#include "base/uuid.h"
#include "commands/printing/printing_commands.h"
#include "records/queries_printing.h"

namespace ledgora::commands {
namespace party_import_impl {

// [+-] digits [. digits] [e [+-] digits], at least one digit before the exponent.
bool is_decimal_number(std::string_view s) {
  // Stricter than strtod, which would also take "inf", "nan", hexadecimal numbers and a number
  // followed by other text. ".5" and "5." pass; "." and "1e" do not.
  size_t i = 0;
  if (i < s.size() && (s[i] == '+' || s[i] == '-')) ++i;
  size_t digits = 0;
  while (i < s.size() && s[i] >= '0' && s[i] <= '9') ++i, ++digits;
  if (i < s.size() && s[i] == '.') {
    ++i;
    while (i < s.size() && s[i] >= '0' && s[i] <= '9') ++i, ++digits;
  }
  if (digits == 0) return false;
  if (i < s.size() && (s[i] == 'e' || s[i] == 'E')) {
    ++i;
    if (i < s.size() && (s[i] == '+' || s[i] == '-')) ++i;
    size_t exp_digits = 0;
    while (i < s.size() && s[i] >= '0' && s[i] <= '9') ++i, ++exp_digits;
    if (exp_digits == 0) return false;
  }
  // Anything left over, such as a unit or a thousands comma, makes the whole field not a number.
  return i == s.size();
}

// Not a number, or one too large for a double: 0.
double opening_balance(std::string_view field) {
  // The trimmed copy also gives strtod the terminated string it needs, which a view into the CSV
  // would not.
  std::string t = trim_unicode(field);
  if (!is_decimal_number(t)) return 0;
  double v = std::strtod(t.c_str(), nullptr);
  // A well-formed number can still overflow: "1e999" becomes infinity and is stored as 0.
  return std::isfinite(v) ? v : 0;
}

// A missing column and a blank one both give no value, so short rows are accepted.
std::optional<std::string> optional_field(const std::vector<std::string_view>& fields, size_t index) {
  if (index >= fields.size()) return std::nullopt;
  std::string t = trim_unicode(fields[index]);
  if (t.empty()) return std::nullopt;
  return t;
}

// Empty fields are kept, so later columns keep their index: "A,,98" has its phone at index 2.
// There is always at least one piece, even for an empty line, and the caller's fields[0] relies on
// that. The views point into the line's text, which must outlive them.
std::vector<std::string_view> split_commas(std::string_view line) {
  std::vector<std::string_view> out;
  size_t start = 0;
  for (;;) {
    size_t comma = line.find(',', start);
    out.push_back(line.substr(start, comma == std::string_view::npos ? std::string_view::npos : comma - start));
    if (comma == std::string_view::npos) return out;
    start = comma + 1;
  }
}

std::vector<std::string_view> split_lines(std::string_view text) {
  std::vector<std::string_view> out;
  size_t start = 0;
  // With "<=" an empty text, or one ending in a line feed, still gives a last empty line; the
  // import skips it for having no name. A carriage return is removed only where a line feed
  // follows.
  while (start <= text.size()) {
    size_t lf = text.find('\n', start);
    std::string_view line = text.substr(start, lf == std::string_view::npos ? std::string_view::npos : lf - start);
    if (lf != std::string_view::npos && !line.empty() && line.back() == '\r') line.remove_suffix(1);
    out.push_back(line);
    if (lf == std::string_view::npos) break;
    start = lf + 1;
  }
  return out;
}

Result<int64_t> import_parties_csv_rows(db::Connection& conn, const std::string& csv) {
  // Taken once, so the rows of one import share the same time stamp.
  const std::string now = now_rfc3339();
  const std::vector<std::string_view> lines = split_lines(csv);
  return db::in_transaction(conn, [&]() -> Result<int64_t> {
    int64_t created = 0;
    for (size_t n = 0; n < lines.size(); ++n) {
      // Only the first line can be a heading, recognised by "name" in any case; without it, the
      // first line is imported as data.
      if (n == 0 && ascii_lower(lines[0]).find("name") != std::string::npos) continue;
      const std::vector<std::string_view> fields = split_commas(lines[n]);
      std::string name = trim_unicode(fields[0]);
      if (name.empty()) continue;
      size_t first = name.find_first_not_of('"');
      // Strips only the quotes around the name; those inside it stay.
      name = first == std::string::npos ? std::string() : name.substr(first, name.find_last_not_of('"') - first + 1);
      // The balance is the fifth column; a row that ends earlier starts at 0.
      const double balance = fields.size() > 4 ? opening_balance(fields[4]) : 0;
      auto inserted = db::execute(conn, sql::insert_imported_party,
                                  {new_uuid_v4(), name, optional_field(fields, 1), optional_field(fields, 2),
                                   optional_field(fields, 3), balance, now});
      if (!inserted.ok()) {
        // Returning an error from the lambda ends the import at the first failing row. The number
        // counts every line of the file from 1, heading and blank lines included, so the user can
        // find the row.
        return AppError::database("line " + std::to_string(n + 1) + ": " + inserted.error().message);
      }
      ++created;
    }
    return created;
  });
}

}  // namespace party_import_impl

// The `csv` parameter outlives the call, which matters because the split lines and fields are
// views into it.
Result<int64_t> import_tally_parties_csv(DbState& state, std::string csv) {
  return with_company_conn(state, [&](db::Connection& conn) { return party_import_impl::import_parties_csv_rows(conn, csv); });
}

}  // namespace ledgora::commands
