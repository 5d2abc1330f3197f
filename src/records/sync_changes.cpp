// Sync change sets: what the collecting and applying files share with their
// callers: the settings that stay on this PC, the stored cursors and the
// counts.
#include "records/sync_changes.h"

#include <algorithm>

#include "records/queries_sync.h"
#include "records/rows.h"
#include "records/sync_internal.h"

namespace ledgora {

bool is_device_local_setting(std::string_view key) {
  for (std::string_view prefix : sql::kDeviceLocalSettingPrefixes) {
    if (key.starts_with(prefix)) return true;
  }
  return std::find(std::begin(sql::kDeviceLocalSettingKeys), std::end(sql::kDeviceLocalSettingKeys), key) !=
         std::end(sql::kDeviceLocalSettingKeys);
}

Result<std::string> read_sync_cursor(db::Connection& conn, const std::string& key) {
  auto stored = LG_TRY(db::query_optional_row(conn, sql::query_sync_setting, {key}, db::optional_text0));
  if (stored && *stored && !(*stored)->empty()) return **stored;
  return std::string(kSyncStartCursor);
}

int64_t total_sync_counts(const SyncCounts& counts) {
  int64_t total = 0;
  for (auto field : sync_internal::kCountFields) total += counts.*field;
  return total;
}

void add_sync_counts(SyncCounts& into, const SyncCounts& add) {
  for (auto field : sync_internal::kCountFields) into.*field += add.*field;
}

InJson sync_counts_value(const SyncCounts& counts) {
  InJson out = InJson::object();
  for (size_t i = 0; i < sync_internal::kTables; ++i) {
    out[std::string(sql::sync_tables[i].key)] = counts.*sync_internal::kCountFields[i];
  }
  return out;
}

}  // namespace ledgora
