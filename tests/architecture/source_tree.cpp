/*
 * Gives the layout tests their raw material: file paths, file text, and what can be picked out of
 * that text. source_files lists paths relative to source_root, and a caller joins the two again
 * for read_file. The extractors take text rather than paths, so tests can feed them small samples.
 * They scan by pattern or character and do not run the preprocessor, so code inside an inactive
 * #if counts as well.
 */
#include "architecture/source_tree.h"

#include <algorithm>
#include <fstream>
#include <regex>
#include <sstream>

namespace ledgora::testing {

namespace fs = std::filesystem;

fs::path source_root() { return fs::path(LEDGORA_SOURCE_DIR); }

std::vector<std::string> source_files() {
  std::vector<std::string> out;
  const fs::path root = source_root();
  for (const auto& entry : fs::recursive_directory_iterator(root / "src")) {
    if (!entry.is_regular_file()) continue;
    const std::string ext = entry.path().extension().string();
    if (ext != ".h" && ext != ".cpp") continue;
    out.push_back(entry.path().lexically_relative(root).generic_string());
  }
  // The directory iterator promises no order; sorting keeps reports the same from run to run.
  std::sort(out.begin(), out.end());
  return out;
}

// A file that cannot be opened gives empty text, not an error.
std::string read_file(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

std::vector<IncludeLine> quoted_includes(const std::string& text) {
  // Only blanks may stand before the #, so an include behind // is not counted.
  static const std::regex include_re(R"re(^\s*#\s*include\s*"([^"]+)")re");
  std::vector<IncludeLine> out;
  std::istringstream in(text);
  std::string line;
  int number = 0;
  while (std::getline(in, line)) {
    ++number;
    std::smatch m;
    if (std::regex_search(line, m, include_re)) out.push_back({number, m[1].str()});
  }
  return out;
}

namespace {

bool is_ident_char(char c) { return std::isalnum(static_cast<unsigned char>(c)) || c == '_'; }

// The R at i opens a raw string: it (or its u8, u, U or L prefix) starts a
// token rather than ending a name such as FOR.
bool starts_raw_string(const std::string& s, size_t i) {
  // In u8R"(x)" start moves back from the R to the u, and what precedes that decides. In FOR"x"
  // the O before the R is part of a name, so the R opens nothing.
  size_t start = i;
  if (start >= 2 && s.compare(start - 2, 2, "u8") == 0) {
    start -= 2;
  } else if (start >= 1 && (s[start - 1] == 'u' || s[start - 1] == 'U' || s[start - 1] == 'L')) {
    start -= 1;
  }
  return start == 0 || !is_ident_char(s[start - 1]);
}

}  // namespace

std::vector<Literal> string_literals(const std::string& s) {
  std::vector<Literal> out;
  const size_t n = s.size();
  int line = 1;
  size_t i = 0;
  auto count_lines = [&](size_t from, size_t to) {
    line += static_cast<int>(std::count(s.begin() + from, s.begin() + std::min(to, n), '\n'));
  };
  while (i < n) {
    const char c = s[i];
    if (c == '\n') {
      ++line;
      ++i;
    } else if (s.compare(i, 2, "//") == 0) {
      // Stops on the line end itself, so that the branch above counts it.
      i = s.find('\n', i);
      if (i == std::string::npos) i = n;
    } else if (s.compare(i, 2, "/*") == 0) {
      size_t end = s.find("*/", i + 2);
      end = end == std::string::npos ? n : end + 2;
      count_lines(i, end);
      i = end;
    } else if (c == 'R' && i + 1 < n && s[i + 1] == '"' && starts_raw_string(s, i)) {
      // R"delim( ... )delim"
      const size_t open = s.find('(', i + 2);
      // For R"sql(x)sql" delim is sql and the literal ends at )sql" and no earlier quote. Without
      // that ending it runs to the end of the text.
      const std::string delim = s.substr(i + 2, open - (i + 2));
      const std::string close = ")" + delim + "\"";
      const size_t end = s.find(close, open + 1);
      const size_t stop = end == std::string::npos ? n : end;
      out.push_back({line, s.substr(open + 1, stop - open - 1)});
      const size_t after = end == std::string::npos ? n : end + close.size();
      // Counted after the push, so the literal keeps the line where it opens.
      count_lines(i, after);
      i = after;
    } else if (c == '\'') {
      // A digit separator (1'000) is no character literal.
      if (i > 0 && std::isxdigit(static_cast<unsigned char>(s[i - 1]))) {
        // The test accepts a to f too, for numbers such as 0xFF'00.
        ++i;
        continue;
      }
      // Skipping the whole literal keeps the quote in '"' from opening a string. A backslash takes
      // the next character with it, so '\'' ends at its last quote.
      size_t j = i + 1;
      while (j < n && s[j] != '\'' && s[j] != '\n') j += s[j] == '\\' ? 2 : 1;
      i = j + 1;
    } else if (c == '"') {
      size_t j = i + 1;
      std::string text;
      while (j < n && s[j] != '"' && s[j] != '\n') {
        if (s[j] == '\\' && j + 1 < n) {
          // Escapes stay as written, two characters each, and an escaped quote does not end the
          // literal.
          text += s.substr(j, 2);
          j += 2;
        } else {
          text += s[j++];
        }
      }
      out.push_back({line, text});
      i = j + 1;
    } else {
      ++i;
    }
  }
  return out;
}

std::vector<Layer> parse_layer_table(const std::string& markdown) {
  std::vector<Layer> layers;
  std::istringstream in(markdown);
  std::string line;
  bool in_section = false, in_table = false;
  int row = 0;
  static const std::regex folder_re("`(src/[^`]*)`");
  while (std::getline(in, line)) {
    if (line.rfind("## ", 0) == 0) {
      // The next heading of the same level ends the section; a deeper "### " one does not match.
      if (in_section) break;
      in_section = line == "## Layers";
      continue;
    }
    if (!in_section) continue;
    if (line.rfind("|", 0) != 0) {
      // The first line after the table ends the search, so a second table is not read.
      if (in_table) break;
      continue;
    }
    in_table = true;
    if (row++ < 2) continue;  // the header and its rule
    std::vector<std::string> cells;
    // Without its leading bar the row splits into the name, the folders and cells that are
    // ignored.
    std::stringstream cells_in(line.substr(1));
    std::string cell;
    while (std::getline(cells_in, cell, '|')) cells.push_back(cell);
    if (cells.size() < 2) continue;
    Layer layer;
    layer.name = cells[0];
    layer.name.erase(0, layer.name.find_first_not_of(' '));
    // For a blank cell npos + 1 wraps to 0, which leaves an empty name.
    layer.name.erase(layer.name.find_last_not_of(' ') + 1);
    for (auto it = std::sregex_iterator(cells[1].begin(), cells[1].end(), folder_re); it != std::sregex_iterator();
         ++it) {
      std::string folder = (*it)[1].str();
      // "src/commands/<area>/" is cut to "src/commands/", and the loop below takes off the slash.
      folder = folder.substr(0, folder.find_first_of("<*"));
      while (!folder.empty() && folder.back() == '/') folder.pop_back();
      layer.folders.push_back(folder);
    }
    layers.push_back(std::move(layer));
  }
  return layers;
}

}  // namespace ledgora::testing
