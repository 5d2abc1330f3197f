// Printing a kitchen ticket on the kitchen printer through CUPS `lp`.
//
// The printer is the kitchen profile's, else the default bill printer when
// that one is not itself a kitchen profile. The ticket goes to a private job
// file (created exclusively, 0600, random name) that is removed on every
// path; `lp` runs once per copy with an argument vector and a time-out, so a
// hung spooler cannot hold the company connection.
//
// Thread-safety: runs on the caller's connection under the caller's lock.
#pragma once

#include <chrono>
#include <string>

#include "base/result.h"
#include "records/db.h"

namespace ledgora::commands {

// Success, or an InvalidInput error whose message is the reason, e.g.
// "no kitchen printer configured — add one in Settings → Printers".
Result<void> print_kot_text(db::Connection& conn, const std::string& text);

// The time-out of one `lp` run (60 s); tests shorten it. Passing zero restores it.
void set_kot_print_timeout_for_tests(std::chrono::milliseconds timeout);

}  // namespace ledgora::commands
