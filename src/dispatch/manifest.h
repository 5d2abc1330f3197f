// The command manifest: a description of a command table that the interface
// is checked against (ui/tools/check-manifest.mjs). One JSON object,
//
//   {"commands": [
//     {"name": N, "area": A, "args": [{"key": K, "type": T}, ...],
//      "async": B, "result": T},
//     ...],
//    "events": [E, ...]}
//
// commands sorted by name, one per line. Types are the table's words (see
// ArgInfo): "string", "f64", "i64", "bool", "json", a record's name, "T?",
// "T[]", and "null" for a command that answers nothing.
#pragma once

#include <string>

#include "dispatch/command_table.h"

namespace ledgora::dispatch {

// The manifest of `table` with the program's events (app/events.h).
std::string describe(const CommandTable& table);

}  // namespace ledgora::dispatch
