// Fake `lp` and `chromium` first on PATH. Each call appends "--call--" and
// its arguments, one a line, to calls.log, and copies the file it was given
// (the receipt job, the page) to last_input. FAKE_MODE picks the ending:
// "ok" (the browser writes a PDF), "omit" (exit 0, no PDF), "fail" (stderr
// and exit 1), "fail_with_file" (PDF written, exit 1), "hang".
// TMPDIR points at a folder of the test's own, so the private print folder
// (and the files counted in it) is not shared with tests running alongside.
#pragma once

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "support/test_env.h"

namespace ledgora::testing {

class FakeTools {
 public:
  FakeTools() {
    const char* path = std::getenv("PATH");
    old_path_ = path ? path : "";
    if (const char* tmp = std::getenv("TMPDIR")) {
      had_tmpdir_ = true;
      old_tmpdir_ = tmp;
    }
    write_tool("lp", R"(for last; do :; done
cat "$last" > "$FAKE_DIR/last_input" 2>/dev/null
)");
    write_tool("chromium", R"(pdf=""; url=""
for a; do case "$a" in --print-to-pdf=*) pdf="${a#--print-to-pdf=}";; file://*) url="${a#file://}";; esac; done
cat "$url" > "$FAKE_DIR/last_input" 2>/dev/null
case "$FAKE_MODE" in ok|fail_with_file|"") printf '%%PDF-1.4 fake' > "$pdf";; esac
)");
    setenv("PATH", (dir_.path() + ":" + old_path_).c_str(), 1);
    setenv("FAKE_DIR", dir_.path().c_str(), 1);
    setenv("TMPDIR", tmp_.path().c_str(), 1);
    unsetenv("LEDGORA_CHROMIUM");
    mode("ok");
  }
  ~FakeTools() {
    setenv("PATH", old_path_.c_str(), 1);
    if (had_tmpdir_) setenv("TMPDIR", old_tmpdir_.c_str(), 1);
    else unsetenv("TMPDIR");
    unsetenv("FAKE_MODE");
    unsetenv("FAKE_DIR");
    unsetenv("LEDGORA_PRINT_TIMEOUT_MS");
  }
  void mode(const std::string& m) { setenv("FAKE_MODE", m.c_str(), 1); }
  const std::string& dir() const { return dir_.path(); }

  // The argument vectors of every call so far.
  std::vector<std::vector<std::string>> calls() const {
    std::vector<std::vector<std::string>> out;
    std::ifstream in(dir_.path() + "/calls.log");
    std::string line;
    while (std::getline(in, line)) {
      if (line == "--call--") out.emplace_back();
      else if (!out.empty()) out.back().push_back(line);
    }
    return out;
  }
  std::string last_input() const { return read(dir_.path() + "/last_input"); }

  static std::string read(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
  }

 private:
  void write_tool(const std::string& name, const std::string& body) {
    const std::string path = dir_.path() + "/" + name;
    std::ofstream out(path);
    out << "#!/bin/sh\n"
           "printf '%s\\n' --call-- >> \"$FAKE_DIR/calls.log\"\n"
           "for a; do printf '%s\\n' \"$a\" >> \"$FAKE_DIR/calls.log\"; done\n"
        << body
        << "case \"$FAKE_MODE\" in\n"
           "  fail|fail_with_file) printf '  the printer said no  \\n' >&2; exit 1;;\n"
           "  hang) sleep 30;;\n"
           "esac\n"
           "exit 0\n";
    out.close();
    ::chmod(path.c_str(), 0755);
  }

  TempDir dir_, tmp_;
  std::string old_path_, old_tmpdir_;
  bool had_tmpdir_ = false;
};

}  // namespace ledgora::testing
