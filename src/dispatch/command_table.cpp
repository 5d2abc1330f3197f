/*
 * Stores commands by name and runs one call from lookup to answer. run_command finds the entry,
 * screens the arguments for numbers out of range and then calls the entry's runner, turning
 * standard exceptions into failures. The detail functions word the errors that the argument slots
 * in the header report. The answer check is a process-wide atomic flag read by encode_answer.
 */
#include "dispatch/command_table.h"

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <cstdlib>

#include "records/db_safety.h"

namespace ledgora::dispatch {

namespace {
std::atomic<bool> answer_check{false};
}  // namespace

void check_answer_texts(bool on) { answer_check.store(on, std::memory_order_relaxed); }
bool answer_texts_checked() { return answer_check.load(std::memory_order_relaxed); }

void answer_texts_differ(const std::string& written, const std::string& encoded) {
  std::fprintf(stderr, "answer text differs from its encoded value:\n written: %s\n encoded: %s\n", written.c_str(),
               encoded.c_str());
  std::abort();
}

void CommandTable::insert(CommandEntry entry) {
  // The name is copied first because the entry is moved away in the emplace below, while the key
  // and the error text still need it.
  std::string name = entry.name;
  if (entry.area.empty()) entry.area = area_;
  if (!entries_.emplace(name, std::move(entry)).second) {
    throw std::logic_error("command registered twice: " + name);
  }
}

// The pointer stays valid when more commands are inserted, since unordered_map does not move its
// elements on a rehash. It is null for an unknown name.
const CommandEntry* CommandTable::find(const std::string& name) const {
  auto it = entries_.find(name);
  return it == entries_.end() ? nullptr : &it->second;
}

std::vector<std::string> CommandTable::names() const {
  std::vector<std::string> out;
  out.reserve(entries_.size());
  for (const auto& [name, entry] : entries_) out.push_back(name);
  // The map's order is unspecified; sorting gives callers a stable list.
  std::sort(out.begin(), out.end());
  return out;
}

std::string not_found_text(const std::string& name) { return "Command " + name + " not found"; }

namespace detail {

std::string invalid_args(const std::string& key, const std::string& cmd, const std::string& reason) {
  return "invalid args `" + key + "` for command `" + cmd + "`: " + reason;
}
// Used as the reason inside invalid_args, so the command appears twice: "invalid args `gstin` for
// command `x`: command x missing required key gstin".
std::string missing_key(const std::string& key, const std::string& cmd) {
  return "command " + cmd + " missing required key " + key;
}
std::string bytes_payload(const std::string& key, const std::string& cmd) {
  return "command " + cmd + " expected a value for key " + key + " but the IPC call used a bytes payload";
}
std::string state_not_managed(const std::string& cmd) {
  return "state not managed for field `state` on command `" + cmd +
         "`. You must call `.manage()` before using this command";
}

}  // namespace detail

namespace {

// A float argument the arithmetic cannot hold exactly (JSON has no
// Infinity, but 1e400 reads as one).
bool holds_unstorable_float(const InJson& v) {
  if (v.is_number_float()) return !db::number_storable(v.get<double>());
  // Arrays and objects are searched to the bottom, and one bad float is enough. Integers, strings
  // and the like pass.
  if (v.is_structured()) {
    for (const auto& item : v) {
      if (holds_unstorable_float(item)) return true;
    }
  }
  return false;
}

}  // namespace

Answer run_command(const CommandTable& table, CallContext& ctx, const std::string& name, const Payload& payload) {
  const CommandEntry* entry = table.find(name);
  if (!entry) return Answer::failure(not_found_text(name));
  // This covers all top-level keys, even ones the command does not take, and runs before its body
  // can change anything. The error names the top-level key: a bad number deep inside "lines" is
  // reported as `lines`.
  if (payload.json && payload.json->is_object()) {
    for (const auto& [key, value] : payload.json->items()) {
      if (holds_unstorable_float(value)) {
        return Answer::failure(detail::invalid_args(
            key, name, std::string("invalid value: number out of range, expected f64 within ") + db::kNumberRangeWords));
      }
    }
  }
  try {
    return entry->run(ctx, payload);
  } catch (const std::exception& e) {
    // A body that fails abnormally has broken any lock it held; the call
    // still gets its one answer.
    return Answer::failure(std::string("internal error: ") + e.what());
  }
}

}  // namespace ledgora::dispatch
