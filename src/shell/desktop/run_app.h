// run_app: the whole start of `ledgora`. In order: the application state
// (no company open), the application context (built on a thread with an
// 8 MiB stack; a failure exits with code 101 and one line on standard
// error), the command bridge, the loopback server with a fresh token, the
// host (the window, or --serve's headless host), the setup hook, then the
// host's loop until the window closes, a signal arrives or the page asks to
// exit or restart.
#pragma once

#include "shell/asset_table.h"

namespace ledgora::shell {

// The process's exit code (it does not come back when it restarts itself).
int run_app(int argc, char** argv, const AssetTable& assets);

}  // namespace ledgora::shell
