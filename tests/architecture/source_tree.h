// Reading the source tree for the tests of its layout: the files under src/,
// their #include lines and their string literals, and the table of layers of
// docs/ARCHITECTURE.md.
#pragma once

#include <filesystem>
#include <string>
#include <vector>

namespace ledgora::testing {

// The checkout this test binary was built from.
std::filesystem::path source_root();

// Every .h and .cpp file under src/, as paths relative to the checkout
// ("src/records/db.h"), sorted.
std::vector<std::string> source_files();

std::string read_file(const std::filesystem::path& path);

struct IncludeLine {
  int line = 0;
  std::string target;  // the quoted name: "records/db.h"
};
// The #include "..." lines of a file's text (angle-bracket includes are
// not the project's own and are skipped).
std::vector<IncludeLine> quoted_includes(const std::string& text);

struct Literal {
  int line = 0;  // where the literal opens
  std::string text;
};
// The string literals of C++ text, raw strings included, skipping comments
// and character literals. Adjacent literals stay separate.
std::vector<Literal> string_literals(const std::string& text);

struct Layer {
  std::string name;
  std::vector<std::string> folders;  // "src/dispatch", ...
};
// The rows of the first table under "## Layers" in markdown text, top row
// first; a row's folders are its backquoted `src/...` names, cut at the
// first '<' or '*' and without a trailing '/'.
std::vector<Layer> parse_layer_table(const std::string& markdown);

}  // namespace ledgora::testing
