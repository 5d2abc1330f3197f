#include "commands/sync/lan_push_answer.h"

#include <map>
#include <set>
#include <string>

#include "records/queries_sync_tables.h"

namespace ledgora::commands {

InJson lan_push_answer(const InJson& changes, const SyncCounts& received, const std::vector<BlockedRow>& waiting) {
  std::map<std::string, std::set<std::string>, std::less<>> waiting_keys;  // by change-set key
  for (const BlockedRow& row : waiting) waiting_keys[row.table].insert(row.key);
  // The rows of this push, per table, that are now waiting.
  std::map<std::string, int64_t, std::less<>> set_aside;
  int64_t rejected = 0;
  if (changes.is_object()) {
    for (const sql::SyncTable& table : sql::sync_tables) {
      auto keys = waiting_keys.find(table.key);
      auto rows = changes.find(table.key);
      if (keys == waiting_keys.end() || rows == changes.end() || !rows->is_array()) continue;
      int64_t n = 0;
      for (const InJson& row : *rows) {
        if (!row.is_object()) continue;
        auto key = row.find(table.key_column);
        if (key != row.end() && key->is_string() && keys->second.count(key->get_ref<const std::string&>())) ++n;
      }
      set_aside[std::string(table.key)] = n;
      rejected += n;
    }
  }
  auto taken = [&](const char* table, int64_t count) {
    auto it = set_aside.find(table);
    return std::max<int64_t>(0, count - (it == set_aside.end() ? 0 : it->second));
  };
  return InJson{{"ok", true},
                {"accepted",
                 {{"parties", taken("parties", received.parties)},
                  {"items", taken("items", received.items)},
                  {"invoices", taken("invoices", received.invoices)},
                  {"payments", taken("payments", received.payments)}}},
                {"rejected", rejected}};
}

}  // namespace ledgora::commands
