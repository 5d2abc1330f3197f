// Running a helper program (lpstat, lp, a headless browser) and collecting
// what it prints. The program gets an argument vector, never a shell string:
// argv[0] is looked up on PATH, and no argument is ever parsed by a shell.
//
// The child runs in a process group of its own, with stdin from /dev/null
// (or the given input), the default signal mask and SIGPIPE at its default.
// When the time-out runs out the whole group is killed and reaped.
//
// Thread-safety: run_process may run on several threads at once.
#pragma once

#include <chrono>
#include <string>
#include <utility>
#include <vector>

#include "base/result.h"

namespace ledgora::platform {

struct ProcessOptions {
  // From the start to the child's exit.
  std::chrono::milliseconds timeout{10000};
  // Variables set (or replaced) in the child's copy of this environment,
  // e.g. {"LC_ALL", "C"} for output that is parsed.
  std::vector<std::pair<std::string, std::string>> env;
  // Written to the child's stdin, which is then closed; empty: /dev/null.
  std::string input;
  // Per stream; output beyond it is read and dropped.
  size_t max_output_bytes = 16u << 20;
  // False: when the time-out runs out the child is left running (and reaped
  // later) instead of killed; for openers that may hand over to a program
  // that stays open.
  bool kill_on_timeout = true;
};

struct ProcessResult {
  int exit_code = -1;      // -1 when a signal ended the child
  int signal = 0;          // the signal that ended it; 0 when it exited
  bool timed_out = false;  // the time-out ran out (the child killed, or left running)
  std::string out;         // stdout bytes, as printed
  std::string err;         // stderr bytes, as printed
  bool succeeded() const { return !timed_out && signal == 0 && exit_code == 0; }
};

// Starts argv[0] (found on PATH) with the arguments argv[1..] and waits for
// it. Fails (Io) only when the program cannot be started, with the system's
// text ("No such file or directory"); every end of a started child, a
// non-zero exit or a time-out included, is a ProcessResult.
Result<ProcessResult> run_process(const std::vector<std::string>& argv, const ProcessOptions& options = {});

}  // namespace ledgora::platform
