/*
 * Writes the manifest text by hand around JSON values dumped one per command, which keeps each
 * command on its own line. Commands follow the sorted order of names(), so the same table gives
 * the same order.
 */
#include "dispatch/manifest.h"

#include "app/events.h"

namespace ledgora::dispatch {

std::string describe(const CommandTable& table) {
  std::string out = "{\"commands\": [";
  bool first = true;
  for (const std::string& name : table.names()) {
    const CommandEntry& entry = *table.find(name);
    OutJson args = OutJson::array();
    for (const ArgInfo& arg : entry.args) args.push_back({{"key", arg.key}, {"type", arg.type}});
    OutJson line = OutJson::object();
    line["name"] = entry.name;
    line["area"] = entry.area;
    line["args"] = std::move(args);
    line["async"] = entry.mode == Mode::Async;
    line["result"] = entry.result;
    // The separator goes before each entry, so no comma trails the last one and an empty table
    // still gives a valid empty array.
    out += first ? "\n  " : ",\n  ";
    out += line.dump();
    first = false;
  }
  OutJson event_names = OutJson::array();
  for (const char* event : events::kAll) event_names.push_back(event);
  out += "\n],\n\"events\": " + event_names.dump() + "}\n";
  return out;
}

}  // namespace ledgora::dispatch
